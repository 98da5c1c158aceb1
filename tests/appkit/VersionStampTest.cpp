/*
 * Checks the version label: how it normalises a version string, which of its two texts fits a
 * width, when the update dot shows and what counts as a click. Most tests feed the label through
 * two callbacks that read a plain struct, so a test changes a field and then calls timerCallback()
 * by hand, standing in for the running timer. The last test puts a real UpdateChecker with a
 * temporary settings file in the struct's place.
 */
#include "ChromeTestSupport.h"

#include "appkit/UpdateChecker.h"
#include "appkit/VersionStamp.h"

using velmora::appkit::VersionStamp;

namespace
{
// GoogleTest takes ownership of the environment, so nothing here deletes it. The initialiser runs
// before main, early enough for the environment to be set up ahead of the first test.
const auto* const gui = ::testing::AddGlobalTestEnvironment(new chrometest::JuceGui);

struct Checker
{
    juce::String version = "0.6.3";
    bool newer = false;
    // Both callbacks capture this, so the Checker must stay in place and outlive its stamp; the
    // tests declare it first for that reason. Reading the fields on each call lets a later change
    // to newer show up.
    VersionStamp::Source source()
    {
        return {[this] { return version; }, [this] { return newer; }};
    }
};

struct CountingParent : juce::Component
{
    int layouts = 0;
    void resized() override { ++layouts; }
};
} // namespace

TEST(VersionStamp, Texts)
{
    struct Case
    {
        const char* version;
        const char* shortText;
    };
    // Outer spaces and one leading v or V go, and a suffix from the dash on is cut. The + marks
    // what was not a plain three-part version: 1.2.3-beta gives v1.2.3+. If nothing is left, as
    // with -rc, the text is v0.0.0+. A seven-digit part earns the + as well.
    const Case cases[] = {
        {"0.6.3", "v0.6.3"},      {"  v0.6.3 ", "v0.6.3"},
        {"V10.0.1", "v10.0.1"},   {"1.2.3-beta", "v1.2.3+"},
        {"", "v0.0.0+"},          {"1.2", "v1.2+"},
        {"1.2.3.4", "v1.2.3.4+"}, {"1234567.0.0", "v1234567.0.0+"},
        {"vv1.2.3", "vv1.2.3+"},  {"-rc", "v0.0.0+"},
        {"1..3", "v1..3+"},
    };
    for (const auto& c : cases)
    {
        Checker checker;
        checker.version = c.version;
        const VersionStamp stamp(checker.source(), "VST3");
        EXPECT_EQ(stamp.shortVersionText(), c.shortText) << c.version;
        EXPECT_EQ(stamp.fullVersionText(),
                  juce::String(c.shortText) + juce::String::fromUTF8(" \xc2\xb7 VST3"))
            << c.version;
    }
    const VersionStamp empty(VersionStamp::Source{}, "Standalone");
    EXPECT_EQ(empty.shortVersionText(), "v0.0.0+") << "a source without hooks reads as no version";
    EXPECT_FALSE(empty.showsUpdate());
}

TEST(VersionStamp, TheFullTextNeedsRoomAndTheDotTakes13Pixels)
{
    Checker checker;
    VersionStamp stamp(checker.source(), "Standalone");
    // The width is fractional and layout works in whole pixels, so it is rounded up; rounding down
    // could leave the text a fraction too wide for the "exactly enough" case.
    const int full = (int)std::ceil(stamp.idealWidth());
    struct Case
    {
        const char* name;
        bool update;
        int width;
        bool full;
    };
    const Case cases[] = {
        {"exactly enough", false, full, true},
        {"one pixel short", false, full - 1, false},
        {"the dot needs its room", true, full, false},
        {"room for text and dot", true, full + 13, true},
    };
    for (const auto& c : cases)
    {
        checker.newer = c.update;
        // All cases share one stamp, so a tick is needed to carry this case's update state into it
        // before the width is judged.
        stamp.timerCallback();
        EXPECT_EQ(stamp.textForWidth(c.width), c.full ? stamp.fullVersionText() : stamp.shortVersionText())
            << c.name;
    }
}

TEST(VersionStamp, TheDotAndTooltipFollowTheCheckerWithinOneTick)
{
    Checker checker;
    CountingParent parent;
    VersionStamp stamp(checker.source(), "CLAP");
    EXPECT_TRUE(stamp.isTimerRunning());
    EXPECT_EQ(stamp.getTimerInterval(), 500);
    parent.addAndMakeVisible(stamp);
    parent.setBounds(0, 0, 200, 34);
    stamp.setBounds(0, 0, 200, 34);
    // Sizing the parent has already called resized(), so the count restarts here to cover only
    // layouts the stamp asks for.
    parent.layouts = 0;
    EXPECT_EQ(stamp.getTooltip(), "Version, build stamp and updates");

    const juce::Rectangle<int> dotArea(0, 12, 200, 10);
    const auto textOnly = chrometest::render(stamp);

    checker.newer = true;
    stamp.timerCallback();
    EXPECT_TRUE(stamp.showsUpdate());
    EXPECT_EQ(stamp.getTooltip(), "A newer release is available. Click for version and updates");
    EXPECT_EQ(parent.layouts, 1) << "the header makes room for the dot";
    const auto withDot = chrometest::render(stamp);
    const int o = juce::roundToInt(stamp.idealWidth());
    // The 6 by 6 square ends 3 pixels left of the point o pixels in from the right edge: with o =
    // 80 it spans x 111 to 117. Its y range, 14 to 20, is centred in the height of 34.
    const juce::Rectangle<int> dot(200 - o - 9, 14, 6, 6);
    // More than 10 of the 36 pixels proves that something is drawn without fixing its exact shape.
    // The earlier render is the control: the same square must be empty there.
    EXPECT_GT(chrometest::pixelsUnlike(withDot, dot, juce::Colours::transparentBlack), 10);
    EXPECT_EQ(chrometest::pixelsUnlike(textOnly, dot, juce::Colours::transparentBlack), 0);

    stamp.timerCallback();
    EXPECT_EQ(parent.layouts, 1) << "no change, no new layout";
    checker.newer = false;
    stamp.timerCallback();
    EXPECT_EQ(stamp.getTooltip(), "Version, build stamp and updates");
    EXPECT_EQ(parent.layouts, 2);
}

TEST(VersionStamp, OnlyAReleaseInsideClicks)
{
    Checker checker;
    VersionStamp stamp(checker.source(), "VST3");
    stamp.setBounds(0, 0, 120, 34);
    int clicks = 0;
    // No handler is set yet, and calling an empty std::function throws, so this release checks
    // that the stamp tests onClick first.
    stamp.mouseUp(chrometest::mouseAt(stamp, {10, 10}, {10, 10}));
    stamp.onClick = [&clicks] { ++clicks; };
    stamp.mouseUp(chrometest::mouseAt(stamp, {130, 10}, {10, 10}));
    EXPECT_EQ(clicks, 0) << "released outside after pressing inside";
    // The pointer moved 40 pixels between press and release but stayed inside, which still counts
    // as a click.
    stamp.mouseUp(chrometest::mouseAt(stamp, {50, 10}, {10, 10}));
    EXPECT_EQ(clicks, 1);
}

TEST(VersionStamp, FollowsTheUpdateCheckersMemoryOfTheNewestRelease)
{
    // Declared first so that it is destroyed last: the settings object may still save to the file
    // on its way out, and the file is deleted after that.
    const juce::TemporaryFile temp(".settings");
    juce::PropertiesFile settings(temp.getFile(), {});
    auto config = velmora::appkit::UpdateChecker::configFor("0.6.3");
    config.settings = [&settings] { return &settings; };
    velmora::appkit::UpdateChecker checker(config);

    VersionStamp stamp(checker, "VST3");
    EXPECT_EQ(stamp.shortVersionText(), "v0.6.3");
    EXPECT_FALSE(stamp.showsUpdate());
    settings.setValue("updateLastSeenLatest", "0.7.0");
    stamp.timerCallback();
    EXPECT_TRUE(stamp.showsUpdate());
    settings.setValue("updateLastSeenLatest", "0.6.3");
    stamp.timerCallback();
    EXPECT_FALSE(stamp.showsUpdate()) << "the running version is no update";
}
