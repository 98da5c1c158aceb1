#include "app/SettingsFile.h"

#include "state/RegularFile.h"
#include "state/CheckedXml.h"

#include <map>
#include <fcntl.h>
#include <unistd.h>

namespace ravik::app
{
namespace
{
juce::PropertiesFile::Options withoutOwnWriter(juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    return options;
}
} // namespace

bool replaceFileWhole(const juce::File& target, const void* data, std::size_t size)
{
    if (target == juce::File() || target.isDirectory() || !target.getParentDirectory().createDirectory())
        return false;
    const auto temp = target.getParentDirectory().getNonexistentChildFile(
        "." + target.getFileNameWithoutExtension() + "-new", target.getFileExtension(), false);
    const int fd = ::open(temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = files::writeAll(fd, static_cast<const char*>(data), size);
    // The rename must not reach the disk before the text does, or a crash could leave an
    // empty file where the old one was.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (!ok)
        ::unlink(temp.getFullPathName().toRawUTF8());
    return ok;
}

namespace
{
juce::String documentOf(const juce::StringPairArray& props)
{
    juce::XmlElement doc("PROPERTIES");
    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement("VALUE");
        e->setAttribute("name", props.getAllKeys()[i]);
        // A value from the file may hold any text: only XML that is safe to parse is
        // written back as an element, the rest as the text it is.
        if (auto child = parseCheckedXml(props.getAllValues()[i]))
            e->addChildElement(child.release());
        else
            e->setAttribute("val", props.getAllValues()[i]);
    }
    return doc.toString();
}

bool writeDocument(const juce::File& file, const juce::StringPairArray& props)
{
    const auto text = documentOf(props);
    return replaceFileWhole(file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

bool saveSettingsWhole(juce::PropertiesFile& settings)
{
    const juce::ScopedLock lock(settings.getLock());
    if (auto* own = dynamic_cast<SettingsFile*>(&settings); own != nullptr && own->merging)
        return own->saveMerged();
    if (!writeDocument(settings.getFile(), settings.getAllProperties()))
        return false;
    settings.setNeedsToBeSaved(false);
    return true;
}

SettingsFile::SettingsFile(const juce::File& file, Options options, bool isTemporary)
    : juce::PropertiesFile(file, withoutOwnWriter(options))
    , readOptions(withoutOwnWriter(options))
    , temporary(isTemporary)
    , asWritten(getAllProperties())
{
}

std::shared_ptr<SettingsFile> SettingsFile::shared(const juce::File& file, Options options)
{
    static std::map<juce::String, std::weak_ptr<SettingsFile>> open;
    auto& slot = open[file.getFullPathName()];
    if (auto existing = slot.lock())
        return existing;
    auto made = std::make_shared<SettingsFile>(file, std::move(options), false);
    made->mergeOnSave();
    slot = made;
    return made;
}

bool SettingsFile::saveMerged()
{
    // A file that JUCE's reader cannot take safely is not read: what this object holds is
    // written as it is.
    auto values = settingsFileIsSafe(getFile()) ? juce::PropertiesFile(getFile(), readOptions).getAllProperties()
                                                : getAllProperties();
    const auto& mine = getAllProperties();
    for (int i = 0; i < mine.size(); ++i)
    {
        const auto& key = mine.getAllKeys()[i];
        const auto& value = mine.getAllValues()[i];
        if (!asWritten.containsKey(key) || asWritten[key] != value)
            values.set(key, value);
    }
    for (const auto& key : asWritten.getAllKeys())
        if (!mine.containsKey(key))
            values.remove(juce::StringRef(key));
    if (!writeDocument(getFile(), values))
        return false;
    // The file's text is now what this object holds too, so later reads see the others' values.
    getAllProperties() = values;
    asWritten = values;
    setNeedsToBeSaved(false);
    return true;
}

SettingsFile::~SettingsFile()
{
    if (temporary)
        getFile().deleteFile();
    else if (needsToBeSaved())
        saveSettingsWhole(*this);
}

void SettingsFile::timerCallback()
{
    // The base's save stops the delayed-save timer and, with its own writer off, writes nothing.
    save();
    if (needsToBeSaved())
        saveSettingsWhole(*this);
}
} // namespace ravik::app
