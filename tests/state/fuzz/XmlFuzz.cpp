// libFuzzer target: the bounded XML reader against JUCE's parser. Whatever the reader
// accepts, JUCE reads to the same root (name, attributes in order with their values,
// whether it has child elements) nested no deeper than the limit, from a text as the
// editor hands it over and from a file; a settings file that the check passes, JUCE reads
// as juce::PropertiesFile does. What the reader refuses never reaches JUCE, as in the
// program: JUCE's parser recurses without bound and reads past a text cut inside a
// character.
#include "state/CheckedXml.h"
#include "state/XmlReader.h"
#include "support/XmlDepth.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace
{
// One file per process, rewritten for every input the reader accepts and removed at exit.
struct ScratchFile
{
    juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("tessaly-xml-fuzz-" + juce::String(::getpid()) + ".settings");
    ~ScratchFile() { file.deleteFile(); }
};

void require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "the reader and JUCE's parser disagree: %s\n", what);
        std::abort();
    }
}

void requireSameRoot(const juce::XmlElement* juce, const ravik::xml::Root& ours, int maxDepth)
{
    require(juce != nullptr, "JUCE reads nothing");
    require(juce->getTagName().toStdString() == ours.name, "root name");
    require(static_cast<std::size_t>(juce->getNumAttributes()) == ours.attributes.size(), "attribute count");
    for (int a = 0; a < juce->getNumAttributes(); ++a)
    {
        const auto& [name, value] = ours.attributes[static_cast<std::size_t>(a)];
        require(juce->getAttributeName(a).toStdString() == name, "attribute name");
        require(juce->getAttributeValue(a).toStdString() == value, "attribute value");
    }
    bool elements = false;
    for (auto* child : juce->getChildIterator())
        elements = elements || !child->isTextElement();
    require(elements == ours.hasChildElements, "child elements");
    require(tessaly::test::depthOf(*juce) <= maxDepth, "nesting");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ravik::xml::Limits limits;
    const auto ours = ravik::xml::readDocument(text, limits);
    if (!ours)
        return 0;
    const auto asText = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    requireSameRoot(ravik::app::parseCheckedXml(asText).get(), *ours, limits.maxDepth);
    static const ScratchFile scratch;
    const auto& file = scratch.file;
    require(file.replaceWithData(text.data(), text.size()), "cannot write the scratch file");
    requireSameRoot(juce::parseXML(file).get(), *ours, limits.maxDepth);
    // juce::PropertiesFile reads a settings file so.
    if (ravik::app::settingsFileIsSafe(file))
        require(juce::parseXMLIfTagMatches(file, "PROPERTIES") != nullptr, "settings file");
    return 0;
}
