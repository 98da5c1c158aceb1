#include "state/Presets.h"

#include "state/Places.h"
#include "state/RegularFile.h"
#include "state/Resources.h"
#include "toml/Toml.h"

#include <algorithm>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ravik::app
{

namespace
{

void readStringKey(const velmora::toml::Table& root, std::string_view key, juce::String& into)
{
    if (const auto* value = root.get(key))
        if (const auto* text = value->asString())
            into = juce::String::fromUTF8(text->data(), static_cast<int>(text->size()));
}

juce::String textOf(const char* data, std::size_t size)
{
    // JUCE reads bytes that are not UTF-8 leniently; such a text is no preset anyway.
    if (!velmora::toml::isValidUtf8(std::string_view(data, size), size))
        return {};
    return juce::String::fromUTF8(data, static_cast<int>(size));
}

// The whole text of a regular file of at most the TOML size limit; nothing for anything
// else. A FIFO or a device would block the message thread on open or read, a link could
// lead to either, and a huge file would stall it.
std::optional<juce::String> readPresetFile(int dirFd, const char* name)
{
    struct stat st
    {
    };
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(velmora::toml::maxTextBytes))
        return std::nullopt;
    const auto file = ravik::files::readRegular(dirFd, name, velmora::toml::maxTextBytes, O_NOFOLLOW);
    if (file.result == ravik::files::ReadResult::tooLarge)
        return std::nullopt; // grew past the limit since it was looked at
    if (file.result != ravik::files::ReadResult::ok)
        return juce::String(); // listed: its delete command must still reach it
    return textOf(file.bytes.data(), file.bytes.size());
}

} // namespace

PresetHead readPresetHead(const juce::String& text, const juce::String& fallbackName)
{
    PresetHead head{{}, fallbackName, text};
    const auto utf8 = text.toStdString();
    const auto parsed = velmora::toml::parse(utf8, 0);
    if (const auto* root = parsed.table())
    {
        readStringKey(*root, "name", head.name);
        readStringKey(*root, "style", head.style);
    }
    return head;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> presets = []
    {
        std::vector<FactoryPreset> list;
        for (int i = 0; i < resourceCount; ++i)
        {
            const juce::String file(resourceFiles[i]);
            if (!file.endsWithIgnoreCase(".toml"))
                continue;
            int size = 0;
            const char* data = embeddedResource(resourceNames[i], size);
            const auto head =
                readPresetHead(data ? textOf(data, static_cast<size_t>(size)) : juce::String(), file);
            list.push_back({head.style, head.name, head.text});
        }
        std::sort(list.begin(), list.end(),
                  [](const FactoryPreset& a, const FactoryPreset& b)
                  {
                      const auto as = a.style.toStdString(), bs = b.style.toStdString();
                      return as != bs ? as < bs : a.name.toStdString() < b.name.toStdString();
                  });
        return list;
    }();
    return presets;
}

std::vector<UserPreset> presetsIn(const juce::File& folder)
{
    std::vector<UserPreset> list;
    if (folder == juce::File())
        return list;
    const int dirFd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return list;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr)
    {
        ::close(dirFd);
        return list;
    }
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (!name.ends_with(".toml"))
            continue;
        // A name that no juce::File spells exactly (not UTF-8, or read by JUCE as "~user")
        // would hand the delete command another file.
        const auto file = velmora::appkit::migration::exactChild(folder, name);
        if (!file)
            continue;
        const auto text = readPresetFile(dirFd, name.c_str());
        if (!text)
            continue;
        const auto head = readPresetHead(*text, file->getFileNameWithoutExtension());
        list.push_back({head.name, head.text, *file});
    }
    ::closedir(dir);
    std::stable_sort(list.begin(), list.end(),
                     [](const UserPreset& a, const UserPreset& b)
                     {
                         const int order = a.name.compareNatural(b.name, false);
                         return order != 0 ? order < 0 : a.file.getFileName() < b.file.getFileName();
                     });
    return list;
}

std::vector<UserPreset> userPresets()
{
    return presetsIn(places::userPresetsFolder());
}

} // namespace ravik::app
