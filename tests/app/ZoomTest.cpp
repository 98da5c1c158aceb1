// The zoom menu and content sizing: the arithmetic on its own, then the program's window and a
// plug-in's editor on a display whose user area the test sets.
#include "EditorTestSupport.h"
#include "app/Application.h"
#include "support/OtherWindows.h"

namespace ravik::app
{
namespace
{
// Turns each item into one string, so a whole menu compares as a list and a mismatch prints
// readably. A ticked item ends in " *" and a disabled one in " (off)"; an enabled, unticked item
// has no suffix.
std::vector<std::string> lines(const std::vector<ZoomItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(std::to_string(item.id) + " " + item.text.toStdString() + (item.ticked ? " *" : "") +
                      (item.enabled ? "" : " (off)"));
    return out;
}

// Ticking goes by height with a little tolerance: 150 % asks for 795, so 797 still ticks it and
// 798 does not, while 396 ticks 75 %, which asks for 398. An item is enabled when its whole size
// fits the room, an exact fit included.
TEST(ZoomArithmetic, MenuItemsTickTheCurrentSizeAndOfferWhatFits)
{
    using Lines = std::vector<std::string>;
    struct Case
    {
        const char* name;
        int current;
        bool fullScreen;
        // Width, then height, of the space for content. A zero height means the room is unknown,
        // and then no item is disabled.
        std::pair<int, int> room;
        Lines expected;
    };
    const Case cases[] = {
        {"795 high: 150 %",
         795,
         false,
         {0, 0},
         {"40 75 %", "41 100 %", "42 125 %", "43 150 % *", "44 200 %"}},
        {"797 high: still 150 %",
         797,
         false,
         {0, 0},
         {"40 75 %", "41 100 %", "42 125 %", "43 150 % *", "44 200 %"}},
        {"798 high: none", 798, false, {0, 0}, {"40 75 %", "41 100 %", "42 125 %", "43 150 %", "44 200 %"}},
        {"75 % asks for 398",
         396,
         false,
         {0, 0},
         {"40 75 % *", "41 100 %", "42 125 %", "43 150 %", "44 200 %"}},
        {"full screen ticks none",
         530,
         true,
         {0, 0},
         {"40 75 %", "41 100 %", "42 125 %", "43 150 %", "44 200 %"}},
        {"1920 x 1009 of room",
         530,
         false,
         {1920, 1009},
         {"40 75 %", "41 100 % *", "42 125 %", "43 150 %", "44 200 % (off)"}},
        {"exactly 200 %",
         530,
         false,
         {1920, 1060},
         {"40 75 %", "41 100 % *", "42 125 %", "43 150 %", "44 200 %"}},
        {"one pixel short of 150 %",
         530,
         false,
         {1440, 794},
         {"40 75 %", "41 100 % *", "42 125 %", "43 150 % (off)", "44 200 % (off)"}},
        {"a room of no height is unknown",
         530,
         false,
         {1920, 0},
         {"40 75 %", "41 100 % *", "42 125 %", "43 150 %", "44 200 %"}},
        {"too small for any",
         700,
         false,
         {700, 390},
         {"40 75 % (off)", "41 100 % (off)", "42 125 % (off)", "43 150 % (off)", "44 200 % (off)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lines(zoomItems(c.current, c.fullScreen, c.room)), c.expected) << c.name;
}

// Covers the helpers that turn a menu id into a factor, a factor into a size, a display area into
// a room, and a window position into one that keeps the frame visible.
TEST(ZoomArithmetic, SizesRoomsAndPositions)
{
    struct SizeCase
    {
        double factor;
        std::pair<int, int> room;
        ui::SizeRule::Size expected;
    };
    // The sizes the size rule gives, worked out by hand from its rules.
    const SizeCase sizes[] = {
        {0.75, {0, 0}, {721, 398}},       {1.0, {0, 0}, {960, 530}},        {1.25, {0, 0}, {1201, 663}},
        {1.5, {1920, 1000}, {1440, 795}}, {2.0, {0, 0}, {1920, 1060}},      {2.0, {1920, 1009}, {1828, 1009}},
        {2.0, {1280, 700}, {1268, 700}},  {2.0, {1000, 1000}, {1000, 552}}, {1.5, {500, 300}, {576, 318}},
        {0.5, {0, 0}, {576, 318}},        {3.5, {0, 0}, {2880, 1590}},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(zoomedSize(c.factor, c.room), c.expected)
            << c.factor << " in " << c.room.first << "x" << c.room.second;
    // The range runs one id past each end of the menu, because 39 and 45 must give 0.0, the value
    // for "no such zoom".
    for (int id = 39; id <= 45; ++id)
        EXPECT_EQ(zoomFactor(id), id == 40   ? 0.75
                                  : id == 41 ? 1.0
                                  : id == 42 ? 1.25
                                  : id == 43 ? 1.5
                                  : id == 44 ? 2.0
                                             : 0.0)
            << id;

    // Only the height loses the frame's share: 1040 - 31 = 1009. The area's position plays no
    // part.
    EXPECT_EQ(contentRoom({0, 0, 1920, 1040}, 31), std::make_pair(1920, 1009));
    EXPECT_EQ(contentRoom({1920, 0, 1280, 1024}, 40), std::make_pair(1280, 984));
    // 30 - 40 stops at 0 instead of going negative, and zoomItems takes a height of 0 as an
    // unknown room.
    EXPECT_EQ(contentRoom({0, 0, 800, 30}, 40), std::make_pair(800, 0));

    struct PlaceCase
    {
        const char* name;
        // The content's bounds without the frame; the expected point is the content's top-left
        // corner too.
        juce::Rectangle<int> window;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> area;
        juce::Point<int> expected;
    };
    // JUCE orders these top, left, bottom, right: a 29 pixel title bar, 1 pixel at each side and 2
    // at the bottom.
    const juce::BorderSize<int> frame(29, 1, 2, 1);
    const juce::Rectangle<int> area(0, 0, 1920, 1040);
    // The frame, not the content, has to end inside the area, so the right edge gives x = 1920 - 1
    // - 1440 = 479 and the bottom gives y = 1040 - 2 - 795 = 243. When the window is larger than
    // the area, the top-left wins, which keeps the title bar in reach.
    const PlaceCase places[] = {
        {"inside stays", {100, 100, 960, 530}, frame, area, {100, 100}},
        {"off the right edge: the frame ends there",
         {1200, 100, 1440, 795},
         frame,
         area,
         {1920 - 1 - 1440, 100}},
        {"off the bottom", {100, 500, 1440, 795}, frame, area, {100, 1040 - 2 - 795}},
        {"off the top-left", {-50, 5, 960, 530}, frame, area, {1, 29}},
        {"larger than the area: its top-left", {300, 300, 1920, 1060}, frame, area, {1, 29}},
        {"a second display's area",
         {3000, -20, 960, 530},
         frame,
         {1920, 40, 1280, 984},
         {3200 - 1 - 960, 40 + 29}},
        {"no frame", {1200, 100, 1440, 795}, {}, area, {480, 100}},
    };
    for (const auto& c : places)
        EXPECT_EQ(keptOnScreen(c.window, c.frame, c.area), c.expected) << c.name;
}

// The displays JUCE reports, with the user area of the first one replaced for the test.
struct UserArea
{
    // Declare it before any window in a test: locals are destroyed in reverse order, so the window
    // then closes while the replaced area still applies.
    explicit UserArea(juce::Rectangle<int> area)
    {
        // JUCE hands out its display list as const, so the cast is what lets the test write to it.
        // The whole list is saved before the change and the destructor puts it back for the next
        // test.
        auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
        saved = displays.displays;
        EXPECT_FALSE(saved.isEmpty());
        displays.displays.getReference(0).userArea = area;
    }
    ~UserArea() { const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).displays = saved; }

    juce::Array<juce::Displays::Display> saved;
};

// Lets the program's editor be built without opening an audio device.
EditorOptions noDevice()
{
    EditorOptions options;
    options.openAudioDevice = false;
    return options;
}

// The program's window with its scaler and editor, on a bare X server: no window manager
// tells a frame.
struct ProgramWindow
{
    // The window takes ownership of the scaler and sizes itself to it. The timer is stopped so
    // that a pending zoom advances only when a test calls tick().
    ProgramWindow()
    {
        window.setContentOwned(scaler, true);
        window.setResizable(true, false);
        window.setTopLeftPosition(100, 100);
        window.addToDesktop();
        window.setVisible(true);
        access.stopTimer();
        EXPECT_TRUE(access.settle());
    }
    // Settles while the window, scaler and editor all still exist; the members are destroyed only
    // after this body.
    ~ProgramWindow() { EXPECT_TRUE(access.settle()); }

    Window window{"Zoom"};
    // A plain pointer because the window deletes it. It must stay declared before access, whose
    // initialiser reads scaler->editor.
    Scaler* scaler = new Scaler(noDevice());
    EditorAccess access{scaler->editor};
};

// With no frame told, 1040 - 40 leaves a room 1000 high, so 200 %, which needs 1060, is off in the
// menu.
TEST(ZoomWindow, RoomMenuAndSizeFollowTheDisplay)
{
    const UserArea area({0, 0, 1920, 1040});
    ProgramWindow w;
    ASSERT_EQ(w.access.findWindow(), &w.window);
    ASSERT_FALSE(static_cast<bool>(w.window.getPeer()->getFrameSizeIfPresent())) << "no window manager here";
    // A frame no one has told counts as 40 pixels.
    EXPECT_EQ(w.access.availableSize(), std::make_pair(1920, 1000));
    EXPECT_EQ(test::menuLines(w.access.zoomMenu()),
              (std::vector<std::string>{"[Zoom]", "40 75 %", "41 100 % *", "42 125 %", "43 150 %",
                                        "44 200 % (off)"}));

    struct Case
    {
        const char* name;
        juce::Point<int> at;
        int id;
        juce::Rectangle<int> expected; // the window's content afterwards
    };
    // An untold frame takes 40 pixels from the room but counts as nothing when the window is
    // placed: 150 % ends at the very edge, x = 1920 - 1440 = 480. For 200 %, height 1000 gives
    // width 1000 * 960 / 530 = 1811.3, rounded up to 1812, and y moves from 60 to 1040 - 1000 =
    // 40.
    const Case cases[] = {
        {"150 % partly off the right edge moves left", {1000, 100}, 43, {480, 100, 1440, 795}},
        {"200 % fitted to the room", {50, 60}, 44, {50, 40, 1812, 1000}},
        {"75 % stays where it is", {300, 200}, 40, {300, 200, 721, 398}},
        {"100 % off the top-left comes back", {-400, -300}, 41, {0, 0, 960, 530}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        w.window.setTopLeftPosition(c.at);
        // Id 44 is disabled in the menu, yet choosing it directly still works and gives the
        // largest size that fits.
        w.access.zoomChosen(c.id);
        EXPECT_EQ(w.window.getBounds(), c.expected);
        EXPECT_EQ(w.scaler->getBounds().getHeight(), c.expected.getHeight());
        EXPECT_EQ(w.scaler->editor.getWidth(), MainComponent::designWidth)
            << "the scaler scales, the editor keeps its width";
    }
    EXPECT_EQ(test::menuLines(w.access.zoomMenu())[3], "42 125 %");
    EXPECT_EQ(test::menuLines(w.access.zoomMenu())[2], "41 100 % *");

    // Off the desktop there is no display to fit into.
    w.window.setVisible(false);
    EXPECT_EQ(w.access.availableSize(), std::make_pair(0, 0));
    w.window.setVisible(true);
    w.access.zoomChosen(39);
    w.access.zoomChosen(45);
    EXPECT_EQ(w.window.getHeight(), 530) << "ids outside the menu do nothing";
}

// Leaving full screen is immediate, but the new size is held back until the window's size has been
// steady for about half a second. The test plays the timer's part by calling tick() itself.
TEST(ZoomWindow, FromFullScreenTheZoomWaitsForTheWindowToSettle)
{
    const UserArea area({0, 0, 1920, 1040});
    ProgramWindow w;
    w.window.setFullScreen(true);
    ASSERT_TRUE(w.window.isFullScreen());
    EXPECT_EQ(test::menuLines(w.access.zoomMenu())[2], "41 100 %") << "nothing ticked in full screen";

    w.access.zoomChosen(43);
    EXPECT_FALSE(w.window.isFullScreen()) << "full screen is left at once";
    EXPECT_EQ(w.access.pendingZoom(), 1.5);
    const double start = juce::Time::getMillisecondCounterHiRes();
    w.access.tick();
    EXPECT_EQ(w.access.pendingZoom(), 1.5) << "the first tick only notes the size";
    // The window goes on changing size for a while, as it does while a window manager animates.
    w.window.setSize(1000, 560);
    // The next tick sees 1000 x 560 and starts the wait again. The one after it comes some 600 ms
    // after the first tick but only about 300 ms after that change was noticed, so the zoom must
    // still be pending.
    juce::Thread::sleep(300);
    w.access.tick();
    juce::Thread::sleep(300);
    w.access.tick();
    EXPECT_EQ(w.access.pendingZoom(), 1.5) << "0.5 s have passed, but not since the size last changed";
    // A pending zoom of 0.0 means none is waiting. The 5 s limit makes a zoom that never lands
    // fail the checks below instead of hanging the run.
    while (w.access.pendingZoom() > 0.0 && juce::Time::getMillisecondCounterHiRes() - start < 5000.0)
    {
        juce::Thread::sleep(50);
        w.access.tick();
    }
    EXPECT_EQ(w.access.pendingZoom(), 0.0);
    EXPECT_EQ(w.scaler->getHeight(), 795);
    EXPECT_EQ(w.scaler->getWidth(), 1440);
}

// Last of the window tests: the window manager stays announced on the server once it has run.
TEST(ZoomWindow, UnderAWindowManagerTheFrameKeepsToTheArea)
{
    juce::ChildProcess openbox;
    ASSERT_TRUE(openbox.start("openbox --sm-disable", 0));
    ASSERT_TRUE(tessaly::test::pumpUntil(tessaly::test::windowManagerRunning, 10000))
        << "openbox did not start";
    {
        // The inner scope closes the window and restores the display before openbox is told to
        // leave.
        const UserArea area({0, 0, 1920, 1040});
        ProgramWindow w;
        auto* peer = w.window.getPeer();
        // JUCE reads the frame that the window manager tells when it places the window itself.
        ASSERT_TRUE(tessaly::test::pumpUntil(
            [&]
            {
                w.window.setTopLeftPosition(1000, 100);
                tessaly::test::pumpFor(50);
                return static_cast<bool>(peer->getFrameSizeIfPresent());
            },
            5000));
        // The wait above has already proved that the frame is present, so it can be dereferenced.
        // From here its real height replaces the 40 pixel allowance.
        const auto frame = *peer->getFrameSizeIfPresent();
        EXPECT_GT(frame.getTop(), 0) << "a title bar";
        EXPECT_EQ(w.access.availableSize(), std::make_pair(1920, 1040 - frame.getTopAndBottom()));

        // Back to a spot where 1440 pixels do not fit, with time for the window manager to act on
        // the move before the zoom reads the position.
        w.window.setTopLeftPosition(1000, 100);
        tessaly::test::pumpFor(300);
        w.access.zoomChosen(43);
        const int wantedX = 1920 - frame.getRight() - 1440;
        // The window manager moves windows asynchronously, so the position is polled rather than
        // read once.
        EXPECT_TRUE(tessaly::test::pumpUntil([&] { return w.window.getScreenX() == wantedX; }, 5000))
            << "the frame ends at the area's right edge: x " << w.window.getScreenX() << ", want " << wantedX;
        EXPECT_EQ(w.window.getWidth(), 1440);
        EXPECT_EQ(w.window.getHeight(), 795);
    }
    // A second openbox process asks the running one to exit; kill() is the fallback if it is still
    // there after the wait.
    juce::ChildProcess exit;
    if (exit.start("openbox --exit", 0))
        exit.waitForProcessToFinish(5000);
    openbox.waitForProcessToFinish(5000);
    openbox.kill();
}

// Inside a host there is no program window to find, so the zoom resizes the editor's parent and
// leaves its position at 200, 150.
TEST(ZoomPlugin, ResizesTheEditorsParentAndMovesNoWindow)
{
    const UserArea area({0, 0, 1920, 1040});
    FakeSession session;
    juce::Component parent;
    MainComponent editor(&session, false);
    EditorAccess access{editor};
    access.stopTimer();
    EXPECT_EQ(access.availableSize(), std::make_pair(0, 0)) << "no parent";
    // Without a parent the zoom has nothing to act on, and the editor must keep its 530 pixels.
    access.applyZoom(1.5);
    EXPECT_EQ(editor.getHeight(), 530) << "nothing to resize";

    parent.addAndMakeVisible(editor);
    parent.setBounds(200, 150, 960, 530);
    parent.addToDesktop(0);
    parent.setVisible(true);
    EXPECT_EQ(access.findWindow(), nullptr);
    EXPECT_EQ(access.availableSize(), std::make_pair(1920, 1000)) << "the frame allowance is 40";
    EXPECT_EQ(test::menuLines(access.zoomMenu())[2], "41 100 % *");
    // 1.25 * 530 = 662.5 becomes 663, and the width follows as 1201.
    access.zoomChosen(42);
    EXPECT_EQ(parent.getBounds(), juce::Rectangle<int>(200, 150, 1201, 663));
    EXPECT_TRUE(access.settle());
    parent.removeChildComponent(&editor);
}
} // namespace
} // namespace ravik::app
