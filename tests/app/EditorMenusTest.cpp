// The plot menu (the EQ's switch and reset, the spectrum's switch) and the version stamp that
// opens the about panel over the editor's window.
#include "EditorTestSupport.h"
#include "app/Application.h"

namespace ravik::app
{
namespace
{
using test::menuLines;

// Starts from the Default preset and sets only the EQ's switch, unless `edited` also moves three
// of its settings. The edited values are what a test can see being kept or reset: withEq(false,
// true) has 90.0, 24 and -4.5 behind a switch that is off.
State withEq(bool on, bool edited)
{
    auto s = defaultPresetState();
    s.eq.on = on;
    if (edited)
    {
        // One value each from the high-pass, the low-pass and the bells, so a reset that passes
        // over one of these groups still fails the comparison with defaultEq().
        s.eq.highPass = 90.0;
        s.eq.lowPassSlope = 24;
        s.eq.bells[1].db = -4.5;
    }
    return s;
}

// The EQ that RESET EQ must leave behind: a freshly made one with only the switch carried over.
// Rows that start from withEq(on, false) expect it too, so they also need the Default preset's EQ
// to equal a freshly made one.
State::Eq defaultEq(bool on)
{
    State::Eq eq;
    eq.on = on;
    return eq;
}

// Each row sets up an editor, compares the menu's lines, hands over a choice together with the
// ticks the user saw, then checks setting, panel, render count and the ticks the next menu would
// show.
TEST(PlotMenu, TicksAndChoicesActOnWhatTheMenuShowed)
{
    using Lines = std::vector<std::string>;
    // `menu` is what the plot menu must list for the state before the choice, with " *" marking a
    // tick. `chosen` is the number in front of an item, and 0 stands for a menu closed without a
    // choice.
    struct Case
    {
        const char* name;
        State before;
        bool spectrum;
        Lines menu;
        int chosen;
        // Given apart from `menu` because the state can move while the menu is open. In the third
        // row the menu showed the EQ off and it is on by now: choosing EQ asks for the opposite of
        // what was shown, which is on, so nothing changes. A plain toggle would turn it off.
        std::pair<bool, bool> ticksShown; // EQ, SPECTRUM as the menu showed them
        State::Eq eqAfter;
        bool spectrumAfter;
    };
    const Case cases[] = {
        {"EQ off: choosing EQ turns it on, its settings kept",
         withEq(false, true),
         true,
         Lines{"1 EQ", "2 SPECTRUM *", "---", "3 RESET EQ"},
         1,
         {false, true},
         withEq(true, true).eq,
         true},
        {"EQ on: choosing EQ turns it off",
         withEq(true, true),
         true,
         Lines{"1 EQ *", "2 SPECTRUM *", "---", "3 RESET EQ"},
         1,
         {true, true},
         withEq(false, true).eq,
         true},
        {"EQ turned on since the menu showed it off: nothing",
         withEq(true, true),
         true,
         Lines{"1 EQ *", "2 SPECTRUM *", "---", "3 RESET EQ"},
         1,
         {false, true},
         withEq(true, true).eq,
         true},
        {"RESET EQ with the EQ on: the default EQ, still on",
         withEq(true, true),
         true,
         Lines{"1 EQ *", "2 SPECTRUM *", "---", "3 RESET EQ"},
         3,
         {true, true},
         defaultEq(true),
         true},
        {"RESET EQ with the EQ off: the default EQ, still off",
         withEq(false, true),
         false,
         Lines{"1 EQ", "2 SPECTRUM", "---", "3 RESET EQ"},
         3,
         {false, false},
         defaultEq(false),
         false},
        {"SPECTRUM ticked: hidden",
         withEq(false, false),
         true,
         Lines{"1 EQ", "2 SPECTRUM *", "---", "3 RESET EQ"},
         2,
         {false, true},
         defaultEq(false),
         false},
        {"SPECTRUM unticked: shown",
         withEq(true, false),
         false,
         Lines{"1 EQ *", "2 SPECTRUM", "---", "3 RESET EQ"},
         2,
         {true, false},
         defaultEq(true),
         true},
        {"dismissed: nothing",
         withEq(true, true),
         true,
         Lines{"1 EQ *", "2 SPECTRUM *", "---", "3 RESET EQ"},
         0,
         {true, true},
         withEq(true, true).eq,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new rig for every row, so no setting or render count carries over from the row before.
        test::SessionRig rig;
        auto& access = rig.access;
        access.applyState(c.before);
        access.picker().showSpectrum(c.spectrum);
        // Work started by applyState() has to finish before the renders are counted, or it would
        // be taken for a result of the menu choice.
        ASSERT_TRUE(access.settle());
        EXPECT_EQ(menuLines(access.plotMenu()), c.menu);
        const int rendersBefore = static_cast<int>(rig.session.irs.size());
        access.plotMenuChosen(c.chosen, c.ticksShown.first, c.ticksShown.second);
        ASSERT_TRUE(access.settle());
        // An EQ change goes through the panel: the setting, the panel and the sound follow.
        EXPECT_TRUE(access.state().eq == c.eqAfter);
        EXPECT_TRUE(access.picker().currentSetup().eq == c.eqAfter);
        // Compares the whole EQ and not just its switch. RESET EQ with the EQ off still counts as
        // a change, since 90.0, 24 and -4.5 go back to their defaults, and so must bring a new
        // render; the spectrum and dismissed rows must bring none.
        const bool eqChanged = !(c.eqAfter == c.before.eq);
        EXPECT_EQ(static_cast<int>(rig.session.irs.size()) > rendersBefore, eqChanged);
        EXPECT_EQ(access.picker().spectrumShown(), c.spectrumAfter);
        // The fallback passed to getBoolValue() is the opposite of the expected value, so a
        // setting that was never written fails here instead of passing by default.
        if (c.chosen == 2)
            EXPECT_EQ(access.settings().getBoolValue("spectrum", !c.spectrumAfter), c.spectrumAfter);
        EXPECT_EQ(access.plotMenuTicks(), std::make_pair(c.eqAfter.on, c.spectrumAfter));
    }
}

// A press and release at a point of a top-level component, as its window gets them.
void clickAt(juce::Component& top, juce::Point<int> at)
{
    // Only a component that is on the desktop has a peer of its own or through a parent. The
    // assertion leaves just this function, so a caller goes on and fails at its own next check.
    auto* peer = top.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto time = juce::Time::currentTimeMillis();
    const auto p = at.toFloat();
    // The point is in the coordinates of `top`. The press carries the left button and the release,
    // 10 ms later at the same point, carries none, which JUCE takes as a click without a drag.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p,
                           juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                           0.0f, time);
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, {},
                           juce::MouseInputSource::defaultPressure, 0.0f, time + 10);
    // Runs the message loop for a moment so that work the click posted is done before the caller
    // looks.
    tessaly::test::pumpFor(20);
}

// The same steps run with two kinds of top-level component, because the panel has to cover
// whatever window holds the editor and not just the editor itself.
TEST(VersionStamp, AClickOpensTheAboutPanelOverTheWindowAndEscapeClosesIt)
{
    struct Case
    {
        const char* name;
        bool program; // the program's window, else a plug-in's editor in its host's component
    };
    const Case cases[] = {{"the program's window", true}, {"a plug-in's editor", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EditorOptions noDevice;
        noDevice.openAudioDevice = false;
        // The order of these declarations matters, as they are destroyed in reverse: the plug-in's
        // editor goes before the session it points to and before its host component, also when an
        // assertion ends the test early.
        std::unique_ptr<Window> window;
        std::unique_ptr<juce::Component> host;
        FakeSession session;
        std::unique_ptr<MainComponent> plugin;
        MainComponent* editor = nullptr;
        juce::Component* top = nullptr;
        if (c.program)
        {
            window = std::make_unique<Window>("About");
            auto* scaler = new Scaler(noDevice);
            // The window takes ownership of the scaler, hence the bare `new`, and `true` sizes the
            // window to its content. The editor inside is therefore reached through a plain
            // pointer that is valid only while the window lives.
            window->setContentOwned(scaler, true);
            window->setTopLeftPosition(100, 100);
            window->addToDesktop();
            window->setVisible(true);
            editor = &scaler->editor;
            top = window.get();
        }
        else
        {
            host = std::make_unique<juce::Component>();
            plugin = std::make_unique<MainComponent>(&session, false);
            // The host only shows the editor and does not own it; `plugin` keeps the ownership.
            host->addAndMakeVisible(*plugin);
            host->setBounds(100, 100, 960, 530);
            host->addToDesktop(0);
            host->setVisible(true);
            editor = plugin.get();
            top = host.get();
        }
        EditorAccess access{*editor};
        access.stopTimer();
        ASSERT_TRUE(access.settle());
        auto& badge = access.badge();
        EXPECT_FALSE(badge.isVisible()) << "the stamp is what shows, not the badge";
        ASSERT_EQ(badge.aboutOverlay(), nullptr);

        auto& stamp = access.header().versionStamp();
        // The stamp lies deep inside the editor, so its centre is converted to the coordinates of
        // `top`, through every parent's position and scale, before it can be clicked.
        clickAt(*top, top->getLocalPoint(&stamp, stamp.getLocalBounds().getCentre()));
        auto* overlay = badge.aboutOverlay();
        ASSERT_NE(overlay, nullptr) << "a click on the stamp opens the about panel";
        EXPECT_EQ(overlay->getParentComponent(), top);
        EXPECT_EQ(overlay->getBounds(), top->getLocalBounds()) << "over the whole window";
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_FALSE(badge.isVisible());

        // Sent through the peer, as a real key press would be; the true result says that something
        // in the window took the key. The panel may close a little later, so the next check waits
        // up to two seconds.
        EXPECT_TRUE(top->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)));
        EXPECT_TRUE(tessaly::test::pumpUntil([&] { return badge.aboutOverlay() == nullptr; }, 2000))
            << "Escape closes it";
        if (plugin != nullptr)
            host->removeChildComponent(plugin.get());
        ASSERT_TRUE(access.settle());
    }
}
} // namespace
} // namespace ravik::app
