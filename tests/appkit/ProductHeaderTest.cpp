/*
 * Lays out a complete product header without the editor and checks its geometry, hit testing, slot
 * handling, menu look and painting. Strip does the shared setup: it fills four of the header's
 * slots and the preset and compare cells, then gives the header its size, and a test reads the
 * resulting bounds or changes a slot and reads them again. The header has a bar 34 pixels high,
 * and a plate that hangs below it to the full height of 50. The last test needs no header and
 * probes the plate's outline directly.
 */
#include "ChromeTestSupport.h"

#include "appkit/BrandAssets.h"
#include "appkit/IconButton.h"
#include "appkit/ProductHeader.h"
#include "appkit/VersionStamp.h"

using namespace velmora::appkit;
using namespace velmora::appkit::chrome;

namespace
{
// GoogleTest takes ownership of the environment, so it must not be deleted here. Registering it
// from a static initialiser puts it in place before the tests start.
const auto* const gui = ::testing::AddGlobalTestEnvironment(new chrometest::JuceGui);

// A header as the editor fills it, with plain stand-ins for the application's slots.
struct Strip
{
    // Declared first and so destroyed last: the components below, which the header refers to by
    // pointer, go away while the header still exists.
    ProductHeader header{{}, ChromeTheme{}, {34, 50, false}};
    juce::Label label{"instrument", "GUITAR"};
    VersionStamp stamp{{[] { return juce::String("0.6.3"); }, [] { return true; }}, "Standalone"};
    IconButton fullScreen{IconButton::enterFullScreen};
    IconButton settings{IconButton::gear};

    explicit Strip(int width, int widestName = 120)
    {
        label.setColour(juce::Label::textColourId, juce::Colours::white);
        // The stamp gets the header's typeface and tracking before idealWidth() is read for its
        // slot; in the other order the slot would be sized from the stamp's defaults.
        stamp.typeface = header.theme().typeface;
        stamp.tracking = header.theme().tracking;
        header.setSlot(0, &label, 60);
        header.setSlot(1, &stamp,
                       (int)std::ceil(stamp.idealWidth()) + 13 + 4); // dot room and the slot insets
        header.setSlot(3, &fullScreen, 30);
        header.setSlot(4, &settings, 30);
        auto& presets = header.presetSlotCell();
        presets.nameItem().setButtonText("Crunch Stack");
        presets.input.currentName = "Crunch Stack";
        presets.nameWidth = presets.idealWidth("Crunch Stack", "");
        // The widest name is set by hand, so the expected cell widths don't depend on font
        // metrics: 120 gives a cell of 120 + 48 = 168.
        presets.widestName = widestName;
        presets.measured = true;
        header.compareCell().registerButton(0).setToggleState(true, juce::dontSendNotification);
        header.compareCell().registerButton(2).setHasHistory(true);
        // Sizing comes last, so that the layout it triggers sees the filled slots and cells.
        header.setBounds(0, 0, width, 50);
    }

    int gapBetweenCells() { return header.presetSlotCell().getX() - header.compareCell().getRight(); }
};
} // namespace

TEST(ProductHeader, ClicksBesideThePlateBelowTheBarPassThrough)
{
    Strip s(960);
    const auto plate = s.header.plate().getBounds();
    EXPECT_EQ(plate.getHeight(), 50);
    struct Case
    {
        const char* name;
        int x, y;
        bool hit;
    };
    // Rows are counted from 0, so a bar of 34 pixels ends at y = 33, and y = 34 counts as a hit
    // only on the plate. Where hitTest() returns false, JUCE passes the click on to whatever lies
    // beneath the header.
    const Case cases[] = {
        {"bar beside the plate", plate.getRight() + 100, 10, true},
        {"last row of the bar", 900, 33, true},
        {"below the bar beside the plate", plate.getRight() + 100, 34, false},
        {"bottom band at the far right", 950, 45, false},
        {"the hanging plate", plate.getX() + 10, 45, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.header.hitTest(c.x, c.y), c.hit) << c.name;
}

TEST(ProductHeader, LayoutOfTheStrip)
{
    Strip s(960);
    const int markWidth = s.header.brandMark().idealWidth(50);
    EXPECT_EQ(s.header.plate().getBounds(), juce::Rectangle<int>(0, 0, 42 + markWidth + 10, 50));
    EXPECT_EQ(s.header.brandMark().getBounds(), s.header.plate().getLocalBounds());
    EXPECT_EQ(s.label.getBounds(), juce::Rectangle<int>(s.header.plate().getRight() + 2, 0, 60, 34));
    // The right-hand slots are placed from the right edge: an 8-pixel margin, then the 30-pixel
    // slot from 922 to 952. The button is inset by 2 at the sides and 4 above and below, which
    // gives x = 924 and a size of 26 x 26. The next slot lies 6 pixels further left, so its button
    // starts at 888.
    EXPECT_EQ(s.settings.getBounds(), juce::Rectangle<int>(960 - 8 - 30 + 2, 4, 26, 26));
    EXPECT_EQ(s.fullScreen.getBounds(), juce::Rectangle<int>(960 - 8 - 30 - 6 - 30 + 2, 4, 26, 26));
    EXPECT_EQ(s.header.compareCell().getWidth(), 26 * 4 + 56);
    EXPECT_EQ(s.header.presetSlotCell().getWidth(), 120 + 48);
    EXPECT_EQ(s.header.presetSlotCell().allottedWidth, 120);
    EXPECT_EQ(s.gapBetweenCells(), 40) << "plenty of room";
    EXPECT_LE(s.header.presetSlotCell().getRight() + 8, s.stamp.getX());
}

TEST(ProductHeader, TheGapBetweenTheCellsShrinksWithTheRoomAndNeverExceeds40)
{
    int previous = 40;
    // The widths must run from wide to narrow, because each gap is compared with that of the wider
    // header before it. The final check after the loop makes sure the gap really shrank; a
    // constant 40 would pass the loop.
    for (int width : {1400, 960, 860, 820, 800})
    {
        Strip s(width, 300);
        const int gap = s.gapBetweenCells();
        EXPECT_LE(gap, 40) << width;
        EXPECT_GE(gap, 0) << width;
        EXPECT_LE(gap, previous) << width;
        previous = gap;
    }
    EXPECT_LT(previous, 40);
}

TEST(ProductHeader, ANarrowHeaderKeepsTheNameAt48AndPushesThePlateLeft)
{
    Strip s(560);
    // The name's share stops at 48 and the cell adds its fixed 48, hence 96. What still doesn't
    // fit moves the row to the left, so the plate gets a negative x and the label keeps its
    // distance of 2 from it.
    EXPECT_EQ(s.header.presetSlotCell().allottedWidth, 48);
    EXPECT_EQ(s.header.presetSlotCell().getWidth(), 96);
    EXPECT_LT(s.header.plate().getX(), 0);
    EXPECT_EQ(s.label.getX(), s.header.plate().getRight() + 2);
}

TEST(ProductHeader, HidingOrDeletingASlotLaysTheHeaderOutAgain)
{
    Strip s(960);
    const auto settingsBounds = s.settings.getBounds();
    const int presetsX = s.header.presetSlotCell().getX();

    // No resized() call follows, so the header itself has to notice the change of visibility.
    s.settings.setVisible(false);
    EXPECT_EQ(s.fullScreen.getBounds(), settingsBounds) << "the gap closes at once";
    s.settings.setVisible(true);
    EXPECT_EQ(s.settings.getBounds(), settingsBounds);

    {
        // The label is deleted at the end of this block while still set as slot 2. The header must
        // then drop it and lay itself out without touching the dead component, also in the later
        // resized() call.
        auto transient = std::make_unique<juce::Label>("transient", "X");
        s.header.setSlot(2, transient.get(), 200);
        s.header.resized();
        EXPECT_NE(s.header.presetSlotCell().getX(), presetsX);
        EXPECT_EQ(transient->getParentComponent(), &s.header);
    }
    EXPECT_EQ(s.header.presetSlotCell().getX(), presetsX) << "a deleted slot's room is given back";
    s.header.resized();

    juce::Label replacement("replacement", "Y");
    s.header.setSlot(0, &replacement, 60);
    EXPECT_EQ(s.label.getParentComponent(), nullptr) << "the replaced component is removed";
    // Indices on either side of the 0 to 4 used here; there is nothing to compare, the calls only
    // have to return normally.
    s.header.setSlot(-1, &replacement, 10);
    s.header.setSlot(5, &replacement, 10);
}

TEST(ProductHeader, MenuLookFollowsTheTheme)
{
    Strip s(960);
    auto& look = s.header.menuLook();
    EXPECT_EQ(look.getPopupMenuFont().getTypefacePtr(), brandTypeface());
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getExtraKerningFactor(), 0.06f);
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId),
              juce::Colour(0xff0e1014u).brighter(0.25f));
    EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedTextColourId), juce::Colours::white);
}

TEST(ProductHeader, RendersTheStripToAPicture)
{
    Strip s(960);
    const auto image = chrometest::render(s.header);
    const auto file = juce::File(TESSALY_BINARY_DIR).getChildFile("header-strip.png");
    // A FileOutputStream on an existing file appends to it, so a picture from an earlier run has
    // to go first. The block below closes the stream before the test goes on.
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    EXPECT_EQ(image.getWidth(), 960);
    EXPECT_EQ(image.getHeight(), 50);

    const juce::Colour background(0xff0e1014u);
    // Maps a component's bounds into header coordinates, which the picture uses; the preset name
    // sits inside a cell, so its own position would be relative to that cell.
    auto inside = [&s](juce::Component& c) { return s.header.getLocalArea(&c, c.getLocalBounds()); };
    const auto layout = s.header.brandMark().layoutFor(50);
    // The layout's coordinates can be used unchanged because at this width the plate starts at x =
    // 0 and the mark fills it.
    const auto markText = juce::Rectangle<int>((int)layout.textX, 5, (int)std::ceil(layout.makerWidth), 40);
    struct Case
    {
        const char* name;
        juce::Rectangle<int> area;
        int atLeast;
    };
    const Case cases[] = {
        {"word mark", markText, 60},
        {"logo", layout.logo.toNearestInt(), 100},
        {"register letters", inside(s.header.compareCell()), 30},
        {"preset name", inside(s.header.presetSlotCell().nameItem()), 20},
        {"instrument label", inside(s.label), 20},
        {"version stamp", inside(s.stamp), 20},
    };
    for (const auto& c : cases)
        EXPECT_GE(chrometest::pixelsUnlike(image, c.area, background), c.atLeast) << c.name;
    EXPECT_EQ(image.getPixelAt(900, 45).getAlpha(), 0) << "nothing is painted beside the plate";
}

TEST(ProductHeader, ThePlateHangsAsATabWithCurvedEdges)
{
    struct Case
    {
        const char* name;
        bool wide;
        float x, y;
        bool inside;
    };
    // A 200 x 50 plate below a 34-pixel bar.
    const Case cases[] = {
        {"bar, left end", false, 1, 1, true},
        {"bar, right end", false, 199, 33, true},
        {"tab, square left corner", false, 1, 48, true},
        {"tab, curved right corner cut away", false, 196, 48, false},
        {"tab, right edge before its curve", false, 150, 48, true},
        {"wide: left corner cut away", true, 2, 48, false},
        {"wide: tab after the left curve", true, 45, 48, true},
        {"wide: bar keeps its full width", true, 1, 20, true},
    };
    for (const auto& c : cases)
    {
        // Only the last field varies. When it is false the tab is square at the left end and
        // curved at the right; when true the left end is curved too, so (2, 48) falls outside
        // while the bar above still reaches x = 1.
        const auto outline = BrandBlister::outline(200, 50, {34, 50, c.wide});
        EXPECT_EQ(outline.contains(c.x, c.y), c.inside) << c.name;
    }
}
