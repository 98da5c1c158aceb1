/*
 * Lets JUCE's recursive parser near XML only after xml::readDocument has accepted the whole text,
 * whether it comes from a string or the settings file.
 */
#include "state/CheckedXml.h"

#include "state/RegularFile.h"
#include "state/XmlReader.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace ravik::app
{

std::unique_ptr<juce::XmlElement> parseCheckedXml(const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (!xml::readDocument(utf8))
        return nullptr;
    return juce::parseXML(text);
}

bool settingsFileIsSafe(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat st
    {
    };
    // Only ENOENT counts as absent; after any other stat failure the read below decides.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return true;
    const auto read = files::readRegular(AT_FDCWD, path.c_str(), xml::Limits().maxBytes);
    return read.result == files::ReadResult::ok && xml::readDocument(read.bytes).has_value();
}

} // namespace ravik::app
