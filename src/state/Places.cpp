#include "state/Places.h"

#include "appkit/ProductInfo.h"
#include "state/RegularFile.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>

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

// The desktop's list of user folders is a few hundred bytes; anything far larger is not one.
constexpr std::size_t maxUserDirsBytes = 65536;

// The value of one `KEY="$HOME/Path"` or `KEY="/Path"` line, the only two forms the
// desktop's folder list has. The file is meant to be sourced by a shell, so inside the
// quotes a backslash escapes $, `, " and itself; a line that would need any other shell
// expansion names no folder we could know.
std::optional<std::string> folderLine(std::string_view line, std::string_view key, const std::string& home)
{
    auto skipBlanks = [&] { line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size())); };
    skipBlanks();
    if (!line.starts_with(key))
        return std::nullopt;
    line.remove_prefix(key.size());
    skipBlanks();
    if (!line.starts_with('='))
        return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (!line.starts_with('"'))
        return std::nullopt;
    line.remove_prefix(1);

    std::string path;
    if (line.starts_with("$HOME") && (line.size() > 5 && (line[5] == '/' || line[5] == '"')))
    {
        path = home;
        line.remove_prefix(5);
    }
    else if (!line.starts_with('/'))
        return std::nullopt;
    for (std::size_t i = 0;; ++i)
    {
        if (i >= line.size())
            return std::nullopt; // no closing quote
        const char c = line[i];
        if (c == '"')
            break;
        if (c == '$' || c == '`' || c == '\0')
            return std::nullopt;
        if (c == '\\' && i + 1 < line.size() &&
            std::string_view("$`\"\\").find(line[i + 1]) != std::string_view::npos)
            ++i;
        path += line[i];
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folder that the desktop's folder list names under `key`, read as carefully as any
// file from outside: the lookup runs at start-up, at every preset-menu refresh and for the
// open dialog, and a FIFO there would hang it, a link to a device or a huge file would
// swallow memory.
std::optional<juce::File> listedFolder(const juce::File& config, const juce::File& home, std::string_view key)
{
    if (config == juce::File())
        return std::nullopt;
    const auto list = config.getChildFile("user-dirs.dirs").getFullPathName().toStdString();
    const auto file = ravik::files::readRegular(AT_FDCWD, list.c_str(), maxUserDirsBytes);
    if (file.result != ravik::files::ReadResult::ok)
        return std::nullopt;
    const auto homePath = home.getFullPathName().toStdString();
    std::optional<std::string> listed;
    std::string_view rest = file.bytes;
    while (!rest.empty())
    {
        const auto end = std::min(rest.find('\n'), rest.size());
        // As when the shell sources the file, the last assignment wins.
        if (auto path = folderLine(rest.substr(0, end), key, homePath))
            listed = std::move(path);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    // JUCE reads bytes that are not UTF-8 leniently, which would name another folder.
    if (!listed || !juce::CharPointer_UTF8::isValidString(listed->c_str(), static_cast<int>(listed->size())))
        return std::nullopt;
    const juce::File folder(juce::String::fromUTF8(listed->c_str(), static_cast<int>(listed->size())));
    if (!folder.isDirectory())
        return std::nullopt;
    return folder;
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

namespace
{
// The user folder of the desktop's list, else the folder of that name in the home folder.
juce::File userFolder(std::string_view key, const char* fallback)
{
    const auto home = homeFolder();
    if (home == juce::File())
        return {};
    if (auto listed = listedFolder(applicationDataFolder(), home, key))
        return *listed;
    return home.getChildFile(fallback);
}
} // namespace

juce::File documentsFolder()
{
    return userFolder("XDG_DOCUMENTS_DIR", "Documents");
}

juce::File musicFolder()
{
    return userFolder("XDG_MUSIC_DIR", "Music");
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
    // The settings file's place does not depend on the documents folder: the desktop's
    // folder list is not read for it.
    return forName(settingsFolder(), juce::File(), text(productInfo.name), plugin).settingsFile;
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
