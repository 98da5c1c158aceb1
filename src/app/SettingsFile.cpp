#include "app/SettingsFile.h"

#include "state/RegularFile.h"
#include "state/CheckedXml.h"

#include <map>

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
