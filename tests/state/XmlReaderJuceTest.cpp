// Whatever JUCE's XML writer produces, our reader gives back: the root's name, every
// attribute value exactly as it was set, and whether it has children.
#include "state/XmlReader.h"
#include "support/XmlDepth.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
// Characters that a writer must escape or that test a reader's decoding, with plain ones.
juce::String randomText(std::mt19937& random)
{
    // Besides markup characters, the pool holds control codes (1, 31, 127) and code points whose
    // UTF-8 takes two (0xE9), three (0x20AC) and four bytes (0x1F600). 0 is left out because it
    // would end a juce::String.
    static const juce::juce_wchar pool[] = {'a', 'Z',  '7',    ' ',    '"',    '\'',    '&',      '<',
                                            '>', ';',  '#',    '\n',   '\r',   '\t',    1,        31,
                                            127, 0xE9, 0x20AC, 0xFFFD, 0xFEFF, 0x1F600, 0x10FFFF, '='};
    juce::String text;
    // A length of 0 is drawn too, so empty attribute values are covered.
    const int length = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < length; ++i)
        text += juce::String::charToString(pool[random() % std::size(pool)]);
    return text;
}

// Text elements only with `text`: JUCE's single-line writer crashes on them.
void addChildren(juce::XmlElement& parent, std::mt19937& random, int depth, bool text)
{
    // Depth 0 gives no children, which ends the recursion.
    const int count = depth > 0 ? std::uniform_int_distribution<int>(0, 3)(random) : 0;
    for (int i = 0; i < count; ++i)
    {
        // Text is added just before a child element, so an element that holds text also holds a
        // real child. The hasChildElements check in the test relies on this, since JUCE counts
        // text nodes as child elements.
        if (text && random() % 3 == 0)
            parent.addTextElement(randomText(random));
        auto* child = parent.createNewChildElement("Child" + juce::String(i));
        child->setAttribute("v", randomText(random));
        addChildren(*child, random, depth - 1, text);
    }
}
} // namespace

TEST(XmlReaderAgainstJuce, ReadsBackWhatJuceWrites)
{
    // The fixed seed repeats the same documents on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(29);
    for (int round = 0; round < 400; ++round)
    {
        juce::XmlElement root("Root" + juce::String(round % 7));
        const int attributes = std::uniform_int_distribution<int>(0, 5)(random);
        for (int a = 0; a < attributes; ++a)
            root.setAttribute("attr" + juce::String(a), randomText(random));
        // Even rounds use the single-line form and therefore get no text; odd rounds get text and
        // line breaks.
        const bool singleLine = round % 2 == 0;
        // The depth is 0 to 5, so with the root at most six levels are nested, well within the
        // reader's default limit.
        addChildren(root, random, static_cast<int>(random() % 6), !singleLine);

        // The first form carries the XML header, the second does not and is multi-line in both
        // kinds of round. Text is therefore absent whenever a single-line form is written.
        const juce::String forms[] = {
            root.toString(singleLine ? juce::XmlElement::TextFormat().singleLine()
                                     : juce::XmlElement::TextFormat()),
            root.toString(juce::XmlElement::TextFormat().withoutHeader()),
        };
        for (const auto& form : forms)
        {
            const auto utf8 = form.toStdString();
            const auto read = ravik::xml::readDocument(utf8);
            ASSERT_TRUE(read.has_value()) << utf8;
            EXPECT_EQ(read->name, root.getTagName().toStdString());
            // Must stop the test on a mismatch, because the loop below indexes the reader's list
            // by JUCE's count.
            ASSERT_EQ(read->attributes.size(), static_cast<size_t>(root.getNumAttributes()));
            for (int a = 0; a < root.getNumAttributes(); ++a)
            {
                EXPECT_EQ(read->attributes[static_cast<size_t>(a)].first,
                          root.getAttributeName(a).toStdString());
                EXPECT_EQ(read->attributes[static_cast<size_t>(a)].second,
                          root.getAttributeValue(a).toStdString())
                    << utf8;
            }
            EXPECT_EQ(read->hasChildElements,
                      root.getFirstChildElement() != nullptr && root.getNumChildElements() > 0);
        }
    }
}

// Whatever our reader lets through, JUCE's parser nests no deeper than the limit: texts
// made of the pieces where two readers could disagree on where a comment, instruction,
// CDATA section, quoted value or tag ends.
TEST(XmlReaderAgainstJuce, NothingItAcceptsNestsDeeperInJuce)
{
    const char* const pieces[] = {"<a>",       "</a>", "<a/>", "<!--", "-->",   "<!-->", "<?",    "?>", "<?>",
                                  "<![CDATA[", "]]>",  "\"",   "'",    "&amp;", "&",     "&#60;", "x",  " ",
                                  "<a b=\"",   "\">",  ">",    "<",    "/>",    "</",    "<a b='"};
    std::mt19937 random(31);
    constexpr int limit = 6;
    int accepted = 0;
    for (int round = 0; round < 20000; ++round)
    {
        std::string text = "<r>";
        const int count = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        text += "</r>";
        const auto ours = ravik::xml::readDocument(text, {1 << 20, limit});
        if (!ours)
            continue;
        ++accepted;
        const auto juce = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        if (juce == nullptr)
            continue;
        EXPECT_LE(tessaly::test::depthOf(*juce), limit) << text;
        EXPECT_EQ(juce->getTagName().toStdString(), ours->name) << text;
    }
    EXPECT_GT(accepted, 100) << "the pieces should make some well-formed texts";
}
