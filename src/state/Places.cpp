#include "state/Places.h"

#include "appkit/ProductInfo.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace ravik::app::places
{

namespace
{

using velmora::appkit::migration::Places;

juce::String text(std::string_view s)
{
    return juce::String::fromUTF8(s.data(), static_cast<int>(s.size()));
}

const juce::String familyFolder{"Tessaly"};
const juce::String instrumentFolder{"Guitar"};
const juce::String settingsSuffix{".settings"};
const juce::String pluginSuffix{" Plugin"};

// An empty HOME would make "~/x" mean "/x": a folder at the root of the file system.
juce::File homeFolder()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

} // namespace

juce::File applicationDataFolder()
{
    // JUCE's own user application data folder on Linux ignores XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return juce::File(juce::String::fromUTF8(xdg));
    const auto home = homeFolder();
    if (home == juce::File())
        return {};
    return home.getChildFile(".config");
}

juce::File documentsFolder()
{
    if (homeFolder() == juce::File())
        return {};
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

juce::File defaultSettingsFile(const juce::String& folderName, const juce::String& applicationName,
                               const juce::String& suffix)
{
    const auto root = applicationDataFolder();
    if (root == juce::File())
        return {};
    const auto dir = root.getChildFile(folderName.isNotEmpty() ? folderName : applicationName);
    return suffix.startsWithChar('.') ? dir.getChildFile(applicationName).withFileExtension(suffix)
                                      : dir.getChildFile(applicationName + "." + suffix);
}

juce::File settingsFolder()
{
    const auto file = defaultSettingsFile(text(productInfo.maker), text(productInfo.name), settingsSuffix);
    return file == juce::File() ? juce::File() : file.getParentDirectory();
}

juce::File presetsUnder(const juce::File& documents, const juce::String& folderName)
{
    if (documents == juce::File())
        return {};
    return documents.getChildFile(text(productInfo.maker)).getChildFile(folderName).getChildFile("Presets");
}

Places forName(const juce::File& settingsFolder, const juce::File& documents, const juce::String& productName,
               bool plugin)
{
    Places places;
    if (settingsFolder != juce::File())
        places.settingsFile = settingsFolder.getChildFile(
            productName + (plugin ? pluginSuffix : juce::String()) + settingsSuffix);

    if (productName == text(productInfo.name))
    {
        const auto under = presetsUnder(documents, familyFolder);
        if (under != juce::File())
            places.presetsFolder = under.getChildFile(instrumentFolder);
        return places;
    }

    places.presetsFolder = presetsUnder(documents, productName);
    places.presetsInto = juce::String();

    // Only the first older product, in the record's order, that left visible presets has
    // them carried: two older sets would otherwise be merged into one confusing list.
    const auto& former = productInfo.formerNames;
    const auto self = std::find_if(former.begin(), former.end(),
                                   [&](std::string_view earlier) { return text(earlier) == productName; });
    for (auto earlier = former.begin(); self != former.end() && earlier != self; ++earlier)
    {
        if (velmora::appkit::migration::hasVisibleEntry(presetsUnder(documents, text(*earlier))))
        {
            places.presetsFolder = juce::File();
            break;
        }
    }
    return places;
}

juce::File userPresetsFolder()
{
    return forName(settingsFolder(), documentsFolder(), text(productInfo.name), false).presetsFolder;
}

juce::File settingsFile(bool plugin)
{
    return forName(settingsFolder(), documentsFolder(), text(productInfo.name), plugin).settingsFile;
}

velmora::appkit::migration::Carried carry(const juce::File& settingsFolder, const juce::File& documents,
                                          bool plugin)
{
    return velmora::appkit::migration::carryLegacy(
        [settingsFolder, documents, plugin](const juce::String& name)
        { return forName(settingsFolder, documents, name, plugin); },
        productInfo);
}

void carryOnce(bool plugin)
{
    static std::once_flag once;
    std::call_once(once, [plugin] { carry(settingsFolder(), documentsFolder(), plugin); });
}

} // namespace ravik::app::places
