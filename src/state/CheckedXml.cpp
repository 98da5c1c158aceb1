#include "state/CheckedXml.h"

#include "state/RegularFile.h"
#include "state/XmlReader.h"

#include <fcntl.h>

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
    const auto read = readRegularFile(AT_FDCWD, file.getFullPathName().toRawUTF8(), xml::Limits().maxBytes);
    if (read.outcome == RegularFileRead::Outcome::missing)
        return true;
    return read.outcome == RegularFileRead::Outcome::read && xml::readDocument(read.bytes).has_value();
}

} // namespace ravik::app
