// XML text from outside: what is read, and what is refused before a recursive parser
// could see it.
#include "state/XmlReader.h"
#include "support/NestedXml.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using ravik::xml::readDocument;

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;
} // namespace

// Each case gives a text and the root expected from it. Attributes are compared as an ordered
// list, so their order in the text must be kept.
TEST(XmlReader, ReadsTheRootOfWellFormedText)
{
    // Character references must come out as UTF-8: &#8364; is U+20AC and becomes E2 82 AC, and
    // &#x41; becomes A. In the CDATA case the <b> inside the comment has no end tag, so taking it
    // for markup would unbalance the document. The last case nests exactly 64 deep, which the
    // default limit still admits.
    const struct
    {
        const char* name;
        std::string text;
        std::string root;
        Attributes attributes;
        // True for child elements alone: <R></R> expects false.
        bool children;
    } cases[] = {
        {"as JUCE writes it",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <R a=\"1\" b=\"x y\"/>",
         "R",
         {{"a", "1"}, {"b", "x y"}},
         false},
        {"entities", "<R v=\"&amp;&lt;&gt;&quot;&apos;\"/>", "R", {{"v", "&<>\"'"}}, false},
        {"character references",
         "<R v=\"&#10;&#x41;&#8364;&#128512;&#x10FFFF;\"/>",
         "R",
         {{"v", "\nA\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"}},
         false},
        {"raw UTF-8 and single quotes", "<R v='\xC3\xA9\"'/>", "R", {{"v", "\xC3\xA9\""}}, false},
        {"space around =", "<R v = \"1\"\n\tw=\"2\" />", "R", {{"v", "1"}, {"w", "2"}}, false},
        {"byte order mark, comments, instructions",
         "\xEF\xBB\xBF<!-- c --><?pi x?>\n<R/><!----><!-- after -->\n",
         "R",
         {},
         false},
        {"children, text, CDATA",
         "<R><A x=\"1\">t &amp; &#65; ></A><![CDATA[<not/>]]><!--<b>--><B/></R>",
         "R",
         {},
         true},
        {"empty element with end tag", "<R></R>", "R", {}, false},
        {"instructions before markup", "<R><?xml version=\"1.0\"?>\n<A/>t<?p?><!-- c --></R>", "R", {}, true},
        {"names as JUCE allows them", "<1-R.x:y _a=\"\"/>", "1-R.x:y", {{"_a", ""}}, false},
        {"nested to the limit", tessaly::test::nestedXml(64), "a", {}, true},
    };
    for (const auto& c : cases)
    {
        const auto root = readDocument(c.text);
        // Stops here on a refusal, since the lines below dereference the result.
        ASSERT_TRUE(root.has_value()) << c.name;
        EXPECT_EQ(root->name, c.root) << c.name;
        EXPECT_EQ(root->attributes, c.attributes) << c.name;
        EXPECT_EQ(root->hasChildElements, c.children) << c.name;
    }
}

// Elements hidden from a reader that ends a comment or instruction where JUCE does not.
std::string nestedBehind(const std::string& opener, const std::string& closer)
{
    // With "<!-->" and "-->" one round is <a><!--></a>-->. A reader that takes <!--> as a complete
    // comment sees a closed element. One that searches for --> after the opener swallows the </a>,
    // so each round leaves one more element open, 1000 in the end.
    std::string text = "<r>";
    for (int i = 0; i < 1000; ++i)
        text += "<a>" + opener + "</a>" + closer;
    // Closes r alone; in the deep reading the a elements stay open.
    return text + "</r>";
}

// Covers excess nesting, text cut short, bad UTF-8, bad references and broken structure. A refusal
// is an empty result, with no partial root to look at.
TEST(XmlReader, RefusesWhatIsNotSafeToParse)
{
    // 65 levels are one more than the deepest text accepted in the test above, which pins the
    // default limit from both sides. The UTF-8 cases sit at the edges of the encoding: ED A0 80
    // would be U+D800 and F4 90 80 80 would be U+110000. &#000000065; would mean A by its value
    // and is refused for its number of digits.
    const struct
    {
        const char* name;
        // A std::string rather than a C string, so that the NUL case can pass its length of 12 and
        // keep the bytes after the NUL.
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"plain text", "hello"},
        {"nested past the limit", tessaly::test::nestedXml(65)},
        {"nested 40000 deep", tessaly::test::nestedXml(40000)},
        {"unclosed 40000 deep", tessaly::test::nestedXml(40000, false)},
        {"nested behind comments that open with an arrow", nestedBehind("<!-->", "-->")},
        {"nested behind instructions that open with a mark", nestedBehind("<?>", "?>")},
        {"cut inside a multi-byte character", "<CarrowenTessaly state=\"ab\xE2"},
        {"cut inside an attribute", "<R a=\"ab"},
        {"cut inside a tag", "<R a=\"1\""},
        {"cut before the end tag", "<R><A/>"},
        {"overlong UTF-8", "<R v=\"\xC0\xAF\"/>"},
        {"UTF-8 surrogate", "<R v=\"\xED\xA0\x80\"/>"},
        {"UTF-8 past U+10FFFF", "<R v=\"\xF4\x90\x80\x80\"/>"},
        {"lone continuation byte", "<R v=\"\x80\"/>"},
        {"NUL byte", std::string("<R v=\"a\0b\"/>", 12)},
        {"reference to 0", "<R v=\"&#0;\"/>"},
        {"reference to a surrogate", "<R v=\"&#xD800;\"/>"},
        {"reference past U+10FFFF", "<R v=\"&#x110000;\"/>"},
        {"unknown entity", "<R v=\"&nbsp;\"/>"},
        {"ampersand alone", "<R v=\"a & b\"/>"},
        {"ampersand in text", "<R>a & b</R>"},
        {"too many digits", "<R v=\"&#000000065;\"/>"},
        {"document type", "<!DOCTYPE R [<!ENTITY e \"<a><a>\">]><R>&e;</R>"},
        {"declaration in content", "<R><!ENTITY x \"y\"></R>"},
        {"instruction before text, which JUCE's parser never leaves", "<R><?p?>x</R>"},
        {"instruction before a comment and text", "<R>a<?p?> <!-- c -->x<B/></R>"},
        {"mismatched end tag", "<R><A></B></R>"},
        {"unterminated comment", "<R/><!-- "},
        {"unterminated CDATA", "<R><![CDATA[x</R>"},
        {"unquoted attribute", "<R v=1/>"},
        {"attribute without value", "<R v/>"},
        {"attributes without space", "<R a=\"1\"b=\"2\"/>"},
        {"less-than in an attribute", "<R v=\"<\"/>"},
        {"second root", "<R/><S/>"},
        {"text after the root", "<R/>x"},
        {"no name", "< R/>"},
    };
    // EXPECT lets the remaining cases run after a failure; nothing is dereferenced, so going on is
    // harmless.
    for (const auto& c : cases)
        EXPECT_FALSE(readDocument(c.text).has_value()) << c.name;
}

TEST(XmlReader, LimitsAreTheCallers)
{
    // 18 bytes and three levels, R, A and B; the empty element B counts as a level.
    const std::string text = "<R><A><B/></A></R>";
    // Both limits are inclusive: the exact size and the exact depth pass, and the next two lines
    // lower one of them by 1 at a time.
    EXPECT_TRUE(readDocument(text, {text.size(), 3}).has_value());
    EXPECT_FALSE(readDocument(text, {text.size(), 2}).has_value());
    EXPECT_FALSE(readDocument(text, {text.size() - 1, 3}).has_value());
    EXPECT_TRUE(readDocument("<R/>", {4, 1}).has_value());
    // A lone root already needs depth 1, so a limit of 0 admits no document.
    EXPECT_FALSE(readDocument("<R/>", {4, 0}).has_value());
}
