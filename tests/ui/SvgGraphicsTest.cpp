/*
 * Compares the SVG that SvgGraphics writes with exact expected text, one small drawing per case.
 * The drawing calls add elements to the body and gradients or clips to the definitions, and
 * document() joins both. Further tests cover arc geometry, the decimal form of numbers and its
 * independence from the C locale. The last test hands a drawing with many features to an outside
 * parser and renderer, which catches mistakes that the expected texts could share with the writer.
 */
#include "ui/Graphics.h"
#include "ui/SvgCheck.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace ravik::ui
{
namespace
{
constexpr float pi = 3.14159265358979f;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Fits a 100 by 50 page only, so each test that uses it has to construct its SvgGraphics with that
// size.
const std::string head =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">\n";

// Builds the expected file around the parts a case cares about. Without definitions the whole defs
// element is absent, not empty.
std::string doc(const std::string& defs, const std::string& body)
{
    return head + (defs.empty() ? "" : "<defs>\n" + defs + "</defs>\n") + body + "</svg>\n";
}

// Fills the segments directly instead of through moveTo, lineTo and arc, so a case can hold what
// those calls do not produce, such as an arc joined to the point before it or an unknown kind.
Path pathOf(std::initializer_list<Path::Segment> segments)
{
    Path p;
    p.segments = segments;
    return p;
}

struct DocCase
{
    const char* name;
    std::function<void(SvgGraphics&)> draw;
    std::string expected;
};

class SvgDocument : public testing::TestWithParam<DocCase>
{
};

TEST_P(SvgDocument, WritesExactText)
{
    SvgGraphics g(100, 50);
    GetParam().draw(g);
    EXPECT_EQ(g.document(), GetParam().expected);
    // document() must leave the drawing as it was. If it put the closing tags of open clip groups
    // into its own body, this second call would return them twice.
    EXPECT_EQ(g.document(), GetParam().expected) << "a second call gives the same text";
}

// Being a plain pointer, it can only be added to a std::string, which is why the texts that use it
// start with one.
const char* const black = "fill=\"none\" stroke=\"#000000\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, SvgDocument,
    testing::Values(
        DocCase{"empty", [](SvgGraphics&) {}, head + "</svg>\n"},
        DocCase{
            "paintBeforeSetColour",
            [](SvgGraphics& g) {
                // Before the first setColour the paint is black with alpha 0, so the shape is
                // written but invisible.
                g.fillRect({1, 2, 3, 4});
            },
            doc("",
                "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" fill=\"#000000\" fill-opacity=\"0\"/>\n")},
        DocCase{"opaqueColourHasNoOpacity",
                [](SvgGraphics& g)
                {
                    // Alpha 0xff leaves the fill-opacity attribute out altogether.
                    g.setColour(0xffff8a3d);
                    g.fillRect({0.5f, 0, 10, 12.25f});
                },
                doc("", "<rect x=\"0.5\" y=\"0\" width=\"10\" height=\"12.25\" fill=\"#ff8a3d\"/>\n")},
        DocCase{"alphaTexts",
                [](SvgGraphics& g)
                {
                    // Alpha is written as a fraction with at most two decimals: 0x80 is 128 / 255
                    // = 0.502, giving 0.5, and 0x1f is 31 / 255 = 0.122, giving 0.12.
                    g.setColour(0x80112233);
                    g.fillEllipse({0, 0, 10, 20});
                    g.setColour(0x1f9778ff);
                    g.drawLine(0, 0, 10, 10, 1.5f);
                },
                doc("",
                    "<ellipse cx=\"5\" cy=\"10\" rx=\"5\" ry=\"10\" fill=\"#112233\" fill-opacity=\"0.5\"/>\n"
                    "<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"10\" fill=\"none\" stroke=\"#9778ff\" "
                    "stroke-opacity=\"0.12\" stroke-width=\"1.5\"/>\n")},
        DocCase{
            "roundedAndOutlines",
            [](SvgGraphics& g)
            {
                g.setColour(0xff000000);
                g.fillRoundedRect({1, 1, 8, 8}, 2);
                g.drawRoundedRect({1, 1, 8, 8}, 2, 0.75f);
                g.drawEllipse({10, 10, 5, 5}, 1);
            },
            doc("",
                std::string("<rect x=\"1\" y=\"1\" width=\"8\" height=\"8\" rx=\"2\" fill=\"#000000\"/>\n") +
                    "<rect x=\"1\" y=\"1\" width=\"8\" height=\"8\" rx=\"2\" " + black +
                    " stroke-width=\"0.75\"/>\n<ellipse cx=\"12.5\" cy=\"12.5\" rx=\"2.5\" ry=\"2.5\" " +
                    black + " stroke-width=\"1\"/>\n")},
        DocCase{"smallAndRoundedNumbers",
                [](SvgGraphics& g) {
                    // -0.004 must come out as 0 without a minus sign. 1.005f is stored just below
                    // 1.005, so it rounds down to 1.00 and is trimmed to 1.
                    g.fillRect({-0.004f, -0.25f, 1.005f, 100.0f});
                },
                doc("", "<rect x=\"0\" y=\"-0.25\" width=\"1\" height=\"100\" fill=\"#000000\" "
                        "fill-opacity=\"0\"/>\n")},
        DocCase{"linePath",
                [](SvgGraphics& g)
                {
                    g.setColour(0xff000000);
                    Path p;
                    p.moveTo(10, 20);
                    p.lineTo(30.5f, 20);
                    // The second number of the pen picks the join (1 round, 2 bevel) and the third
                    // the cap (1 square, 2 round); 0 means miter and butt.
                    g.strokePath(p, {2, 1, 2});
                },
                doc("", std::string("<path d=\"M10 20L30.5 20\" ") + black +
                            " stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")},
        DocCase{"lineFirstAndOtherPens",
                [](SvgGraphics& g)
                {
                    g.setColour(0xff000000);
                    Path p;
                    // There is no current point yet, so the first lineTo is written as a move. SVG
                    // path data has to begin with one.
                    p.lineTo(5, 5);
                    p.lineTo(6, 6);
                    g.strokePath(p, {1, 2, 1});
                    // Values outside the known joins and caps fall back to miter and butt.
                    g.strokePath(p, {1, 7, 9});
                },
                doc("", std::string("<path d=\"M5 5L6 6\" ") + black +
                            " stroke-width=\"1\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\"/>\n" +
                            "<path d=\"M5 5L6 6\" " + black +
                            " stroke-width=\"1\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\"/>\n")},
        DocCase{"emptyPath",
                [](SvgGraphics& g)
                {
                    g.setColour(0xff000000);
                    // An empty path still produces an element, with empty data and the default
                    // width of 1.
                    g.strokePath(Path{}, Stroke{});
                },
                doc("", std::string("<path d=\"\" ") + black +
                            " stroke-width=\"1\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\"/>\n")},
        DocCase{"linearGradientThenColour",
                [](SvgGraphics& g)
                {
                    // The gradient paints fills and strokes alike until the next setColour. Only
                    // the second stop is translucent, so only that one gets a stop-opacity.
                    g.setGradient({0xffff0000, 0, 0, 0x800000ff, 10, 0, false});
                    g.fillRect({0, 0, 10, 10});
                    g.drawLine(0, 1, 2, 3, 1);
                    g.setColour(0xff00ff00);
                    g.fillRect({0, 0, 1, 1});
                },
                doc("<linearGradient id=\"g0\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"10\" "
                    "y2=\"0\"><stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"1\" "
                    "stop-color=\"#0000ff\" "
                    "stop-opacity=\"0.5\"/></linearGradient>\n",
                    "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"url(#g0)\"/>\n"
                    "<line x1=\"0\" y1=\"1\" x2=\"2\" y2=\"3\" fill=\"none\" stroke=\"url(#g0)\" "
                    "stroke-width=\"1\"/>\n"
                    "<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" fill=\"#00ff00\"/>\n")},
        DocCase{
            "radialGradients",
            [](SvgGraphics& g)
            {
                // The radius is the distance between the two points: from 5,5 to 8,9 that is 3
                // across and 4 down, so 5. This gradient is replaced before anything is drawn, yet
                // it keeps its definition and its number, so the next one is g1.
                g.setGradient({0xffffffff, 5, 5, 0x00000000, 8, 9, true});
                // Both points coincide, which gives radius 0 and not an error.
                g.setGradient({0xff123456, 1, 1, 0xff654321, 1, 1, true});
                g.fillEllipse({0, 0, 2, 2});
            },
            doc("<radialGradient id=\"g0\" gradientUnits=\"userSpaceOnUse\" cx=\"5\" cy=\"5\" r=\"5\"><stop "
                "offset=\"0\" stop-color=\"#ffffff\"/><stop offset=\"1\" stop-color=\"#000000\" "
                "stop-opacity=\"0\"/></radialGradient>\n"
                "<radialGradient id=\"g1\" gradientUnits=\"userSpaceOnUse\" cx=\"1\" cy=\"1\" r=\"0\"><stop "
                "offset=\"0\" stop-color=\"#123456\"/><stop offset=\"1\" stop-color=\"#654321\"/>"
                "</radialGradient>\n",
                "<ellipse cx=\"1\" cy=\"1\" rx=\"1\" ry=\"1\" fill=\"url(#g1)\"/>\n")},
        DocCase{"columnsAsOneShape",
                [](SvgGraphics& g)
                {
                    // Five edges bound four columns, given by their tops. The outline starts on
                    // the floor at y 50, follows the tops from left to right and drops back to the
                    // floor at the last edge. The third column, from 20 to 20, leaves no trace of
                    // its top 3, and the top 60 is held at 50. No closing command is needed,
                    // because a fill closes the shape by itself.
                    g.setColour(0x80ff8a3d);
                    // A column of no width is left out; one below the floor runs along it.
                    g.fillColumns({0, 10, 20, 20, 35}, {5, 7.5f, 3, 60}, 50);
                    g.fillColumns({}, {}, 50);
                },
                doc("", "<path d=\"M0 50L0 5L10 5L10 7.5L20 7.5L20 50L35 50L35 50\" fill=\"#ff8a3d\" "
                        "fill-opacity=\"0.5\"/>\n<path d=\"\" fill=\"#ff8a3d\" fill-opacity=\"0.5\"/>\n")},
        DocCase{"layerOnTheBackgroundInThePaintOfTheMoment",
                [](SvgGraphics& g)
                {
                    g.setColour(0xff000000);
                    // The area is first filled with opaque #111119, then both callbacks draw over
                    // it in order. That background must not replace the current paint: the
                    // callbacks still draw in the black set before the call.
                    g.drawLayer(
                        1, {0, 0, 10, 10},
                        [](Graphics& kept) {
                            kept.fillRect({0, 0, 10, 5});
                        },
                        [](Graphics& over) {
                            over.fillRect({1, 1, 2, 2});
                        });
                    // An empty second callback is allowed and adds nothing.
                    g.drawLayer(2, {3, 3, 4, 4}, [](Graphics& kept) { kept.fillRect({3, 3, 1, 1}); }, {});
                    // Still black, so neither layer changed the paint for what follows.
                    g.fillRect({9, 9, 1, 1});
                },
                doc("", "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#111119\"/>\n"
                        "<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" fill=\"#000000\"/>\n"
                        "<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\" fill=\"#000000\"/>\n"
                        "<rect x=\"3\" y=\"3\" width=\"4\" height=\"4\" fill=\"#111119\"/>\n"
                        "<rect x=\"3\" y=\"3\" width=\"1\" height=\"1\" fill=\"#000000\"/>\n"
                        "<rect x=\"9\" y=\"9\" width=\"1\" height=\"1\" fill=\"#000000\"/>\n")},
        DocCase{"clipsLeftOpen",
                [](SvgGraphics& g)
                {
                    // Each clip opens a group inside the previous one, so the areas intersect.
                    // Nothing closes them here; document() has to add one closing tag per open
                    // group.
                    g.clipTo({0, 0, 10, 10});
                    g.clipTo({2, 3, 4, 5});
                },
                doc("<clipPath id=\"c0\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\"/></clipPath>\n"
                    "<clipPath id=\"c1\"><rect x=\"2\" y=\"3\" width=\"4\" height=\"5\"/></clipPath>\n",
                    "<g clip-path=\"url(#c0)\">\n<g clip-path=\"url(#c1)\">\n</g>\n</g>\n")},
        DocCase{
            "restoreClosesItsGroupsAndPaint",
            [](SvgGraphics& g)
            {
                g.setColour(0xffff0000);
                g.clipTo({0, 0, 50, 50});
                // The state saved here is the red paint and one open group. The restore below must
                // close c1 and c2 but not c0, and the last rectangle must be red again inside c0.
                // Definitions stay in the order they were made, with gradients and clips numbered
                // separately, so g0 stands between c0 and c1.
                g.saveState();
                g.setGradient({0xff000000, 0, 0, 0xffffffff, 1, 1, false});
                g.clipTo({1, 1, 2, 2});
                g.clipTo({1, 1, 1, 1});
                g.restoreState();
                g.fillRect({0, 0, 1, 1});
            },
            doc("<clipPath id=\"c0\"><rect x=\"0\" y=\"0\" width=\"50\" height=\"50\"/></clipPath>\n"
                "<linearGradient id=\"g0\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"1\" "
                "y2=\"1\"><stop offset=\"0\" stop-color=\"#000000\"/><stop offset=\"1\" "
                "stop-color=\"#ffffff\"/></linearGradient>\n"
                "<clipPath id=\"c1\"><rect x=\"1\" y=\"1\" width=\"2\" height=\"2\"/></clipPath>\n"
                "<clipPath id=\"c2\"><rect x=\"1\" y=\"1\" width=\"1\" height=\"1\"/></clipPath>\n",
                "<g clip-path=\"url(#c0)\">\n<g clip-path=\"url(#c1)\">\n<g clip-path=\"url(#c2)\">\n</g>\n"
                "</g>\n<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" fill=\"#ff0000\"/>\n</g>\n")},
        DocCase{"restoreWithoutSave",
                [](SvgGraphics& g)
                {
                    g.setColour(0xff0000ff);
                    g.clipTo({0, 0, 5, 5});
                    // With nothing saved this has no effect: the clip group stays open and the
                    // paint stays blue.
                    g.restoreState();
                    g.fillRect({0, 0, 1, 1});
                },
                doc("<clipPath id=\"c0\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/></clipPath>\n",
                    "<g clip-path=\"url(#c0)\">\n<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" "
                    "fill=\"#0000ff\"/>\n</g>\n")},
        DocCase{"negativeSizesClampedToZero",
                [](SvgGraphics& g)
                {
                    g.setColour(0xff000000);
                    // A negative size becomes 0 while the position stays as given. The element is
                    // still written, since SVG does not allow negative widths, heights or radii.
                    g.fillRect({5, 5, -3, 4});
                    g.fillRoundedRect({5, 5, 3, -4}, -2);
                    // The size is clamped before the centre is worked out. Width -4 gives cx 10;
                    // halving the raw width first would give 8.
                    g.fillEllipse({10, 10, -4, 2});
                    g.drawLine(0, 0, 1, 1, -2);
                    // A clip with no area hides whatever is drawn inside it, and its group is
                    // written like any other.
                    g.clipTo({1, 2, -5, -6});
                },
                doc("<clipPath id=\"c0\"><rect x=\"1\" y=\"2\" width=\"0\" height=\"0\"/></clipPath>\n",
                    "<rect x=\"5\" y=\"5\" width=\"0\" height=\"4\" fill=\"#000000\"/>\n"
                    "<rect x=\"5\" y=\"5\" width=\"3\" height=\"0\" rx=\"0\" fill=\"#000000\"/>\n"
                    "<ellipse cx=\"10\" cy=\"11\" rx=\"0\" ry=\"1\" fill=\"#000000\"/>\n"
                    "<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" fill=\"none\" stroke=\"#000000\" "
                    "stroke-width=\"0\"/>\n<g clip-path=\"url(#c0)\">\n</g>\n")},
        DocCase{"nonFiniteNeverWritten",
                [](SvgGraphics& g)
                {
                    g.setColour(0xff000000);
                    // A shape with a NaN or infinite coordinate is dropped whole, as here and in
                    // the next three calls. The words nan and inf are not numbers in SVG and would
                    // spoil the attribute.
                    g.fillRect({nan, 0, 1, 1});
                    g.fillEllipse({0, 0, inf, 1});
                    g.drawRoundedRect({0, -inf, 1, 1}, 1, 1);
                    g.drawLine(0, nan, 1, 1, 1);
                    // A bad width alone does not drop the line; it is written with width 0.
                    g.drawLine(0, 0, 1, 1, nan);
                    Path p;
                    p.moveTo(0, 0);
                    // The bad point is left out and the next line becomes a move, giving M0 0M5
                    // 5L6 6. Joining 0,0 to 5,5 instead would draw a line that was not asked for.
                    p.lineTo(nan, 1);
                    p.lineTo(5, 5);
                    p.lineTo(6, 6);
                    // One infinite radius drops the entire arc, and the path ends at 6,6.
                    p.arc(1, 1, inf, 1, 0, 0, 1);
                    g.strokePath(p, {inf, 1, 1});
                    // A gradient is kept, with each bad coordinate replaced by 0, so that paint
                    // referring to its id would still find a definition.
                    g.setGradient({0xff000000, nan, 0, 0xffffffff, 1, inf, false});
                },
                doc("<linearGradient id=\"g0\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"1\" "
                    "y2=\"0\"><stop offset=\"0\" stop-color=\"#000000\"/><stop offset=\"1\" "
                    "stop-color=\"#ffffff\"/></linearGradient>\n",
                    std::string("<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\" ") + black +
                        " stroke-width=\"0\"/>\n<path d=\"M0 0M5 5L6 6\" " + black +
                        " stroke-width=\"0\" stroke-linecap=\"square\" stroke-linejoin=\"round\"/>\n")},
        DocCase{"textAndIconsAreNotWritten",
                [](SvgGraphics& g)
                {
                    g.drawText("HELLO", {0, 0, 10, 10}, 13.0f, 0.06f, 36);
                    g.drawIcon("sm57", {0, 0, 36, 96}, 0xffffffff, 0.5f, {1, 2});
                    // The answer is true even for a rectangle well outside the page, so a caller
                    // that asks before drawing does not leave the shape out.
                    EXPECT_TRUE(g.intersectsClip({-100, -100, 1, 1}));
                },
                head + "</svg>\n"}),
    [](const testing::TestParamInfo<DocCase>& c) { return std::string(c.param.name); });

struct ArcCase
{
    const char* name;
    Path path;
    std::string d;
};

class SvgArc : public testing::TestWithParam<ArcCase>
{
};

// Only the path data differs between the cases; the pen and colour are fixed so that the rest of
// the element stays constant.
TEST_P(SvgArc, WritesPathData)
{
    SvgGraphics g(100, 50);
    g.setColour(0xff000000);
    g.strokePath(GetParam().path, {1, 0, 0});
    EXPECT_EQ(g.document(),
              doc("", "<path d=\"" + GetParam().d + "\" " + black +
                          " stroke-width=\"1\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\"/>\n"));
}

// Angles are in radians, start at the top and grow clockwise: a point lies at cx + rx * sin(a), cy
// - ry * cos(a), before rotation. For centre 50,50 and radius 10, angle 0 is 50,40 and pi / 2 is
// 60,50.
Path arcPath(float cx, float cy, float rx, float ry, float rotation, float from, float to)
{
    Path p;
    p.arc(cx, cy, rx, ry, rotation, from, to);
    return p;
}

// A full circle needs two half arcs, because SVG draws nothing when an arc ends where it starts.
// The last arc flag is 1 only when the end angle is larger than the start, and rotation is written
// in degrees. In the rotated case the start 0,-5 turns by 90 degrees to 5,0. A joined arc is
// reached by a line, unless it comes first and has to move. After an unknown kind the next line
// starts afresh with a move.
INSTANTIATE_TEST_SUITE_P(
    Cases, SvgArc,
    testing::Values(
        ArcCase{"quarter", arcPath(50, 50, 10, 10, 0, 0, pi / 2), "M50 40A10 10 0 0 1 60 50"},
        ArcCase{"fullCircleInTwoPieces", arcPath(50, 50, 10, 10, 0, 0, 2 * pi),
                "M50 40A10 10 0 0 1 50 60A10 10 0 0 1 50 40"},
        ArcCase{"counterClockwise", arcPath(0, 0, 5, 5, 0, pi / 2, 0), "M5 0A5 5 0 0 0 0 -5"},
        ArcCase{"noExtent", arcPath(0, 0, 5, 5, 0, 1, 1), "M4.21 -2.7A5 5 0 0 0 4.21 -2.7"},
        ArcCase{"rotatedEllipse", arcPath(0, 0, 10, 5, pi / 2, 0, pi / 2), "M5 0A10 5 90 0 1 0 10"},
        ArcCase{"builderStartsNewSubPath",
                []
                {
                    // arc() begins its own sub-path, so no line runs from 0,0 to the start of the
                    // arc at 50,40.
                    Path p;
                    p.moveTo(0, 0);
                    p.arc(50, 50, 10, 10, 0, 0, pi / 2);
                    return p;
                }(),
                "M0 0M50 40A10 10 0 0 1 60 50"},
        ArcCase{"joinedArc",
                pathOf({{Path::Kind::move, 0, 0}, {Path::Kind::arc, 50, 50, 10, 10, 0, 0, pi / 2, false}}),
                "M0 0L50 40A10 10 0 0 1 60 50"},
        ArcCase{"joinedArcFirstStillMoves", pathOf({{Path::Kind::arc, 50, 50, 10, 10, 0, 0, pi / 2, false}}),
                "M50 40A10 10 0 0 1 60 50"},
        ArcCase{
            "unknownKindSkipped",
            pathOf({{Path::Kind::move, 1, 1}, {static_cast<Path::Kind>(7), 2, 2}, {Path::Kind::line, 3, 3}}),
            "M1 1M3 3"}),
    [](const testing::TestParamInfo<ArcCase>& c) { return std::string(c.param.name); });

// The C library's printf in the C locale is the reference for the number form.
TEST(SvgNumber, MatchesPrintfTwoDecimalsTrimmed)
{
    // The list mixes exact ties such as 0.125 and 0.375 with values like 2.675 that binary cannot
    // hold exactly, where a simple multiply and round could differ from printf. 3.4e38 has 39
    // digits before the point and still fits the buffer.
    const double values[] = {12,     12.5,  0.004, -0.004, -0.25,      100.0,  1.005f, 0.125, 0.375,  2.675,
                             -0.005, 0.005, 1e-9,  -1e-9,  123456.789, 3.4e38, -7.1,   0.1,   99.995, 10.0};
    // The reference comes from snprintf, which takes its decimal point from this locale.
    std::setlocale(LC_NUMERIC, "C");
    for (const double v : values)
    {
        char buffer[128];
        // Anything that would round to zero is made a plain 0 first, otherwise -0.004 would print
        // as -0.00 and be trimmed to -0.
        std::snprintf(buffer, sizeof buffer, "%.2f", std::abs(v) < 0.005 ? 0.0 : v);
        std::string expected = buffer;
        // Stops at the decimal point, so 100.00 becomes 100 and keeps its own zeros.
        while (expected.back() == '0')
            expected.pop_back();
        if (expected.back() == '.')
            expected.pop_back();
        EXPECT_EQ(svgNumber(v), expected) << v;
        for (const int decimals : {0, 1, 2})
        {
            // fixedText is held to printf without trimming or zero handling: -0.004 with two
            // decimals stays -0.00.
            std::snprintf (buffer, sizeof buffer, "%.*f", decimals, v);
            EXPECT_EQ (fixedText (v, decimals), buffer) << v << " with " << decimals;
        }
    }
    // NaN and infinity have no number form in SVG, so both are written as 0.
    EXPECT_EQ(svgNumber(std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(svgNumber(-std::numeric_limits<double>::infinity()), "0");
}

TEST(SvgNumber, IgnoresCommaLocale)
{
    // Spelling and presence of locales differ between systems, so the first one that can be set is
    // taken.
    const char* const locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : locales)
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
        {
            chosen = name;
            break;
        }
    // A failed setlocale changes nothing, so there is no locale to put back before skipping.
    if (chosen == nullptr)
        GTEST_SKIP() << "no locale with a comma decimal point installed";
    // The C library's own formatting really changes under it, so the case below is a real one.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.2f", 0.25);
    const std::string cLibrary = printed;
    // The numbers below have fractions in the page size, rectangle, opacities, gradient, path, arc
    // and pen, so a formatter that follows the locale would show a comma in any of them.
    SvgGraphics g(10.5f, 2);
    g.setColour(0x80ff8a3d);
    g.fillRect({0.25f, 1.5f, 2, 2});
    g.setGradient({0xffffffff, 1.5f, 0.5f, 0x40000000, 2.5f, 0.5f, true});
    Path p;
    p.moveTo(0.5f, 0.75f);
    p.arc(5, 1, 2.5f, 2.5f, 0, 0, pi / 2);
    g.strokePath(p, {1.25f, 1, 2});
    // Both results are taken while the comma locale is active. It is then reset before the first
    // expectation, so that the setting does not carry over into later tests.
    const std::string text = g.document();
    const std::string fixed = fixedText(0.25, 2);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(cLibrary, "0,25") << chosen;
    EXPECT_EQ(fixed, "0.25");
    EXPECT_NE(text.find("width=\"10.5\""), std::string::npos) << text;
    EXPECT_NE(text.find("x=\"0.25\" y=\"1.5\""), std::string::npos) << text;
    EXPECT_NE(text.find("fill-opacity=\"0.5\""), std::string::npos) << text;
    EXPECT_NE(text.find("cx=\"1.5\" cy=\"0.5\" r=\"1\""), std::string::npos) << text;
    // 0x40 is 64 / 255 = 0.251, written as 0.25.
    EXPECT_NE(text.find("stop-opacity=\"0.25\""), std::string::npos) << text;
    // The arc around 5,1 with radius 2.5 starts at the top, 5,-1.5, and ends at the right, 7.5,1.
    EXPECT_NE(text.find("d=\"M0.5 0.75M5 -1.5A2.5 2.5 0 0 1 7.5 1\""), std::string::npos) << text;
    EXPECT_NE(text.find("stroke-width=\"1.25\""), std::string::npos) << text;
    // Path data separates its numbers with blanks, so a comma anywhere in the text can only come
    // from a decimal point.
    EXPECT_EQ(text.find(','), std::string::npos) << text;
}

TEST(SvgDocumentSize, NegativeSizeIsEmpty)
{
    // The height is clamped to 0 in the attribute and in the view box alike, so the two stay in
    // agreement.
    EXPECT_EQ(
        SvgGraphics(12.5f, -3).document(),
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12.5\" height=\"0\" viewBox=\"0 0 12.5 0\">\n"
        "</svg>\n");
}

// Every operation, paint kind and clip nesting in one document, checked by the XML parser
// and the renderer rather than by our own expectations.
TEST(SvgOracle, EveryFeatureParsesAndRenders)
{
    SvgGraphics g(200, 120);
    g.setColour(0xff111119);
    g.fillRect({0, 0, 200, 120});
    g.saveState();
    g.clipTo({10, 10, 180, 100});
    g.setGradient({0xffff8a3d, 10, 10, 0x809778ff, 190, 110, false});
    g.fillRoundedRect({10, 10, 180, 100}, 6);
    g.setGradient({0xffffffff, 100, 60, 0x00000000, 140, 60, true});
    g.fillEllipse({60, 20, 80, 80});
    g.setColour(0x3d9778ff);
    g.drawRoundedRect({12.5f, 12.5f, 175, 95}, 4, 1.5f);
    g.drawEllipse({80, 40, 40, 40}, 2);
    g.drawLine(10, 60, 190, 60, 0.5f);
    Path p;
    p.moveTo(20, 100);
    p.lineTo(60, 30);
    // Three kinds of arc follow one another: a rotated half ellipse, a full circle that is split
    // in two, and one running backwards from pi to 0.
    p.arc(100, 60, 30, 20, 0.3f, -pi / 2, pi / 2);
    p.arc(100, 60, 10, 10, 0, 0, 2 * pi);
    p.arc(150, 60, 15, 25, 0, pi, 0);
    g.strokePath(p, {2, 1, 2});
    g.strokePath(Path{}, {1, 2, 1});
    g.setGradient({0x409778ff, 0, 20, 0x059778ff, 0, 110, false});
    // Both callbacks paint with the translucent gradient set just above. The columns include a
    // narrow one and one whose top, 200, lies below the floor at 110.
    g.drawLayer(
        1, {10, 20, 180, 90},
        [](Graphics& kept) {
            kept.fillRect({10, 20, 180, 90});
        },
        [](Graphics& over) {
            over.fillColumns({10, 40, 41, 90, 190}, {30, 50.5f, 80, 200}, 110);
        });
    g.saveState();
    // Combines an empty clip with a rectangle of negative width inside a nested state, to show
    // that clamped values remain valid for the tools.
    g.clipTo({50, 50, 20, -5});
    g.fillRect({-5, -5, -1, 3});
    g.restoreState();
    g.restoreState();
    // Two states were saved, so this third restore has no partner and must not close a group that
    // is not open.
    g.restoreState();
    // Left open so that document() has to close it; an unclosed group would fail the parser.
    g.clipTo({0, 0, 100, 100});
    // Text and icons add no output, but calling them here shows that they do not disturb the rest
    // of the document.
    g.drawText("TEXT", {0, 0, 50, 10}, 13, 0.06f, 36);
    g.drawIcon("sm57", {0, 0, 36, 96}, 0xffff8a3d, 0, {18, 90});
    const std::string text = g.document();
    // The checks run command-line tools, so a missing tool fails them just as a bad document does.
    // The text is printed to tell the two apart.
    EXPECT_TRUE(tessaly::test::wellFormed(text)) << text;
    EXPECT_TRUE(tessaly::test::renders(text)) << text;
}
} // namespace
} // namespace ravik::ui
