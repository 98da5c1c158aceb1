#include "app/SettingsFile.h"

#include "state/CheckedXml.h"
#include "state/RegularFile.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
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

// Serialises the read, merge and write of a shared settings file among all the processes that
// save it (two hosts, or a host that runs each plug-in in a process of its own): an advisory
// lock on a hidden lock file beside it, which stays there. A save waits for it on the message
// thread, never the audio thread, and not for long: a holder keeps it for one small read and
// write, so one that keeps it longer is stopped or hung, and the save goes on without it.
class SaveLock
{
public:
    explicit SaveLock(const juce::File& settings)
        : fd(openLockFile(settings))
    {
        if (!fd)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!(held = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) &&
               (errno == EWOULDBLOCK || errno == EINTR) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    bool held = false;

private:
    static int openLockFile(const juce::File& settings)
    {
        settings.getParentDirectory().createDirectory();
        const auto path = settings.getParentDirectory().getChildFile("." + settings.getFileName() + ".lock");
        return ::open(path.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    }

    files::Descriptor fd;
};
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
    // What this object changed since it last read or wrote the file, keys compared as the file's are.
    juce::StringPairArray changed(readOptions.ignoreCaseOfKeyNames);
    juce::StringArray removed;
    const auto& mine = getAllProperties();
    for (int i = 0; i < mine.size(); ++i)
    {
        const auto& key = mine.getAllKeys()[i];
        const auto& value = mine.getAllValues()[i];
        if (!asWritten.containsKey(key) || asWritten[key] != value)
            changed.set(key, value);
    }
    for (const auto& key : asWritten.getAllKeys())
        if (!mine.containsKey(key))
            removed.add(key);

    // A file that JUCE's reader cannot take safely is not read: what this object holds is
    // written as it is.
    const auto present = [this]
    {
        return settingsFileIsSafe(getFile()) ? juce::PropertiesFile(getFile(), readOptions).getAllProperties()
                                             : getAllProperties();
    };
    const auto holds = [&](const juce::StringPairArray& values)
    {
        for (int i = 0; i < changed.size(); ++i)
            if (!values.containsKey(changed.getAllKeys()[i]) ||
                values[changed.getAllKeys()[i]] != changed.getAllValues()[i])
                return false;
        for (const auto& key : removed)
            if (values.containsKey(key))
                return false;
        return true;
    };

    // The file is read again under the lock, so what another process wrote since this object
    // last read it is written back with these changes. Without the lock another process may
    // rename a file merged from an older read over this one; what that dropped of these
    // changes is laid over the file again.
    const SaveLock lock(getFile());
    juce::StringPairArray values;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        values = present();
        for (int i = 0; i < changed.size(); ++i)
            values.set(changed.getAllKeys()[i], changed.getAllValues()[i]);
        for (const auto& key : removed)
            values.remove(juce::StringRef(key));
        if (!writeDocument(getFile(), values))
            return false;
        if (lock.held || holds(present()))
            break;
    }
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
