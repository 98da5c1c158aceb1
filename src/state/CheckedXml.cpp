#include "state/CheckedXml.h"

#include "state/RegularFile.h"
#include "state/XmlReader.h"

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>

namespace ravik::app
{

namespace
{
// juce::PropertiesFile reads the file's first 8 KiB alone first, for the root's start tag.
constexpr std::size_t firstReadBytes = 8192;
} // namespace

std::unique_ptr<juce::XmlElement> parseCheckedXml(const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (!xml::readDocument(utf8))
        return nullptr;
    // JUCE skips a byte order mark only at the start of a file, never of a text.
    if (text.startsWithChar(0xFEFF))
        return juce::parseXML(text.substring(1));
    return juce::parseXML(text);
}

bool settingsFileIsSafe(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return true;
    const auto read = files::readRegular(AT_FDCWD, path.c_str(), xml::Limits().maxBytes);
    if (read.result != files::ReadResult::ok)
        return false;
    const auto root = xml::readDocument(read.bytes);
    // A root of another name JUCE takes for an empty file, which its next save replaces.
    return root && juce::String(root->name).equalsIgnoreCase("PROPERTIES") &&
           root->startTagEnd <= firstReadBytes;
}

} // namespace ravik::app
