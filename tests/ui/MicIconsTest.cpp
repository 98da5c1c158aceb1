/*
 * Checks the microphone icons as text and then as pictures. Each id from micIconIds() goes through
 * micIcon(), and the returned SVG is cut into elements whose attributes are held to fixed ranges.
 * The solid variants are looked up with a suffix on the same ids and compared with their plain
 * icons. The outside XML parser and renderer have the last word, so both tools must be installed
 * for these tests to pass.
 */
#include "ui/Graphics.h"
#include "ui/SvgCheck.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace ravik::ui
{
namespace
{
const std::string root =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 36 96\" fill=\"none\" "
    "stroke=\"#000000\" stroke-width=\"1.4\" stroke-linecap=\"round\" stroke-linejoin=\"round\">";

// Cuts the root tag and the six characters of the closing tag off by length alone, then collects
// each remaining tag. The text must therefore be at least that long, or the subtraction wraps
// around.
std::vector<std::string> elements(const std::string& text)
{
    std::vector<std::string> out;
    const std::string inner = text.substr(root.size(), text.size() - root.size() - 6);
    const std::regex element("<[^<>]*>");
    for (auto it = std::sregex_iterator(inner.begin(), inner.end(), element); it != std::sregex_iterator();
         ++it)
        out.push_back(it->str());
    return out;
}

// The value of attribute `name` in one element, or empty.
std::string attribute(const std::string& element, const std::string& name)
{
    // The leading blank keeps a short name from matching the end of a longer one: width must not
    // find stroke-width. The name enters the pattern unescaped.
    const std::regex pattern(" " + name + "=\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(element, m, pattern) ? m[1].str() : std::string();
}

TEST(MicIcons, OnePerCatalogueModel)
{
    // A set ignores order and repeats, so only the ids themselves are fixed here. The two
    // iterators come from separate calls, which works only while both calls refer to the same
    // container.
    const std::set<std::string> ids(micIconIds().begin(), micIconIds().end());
    const std::set<std::string> expected = {"md421", "sm57", "re20", "d112", "u87", "u47", "ribbon", "e906"};
    EXPECT_EQ(ids, expected);
}

TEST(MicIcons, KeepTheCommonForm)
{
    for (const auto& id : micIconIds())
    {
        SCOPED_TRACE(id);
        const char* icon = micIcon(id);
        ASSERT_NE(icon, nullptr);
        const std::string text = icon;
        // Fatal on purpose: elements() cuts by the length of this root, so nothing below makes
        // sense with another one.
        ASSERT_EQ(text.compare(0, root.size(), root), 0) << "root element";
        ASSERT_GE(text.size(), root.size() + 6);
        EXPECT_EQ(text.substr(text.size() - 6), "</svg>");
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(text.find("viewBox"), text.rfind("viewBox")) << "one view box";
        // The blank matters here: fill-opacity and stroke-opacity are allowed, a bare opacity
        // attribute is not.
        EXPECT_EQ(text.find(" opacity="), std::string::npos);
        EXPECT_EQ(text.find("style="), std::string::npos);

        const auto parts = elements(text);
        EXPECT_GE(parts.size(), 13u);
        EXPECT_LE(parts.size(), 21u);
        // Searching backwards from position 0 is a prefix test. The path has to start at x 18,
        // half of the 36 wide view box.
        EXPECT_EQ(attribute(parts.front(), "d").rfind("M18 3V", 0), 0u) << "cable from the top centre";

        bool shading = false;
        const std::regex colour("#[0-9a-fA-F]{6}");
        for (const auto& e : parts)
        {
            SCOPED_TRACE(e);
            EXPECT_TRUE(std::regex_search(e, std::regex("^<(path|rect|circle|ellipse) [^<>]*/>$")));
            for (auto it = std::sregex_iterator(e.begin(), e.end(), colour); it != std::sregex_iterator();
                 ++it)
                EXPECT_TRUE(it->str() == "#000000" || it->str() == "#ffffff");
            const std::string fill = attribute(e, "fill");
            const std::string fillOpacity = attribute(e, "fill-opacity");
            EXPECT_EQ(fill.empty(), fillOpacity.empty()) << "a flat fill always carries its opacity";
            if (fill == "#ffffff")
            {
                EXPECT_EQ(attribute(e, "stroke"), "none") << "highlight strips have no outline";
                EXPECT_GE(std::stod(fillOpacity), 0.18);
                EXPECT_LE(std::stod(fillOpacity), 0.22);
            }
            else if (!fill.empty())
            {
                EXPECT_EQ(fill, "#000000");
                EXPECT_GE(std::stod(fillOpacity), 0.12);
                EXPECT_LE(std::stod(fillOpacity), 0.55);
                // The opacity is compared as text, so 0.22 must be written exactly so. One black
                // strip without an outline is enough for the icon.
                shading = shading || (fillOpacity == "0.22" && attribute(e, "stroke") == "none");
            }
            // Elements without their own width inherit 1.4 from the root and are not checked.
            if (const std::string width = attribute(e, "stroke-width"); !width.empty())
            {
                EXPECT_GE(std::stod(width), 0.6);
                EXPECT_LE(std::stod(width), 0.9);
            }
            if (const std::string o = attribute(e, "stroke-opacity"); !o.empty())
            {
                EXPECT_GE(std::stod(o), 0.25);
                EXPECT_LE(std::stod(o), 0.75);
            }
        }
        EXPECT_TRUE(shading) << "a shading strip along the body";
        EXPECT_TRUE(tessaly::test::wellFormed(text));
        EXPECT_TRUE(tessaly::test::renders(text));
    }
}

TEST(MicIcons, SolidVariantsAreOpaqueSilhouettes)
{
    for (const auto& id : micIconIds())
    {
        SCOPED_TRACE(id);
        const char* solid = micIcon(id + "-solid");
        ASSERT_NE(solid, nullptr);
        // For char pointers this compares addresses, not text. The argument is a temporary string,
        // so the result has to live in storage that outlasts the call.
        EXPECT_EQ(micIcon(id + "-solid"), solid) << "derived once and kept";
        const std::string text = solid;
        EXPECT_EQ(text.find("#ffffff"), std::string::npos);
        const std::regex partial("(fill|stroke)-opacity=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), partial); it != std::sregex_iterator();
             ++it)
            EXPECT_EQ((*it)[2].str(), "1");
        EXPECT_EQ(elements(text).size(), elements(micIcon(id)).size());
        EXPECT_TRUE(tessaly::test::renders(text));
    }
}

TEST(MicIcons, UnknownIdsGiveNoIcon)
{
    // Lookup is exact: case and trailing blanks count, the suffix needs a known id before it, and
    // it may appear only once.
    const char* const unknown[] = {"",      "-solid", "sm58-solid", "sm57-Solid", "SM57", "sm57-solid-solid",
                                   "solid", "sm57 ",  "x-solid"};
    for (const char* id : unknown)
        EXPECT_EQ(micIcon(id), nullptr) << '"' << id << '"';
}
} // namespace
} // namespace ravik::ui
