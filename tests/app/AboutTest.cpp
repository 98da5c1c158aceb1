// This product's about configuration and the panel built from it.
#include "appkit/ChromeTestSupport.h"

#include "app/About.h"
#include "support/FakeUpdateServer.h"

using velmora::appkit::VersionBadge;

namespace
{
// Checks the product's about data and the panel built from it: fixed values, a painter that copies
// share, pixel positions, the copied text and a rendered picture. Product sets up the chain a
// panel needs, from a fake update server through the checker and the badge to the panel, and each
// panel test makes a fresh one. The configuration and mark tests call the about function directly
// instead. The environment is registered while statics are initialised, so it is in place before
// the tests run, and the test library owns the pointer.
const auto* const gui = ::testing::AddGlobalTestEnvironment(new chrometest::JuceGui);

// Members are constructed in this order and destroyed in reverse, and each uses the one above it:
// server, checker, badge, panel. Reordering them would pass on a member that is not constructed
// yet.
struct Product
{
    tessaly::test::FakeUpdateServer server;
    velmora::appkit::UpdateChecker checker{server.config("0.6.3")};
    VersionBadge badge{checker, ravik::app::about(), "Standalone"};
    VersionBadge::Panel panel{badge, badge.configuration(), "Standalone", nullptr};

    // Lays the panel out once, so that a test can read bounds without showing it on screen.
    Product() { panel.resized(); }
};

// The image starts fully transparent, so any alpha found in it later comes from the painter. 32,
// 32 is the middle of the 64 by 64 image.
juce::Image paintMark(const VersionBadge::Painter& painter)
{
    juce::Image image(juce::Image::ARGB, 64, 64, true);
    juce::Graphics g(image);
    painter(g, 32.0f, 32.0f, 64.0f);
    return image;
}
} // namespace

TEST(About, ProductConfiguration)
{
    const auto config = ravik::app::about();
    ASSERT_TRUE(config.productInfo.has_value());
    EXPECT_EQ(config.productInfo->name, "Guitar Tessaly");
    EXPECT_EQ(config.productLink,
              "https://halvorn.com/guitar-tessaly?utm_source=guitar-tessaly&utm_medium=app");
    EXPECT_EQ(ravik::app::productPageLink("plugin"),
              "https://halvorn.com/guitar-tessaly?utm_source=guitar-tessaly&utm_medium=plugin");
    EXPECT_TRUE(config.buildId == "unknown" || config.buildId.containsOnly("0123456789abcdef"))
        << config.buildId;
    // containsOnly is true for an empty string, so the check above alone would let an empty id
    // pass.
    EXPECT_FALSE(config.buildId.isEmpty());
    EXPECT_EQ(config.buildTime, 0);
    EXPECT_FALSE(config.dirty);
    EXPECT_EQ(config.edition, "Freeware");
    EXPECT_EQ(config.platform, juce::SystemStats::getOperatingSystemName());

    // Built from the macros of the JUCE headers in use, so this credit needs no edit when JUCE is
    // updated, unlike the three written out below.
    const juce::String juceVersion = "v" + juce::String(JUCE_MAJOR_VERSION) + "." +
                                     juce::String(JUCE_MINOR_VERSION) + "." + juce::String(JUCE_BUILDNUMBER);
    const std::pair<const char*, juce::String> credits[] = {{"velmora-core", "v0.61.2"},
                                                            {"velmora-toml", "v0.3.0"},
                                                            {"velmora-appkit", "v0.32.2"},
                                                            {"JUCE", juceVersion}};
    // Fatal on purpose: the loop indexes both lists by the same i, so a longer configuration would
    // read past the expected array. The order of the credits is checked too.
    ASSERT_EQ(config.credits.size(), std::size(credits));
    for (size_t i = 0; i < config.credits.size(); ++i)
    {
        EXPECT_EQ(config.credits[i].name, credits[i].first);
        EXPECT_EQ(config.credits[i].version, credits[i].second);
        EXPECT_TRUE(config.credits[i].repo.isEmpty() && config.credits[i].commit.isEmpty() &&
                    config.credits[i].note.isEmpty());
    }
}

TEST(About, CopiesShareTheMark)
{
    // Held by pointer so that the original can be destroyed in the middle of the test, while its
    // copy lives on. A painter that referred to the original would then fail.
    auto original = std::make_unique<VersionBadge::Config>(ravik::app::about());
    ASSERT_TRUE(original->markPainter);
    const auto copy = *original;
    const auto before = paintMark(original->markPainter);
    // Without this, two blank images would compare equal and the test would prove nothing.
    EXPECT_GT(chrometest::maxAlpha(before), 200) << "the built-in mark draws";
    original.reset();
    const auto after = paintMark(copy.markPainter);
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 64; x += 3)
            ASSERT_EQ(before.getPixelAt(x, y), after.getPixelAt(x, y)) << x << "," << y;
}

TEST(About, PanelGeometry)
{
    Product p;
    // The panel is at least 560 wide and grows with its table, whose width depends on the measured
    // text. The other positions are therefore written in terms of w.
    const int w = std::max(560, p.panel.tableWidthPx() + 48);
    ASSERT_EQ(p.panel.getHeight(), 436);
    ASSERT_EQ(p.panel.getWidth(), w);
    ASSERT_EQ(p.panel.creditRows().size(), 5);
    // The width between side margins of 14. At w = 560 it is 532, and the switch runs from 248 for
    // 298 pixels to 546, which is 14 + 532.
    const int W = w - 28;
    // Sizes that depend on the font are set to 0 on both sides of the comparison. The product link
    // is aligned to the right, so its x is dropped as well and its right edge is checked after the
    // loop.
    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> expected;
    } cases[] = {
        {"table", p.panel.tableArea(), {8, 92, w - 16, 100}},
        {"edition", p.panel.edition().getBounds().withWidth(0), {14, 198, 0, 18}},
        {"product link", p.panel.productLink().getBounds().withX(0).withWidth(0), {0, 198, 0, 18}},
        {"platform", p.panel.platformLine().getBounds(), {14, 216, W, 18}},
        {"check button", p.panel.checkUpdatesButton().getBounds(), {14, 242, 220, 26}},
        {"switch", p.panel.autoCheck().getBounds(), {248, 242, W - 234, 26}},
        {"privacy", p.panel.privacy().getBounds(), {14, 270, W, 18}},
        {"status", p.panel.status().getBounds(), {14, 290, W, 20}},
        {"support row", p.panel.supportRowArea(), {14, 328, W, 72}},
        {"hover strip", p.panel.hoverStripArea(), {14, 412, W, 18}},
        {"close cross", p.panel.close().getBounds(), {w - 34, 8, 26, 26}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bounds, c.expected) << c.name;
    EXPECT_EQ(p.panel.productLink().getRight(), 14 + W);
    // Rows are 18 high and start 5 below the table's top: the first at 97, the last at 169, ending
    // at 187 inside a table that spans 92 to 192.
    for (int i = 0; i < 5; ++i)
    {
        const auto& row = *p.panel.creditRows()[i];
        EXPECT_EQ(row.nameLabel.getBounds().withWidth(0), juce::Rectangle<int>(24, 97 + 18 * i, 0, 18)) << i;
        EXPECT_EQ(row.versionLabel.getY(), 97 + 18 * i) << i;
        EXPECT_GT(row.versionLabel.getX(), row.nameLabel.getRight()) << i;
    }
    ASSERT_NE(p.panel.wordMark(), nullptr);
    EXPECT_TRUE(p.panel.getLocalBounds().contains(p.panel.wordMark()->getBounds()));
}

TEST(About, ClickCopiesTheStampText)
{
    Product p;
    const auto config = p.badge.configuration();
    const juce::String commit = "g" + config.buildId;
    // Pads to a minimum length and leaves longer text as it is. "Guitar Tessaly" has 14
    // characters, so a column of 16 leaves two blanks after it.
    const auto pad = [](juce::String s, int n) { return s.paddedRight(' ', n); };
    juce::StringArray lines;
    lines.add(pad("Guitar Tessaly", 16) + pad("v0.6.3", 9) + pad(commit, commit.length() + 2) + "0");
    for (const auto& credit : config.credits)
        lines.add(pad(credit.name, 16) + credit.version);
    lines.add("Freeware");
    lines.add(juce::String::fromUTF8("Standalone \xc2\xb7 ") + juce::SystemStats::getOperatingSystemName() +
              " ");
    lines.add("https://halvorn.com/guitar-tessaly");
    EXPECT_EQ(p.panel.copyText(), lines.joinIntoString("\n"));

    // Emptied first, so that text left by an earlier copy cannot satisfy the check below.
    juce::SystemClipboard::copyTextToClipboard("");
    const auto inside = p.panel.tableArea().getCentre().toFloat();
    p.panel.mouseDown(chrometest::mouseAt(p.panel, inside, inside));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), p.panel.copyText());
    EXPECT_TRUE(p.panel.showsCopied());
    EXPECT_EQ(p.panel.copiedTicksLeft(), 27);
}

// For a person to look at: the framed panel as the overlay shows it, with a known update
// and the "copied" note.
TEST(About, RendersThePanelToAPng)
{
    Product p;
    p.server.settings.setValue("updateLastSeenLatest", "0.7.0");
    // A second panel, because the one inside Product was constructed before the setting above was
    // stored.
    VersionBadge::Panel panel{p.badge, p.badge.configuration(), "Standalone", nullptr};
    panel.framed = true;
    panel.close().setVisible(true);
    // Laid out again after the frame and the close cross were switched on, and before the table's
    // centre is read for the click.
    panel.resized();
    const auto inside = panel.tableArea().getCentre().toFloat();
    panel.mouseDown(chrometest::mouseAt(panel, inside, inside));

    // Leaves a border of 20 pixels on each side, which the origin below skips.
    juce::Image image(juce::Image::ARGB, panel.getWidth() + 40, panel.getHeight() + 40, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff2a2a30u));
        g.setOrigin(20, 20);
        panel.paintEntireComponent(g, true);
    }
    const auto file = juce::File(TESSALY_BINARY_DIR).getChildFile("tests/app/about-panel.png");
    // A JUCE file stream appends to an existing file, so an old picture would stay in front of the
    // new one.
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    EXPECT_GT(file.getSize(), 1000);
    // The area is the top 90 rows of the panel, shifted by the border; the table begins only at
    // 92.
    EXPECT_GT(chrometest::pixelsUnlike(image, {20, 20, panel.getWidth(), 90}, juce::Colour(0xff111119u)), 500)
        << "the header draws";
}
