// The version badge, the about panel and its overlay, driven through a fake update server.
#include "ChromeTestSupport.h"

#include "appkit/VersionBadge.h"
#include "support/FakeUpdateServer.h"
#include "support/MessagePump.h"
#include "support/WindowManagerAtoms.h"

#include <cmath>

using tessaly::test::FakeUpdateServer;
using tessaly::test::pumpUntil;
using velmora::appkit::translate;
using velmora::appkit::VersionBadge;

namespace
{
// These initialisers run before main, which registers both environments in time. gtest takes
// ownership of them, sets them up in this order and tears them down in reverse.
const auto* const atoms = ::testing::AddGlobalTestEnvironment(new tessaly::test::WindowManagerAtoms);
const auto* const gui = ::testing::AddGlobalTestEnvironment(new chrometest::JuceGui);

// A badge on a checker that talks to the fake server. The badge refers to the checker and the
// checker's config comes from the server, so the members are declared in that order and destroyed
// in reverse.
struct Rig
{
    FakeUpdateServer server;
    std::unique_ptr<velmora::appkit::UpdateChecker> checker;
    // Held by pointer so that a test can destroy the badge while the rest lives on.
    std::unique_ptr<VersionBadge> badge;

    explicit Rig(const juce::String& version = "0.6.3", VersionBadge::Config config = {})
    {
        checker = std::make_unique<velmora::appkit::UpdateChecker>(server.config(version));
        badge = std::make_unique<VersionBadge>(*checker, std::move(config), "Standalone");
    }

    // Builds a panel directly, without the badge opening one. It dereferences the badge, so the
    // badge must still exist at the time of the call.
    std::unique_ptr<VersionBadge::Panel> panel() const
    {
        return std::make_unique<VersionBadge::Panel>(*badge, badge->configuration(), "Standalone", nullptr);
    }
};

// Runs the check button and waits until the button is enabled again.
void check(VersionBadge::Panel& panel)
{
    // The button must be disabled as soon as this returns, before a message is pumped. A failing
    // ASSERT leaves just this helper, not the test that called it.
    panel.runCheck();
    ASSERT_FALSE(panel.checkUpdatesButton().isEnabled());
    EXPECT_EQ(panel.status().getText(), translate("Checking for updates"));
    ASSERT_TRUE(pumpUntil([&] { return panel.checkUpdatesButton().isEnabled(); }));
}

// The update link and the status label take turns. The link's text counts while it is visible,
// otherwise the label's.
juce::String shownLine(const VersionBadge::Panel& panel)
{
    return panel.updateLine().isVisible() ? panel.updateLine().getButtonText() : panel.status().getText();
}

} // namespace

TEST(AboutPanel, CreditColumns)
{
    struct Case
    {
        const char* name;
        // Filled by position: name, version, repository, commit, note.
        VersionBadge::Credit credit;
        const char* version;
        const char* state;
        const char* commit;
        bool versionLinked;
        const char* commitUrl; // "" when the commit is plain text
    };
    // In the describe row "v1.2.3-4-gdeadbee-dirty" splits into version v1.2.3, commit gdeadbee
    // and state dirty. The 4 is not shown, and the commit's address drops the g. "2.0 (local)" is
    // cut at the blank, and its state comes from the note.
    const Case cases[] = {
        {"without repository", {"lib", "v1.2.3", "", "", ""}, "v1.2.3", "", "", false, ""},
        {"repository, no version", {"lib", "", "o/r", "", ""}, "", "", "", false, ""},
        {"describe output",
         {"lib", "v1.2.3-4-gdeadbee-dirty", "o/r", "", ""},
         "v1.2.3",
         "dirty",
         "gdeadbee",
         true,
         "https://github.com/o/r/commit/deadbee"},
        {"commit and note given",
         {"lib", "2.0 (local)", "", "abc", "patched"},
         "2.0",
         "patched",
         "abc",
         false,
         ""},
        {"a blank cuts the version", {"lib", "v3.1.0 beta", "", "", ""}, "v3.1.0", "", "", false, ""},
    };
    for (const auto& c : cases)
    {
        VersionBadge::Config config;
        config.credits = {c.credit};
        Rig setup("0.6.3", config);
        const auto panel = setup.panel();
        // The product's own row comes first, so the credit under test is at index 1. ASSERT guards
        // that access.
        ASSERT_EQ(panel->creditRows().size(), 2) << c.name;
        const auto& row = *panel->creditRows()[1];
        EXPECT_EQ(row.versionLink.isVisible(), c.versionLinked) << c.name;
        // A linked version is shown by the button and a plain one by the label, so the text is
        // read from whichever is in use.
        EXPECT_EQ(c.versionLinked ? row.versionLink.getButtonText() : row.versionLabel.getText(), c.version)
            << c.name;
        EXPECT_EQ(row.stateLabel.getText(), c.state) << c.name;
        const bool commitLinked = *c.commitUrl != '\0';
        EXPECT_EQ(row.commitLink.isVisible(), commitLinked) << c.name;
        EXPECT_EQ(commitLinked ? row.commitLink.getButtonText() : row.commitLabel.getText(), c.commit)
            << c.name;
        if (commitLinked)
            EXPECT_EQ(row.commitLink.getURL().toString(true), c.commitUrl) << c.name;
        // The tag in the address is the shortened version, v1.2.3, not the full describe text.
        if (c.versionLinked)
            EXPECT_EQ(row.versionLink.getURL().toString(true),
                      juce::String("https://github.com/o/r/releases/tag/") + c.version)
                << c.name;
    }
}

TEST(AboutPanel, ProductRowAndReleaseState)
{
    struct Case
    {
        const char* current;
        bool dirty;
        const char* version;
        const char* state;
        bool release;
    };
    // A commit suffix makes the build a development one, while the dirty flag alone changes the
    // state and leaves it a release. The v goes before a number but not before "dev", which also
    // counts as a release.
    const Case cases[] = {
        {"0.6.3", false, "v0.6.3", "", true},
        {"0.6.3-4-gabc", false, "v0.6.3", "", false},
        {"0.6.3-4-gabc-dirty", false, "v0.6.3", "dirty", false},
        {"0.6.3", true, "v0.6.3", "dirty", true},
        {"dev", false, "dev", "", true},
    };
    for (const auto& c : cases)
    {
        VersionBadge::Config config;
        config.productName = "Tess";
        config.dirty = c.dirty;
        config.buildId = "1234abc";
        Rig setup(c.current, config);
        const auto panel = setup.panel();
        const auto& row = *panel->creditRows()[0];
        EXPECT_EQ(row.nameLabel.getText(), "Tess") << c.current;
        EXPECT_EQ(row.versionLabel.getText(), c.version) << c.current;
        EXPECT_EQ(row.stateLabel.getText(), c.state) << c.current;
        // The build id gets a g in front. It is also shown in the rows whose version carries gabc,
        // so it takes precedence over that commit.
        EXPECT_EQ(row.commitLabel.getText(), "g1234abc") << c.current;
        EXPECT_EQ(row.timeLabel.getText(), "0") << c.current;
        EXPECT_EQ(panel->release(), c.release) << c.current;
    }
}

TEST(AboutPanel, CoreRowAndCopyTextColumns)
{
    VersionBadge::Config config;
    config.productName = "Tess";
    // The trailing blanks must be trimmed, or they would show in the name column.
    config.coreName = "kern  ";
    config.coreVersion = "v2.0.0-1-gfeed";
    // The longest name sets the column width: 18 characters and two blanks put the versions at
    // column 20 in the copied text.
    config.credits = {{"a-much-longer-name", "v1", "", "", ""}};
    config.edition = "Freeware";
    config.platform = "Linux";
    config.platformDetail = "x86-64";
    config.platformNote = "note";
    // The query and the trailing slash are dropped from the text shown and copied.
    config.productLink = "https://example.org/tess/?utm_source=x";
    Rig setup("0.6.3", config);
    const auto panel = setup.panel();
    ASSERT_EQ(panel->creditRows().size(), 3);
    EXPECT_EQ(panel->creditRows()[1]->nameLabel.getText(), "kern");
    EXPECT_EQ(panel->productLink().getButtonText(), "https://example.org/tess");
    // The product row has no commit, so nine blanks precede its 0: two, the five of "gfeed", and
    // two more. The credit row ends after v1 without padding. fromUTF8 is needed for the middle
    // dots, which are not ASCII.
    EXPECT_EQ(panel->copyText(), juce::String::fromUTF8("Tess                v0.6.3         0\n"
                                                        "kern                v2.0.0  gfeed\n"
                                                        "a-much-longer-name  v1\n"
                                                        "Freeware\n"
                                                        "Standalone \xc2\xb7 Linux x86-64 \xc2\xb7 note\n"
                                                        "https://example.org/tess"));

    VersionBadge::Config none;
    none.coreName = "ignored";
    Rig plain("0.6.3", none);
    EXPECT_EQ(plain.panel()->creditRows().size(), 1) << "no core row without its version";
}

TEST(AboutPanel, ClickInTheTableCopiesAndShowsCopiedFor27Ticks)
{
    // Drives the mouse handler directly, with the button and position chosen per event, and counts
    // the ticks by hand instead of waiting for a timer.
    Rig setup;
    const auto panel = setup.panel();
    panel->resized();
    // A known text, so that an unwanted copy shows up as a change.
    juce::SystemClipboard::copyTextToClipboard("before");

    // A point 4 pixels right of and 20 below the table's lower left corner, so outside its area.
    const auto outside = panel->tableArea().getBottomLeft().toFloat() + juce::Point<float>(4.0f, 20.0f);
    panel->mouseDown(chrometest::mouseAt(*panel, outside, outside, juce::ModifierKeys::rightButtonModifier));
    // dismissAllActiveMenus returns whether a menu was open, so the call both checks and cleans
    // up.
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "a right click beside the table opens no menu";
    panel->mouseDown(chrometest::mouseAt(*panel, outside, outside));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "before");

    const auto inside = panel->tableArea().getCentre().toFloat();
    panel->mouseDown(chrometest::mouseAt(*panel, inside, inside, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << "a right click in the table offers the copy";
    // Opening the menu copies nothing by itself; the text changes with the left click below.
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "before");

    panel->mouseDown(chrometest::mouseAt(*panel, inside, inside));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), panel->copyText());
    // Ticks 1 to 26 must leave the message up. The 27th, after the loop, takes it away.
    for (int tick = 1; tick < 27; ++tick)
    {
        panel->tick();
        ASSERT_TRUE(panel->showsCopied()) << tick;
    }
    panel->tick();
    EXPECT_FALSE(panel->showsCopied());
}

TEST(AboutPanel, UpdateRowWalksThroughTheAnswers)
{
    struct Case
    {
        const char* name;
        const char* current;
        FakeUpdateServer::Answer answer;
        juce::String line;
        bool linkShown;
        // The update rows hold 0 here, which is not compared because the link is shown instead of
        // the label.
        juce::uint32 colour; // of the status label, when it is shown
    };
    // A short name for the static function that builds the server's answer text.
    const auto latest = FakeUpdateServer::latest;
    // Offline and a server error give the same line and colour. The two update rows get the same
    // answer, and the running version decides the wording: 0.6.3 reads as an update, 0.6.3-4-gabc
    // as the latest release.
    const Case cases[] = {
        {"up to date",
         "0.6.3",
         {true, 200, latest("0.6.3", false)},
         translate("Up to date"),
         false,
         0xff7be29a},
        {"offline", "0.6.3", {false, 200, ""}, translate("Could not check (offline?)"), false, 0xffb0b0b8},
        {"server error",
         "0.6.3",
         {true, 500, ""},
         translate("Could not check (offline?)"),
         false,
         0xffb0b0b8},
        {"update, release build",
         "0.6.3",
         {true, 200, latest("0.7.0", true)},
         velmora::appkit::fillPlaceholders(translate("Update available: v{version}, download"),
                                           {{"version", "0.7.0"}}),
         true,
         0},
        {"update, development build",
         "0.6.3-4-gabc",
         {true, 200, latest("0.7.0", true)},
         velmora::appkit::fillPlaceholders(translate("Latest release: v{version}, download"),
                                           {{"version", "0.7.0"}}),
         true,
         0},
    };
    for (const auto& c : cases)
    {
        Rig setup(c.current);
        // Set after the checker was built from the server's config. This works because the answer
        // is looked up when a request is made, which the later tests also use to change it between
        // checks.
        setup.server.answer = c.answer;
        const auto panel = setup.panel();
        EXPECT_FALSE(panel->updateLine().isVisible()) << c.name;
        EXPECT_EQ(panel->status().getText(), "") << c.name;
        check(*panel);
        EXPECT_EQ(shownLine(*panel), c.line) << c.name;
        EXPECT_EQ(panel->updateLine().isVisible(), c.linkShown) << c.name;
        // Exactly one of link and label may be visible, so the label must be the opposite of the
        // link.
        EXPECT_NE(panel->status().isVisible(), c.linkShown) << c.name;
        if (!c.linkShown)
            EXPECT_EQ(panel->status().findColour(juce::Label::textColourId).getARGB(), c.colour) << c.name;
        else
            EXPECT_EQ(panel->updateLine().getURL().toString(false), setup.checker->releasePage()) << c.name;
    }
}

TEST(AboutPanel, AKnownUpdateSurvivesAFailedCheckUntilUpToDate)
{
    Rig setup;
    const auto panel = setup.panel();
    setup.server.answer = {true, 200, FakeUpdateServer::latest("0.7.0", true)};
    check(*panel);
    // Kept to show that the failed check below leaves the very same text.
    const auto updateLine = panel->updateLine().getButtonText();
    ASSERT_TRUE(panel->updateLine().isVisible());

    setup.server.answer = {false, 200, ""};
    check(*panel);
    EXPECT_TRUE(panel->updateLine().isVisible());
    EXPECT_EQ(panel->updateLine().getButtonText(), updateLine);

    // A successful answer without an update is what clears the known one. The next failure then
    // has nothing to keep and shows its own message.
    setup.server.answer = {true, 200, FakeUpdateServer::latest("0.6.3", false)};
    check(*panel);
    EXPECT_EQ(shownLine(*panel), translate("Up to date"));
    setup.server.answer = {false, 200, ""};
    check(*panel);
    EXPECT_EQ(shownLine(*panel), translate("Could not check (offline?)"));

    // A newer panel learns of the stored update at once.
    setup.server.answer = {true, 200, FakeUpdateServer::latest("0.8.0", true)};
    check(*panel);
    EXPECT_TRUE(setup.checker->updateAvailable());
    // No check is run on this panel. What it shows comes from the version the checker already
    // knows.
    const auto next = setup.panel();
    EXPECT_TRUE(next->updateLine().isVisible());
    EXPECT_TRUE(next->updateLine().getButtonText().contains("v0.8.0"));
}

TEST(AboutPanel, ACheckWithoutItsBadgeKeepsTheButtonDisabled)
{
    Rig setup;
    const auto panel = setup.panel();
    // The panel outlives its badge here, and the checker is still there. Starting a check must
    // neither touch the dead badge nor change the status text.
    setup.badge.reset();
    panel->runCheck();
    tessaly::test::pumpFor(50);
    EXPECT_FALSE(panel->checkUpdatesButton().isEnabled());
    EXPECT_EQ(panel->status().getText(), "");
}

TEST(AboutPanel, TheSwitchWritesTheAutomaticCheck)
{
    Rig setup;
    const auto panel = setup.panel();
    EXPECT_TRUE(panel->autoCheck().getToggleState()) << "on unless switched off";
    panel->autoCheck().triggerClick();
    // triggerClick posts a message instead of acting at once, so the change needs pumping to
    // arrive.
    ASSERT_TRUE(pumpUntil([&] { return setup.server.settings.containsKey("updateAutoCheck"); }));
    // The default given is the opposite of the expected value, so a missing key would fail the
    // test.
    EXPECT_FALSE(setup.server.settings.getBoolValue("updateAutoCheck", true));
    EXPECT_FALSE(setup.server.settings.needsToBeSaved());
    // A second PropertiesFile reads the same file from disk, which proves that the value was saved
    // and not just held in memory.
    EXPECT_FALSE(juce::PropertiesFile(setup.server.file.getFile(), {}).getBoolValue("updateAutoCheck", true));
    panel->autoCheck().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return setup.server.settings.getBoolValue("updateAutoCheck", false); }));

    Rig without;
    // Changed after the checker was built but before the panel, which asks for the settings when
    // it is made.
    without.server.withSettings = false;
    const auto bare = without.panel();
    EXPECT_FALSE(bare->autoCheck().getToggleState()) << "off without a settings file";
    bare->autoCheck().triggerClick();
    // Nothing is expected to happen, so there is no condition to wait for, and a fixed time is
    // pumped instead.
    tessaly::test::pumpFor(30);
    EXPECT_FALSE(without.server.settings.containsKey("updateAutoCheck"));
}

TEST(AboutPanel, DefaultConfigurationHeaderAndTexts)
{
    Rig setup;
    const auto panel = setup.panel();
    EXPECT_EQ(panel->wordMark(), nullptr) << "no word mark without a product record";
    EXPECT_EQ(panel->privacy().getText(),
              velmora::appkit::fillPlaceholders(translate("Asks {site} for the latest release."),
                                                {{"site", "halvorn.com"}}));
    EXPECT_TRUE(panel->supportLinkComponent().isVisible());
    // The default size in pixels, 364 high and 560 wide. A change to the layout has to be carried
    // over here.
    EXPECT_EQ(panel->getHeight(), 346 + 18);
    EXPECT_EQ(panel->getWidth(), 560);

    VersionBadge::Config own;
    own.updateNote = "Our own words.";
    own.supportLink = "";
    own.notice = "A notice.";
    Rig custom("0.6.3", own);
    const auto other = custom.panel();
    EXPECT_EQ(other->privacy().getText(), "Our own words.");
    EXPECT_FALSE(other->supportLinkComponent().isVisible());
    // The bound is 292. The exact height depends on how the notice wraps, so no fixed number is
    // expected.
    EXPECT_GT(other->getHeight(), 346 + 18 - 72) << "the notice takes room, the support row gives it back";
}

TEST(AboutPanel, HoverStripShowsTheAddressUnderTheMouse)
{
    Rig setup;
    const auto panel = setup.panel();
    panel->resized();
    auto& link = const_cast<juce::HyperlinkButton&>(panel->supportLinkComponent());
    const auto at = link.getLocalBounds().getCentre().toFloat();
    // The event names the link as its component but goes to the panel, the way a mouse listener
    // hears about its children.
    panel->mouseEnter(chrometest::mouseAt(link, at, at));
    EXPECT_TRUE(panel->hoverAddress().startsWith("https://halvorn.com/support?"));
    EXPECT_TRUE(link.getTooltip().isEmpty()) << "the strip replaces the link's tooltip";
    // An exit from a different component must not clear the strip, or it would go blank while the
    // mouse is still on the link.
    panel->mouseExit(chrometest::mouseAt(panel->paw(), at, at));
    EXPECT_FALSE(panel->hoverAddress().isEmpty()) << "leaving another component keeps the address";
    panel->mouseExit(chrometest::mouseAt(link, at, at));
    EXPECT_TRUE(panel->hoverAddress().isEmpty());
}

//==============================================================================
TEST(VersionBadge, TooltipAndUpdateColour)
{
    struct Case
    {
        const char* version;
        const char* shown;
    };
    // A v is added where it is lacking and not doubled. Unlike the panel's product row, the
    // tooltip keeps the whole "-4-gabc" suffix.
    const Case cases[] = {{"v1.2.3", "v1.2.3"}, {"1.2.3-4-gabc", "v1.2.3-4-gabc"}, {"", ""}};
    for (const auto& c : cases)
    {
        Rig setup(c.version);
        EXPECT_EQ(setup.badge->getTooltip(),
                  velmora::appkit::fillPlaceholders(
                      translate("{product} {version} ({format}). Click for updates"),
                      {{"product", ""}, {"version", c.shown}, {"format", "Standalone"}}))
            << c.version;
    }
    VersionBadge::Config config;
    config.productInfo = ravik::app::productInfo;
    Rig named("0.6.3", config);
    EXPECT_EQ(named.badge->getTooltip(),
              velmora::appkit::fillPlaceholders(
                  translate("{product} {version} ({format}). Click for updates"),
                  {{"product", "Guitar Tessaly"}, {"version", "v0.6.3"}, {"format", "Standalone"}}));

    // Grey and no dot without a known update; the accent and a dot beside the version with one.
    named.badge->setSize(90, 30);
    // Measured with the font the version line is expected to use and rounded up, so that the dot's
    // area starts beyond the last letter.
    const int tw = (int)std::ceil(velmora::appkit::textWidth(juce::Font(14.0f, juce::Font::bold), "v0.6.3"));
    const auto dot = juce::Rectangle<int>(tw + 3, 3, 8, 12);
    const auto versionLine = juce::Rectangle<int>(0, 0, tw, 16);
    // Counts the pixels close to a colour: the differences in red, green and blue must add up to
    // less than 24, and the pixel must be nearly opaque. Blended edges of letters mostly drop out,
    // so the tests ask for some matches or none, not an exact number.
    const auto pixelsNear = [](const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
    {
        const juce::Colour colour(argb);
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                n += std::abs(p.getRed() - colour.getRed()) + std::abs(p.getGreen() - colour.getGreen()) +
                             std::abs(p.getBlue() - colour.getBlue()) <
                         24 &&
                     p.getAlpha() > 230;
            }
        return n;
    };
    auto image = chrometest::render(*named.badge);
    EXPECT_EQ(chrometest::pixelsUnlike(image, dot, juce::Colours::transparentBlack), 0);
    EXPECT_GT(pixelsNear(image, versionLine, 0xff8a8a92), 0);
    EXPECT_EQ(pixelsNear(image, versionLine, 0xff9778ff), 0);
    // Written straight into the settings with no check and no notice to the badge. The next
    // painting must pick it up by itself.
    named.server.settings.setValue("updateLastSeenLatest", "0.7.0");
    image = chrometest::render(*named.badge);
    EXPECT_GT(pixelsNear(image, dot, 0xffff8822), 0);
    EXPECT_GT(pixelsNear(image, versionLine, 0xff9778ff), 0);
    // The grey has to be gone as well, which rules out the accent being painted over part of the
    // old text.
    EXPECT_EQ(pixelsNear(image, versionLine, 0xff8a8a92), 0);
}

//==============================================================================
namespace
{
// A real top-level window holding the badge, for tests that need a parent and native input. The
// window is declared last and so destroyed first, which detaches the badge before its owner
// deletes it.
struct Window
{
    Rig setup;
    juce::Component window;

    Window()
    {
        window.setSize(960, 530);
        window.addChildComponent(*setup.badge);
        window.setVisible(true);
        // Creates the native peer, without which press() would have nothing to send its events to.
        window.addToDesktop(0);
    }
    ~Window() { window.removeFromDesktop(); }

    // Counts the overlays among the window's children instead of asking the badge, so one the
    // badge has lost track of is found too.
    int overlays() const
    {
        int n = 0;
        for (auto* child : window.getChildren())
            n += dynamic_cast<VersionBadge::AboutOverlay*>(child) != nullptr ? 1 : 0;
        return n;
    }

    // Sends the press through the window's peer, so JUCE itself decides which component is hit.
    // The button goes down and comes up 10 ms later, and the pumping lets a posted close take
    // effect.
    void press(juce::Point<float> at)
    {
        auto* peer = window.getPeer();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                               juce::ModifierKeys::leftButtonModifier,
                               juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, {},
                               juce::MouseInputSource::defaultPressure, 0.0f, time + 10);
        tessaly::test::pumpFor(20);
    }
};
} // namespace

TEST(AboutOverlay, ClosesOnEscapeAndBesideThePanel)
{
    Window w;
    // Without a given parent the badge has to find the window it sits in.
    w.setup.badge->showAbout(nullptr);
    auto* overlay = w.setup.badge->aboutOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getParentComponent(), &w.window);
    EXPECT_EQ(overlay->getBounds(), w.window.getLocalBounds());
    auto& panel = overlay->aboutPanel();
    EXPECT_TRUE(panel.framed);
    EXPECT_TRUE(panel.close().isVisible());
    // Centred in the window: a panel 560 wide starts at 200 here and at 320 once the window is
    // 1200 wide.
    EXPECT_EQ(panel.getPosition(),
              juce::Point<int>((960 - panel.getWidth()) / 2, (530 - panel.getHeight()) / 2));

    // Other keys are not consumed, so they remain available to the rest of the window.
    EXPECT_FALSE(overlay->keyPressed(juce::KeyPress('a')));
    w.press(panel.getBounds().getCentre().toFloat());
    // Three pixels inside the corner, so the frame's edge counts as part of the panel too.
    w.press(panel.getBounds().getTopLeft().toFloat() + juce::Point<float>(3.0f, 3.0f));
    EXPECT_EQ(w.setup.badge->aboutOverlay(), overlay) << "presses on the panel keep it open";

    // The overlay must follow its parent's size and move the panel along, while it stays open.
    w.window.setSize(1200, 700);
    EXPECT_EQ(overlay->getBounds(), w.window.getLocalBounds());
    EXPECT_EQ(panel.getPosition(),
              juce::Point<int>((1200 - panel.getWidth()) / 2, (700 - panel.getHeight()) / 2));

    // The peer passes keys to the focused component, so Escape reaches the overlay only if it took
    // the focus when it opened.
    EXPECT_TRUE(overlay->hasKeyboardFocus(true));
    EXPECT_TRUE(w.window.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)));
    // Deferring the close keeps the overlay alive until its own key handler has returned.
    EXPECT_EQ(w.setup.badge->aboutOverlay(), overlay) << "closed one message later";
    ASSERT_TRUE(pumpUntil([&] { return w.setup.badge->aboutOverlay() == nullptr; }));
    EXPECT_EQ(w.overlays(), 0);

    w.setup.badge->showAbout(nullptr);
    ASSERT_NE(w.setup.badge->aboutOverlay(), nullptr);
    // Close to the window's corner, well away from the centred panel.
    w.press({5.0f, 5.0f});
    EXPECT_TRUE(pumpUntil([&] { return w.setup.badge->aboutOverlay() == nullptr; }))
        << "a press beside the panel";

    w.setup.badge->showAbout(nullptr);
    w.setup.badge->aboutOverlay()->aboutPanel().close().triggerClick();
    EXPECT_TRUE(pumpUntil([&] { return w.setup.badge->aboutOverlay() == nullptr; })) << "the close cross";
}

TEST(VersionBadge, AClickOpensTheCallOutInItsWindowAReleaseBesideItNothing)
{
    Window w;
    auto& badge = *w.setup.badge;
    // The badge is 50 wide, so the release at x 60 below lies outside it and the one at 10 inside.
    badge.setBounds(900, 10, 50, 30);
    // Searches the window's children afresh on every call, since a dismissed box is deleted and a
    // kept pointer would dangle.
    const auto callOuts = [&]
    {
        std::vector<juce::CallOutBox*> boxes;
        for (auto* child : w.window.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*>(child))
                boxes.push_back(box);
        return boxes;
    };
    // Calls mouseUp through the base class, where it is public. The first point is the release and
    // the second the press.
    juce::Component& asComponent = badge;
    asComponent.mouseUp(chrometest::mouseAt(badge, {60.0f, 10.0f}, {10.0f, 10.0f}));
    EXPECT_TRUE(callOuts().empty()) << "pressed on the badge, released beside it";
    asComponent.mouseUp(chrometest::mouseAt(badge, {10.0f, 10.0f}, {10.0f, 10.0f}));
    ASSERT_EQ(callOuts().size(), 1u);
    EXPECT_EQ(badge.aboutOverlay(), nullptr);
    callOuts().front()->dismiss();
    // Dismissing a box deletes it later from the message loop, so its removal has to be waited
    // for.
    EXPECT_TRUE(pumpUntil([&] { return callOuts().empty(); }));
}

TEST(AboutOverlay, ASecondShowAboutLeavesOneOverlay)
{
    Window w;
    w.setup.badge->showAbout(&w.window);
    // A SafePointer turns null when its component is deleted. A plain pointer could not tell, as a
    // new overlay may get the same address.
    juce::Component::SafePointer<juce::Component> first(w.setup.badge->aboutOverlay());
    w.setup.badge->showAbout(&w.window);
    EXPECT_EQ(first, nullptr) << "the first overlay is gone at once";
    EXPECT_EQ(w.overlays(), 1);
    EXPECT_NE(w.setup.badge->aboutOverlay(), nullptr);

    w.setup.badge.reset();
    // Checked without pumping, so the badge's destructor itself has to remove the overlay.
    EXPECT_EQ(w.overlays(), 0) << "the badge takes its overlay with it";
}

TEST(AboutOverlay, ABadgeOutsideAnyWindowOpensACallOutBox)
{
    Rig setup;
    // The rig puts the badge in no window, so the box has to go on the desktop. Counting before
    // and after shows that exactly one component was added and that dismissing it takes it away
    // again.
    const int before = juce::Desktop::getInstance().getNumComponents();
    setup.badge->showAbout(nullptr);
    EXPECT_EQ(setup.badge->aboutOverlay(), nullptr);
    juce::CallOutBox* box = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* b = dynamic_cast<juce::CallOutBox*>(juce::Desktop::getInstance().getComponent(i)))
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), before + 1);
    box->dismiss();
    EXPECT_TRUE(pumpUntil([&] { return juce::Desktop::getInstance().getNumComponents() == before; }));
}

//==============================================================================
// Run once more with LC_ALL=de_DE.UTF-8: configuration texts equal to their English
// defaults are shown translated, any other text unchanged.
TEST(AboutPanelTexts, DefaultsAreTranslatedOwnTextsAreNot)
{
    Rig rig;
    const auto panel = rig.panel();
    // The language is named explicitly, so the expected texts are looked up in the same one the
    // panel should be using, whatever the locale of the run.
    const auto language = velmora::appkit::displayLanguage().toStdString();
    EXPECT_EQ(panel->checkUpdatesButton().getButtonText(), translate("Check for updates", language));
    EXPECT_EQ(panel->autoCheck().getButtonText(), translate("Automatically, once a day", language));
    EXPECT_EQ(
        panel->autoCheck().getTooltip(),
        velmora::appkit::fillPlaceholders(
            translate("The request goes to {site}, the maker's site, which sees your IP address and this "
                      "product's name and version. Nothing else is sent, and the versions are compared here "
                      "on your machine.",
                      language),
            {{"site", "halvorn.com"}}));
    EXPECT_EQ(panel->close().getTooltip(), translate("Close", language));

    // A detail text of one's own appears unchanged as the tooltip of both the switch and the
    // privacy line.
    VersionBadge::Config own;
    own.supportPrompt = "Enjoying it?";
    own.updateDetail = "Own detail.";
    Rig custom("0.6.3", own);
    const auto other = custom.panel();
    EXPECT_EQ(other->autoCheck().getTooltip(), "Own detail.");
    EXPECT_EQ(const_cast<juce::Label&>(other->privacy()).getTooltip(), "Own detail.");
}

// For a person to look at: a panel of the default configuration (painted title, logo and
// byline instead of the word mark), framed.
TEST(AboutPanelTexts, RendersTheDefaultPanelToAPng)
{
    VersionBadge::Config config;
    config.productName = "Tessaly";
    config.notice =
        "A notice paragraph at the bottom of the panel, long enough to wrap onto a second line of text here.";
    config.credits = {{"lib", "v1.2.3-4-gdeadbee-dirty", "o/r", "", ""}};
    Rig rig("0.6.3-4-gabc", config);
    const auto panel = rig.panel();
    // Sets by hand what the overlay tests expect of an overlay's panel: the frame and the visible
    // close button. resized() comes afterwards, so that the layout takes both into account.
    panel->framed = true;
    panel->close().setVisible(true);
    panel->resized();
    auto& link = const_cast<juce::HyperlinkButton&>(panel->supportLinkComponent());
    const auto at = link.getLocalBounds().getCentre().toFloat();
    // Puts an address into the hover strip so that the picture shows it too.
    panel->mouseEnter(chrometest::mouseAt(link, at, at));
    const auto image = chrometest::render(*panel);
    const auto file = juce::File(TESSALY_BINARY_DIR).getChildFile("tests/appkit/about-panel-default.png");
    // FileOutputStream appends to an existing file, so without this the new picture would land
    // behind the old one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    // The test itself checks just that the file was written. How the panel looks is left to the
    // person opening it.
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}
