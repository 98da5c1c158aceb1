// The cabinet picker on screen, painted into images: no window and no display.
#include "panel/CabPicker.h"
#include "appkit/BrandAssets.h"
#include "appkit/ChromeTestSupport.h"
#include "synth/CabSynth.h"
#include "synth/Dip.h"
#include "synth/Eq.h"
#include "ui/SvgCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace ravik
{
namespace
{
// The GUI environment of the chrome tests, with the editor's font installed as it does at
// start: all panel text in the brand typeface.
class BrandedGui : public chrometest::JuceGui
{
public:
    // look().font turns a text height into a font and is asked again at later uses, so setting it
    // once here serves the whole run; a test that replaces it has to put it back. The base set-up
    // comes first, so that JUCE is up before the font function is set.
    void SetUp() override
    {
        chrometest::JuceGui::SetUp();
        look().font = velmora::appkit::brandFont;
    }
};

// The call runs while statics are initialised, before the tests start, and the variable exists to
// make it happen. GoogleTest owns the environment and deletes it, so nothing here does.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new BrandedGui);

using chrometest::mouseAt;

// The picker as the editor and the stills set it up: the guitar catalogue, no footer, the
// DOWNLOAD IR and FIND buttons present, the Default setting shown.
struct DefaultPicker
{
    CabPicker picker;

    DefaultPicker()
    {
        picker.showFooter = false;
        picker.onDownload = [] {};
        picker.onFind = [](int, Panel::Setup) {};
        picker.setCatalog(&guitarCatalog());
        // Several tests press or read at fixed points of this 960 by 446 space, so a change of
        // size moves what they hit.
        picker.setBounds(0, 0, 960, 446);
        // The calls below take no catalogue of their own, so the guitar one is named for them by a
        // scope object; the tests do the same around many of their calls to the model.
        const CatalogScope scope(&guitarCatalog());
        const auto shown = CabPicker::toSetup(defaultPresetState());
        picker.setSetup(shown.cab, shown.setup);
    }
};

juce::Image paintAt(juce::Component& c, float scale)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(c.getWidth()) * scale),
                      juce::roundToInt(static_cast<float>(c.getHeight()) * scale), true);
    juce::Graphics g(image);
    // The layout stays in panel pixels and the transform enlarges the drawing: scale 2 gives a
    // 1920 by 892 image in which panel point (x, y) is pixel (2x, 2y).
    g.addTransform(juce::AffineTransform::scale(scale));
    // The window colour goes down first, so a pixel the component leaves open or paints
    // translucently shows what it would over the editor.
    g.fillAll(look().background);
    c.paintEntireComponent(g, true);
    return image;
}

int channelDistance(juce::Colour a, juce::Colour b)
{
    // The largest difference of a single channel, not a sum: (10, 20, 30) against (12, 50, 30) at
    // equal alpha is 30.
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())});
}

int premultipliedDistance(juce::Colour a, juce::Colour b)
{
    // getPixelARGB gives colours multiplied by their alpha. White and black at alpha 2 are 255
    // apart in channelDistance but 2 apart here.
    const auto p = a.getPixelARGB();
    const auto q = b.getPixelARGB();
    return std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                     std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
}

int pixelsUnlike(const juce::Image& image, juce::Colour background)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += channelDistance(image.getPixelAt(x, y), background) > 40 ? 1 : 0;
    return n;
}

TEST(CabPickerTest, DefaultSettingShowsThePaletteAtFixedPoints)
{
    DefaultPicker d;
    // The Default's own response, as the editor shows it after its first render.
    {
        const CatalogScope scope(&guitarCatalog());
        const auto state = defaultPresetState();
        synth::PairRenderer renderer;
        const auto parts = renderer.mixed(synth::parseTable(), state.box, synth::Pair(state), 16384, 48000.0);
        ASSERT_FALSE(parts.mix.empty());
        d.picker.setResponse(synth::responseCurve(parts.mix, 48000.0), {}, {});
    }
    const juce::Image image = paintAt(d.picker, 2.0f);
    ASSERT_EQ(image.getWidth(), 1920);
    ASSERT_EQ(image.getHeight(), 892);
    juce::PNGImageFormat png;
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile("panel-default@2x.png");
    // A JUCE FileOutputStream appends to a file that exists, so the picture of an earlier run has
    // to go first. The inner block closes the stream before the test goes on.
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(png.writeImageToStream(image, out));
    }

    const CatalogScope scope(&guitarCatalog());
    const Panel& panel = d.picker.model();
    const int cab = panel.chosenCab();
    ASSERT_GE(cab, 0);
    // The width stays 0 when the chosen cabinet has no picture, and the assertion after the loop
    // stops the test before k is derived from it.
    ui::Rectangle<float> picture{};
    for (const auto& [index, r] : panel.cabinetPictures())
        if (index == cab)
            picture = r;
    ASSERT_GT(picture.width, 0.0f);
    const Catalog::CabRow& row = *cabRow(cab);
    // k is panel pixels per catalogue unit. Driver positions count from the cabinet's centre with
    // y upwards, hence the minus in cy - driverY * k. With k = 100, a driver at (-0.3, 0.3) of
    // radius 0.15 has the rightmost point of its ring 15 pixels left of the centre and 30 above.
    const float k = picture.width / row.width;
    const float cx = picture.x + picture.width / 2.0f;
    const float cy = picture.y + picture.height / 2.0f;
    const auto [driverX, driverY] = row.drivers.front();
    const ui::Point speaker = panel.speakerCentre();
    const float radius = panel.speakerRadius();
    const auto& palette = ui::look();

    struct Case
    {
        const char* name;
        float x, y; // panel pixels
        std::uint32_t expected;
        int tolerance;
    };
    // Flat areas are held to 2 levels. The outline and the ring are thin lines whose edges mix
    // with what lies beside them, so they get 40 and 90.
    const Case cases[] = {
        {"baffle between the drivers", cx, cy, palette.well, 2},
        {"chosen cabinet outline", picture.x, cy, palette.hot, 40},
        {"driver ring of the chosen cabinet", cx + driverX * k + row.driverRadius * k, cy - driverY * k,
         ui::withAlpha(palette.accent, 0.85f), 90},
        {"dust cap of the speaker view", speaker.x + 0.15f * radius, speaker.y + 0.1f * radius,
         ui::brightened(palette.surface, 0.15f), 2},
        {"speaker well", 600.0f, 8.0f, palette.well, 2},
        {"window background", 470.0f, 150.0f, palette.background, 2},
    };
    for (const auto& c : cases)
    {
        const juce::Colour got = image.getPixelAt(juce::roundToInt(2.0f * c.x), juce::roundToInt(2.0f * c.y));
        // An expected colour with alpha is laid over the window background before the comparison;
        // an opaque one comes through unchanged.
        const juce::Colour want = juce::Colour(look().background).overlaidWith(juce::Colour(c.expected));
        EXPECT_LE(channelDistance(got, want), c.tolerance)
            << c.name << ": got " << got.toDisplayString(true) << ", want " << want.toDisplayString(true);
    }
}

TEST(CabPickerTest, TextRendersGlyphs)
{
    ASSERT_NE(velmora::appkit::brandTypeface(), nullptr);
    for (const float tracking : {0.0f, 0.08f})
    {
        juce::Image image(juce::Image::ARGB, 200, 40, true);
        juce::Graphics g(image);
        CabPicker::Drawn drawn(g);
        drawn.setColour(0xffffffff);
        drawn.drawText("MIC A", {0.0f, 0.0f, 200.0f, 40.0f}, 24.0f, tracking, ui::justify::centred);
        EXPECT_GT(pixelsUnlike(image, juce::Colours::transparentBlack), 100) << "tracking " << tracking;
    }
}

TEST(CabPickerTest, TrackedWidthAddsOneStepBetweenGlyphs)
{
    const juce::Font font = look().font(20.0f);
    EXPECT_EQ(trackedTextWidth("", font, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(trackedTextWidth("M", font, 0.5f), trackedTextWidth("M", font, 0.0f));
    // Tracking is a fraction of the text height and goes between glyphs, not after the last: MMMM
    // has three gaps of 20 * 0.1 = 2 pixels, so 6 in all, and the single M above has none.
    EXPECT_NEAR(trackedTextWidth("MMMM", font, 0.1f) - trackedTextWidth("MMMM", font, 0.0f), 3 * 20.0f * 0.1f,
                1e-3f);
}

// Where the glyphs of "MMM" land for each justification: M has its foot on the baseline and
// nearly no side bearing, so its ink shows the line's place.
TEST(CabPickerTest, TrackedTextIsPlacedByItsFlags)
{
    const juce::Font font = look().font(30.0f);
    const float a = font.getAscent();
    const float dsc = font.getDescent();
    const float w = trackedTextWidth("MMM", font, 0.1f);
    const juce::Rectangle<float> area{50.0f, 40.0f, 300.0f, 100.0f};
    struct Case
    {
        const char* name;
        int flags;
        float left, bottom; // expected ink edges
    };
    // The flags are sums of juce::Justification bits: 1 left, 2 right, 4 centred across, 8 top, 16
    // bottom, 32 centred down. The baseline of centred text is the area's middle plus half of
    // ascent minus descent: with the middle at 90, ascent 24 and descent 6 it is 99, and the line
    // fills 75 to 105.
    const Case cases[] = {
        {"centred left", 33, area.getX(), area.getCentreY() + (a - dsc) / 2.0f},
        {"centred right", 34, area.getRight() - w, area.getCentreY() + (a - dsc) / 2.0f},
        {"centred", 36, area.getCentreX() - w / 2.0f, area.getCentreY() + (a - dsc) / 2.0f},
        {"top left: ascent on the top edge", 9, area.getX(), area.getY() + a},
        {"bottom left: descent on the bottom edge", 17, area.getX(), area.getBottom() - dsc},
        {"centred beats right", 38, area.getCentreX() - w / 2.0f, area.getCentreY() + (a - dsc) / 2.0f},
    };
    for (const auto& c : cases)
    {
        juce::Image image(juce::Image::ARGB, 400, 200, true);
        {
            juce::Graphics g(image);
            g.setColour(juce::Colours::white);
            drawTrackedText(g, "MMM", area, font, 0.1f, juce::Justification(c.flags));
        }
        // Starting from 400 and -1, an image without ink fails both comparisons. Pixels at about
        // half opacity or less are left out, as they are the soft edge of a glyph.
        int left = 400, bottom = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x)
                if (image.getPixelAt(x, y).getAlpha() > 128)
                {
                    left = std::min(left, x);
                    bottom = std::max(bottom, y);
                }
        EXPECT_NEAR(left, c.left, 4.0f) << c.name;
        // The lowest inked row is counted from its top, so its lower edge, which the baseline is
        // compared with, is one further down.
        EXPECT_NEAR(bottom + 1, c.bottom, 2.0f) << c.name;
    }
}

TEST(CabPickerTest, TextFollowsTheFontFunctionOfTheMoment)
{
    auto inked = []
    {
        juce::Image image(juce::Image::ARGB, 300, 80, true);
        juce::Graphics g(image);
        CabPicker::Drawn drawn(g);
        drawn.setColour(0xffffffff);
        drawn.drawText("FRED", {0.0f, 0.0f, 300.0f, 80.0f}, 20.0f, 0.0f, ui::justify::centred);
        return pixelsUnlike(image, juce::Colours::transparentBlack);
    };
    const int normal = inked();
    const auto saved = look().font;
    look().font = [](float height) { return velmora::appkit::brandFont(2.0f * height); };
    const int doubled = inked();
    // Put back before the checks, because look() is shared with the other tests. Twice the height
    // gives about four times the ink, so a factor of 3 leaves some room, and the last call shows
    // that the doubled font was not kept.
    look().font = saved;
    EXPECT_GT(doubled, 3 * normal);
    EXPECT_EQ(inked(), normal);
}

TEST(CabPickerTest, PressOnACabinetPictureChoosesThatCabinet)
{
    DefaultPicker d;
    std::vector<int> reported;
    d.picker.onChange = [&](int cab, Panel::Setup) { reported.push_back(cab); };
    std::vector<std::pair<int, ui::Rectangle<float>>> pictures;
    {
        const CatalogScope scope(&guitarCatalog());
        pictures = d.picker.model().cabinetPictures();
    }
    ASSERT_FALSE(pictures.empty());
    for (const auto& [index, r] : pictures)
    {
        reported.clear();
        const bool chosenBefore = d.picker.chosenCab() == index;
        const juce::Point<float> at{r.x + r.width / 2.0f, r.y + r.height / 2.0f};
        d.picker.mouseDown(mouseAt(d.picker, at, at));
        d.picker.mouseUp(mouseAt(d.picker, at, at));
        EXPECT_EQ(d.picker.chosenCab(), index);
        if (chosenBefore) // choosing the chosen cabinet again is no change
            EXPECT_TRUE(reported.empty()) << "cabinet " << index;
        else
            EXPECT_EQ(reported, std::vector<int>{index}) << "cabinet " << index;
    }
}

TEST(CabPickerTest, SettingHandedInDuringADragIsShownAfterIt)
{
    DefaultPicker d;
    ui::Point mic;
    {
        const CatalogScope scope(&guitarCatalog());
        mic = d.picker.model().micPoint(0);
    }
    const int before = d.picker.chosenCab();
    const int other = before == 0 ? 1 : 0;
    Panel::Setup handed;
    handed.blend = 0.25f;

    const juce::Point<float> at{mic.x, mic.y};
    d.picker.mouseDown(mouseAt(d.picker, at, at));
    ASSERT_TRUE(d.picker.model().isDragging());
    // During a drag the setting is held back, so the drag does not lose the cabinet it works on.
    // The release puts it in place, cabinet and blend together.
    d.picker.setSetup(other, handed);
    EXPECT_EQ(d.picker.chosenCab(), before);
    d.picker.mouseUp(mouseAt(d.picker, at, at));
    EXPECT_EQ(d.picker.chosenCab(), other);
    EXPECT_EQ(d.picker.currentSetup().blend, 0.25f);
}

// Pixels of the top area within 30 levels of `colour` (over the window background).
int pixelsNear(const juce::Image& image, std::uint32_t colour, juce::Rectangle<int> area)
{
    const juce::Colour want = look().background.overlaidWith(juce::Colour(colour));
    int n = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += channelDistance(image.getPixelAt(x, y), want) <= 30;
    return n;
}

TEST(CabPickerTest, HoveredModelRowShowsItsMicrophoneEnlarged)
{
    const auto& palette = ui::look();
    struct Case
    {
        const char* name;
        int column;
        const char* id;
        std::uint32_t ink;
    };
    // The Default has sm57 on A and ribbon on B.
    const Case cases[] = {
        {"A's own model in hot", 0, "sm57", palette.hot},
        {"B's own model in the light accent", 1, "ribbon", palette.accentLight},
        {"another model in text colour", 0, "u87", palette.text},
    };
    for (const auto& c : cases)
    {
        DefaultPicker d;
        double t = 100.0;
        // The model reads its time from now, so the test moves the clock itself instead of
        // waiting.
        d.picker.model().now = [&t] { return t; };
        const CatalogScope scope(&guitarCatalog());
        const int row = positionIn(guitarCatalog().micIds, c.id);
        ASSERT_GE(row, 0) << c.name;
        const int top = d.picker.model().stripTop();
        // The count is taken above the strip, where the enlarged icon appears, and the same count
        // from before the hover is subtracted, so ink of that colour that was there already does
        // not help.
        const juce::Rectangle<int> area{0, 0, 960, top};
        const juce::Image before = paintAt(d.picker, 1.0f);

        const auto r = d.picker.model().modelRowRect(c.column, row);
        const juce::Point<float> at{r.x + r.width / 2.0f, r.y + r.height / 2.0f};
        d.picker.mouseMove(mouseAt(d.picker, at, at));
        // 20 ticks 0.03 s apart run the clock from 100 to 100.57 at the last tick, long enough for
        // the fade to reach its end.
        for (int i = 0; i < 20; ++i, t += 0.03)
            d.picker.model().tick();
        ASSERT_FLOAT_EQ(d.picker.model().modelIconFade(), 1.0f) << c.name;
        const juce::Image after = paintAt(d.picker, 1.0f);
        // The enlarged icon is 120 pixels high; its ink alone covers some hundreds of pixels.
        EXPECT_GT(pixelsNear(after, c.ink, area) - pixelsNear(before, c.ink, area), 150) << c.name;
    }
}

TEST(CabPickerTest, HelpSpotOpensItsBox)
{
    DefaultPicker d;
    const CatalogScope scope(&guitarCatalog());
    const auto spot = d.picker.model().helpSpotRect();
    const juce::Point<float> at{spot.x + spot.width / 2.0f, spot.y + spot.height / 2.0f};
    d.picker.mouseDown(mouseAt(d.picker, at, at));
    d.picker.mouseUp(mouseAt(d.picker, at, at));
    ASSERT_GE(d.picker.model().openHelp(), 0);
    ASSERT_FALSE(d.picker.model().helpLines().empty());

    const juce::Image image = paintAt(d.picker, 1.0f);
    const auto box = d.picker.model().helpBoxRect();
    // 4 pixels are cut from each side to leave the border out: a box 200 wide is counted over 192.
    const juce::Rectangle<int> inside{juce::roundToInt(box.x) + 4, juce::roundToInt(box.y) + 4,
                                      juce::roundToInt(box.width) - 8, juce::roundToInt(box.height) - 8};
    const auto& palette = ui::look();
    // The box hides the plot behind it; its lines are drawn in text colour.
    EXPECT_GT(pixelsNear(image, palette.surface, inside), inside.getWidth() * inside.getHeight() / 2);
    EXPECT_GT(pixelsNear(image, palette.text, inside), 200);

    // A press elsewhere closes it.
    const juce::Point<float> away{470.0f, 150.0f};
    d.picker.mouseDown(mouseAt(d.picker, away, away));
    d.picker.mouseUp(mouseAt(d.picker, away, away));
    EXPECT_LT(d.picker.model().openHelp(), 0);
}

TEST(CabPickerTest, CatalogueChangeDropsTransientState)
{
    DefaultPicker d;
    d.picker.setCatalog(&guitarCatalog()); // the same one: nothing dropped
    EXPECT_GE(d.picker.chosenCab(), 0);
    d.picker.setCatalog(&bassCatalog());
    // Cabinet indices belong to one catalogue, so the old choice means nothing in the new one and
    // becomes -1.
    EXPECT_EQ(d.picker.chosenCab(), -1);
    EXPECT_EQ(d.picker.currentCatalog(), &bassCatalog());

    // No cabinet: a right click in the strip opens no menu.
    int menus = 0;
    d.picker.onPlotMenu = [&] { ++menus; };
    const juce::Point<float> at{300.0f, 350.0f};
    d.picker.mouseDown(mouseAt(d.picker, at, at, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(menus, 0);
    d.picker.setCatalog(&guitarCatalog());
    // The change back has dropped the choice again, so a cabinet is set before the same press is
    // tried. This shows that the missing cabinet, not the point, kept the menu shut.
    d.picker.setSetup(0, {});
    d.picker.mouseDown(mouseAt(d.picker, at, at, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(menus, 1);
}

TEST(CabPickerTest, OddInputsPaintWithoutHarm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<float> curve, previous, pair, spectrum;
    };
    // 240 points is the length of a response curve and 360 that of a spectrum. One NaN, both
    // infinities and a finite but huge value stand among ordinary levels, so drawing goes from
    // good points to bad ones and back.
    std::vector<float> wild(240, -20.0f);
    wild[10] = nan;
    wild[20] = inf;
    wild[30] = -inf;
    wild[40] = 1e30f;
    const Case cases[] = {
        {"non-finite points", wild, wild, wild, std::vector<float>(360, nan)},
        {"wrong lengths", std::vector<float>(7, 0.0f), std::vector<float>(1000, 0.0f),
         std::vector<float>(3, -5.0f), std::vector<float>(2, 0.0f)},
        {"nothing", {}, {}, {}, {}},
    };
    for (const auto& c : cases)
    {
        DefaultPicker d;
        d.picker.hasSpectrum = true;
        d.picker.setResponse(c.curve, c.previous, c.pair);
        d.picker.setSpectra(c.spectrum, c.spectrum);
        // marks has one entry per curve point whatever the curve's length. The painting that
        // follows is the real check: it has to end normally with these values.
        EXPECT_EQ(d.picker.model().marks.size(), c.curve.size()) << c.name;
        const juce::Image image = paintAt(d.picker, 1.0f);
        EXPECT_EQ(image.getWidth(), 960) << c.name;
    }
}

TEST(CabPickerTest, BoxSvgOfNoCabinetIsAnEmptyDocument)
{
    const CatalogScope scope(&guitarCatalog());
    // Below the first index, far past the last and at the lower end of int. The answer is still a
    // document that parses, just without a box in it, so a caller can pass it on like the rest.
    for (const int cab : {-1, 999, std::numeric_limits<int>::min()})
    {
        const std::string svg = CabPicker::boxSvg(cab, 100.0f, 80.0f, {4.0f, 4.0f, 92.0f, 72.0f});
        EXPECT_TRUE(tessaly::test::wellFormed(svg)) << cab;
        EXPECT_EQ(svg.find("<rect"), std::string::npos) << cab;
    }
}

TEST(CabPickerTest, HostLookReachesTheDrawingLayer)
{
    // Carries the editor's look over to the drawing layer, including the functions that measure
    // text. Both sides then agree on widths, which the checks with CAP EDGE OFF compare.
    CabPicker::useHostLook();
    const auto& host = look();
    const auto& drawn = ui::look();
    for (int i = 0; i < ui::Look::paletteSize; ++i)
        EXPECT_EQ(drawn.palette(i), host.palette(i).getARGB()) << "palette " << i;
    // In ARGB order, both are the colour 9778ff, at alpha 0x1f (about 12 %) and 0x3d (about 24 %).
    EXPECT_EQ(drawn.tint, 0x1f9778ffu);
    EXPECT_EQ(drawn.line, 0x3d9778ffu);

    const juce::Font font = host.font(13.0f);
    EXPECT_FLOAT_EQ(drawn.width("CAP EDGE OFF", 13.0f, 0.06f), trackedTextWidth("CAP EDGE OFF", font, 0.06f));
    EXPECT_EQ(drawn.width("", 13.0f, 0.06f), 0.0f);
    EXPECT_FLOAT_EQ(drawn.ascent(13.0f), font.getAscent());
}

// The timer's steps (Panel::tick) fade the marks of a finished search: they stay 1.5 s,
// then fade over one second and are dropped.
TEST(CabPickerTest, SearchMarksFadeAfterTheSearch)
{
    DefaultPicker d;
    Panel& panel = d.picker.model();
    double t = 50.0;
    panel.now = [&t] { return t; };
    panel.addTrailPoint(0.1f, 0.2f, -10.0f);
    panel.addTrailPoint(0.1f, 0.2f, -30.0f); // the same place keeps its larger score
    panel.addTrailPoint(-0.4f, 0.0f, -5.0f);
    ASSERT_EQ(panel.trail.size(), 2u);
    EXPECT_EQ(panel.trail[0].weight, -10.0f);

    // The 5 s between these two ticks are longer than the whole fade, so the marks would be gone
    // if the search had not held them.
    panel.tick();
    t += 5.0;
    panel.tick();
    EXPECT_EQ(panel.trailAlpha, 1.0f) << "no fade while the search runs";

    panel.endSearch();
    struct Step
    {
        double after; // seconds since the first tick after the search
        float alpha;
        size_t marks;
    };
    // The fade runs from 1.5 s to 2.5 s after the first tick, so alpha is 2.5 - after in between:
    // 2.0 gives 0.5 and 2.4 gives 0.1. At 2.6 it is over and the trail is empty.
    const Step steps[] = {{0.0, 1.0f, 2}, {1.0, 1.0f, 2}, {2.0, 0.5f, 2}, {2.4, 0.1f, 2}, {2.6, 0.0f, 0}};
    const double start = t;
    for (const auto& s : steps)
    {
        t = start + s.after;
        panel.tick();
        EXPECT_NEAR(panel.trailAlpha, s.alpha, 1e-4f) << s.after;
        EXPECT_EQ(panel.trail.size(), s.marks) << s.after;
    }
}

// Geometry that is not a number draws nothing: JUCE's rasteriser would write outside the
// image for a glyph placed at a NaN.
TEST(CabPickerTest, NonFiniteGeometryDrawsNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ui::Path path;
    path.moveTo(10.0f, 10.0f);
    path.lineTo(nan, 20.0f);
    path.lineTo(inf, 30.0f);
    ui::Path arc;
    arc.arc(nan, 20.0f, 5.0f, 5.0f, 0.0f, 0.0f, 3.0f);
    struct Case
    {
        const char* name;
        std::function<void(ui::Graphics&)> draw;
    };
    const Case cases[] = {
        {"fillRect",
         [&](ui::Graphics& g) {
             g.fillRect({nan, 0.0f, 10.0f, 10.0f});
         }},
        {"fillRect infinite",
         [&](ui::Graphics& g) {
             g.fillRect({0.0f, 0.0f, inf, 10.0f});
         }},
        {"fillRoundedRect",
         [&](ui::Graphics& g) {
             g.fillRoundedRect({0.0f, nan, 10.0f, 10.0f}, 2.0f);
         }},
        {"drawRoundedRect",
         [&](ui::Graphics& g) {
             // The rectangle is good here and the corner radius is not: the other numbers of a
             // call matter as much as its box. The same goes for the text size and the icon angle
             // further down.
             g.drawRoundedRect({0.0f, 0.0f, 10.0f, 10.0f}, nan, 1.0f);
         }},
        {"drawLine", [&](ui::Graphics& g) { g.drawLine(0.0f, 0.0f, nan, 10.0f, 1.0f); }},
        {"fillEllipse",
         [&](ui::Graphics& g) {
             g.fillEllipse({0.0f, 0.0f, inf, inf});
         }},
        {"drawEllipse",
         [&](ui::Graphics& g) {
             g.drawEllipse({nan, nan, 10.0f, 10.0f}, 1.0f);
         }},
        {"strokePath",
         [&](ui::Graphics& g) {
             g.strokePath(path, {1.0f, 1, 2});
         }},
        {"strokePath arc",
         [&](ui::Graphics& g) {
             g.strokePath(arc, {1.0f, 0, 0});
         }},
        {"drawText",
         [&](ui::Graphics& g) {
             g.drawText("MIC", {nan, 0.0f, 50.0f, 20.0f}, 13.0f, 0.0f, 36);
         }},
        {"drawText size",
         [&](ui::Graphics& g) {
             g.drawText("MIC", {0.0f, 0.0f, 50.0f, 20.0f}, inf, 0.0f, 36);
         }},
        {"drawIcon",
         [&](ui::Graphics& g) {
             g.drawIcon("sm57", {0.0f, 0.0f, nan, 96.0f}, 0xffffffff, 0.0f, {});
         }},
        {"drawIcon angle",
         [&](ui::Graphics& g) {
             g.drawIcon("sm57", {0.0f, 0.0f, 36.0f, 96.0f}, 0xffffffff, nan, {});
         }},
    };
    for (const auto& c : cases)
    {
        juce::Image image(juce::Image::ARGB, 60, 100, true);
        {
            juce::Graphics g(image);
            CabPicker::Drawn drawn(g);
            drawn.setColour(0xffffffff);
            c.draw(drawn);
        }
        EXPECT_EQ(pixelsUnlike(image, juce::Colours::transparentBlack), 0) << c.name;
    }

    // The look's own text drawing, which the editor's other parts call directly.
    juce::Image text(juce::Image::ARGB, 60, 100, true);
    {
        juce::Graphics g(text);
        g.setColour(juce::Colours::white);
        drawTrackedText(g, "MIC", {0.0f, nan, 50.0f, 20.0f}, look().font(13.0f), 0.0f,
                        juce::Justification(36));
        drawTrackedText(g, "MIC", {0.0f, 0.0f, 50.0f, 20.0f}, look().font(13.0f), inf,
                        juce::Justification(36));
    }
    EXPECT_EQ(pixelsUnlike(text, juce::Colours::transparentBlack), 0);

    // A gradient point that is not a number is taken as 0, as the SVG writer writes it.
    auto gradientFill = [](float x1)
    {
        juce::Image image(juce::Image::ARGB, 10, 10, true);
        juce::Graphics g(image);
        CabPicker::Drawn drawn(g);
        // The gradient runs from white at x1 to black at x = 10. With NaN read as 0, the two
        // images must match pixel for pixel along the row that is compared.
        drawn.setGradient({0xffffffff, x1, 0.0f, 0xff000000, 10.0f, 0.0f, false});
        drawn.fillRect({0.0f, 0.0f, 10.0f, 10.0f});
        return image;
    };
    const juce::Image withNan = gradientFill(nan);
    const juce::Image withZero = gradientFill(0.0f);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(withNan.getPixelAt(x, 5), withZero.getPixelAt(x, 5)) << x;
}

TEST(CabPickerTest, WheelOverABandFollowsTheWheelsOwnDirection)
{
    struct Case
    {
        const char* name;
        bool reversed;
        float deltaY;
        bool narrower; // q up
    };
    // A reversed wheel reports deltaY with its sign turned round, so the sign is undone before it
    // sets the direction: 0.25 on a reversed wheel counts as -0.25 and lowers q, which widens the
    // band.
    const Case cases[] = {
        {"up", false, 0.25f, true},
        {"down", false, -0.25f, false},
        {"up, reversed wheel", true, 0.25f, false},
        {"down, reversed wheel", true, -0.25f, true},
    };
    for (const auto& c : cases)
    {
        DefaultPicker d;
        Panel::Setup s = d.picker.currentSetup();
        s.eq.on = true;
        d.picker.setSetup(d.picker.chosenCab(), s);
        const double before = d.picker.currentSetup().eq.bells[1].q;
        ui::Point band;
        {
            // Point 1 and bells[1] are the same band; the wheel has to be over it for its q to
            // change.
            const CatalogScope scope(&guitarCatalog());
            band = d.picker.model().bandPoint(1);
        }
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = c.deltaY;
        wheel.isReversed = c.reversed;
        const juce::Point<float> at{band.x, band.y};
        d.picker.mouseWheelMove(mouseAt(d.picker, at, at, {}), wheel);
        const double after = d.picker.currentSetup().eq.bells[1].q;
        EXPECT_EQ(after > before, c.narrower) << c.name << ": " << before << " -> " << after;
        // An unmoved q would satisfy the line above in the two cases that expect no rise, so the
        // change itself is checked too.
        EXPECT_NE(after, before) << c.name;
    }
}

TEST(CabPickerTest, UnknownIconDrawsNothingAndIsNotCached)
{
    // Among these are an unknown name, the suffix with no name before it, the suffix in the wrong
    // case and an unknown name with the right suffix; none may be taken for a known icon.
    for (const char* id : {"", "nope", "-solid", "sm57-Solid", "nope-solid"})
    {
        // The cache is shared by the whole process, so it is compared with its own size from
        // before, not with 0.
        const auto cached = CabPicker::Drawn::cachedIcons();
        juce::Image image(juce::Image::ARGB, 36, 96, true);
        {
            juce::Graphics g(image);
            CabPicker::Drawn drawn(g);
            for (int i = 0; i < 2; ++i)
                drawn.drawIcon(id, {0.0f, 0.0f, 36.0f, 96.0f}, 0xffffffff, 0.0f, {});
        }
        EXPECT_EQ(pixelsUnlike(image, juce::Colours::transparentBlack), 0) << id;
        EXPECT_EQ(CabPicker::Drawn::cachedIcons(), cached) << id;
    }
}

TEST(CabPickerTest, EachIconIsParsedOnceAndItsSolidFormApart)
{
    juce::Image image(juce::Image::ARGB, 36, 96, true);
    juce::Graphics g(image);
    CabPicker::Drawn drawn(g);
    for (const std::string& base : ui::micIconIds())
        for (const std::string& id : {base, base + "-solid"})
        {
            // The first draw may or may not add an entry, depending on the tests run before; after
            // it the icon is cached. The second, in another colour, must not add one, so the
            // colour is no part of the key.
            drawn.drawIcon(id, {0.0f, 0.0f, 36.0f, 96.0f}, 0xffffffff, 0.0f, {});
            const auto cached = CabPicker::Drawn::cachedIcons();
            drawn.drawIcon(id, {0.0f, 0.0f, 36.0f, 96.0f}, 0xff00ff00, 0.0f, {});
            EXPECT_EQ(CabPicker::Drawn::cachedIcons(), cached) << id;
        }
    // One entry per id and per solid form, whatever other tests drew before; unknown ids
    // never get one.
    EXPECT_EQ(CabPicker::Drawn::cachedIcons(), 2 * ui::micIconIds().size());
}

juce::Image icon(const std::string& id, std::uint32_t argb, float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(36 * scale), juce::roundToInt(96 * scale), true);
    juce::Graphics g(image);
    CabPicker::Drawn drawn(g);
    drawn.drawIcon(id, {0.0f, 0.0f, 36.0f * scale, 96.0f * scale}, argb, 0.0f, {});
    return image;
}

// Pixels whose strongest channel is `channel` (0 red, 1 green, 2 blue) by a clear margin.
int pixelsLeaningTo(const juce::Image& image, int channel)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            const int c[3] = {p.getRed(), p.getGreen(), p.getBlue()};
            // The two remainders pick the other channels: for 2 they are 0 and 1. (200, 30, 30)
            // leans to red; (200, 170, 30) does not, as green is just 30 below. Nearly transparent
            // pixels are left out, because rounding distorts their colour.
            n += p.getAlpha() > 40 && c[channel] > c[(channel + 1) % 3] + 40 &&
                 c[channel] > c[(channel + 2) % 3] + 40;
        }
    return n;
}

TEST(CabPickerTest, TwoTintsOfOneIconStayApart)
{
    for (const std::string id : {"sm57", "u87-solid"})
    {
        const juce::Image red = icon(id, 0xffff0000);
        const juce::Image green = icon(id, 0xff00ff00);
        // Red once more after green: if tinting altered a cached drawing for good, this one would
        // come out green or differ from the first.
        const juce::Image redAgain = icon(id, 0xffff0000);
        EXPECT_GT(pixelsLeaningTo(red, 0), 50) << id;
        EXPECT_EQ(pixelsLeaningTo(red, 1), 0) << id;
        EXPECT_GT(pixelsLeaningTo(green, 1), 50) << id;
        EXPECT_EQ(pixelsLeaningTo(green, 0), 0) << id;
        int differing = 0;
        for (int y = 0; y < red.getHeight(); ++y)
            for (int x = 0; x < red.getWidth(); ++x)
                differing += red.getPixelAt(x, y) != redAgain.getPixelAt(x, y);
        EXPECT_EQ(differing, 0) << id;
    }
}

TEST(CabPickerTest, IconsAreFittedByTheirViewBox)
{
    // Each body ends at y 90 of the 96-unit box: at scale 2 the lowest ink lies near row 180,
    // where fitting the ink instead would stretch it to the bottom edge.
    for (const std::string& id : ui::micIconIds())
    {
        // Scale 2 makes the image 192 rows high, so ink stretched to the bottom would end near 191
        // and miss 180 by more than the 3 rows allowed.
        const juce::Image image = icon(id, 0xffffffff, 2.0f);
        int lowest = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > 60)
                    lowest = y;
        EXPECT_NEAR(lowest, 180, 3) << id;
    }
}

TEST(CabPickerTest, TintKeepsTheInkOpacity)
{
    juce::DrawableComposite composite; // owns and deletes its children
    auto* shape = new juce::DrawablePath();
    shape->setFill(juce::Colour(0x66000000u));
    shape->setStrokeFill(juce::Colour(0x66ffffffu));
    composite.addAndMakeVisible(shape);
    // The black fill takes the tint's colour, and the opacities multiply: 0x66 is 102 and 0x80 is
    // 128, and 102 * 128 / 255 is about 51, or 0x33. The white stroke is not ink and keeps its
    // colour and alpha.
    tintDrawable(composite, 0x80ff8a3du);
    EXPECT_EQ(shape->getFill().colour, juce::Colour(0x33ff8a3du));
    EXPECT_EQ(shape->getStrokeFill().colour, juce::Colour(0x66ffffffu));
}

TEST(CabPickerTest, MarksJudgeTheResponseWithoutTheEq)
{
    DefaultPicker d;
    Panel::Setup s = d.picker.currentSetup();
    s.eq.on = true;
    s.eq.bells[1].db = -9.0;
    d.picker.setSetup(d.picker.chosenCab(), s);
    const auto chain = synth::eqChain(s.eq, 48000.0);
    ASSERT_FALSE(chain.empty());

    // A flat response heard through the EQ: the EQ's own notch is no placement fault.
    std::vector<float> throughEq(240);
    // The 240 points are spaced evenly in pitch: 30 * 400^(i / 239) runs from 30 Hz to 12000 Hz. A
    // flat response is 0 dB throughout, so what is heard is the chain's own gain.
    for (size_t i = 0; i < throughEq.size(); ++i)
        throughEq[i] = static_cast<float>(
            synth::chainDb(chain, 30.0 * std::pow(400.0, static_cast<double>(i) / 239.0), 48000.0));
    // With the EQ on, its gain is taken out of the curve before the marks are worked out, so the 9
    // dB notch leaves them at 0.
    d.picker.setResponse(throughEq, {}, {});
    ASSERT_EQ(d.picker.model().marks.size(), 240u);
    for (float m : d.picker.model().marks)
        ASSERT_NEAR(m, 0.0f, 1e-3f);

    // The same curve with the EQ off is judged as it is.
    s.eq.on = false;
    d.picker.setSetup(d.picker.chosenCab(), s);
    d.picker.setResponse(throughEq, {}, {});
    const auto depths = synth::pitDepths(throughEq);
    const float reduction = guitarCatalog().pitRedDb - 3.0f;
    // Depths up to the reduction leave no mark, and deeper ones show what exceeds it: with
    // pitRedDb at 6 the reduction is 3, so a depth of 5 gives 2 and one of 2 gives 0.
    for (size_t i = 0; i < depths.size(); ++i)
        EXPECT_FLOAT_EQ(d.picker.model().marks[i], std::max(depths[i] - reduction, 0.0f)) << i;
}

TEST(CabPickerTest, CombCancellationRaisesTheMarks)
{
    DefaultPicker d;
    const std::vector<float> flat(240, -20.0f);
    std::vector<float> pair(240, 0.0f);
    // On the frequency axis of the test before, index 50 is about 105 Hz and index 200 about 4.5
    // kHz, either side of 2 kHz. With combTopRedDb at 6 the second mark would be 10 - 3 = 7.
    pair[50] = -10.0f;  // below 2 kHz: marked at its full depth
    pair[200] = -10.0f; // above 2 kHz: reduced by the catalogue's allowance
    d.picker.setResponse(flat, {}, pair);
    const auto& marks = d.picker.model().marks;
    ASSERT_EQ(marks.size(), 240u);
    EXPECT_FLOAT_EQ(marks[50], 10.0f);
    EXPECT_FLOAT_EQ(marks[200], 10.0f - (guitarCatalog().combTopRedDb - 3.0f));
    EXPECT_FLOAT_EQ(marks[100], 0.0f);

    d.picker.setResponse(flat, {}, std::vector<float>(17, -50.0f)); // wrong length: ignored
    for (float m : d.picker.model().marks)
        EXPECT_FLOAT_EQ(m, 0.0f);
}

TEST(CabPickerTest, SpectraRepaintOnlyWhenSomethingChanges)
{
    DefaultPicker d;
    int repaints = 0;
    d.picker.model().repaintArea = [&](Panel::IRect) { ++repaints; };

    d.picker.setSpectra({}, {});
    EXPECT_EQ(repaints, 0);
    d.picker.setSpectra(std::vector<float>(360, -40.0f), std::vector<float>(360, -50.0f));
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(d.picker.model().spectrumA.size(), 360u);
    d.picker.setSpectra({}, {});
    EXPECT_EQ(repaints, 2);
    EXPECT_TRUE(d.picker.model().spectrumA.empty());

    d.picker.setSpectra(std::vector<float>(360, -40.0f), {});
    // Switching the spectrum off also drops the stored curve, so it cannot come back with old
    // data.
    d.picker.showSpectrum(false);
    EXPECT_FALSE(d.picker.spectrumShown());
    EXPECT_TRUE(d.picker.model().spectrumA.empty());
}

// librsvg draws the SVG of each cabinet; the screen drawing of the same calls must agree.
TEST(CabPickerTest, CabinetPicturesMatchTheirSvg)
{
    const CatalogScope scope(&guitarCatalog());
    for (const auto& pickerRow : guitarCatalog().pickerRows)
        for (const auto& id : pickerRow)
        {
            const int cab = cabIndex(id);
            const Catalog::CabRow* row = cabRow(cab);
            ASSERT_NE(row, nullptr) << id;
            // 420 pixels per catalogue unit and a margin of 4 on each side: a width of 0.5 gives
            // 210 + 8 = 218.
            const float w = 420.0f * row->width + 8.0f;
            const float h = 420.0f * row->height + 8.0f;
            const juce::Rectangle<float> area{4.0f, 4.0f, 420.0f * row->width, 420.0f * row->height};

            const tessaly::test::SvgFile svg(CabPicker::boxSvg(cab, w, h, area));
            const int width = juce::roundToInt(w);
            const int height = juce::roundToInt(h);
            // At its own size, one pixel per user unit: a forced pixel size would stretch it.
            const std::string command =
                "rsvg-convert -o '" + svg.png().string() + "' '" + svg.path.string() + "'";
            // Needs rsvg-convert on the search path; a missing tool gives a non-zero status and
            // stops the test here rather than at the picture it did not write.
            ASSERT_EQ(std::system(command.c_str()), 0) << id;
            const juce::Image reference =
                juce::ImageFileFormat::loadFrom(juce::File(juce::String(svg.png().string())));
            ASSERT_TRUE(reference.isValid()) << id;

            juce::Image drawn(juce::Image::ARGB, width, height, true);
            {
                juce::Graphics g(drawn);
                CabPicker::useHostLook();
                CabPicker::Drawn d(g);
                Panel::drawCabinet(d, *row, {area.getX(), area.getY(), area.getWidth(), area.getHeight()},
                                   Panel::Setup{}, false, false);
            }
            // The two round a fractional document size differently; the last column or row
            // may be missing from one of them.
            ASSERT_LE(std::abs(reference.getWidth() - width), 1) << id;
            ASSERT_LE(std::abs(reference.getHeight() - height), 1) << id;
            // Just the part both pictures have is compared, so a row that rounding took from one
            // does not count as an error.
            const int columns = std::min(width, reference.getWidth());
            const int rows = std::min(height, reference.getHeight());

            double sum = 0.0;
            long within = 0;
            long total = 0;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                {
                    // Premultiplied: the colour of a nearly transparent edge pixel is noise.
                    const int dist =
                        premultipliedDistance(drawn.getPixelAt(x, y), reference.getPixelAt(x, y));
                    sum += dist;
                    within += dist <= 24;
                    ++total;
                }
            const double mean = sum / static_cast<double>(total);
            const double share = static_cast<double>(within) / static_cast<double>(total);
            // There are two ways to pass. A small shift across the picture, say 5 levels on each
            // pixel, has a mean of 5 but keeps each pixel within 24. A few strong differences, say
            // 200 levels on 0.3 % of the pixels, drop the share to 0.997 but give a mean of 0.6.
            const bool close = mean < 1.0 || share >= 0.999;
            EXPECT_TRUE(close) << id << ": mean " << mean << ", within 24 " << share;
            if (!close) // both pictures left beside the test for a person to compare
                for (const auto& [name, image] : {std::pair{"screen", drawn}, std::pair{"svg", reference}})
                {
                    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(
                        "box-" + juce::String(id) + "-" + name + ".png");
                    out.deleteFile();
                    juce::FileOutputStream stream(out);
                    juce::PNGImageFormat().writeImageToStream(image, stream);
                }
        }
}
} // namespace
} // namespace ravik
