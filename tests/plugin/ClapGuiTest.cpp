// The CLAP wrapper's editor extension, through the fixture module and the test host, with
// the editor embedded in an X11 window of the host and the X tree read back through Xlib.
#include "ClapTestHost.h"
#include "ResizeRule.h"
#include "support/WindowManagerAtoms.h"

#include <clap/ext/gui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>

using tessaly::test::ClapHost;
using tessaly::test::ClapModule;
using tessaly::test::MemoryStreams;
using tessaly::test::X11Window;

namespace
{
const auto* const atoms = ::testing::AddGlobalTestEnvironment(new tessaly::test::WindowManagerAtoms);

const char* const fixtureId = "org.tessaly.test.fixture";
using Size = std::pair<uint32_t, uint32_t>;
const Size designSize{960, 530};

// An initialised fixture instance with a host of its own.
struct Opened
{
    explicit Opened(const ClapModule& module, ClapHost::Offers offers = {})
        : host(offers)
    {
        plugin = module.factory()->create_plugin(module.factory(), host.host(), fixtureId);
        if (plugin != nullptr && plugin->init(plugin))
            gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    }
    ~Opened() { close(); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    void close()
    {
        if (plugin != nullptr)
            plugin->destroy(plugin);
        plugin = nullptr;
        gui = nullptr;
    }

    std::optional<Size> size() const
    {
        Size s{};
        return gui->get_size(plugin, &s.first, &s.second) ? std::optional<Size>(s) : std::nullopt;
    }

    // The steps a host takes to show an embedded editor.
    bool embed(X11Window& window)
    {
        host.window = &window;
        const clap_window_t parent{CLAP_WINDOW_API_X11, {.x11 = window.id()}};
        return gui->create(plugin, CLAP_WINDOW_API_X11, false) && gui->set_parent(plugin, &parent) &&
               gui->show(plugin);
    }

    void pump(int milliseconds) { host.pump(plugin, milliseconds); }

    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done() && std::chrono::steady_clock::now() < end)
            pump(10);
        return done();
    }

    // The fixture's way to make its editor resize itself, as the product's zoom menu does.
    void zoom(int width)
    {
        MemoryStreams streams;
        const std::string text = "zoom " + std::to_string(width);
        streams.bytes.assign(text.begin(), text.end());
        auto in = streams.input();
        const auto* state =
            static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        ASSERT_TRUE(state->load(plugin, &in));
    }

    ClapHost host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
};

// The one window the editor put into `window`, once the X server shows it as expected.
bool showsEditor(const X11Window& window, Size size, bool viewable = true)
{
    const auto children = window.children();
    return children.size() == 1 && Size(children[0].width, children[0].height) == size &&
           children[0].viewable == viewable;
}

class ClapGui : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(module.factory(), nullptr) << module.error; }

    ClapModule module{CLAP_FIXTURE_PATH};
};

// An instance whose editor is shown in the host's window, at its first size.
class ClapGuiShown : public ClapGui
{
protected:
    void SetUp() override
    {
        ClapGui::SetUp();
        ASSERT_TRUE(window.valid()) << "no X server";
        auto& o = opened.emplace(module);
        ASSERT_NE(o.gui, nullptr);
        ASSERT_TRUE(o.embed(window));
        ASSERT_TRUE(o.pumpUntil([&] { return showsEditor(window, designSize); }));
    }

    X11Window window{designSize.first, designSize.second};
    std::optional<Opened> opened; // closed before its window goes
};
} // namespace

TEST_F(ClapGui, OfferedOnlyWhereTheHostDrivesJucesLoop)
{
    struct Case
    {
        const char* name;
        ClapHost::Offers offers;
        bool offered;
    };
    const Case cases[] = {{"timers and descriptors", {true, true, true}, true},
                          {"both, without the host's gui side", {true, true, false}, true},
                          {"timers only", {true, false, true}, false},
                          {"descriptors only", {false, true, true}, false},
                          {"neither", {false, false, true}, false}};
    for (const auto& c : cases)
    {
        Opened o(module, c.offers);
        ASSERT_NE(o.plugin, nullptr) << c.name;
        EXPECT_EQ(o.gui != nullptr, c.offered) << c.name;
    }

    Opened o(module);
    ASSERT_NE(o.gui, nullptr);
    struct Api
    {
        const char* api;
        bool floating, supported;
    };
    const Api apis[] = {{CLAP_WINDOW_API_X11, false, true},
                        {CLAP_WINDOW_API_X11, true, false},
                        {CLAP_WINDOW_API_WAYLAND, false, false},
                        {CLAP_WINDOW_API_WIN32, false, false},
                        {CLAP_WINDOW_API_COCOA, false, false},
                        {"X11", false, false},
                        {"", false, false},
                        {nullptr, false, false}};
    for (const auto& a : apis)
    {
        const std::string name = a.api != nullptr ? a.api : "(null)";
        EXPECT_EQ(o.gui->is_api_supported(o.plugin, a.api, a.floating), a.supported) << name << a.floating;
        if (!a.supported)
            EXPECT_FALSE(o.gui->create(o.plugin, a.api, a.floating)) << name << a.floating;
    }
    const char* preferred = nullptr;
    bool floating = true;
    ASSERT_TRUE(o.gui->get_preferred_api(o.plugin, &preferred, &floating));
    EXPECT_STREQ(preferred, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);

    // Nothing to answer before the editor exists.
    Size s{1, 1};
    clap_gui_resize_hints_t hints{};
    EXPECT_FALSE(o.gui->get_size(o.plugin, &s.first, &s.second));
    EXPECT_FALSE(o.gui->can_resize(o.plugin));
    EXPECT_FALSE(o.gui->get_resize_hints(o.plugin, &hints));
    EXPECT_FALSE(o.gui->adjust_size(o.plugin, &s.first, &s.second));
    EXPECT_FALSE(o.gui->set_size(o.plugin, 1000, 700));
    EXPECT_FALSE(o.gui->show(o.plugin));
    o.gui->destroy(o.plugin);
}

TEST_F(ClapGui, OpensEmbeddedInTheHostsWindow)
{
    Opened o(module);
    ASSERT_NE(o.gui, nullptr);
    X11Window window(designSize.first, designSize.second);
    ASSERT_TRUE(window.valid()) << "no X server";

    ASSERT_TRUE(o.gui->create(o.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(o.gui->create(o.plugin, CLAP_WINDOW_API_X11, false)) << "a second editor beside the first";
    EXPECT_TRUE(o.gui->can_resize(o.plugin));
    EXPECT_EQ(o.size(), designSize);

    const clap_window_t wrongApi{CLAP_WINDOW_API_WAYLAND, {.x11 = window.id()}};
    const clap_window_t noWindow{CLAP_WINDOW_API_X11, {.x11 = 0}};
    EXPECT_FALSE(o.gui->set_parent(o.plugin, &wrongApi));
    EXPECT_FALSE(o.gui->set_parent(o.plugin, &noWindow));
    EXPECT_FALSE(o.gui->set_parent(o.plugin, nullptr));
    EXPECT_TRUE(window.children().empty());

    const clap_window_t parent{CLAP_WINDOW_API_X11, {.x11 = window.id()}};
    ASSERT_TRUE(o.gui->set_parent(o.plugin, &parent));
    ASSERT_TRUE(o.gui->show(o.plugin));
    EXPECT_TRUE(o.pumpUntil([&] { return showsEditor(window, designSize); }))
        << "the editor's window is not a viewable " << designSize.first << " x " << designSize.second
        << " child of the host's window";
    EXPECT_EQ(o.size(), designSize);

    ASSERT_TRUE(o.gui->hide(o.plugin));
    EXPECT_TRUE(o.pumpUntil([&] { return showsEditor(window, designSize, false); }))
        << "still mapped after hide";
    ASSERT_TRUE(o.gui->show(o.plugin));
    EXPECT_TRUE(o.pumpUntil([&] { return showsEditor(window, designSize); })) << "not mapped again by show";

    // Floating windows are never offered, so there is nothing to keep above or to title.
    EXPECT_FALSE(o.gui->set_transient(o.plugin, &parent));
    o.gui->suggest_title(o.plugin, "title");

    o.gui->destroy(o.plugin);
    EXPECT_TRUE(o.pumpUntil([&] { return window.children().empty(); }))
        << "the editor's window outlived destroy";
    EXPECT_EQ(o.size(), std::nullopt);
    EXPECT_TRUE(o.host.guiRequests.resizes.empty());

    // A second window for a new editor, which starts at its own size again.
    X11Window second(designSize.first, designSize.second);
    ASSERT_TRUE(o.embed(second));
    EXPECT_TRUE(o.pumpUntil([&] { return showsEditor(second, designSize); }));
}

TEST_F(ClapGui, ResizeHintsAndAdjustedSizesKeepTheAspectWithinTheLimits)
{
    Opened o(module);
    ASSERT_NE(o.gui, nullptr);
    ASSERT_TRUE(o.gui->create(o.plugin, CLAP_WINDOW_API_X11, false));
    tessaly::test::checkResizeRule(o.gui, o.plugin);
}

TEST_F(ClapGuiShown, TheHostsSizeIsTakenAsGiven)
{
    auto& o = *opened;

    // Off the aspect and off the limits too: the editor lays itself out in what it gets.
    const Size sizes[] = {{1000, 700}, {1200, 530}, {576, 318}, {2880, 1590}, {1441, 796}, {3000, 200}};
    for (const auto& s : sizes)
    {
        window.resize(s.first, s.second);
        ASSERT_TRUE(o.gui->set_size(o.plugin, s.first, s.second)) << s.first << " x " << s.second;
        EXPECT_EQ(o.size(), s);
        EXPECT_TRUE(o.pumpUntil([&] { return showsEditor(window, s); })) << s.first << " x " << s.second;
    }
    const Size last = sizes[std::size(sizes) - 1];
    const Size refused[] = {{0, 530}, {960, 0}, {40000, 530}, {960, 40000}};
    for (const auto& s : refused)
    {
        EXPECT_FALSE(o.gui->set_size(o.plugin, s.first, s.second)) << s.first << " x " << s.second;
        EXPECT_EQ(o.size(), last);
    }
    EXPECT_TRUE(o.host.guiRequests.resizes.empty()) << "a size the host set was asked back of it";
}

// Sizes are taken up to X's 32767 a side, except where the editor cannot paint its window:
// JUCE paints through one image of the window's size, each side rounded up to 32 pixels, four
// bytes a pixel, counted in an int. Sizes at the boundary are answered by an editor that has
// no window yet, so that none of them is painted (an accepted one would take 2 GiB).
TEST_F(ClapGui, SizesTheEditorCannotPaintAreRefused)
{
    Opened o(module);
    ASSERT_NE(o.gui, nullptr);
    ASSERT_TRUE(o.gui->create(o.plugin, CLAP_WINDOW_API_X11, false));
    struct Case
    {
        const char* name;
        Size size;
        bool taken;
    };
    const Case cases[] = {
        {"X's widest, a strip", {32767, 64}, true},
        {"X's tallest, a strip", {64, 32767}, true},
        {"the largest square", {23168, 23168}, true},
        {"one more rounds up to 23200", {23169, 23169}, false},
        {"about 23170 x 23170", {23170, 23170}, false},
        {"X's widest at the most rows", {32767, 16352}, true},
        {"one row more is 2^31 bytes", {32767, 16353}, false},
        {"X's largest", {32767, 32767}, false},
        {"wider than X", {32768, 64}, false},
        {"taller than X", {64, 32768}, false},
        {"no width", {0, 530}, false},
    };
    Size last = designSize;
    for (const auto& c : cases)
    {
        EXPECT_EQ(o.gui->set_size(o.plugin, c.size.first, c.size.second), c.taken) << c.name;
        if (c.taken)
            last = c.size;
        EXPECT_EQ(o.size(), last) << c.name;
    }

    // The window follows the editor's size at a new scale: a scale that would take it past the
    // bound is refused as well, and the editor keeps the scale it had.
    ASSERT_TRUE(o.gui->set_size(o.plugin, 4000, 4000));
    EXPECT_TRUE(o.gui->set_scale(o.plugin, 5.0)) << "20000 x 20000";
    EXPECT_EQ(o.size(), Size(20000, 20000));
    EXPECT_FALSE(o.gui->set_scale(o.plugin, 6.0)) << "24000 x 24000";
    EXPECT_FALSE(o.gui->set_scale(o.plugin, 8.0)) << "32000 x 32000";
    EXPECT_EQ(o.size(), Size(20000, 20000));
    ASSERT_TRUE(o.gui->set_scale(o.plugin, 1.0));
    EXPECT_EQ(o.size(), Size(4000, 4000));

    // What adjust_size answers at any scale is a size set_size takes.
    for (const double scale : {1.0, 2.0, 8.0})
    {
        ASSERT_TRUE(o.gui->set_size(o.plugin, 960, 530));
        ASSERT_TRUE(o.gui->set_scale(o.plugin, scale)) << scale;
        for (const Size& box :
             {Size{UINT32_MAX, UINT32_MAX}, Size{32767, 32767}, Size{23169, 23169}, Size{1, 1}})
        {
            Size s = box;
            ASSERT_TRUE(o.gui->adjust_size(o.plugin, &s.first, &s.second));
            EXPECT_TRUE(o.gui->set_size(o.plugin, s.first, s.second))
                << s.first << " x " << s.second << " at scale " << scale;
        }
        ASSERT_TRUE(o.gui->set_size(o.plugin, uint32_t(960 * scale), uint32_t(530 * scale)));
        ASSERT_TRUE(o.gui->set_scale(o.plugin, 1.0));
    }
}

// The same refusals from an editor on show: what it was refused is never painted, and the
// editor still paints the sizes it takes.
TEST_F(ClapGuiShown, ASizeTooLargeToPaintLeavesTheWindowAsItWas)
{
    auto& o = *opened;
    for (const Size& s : {Size{23170, 23170}, Size{32767, 32767}})
    {
        EXPECT_FALSE(o.gui->set_size(o.plugin, s.first, s.second)) << s.first << " x " << s.second;
        o.pump(100);
        EXPECT_TRUE(showsEditor(window, designSize)) << s.first << " x " << s.second;
    }
    window.resize(32767, 64);
    ASSERT_TRUE(o.gui->set_size(o.plugin, 32767, 64));
    EXPECT_TRUE(o.pumpUntil([&] { return showsEditor(window, {32767, 64}); }));
}

TEST_F(ClapGuiShown, TheEditorsOwnResizeAsksTheHost)
{
    auto& o = *opened;

    // A host that accepts resizes its window; the editor's window follows.
    o.zoom(1440);
    ASSERT_EQ(o.host.guiRequests.resizes, (std::vector<Size>{{1440, 795}}));
    EXPECT_EQ(o.size(), Size(1440, 795));
    EXPECT_TRUE(o.pumpUntil([&] { return showsEditor(window, {1440, 795}); }));

    // A host that refuses keeps its window: the editor goes back to fill it.
    o.host.answerResize = [](uint32_t, uint32_t) { return false; };
    o.zoom(576);
    ASSERT_EQ(o.host.guiRequests.resizes.size(), 2u);
    EXPECT_EQ(o.host.guiRequests.resizes.back(), Size(576, 318));
    EXPECT_EQ(o.size(), Size(1440, 795));
    o.pump(100);
    EXPECT_TRUE(showsEditor(window, {1440, 795}));

    // A host that answers by setting a size of its own has the last word.
    o.host.answerResize = [&](uint32_t w, uint32_t h)
    {
        Size s{w, h};
        o.gui->adjust_size(o.plugin, &s.first, &s.second);
        s = {s.first - 96, s.second - 53};
        window.resize(s.first, s.second);
        return o.gui->set_size(o.plugin, s.first, s.second);
    };
    o.zoom(1920);
    EXPECT_EQ(o.host.guiRequests.resizes.back(), Size(1920, 1060));
    EXPECT_EQ(o.size(), Size(1824, 1007));
    EXPECT_TRUE(o.pumpUntil([&] { return showsEditor(window, {1824, 1007}); }));

    // Sizes the host set or scaled are never asked back of it.
    o.host.answerResize = {};
    const auto asked = o.host.guiRequests.resizes.size();
    ASSERT_TRUE(o.gui->set_size(o.plugin, 1000, 700));
    ASSERT_TRUE(o.gui->set_scale(o.plugin, 1.5));
    ASSERT_TRUE(o.gui->set_scale(o.plugin, 1.0));
    EXPECT_EQ(o.host.guiRequests.resizes.size(), asked);
}

// Hosts that destroy a plug-in with its editor open, close the editor in quick cycles or
// close their own window first: every editor window goes, the other instance's editor
// carries on, and pumping the loop afterwards runs nothing on what was freed.
TEST_F(ClapGui, ClosingInEveryOrderLeavesNothingBehind)
{
    Opened a(module), b(module);
    ASSERT_NE(a.gui, nullptr);
    ASSERT_NE(b.gui, nullptr);
    X11Window windowA(designSize.first, designSize.second), windowB(designSize.first, designSize.second);
    ASSERT_TRUE(a.embed(windowA));
    ASSERT_TRUE(b.embed(windowB));
    a.zoom(1248);
    ASSERT_TRUE(b.pumpUntil(
        [&] {
            return showsEditor(windowA, {1248, 689}) && showsEditor(windowB, designSize);
        }));
    a.pump(100);

    // Destroyed while shown, without the gui's destroy.
    a.close();
    EXPECT_TRUE(a.host.timers.empty());
    EXPECT_TRUE(a.host.fds.empty());
    EXPECT_TRUE(b.pumpUntil([&] { return windowA.children().empty(); }))
        << "the destroyed plug-in's window stayed";
    b.pump(200);
    EXPECT_TRUE(showsEditor(windowB, designSize));
    b.zoom(1440);
    EXPECT_EQ(b.size(), Size(1440, 795));

    // Quick cycles, some with a resize on the way, some without a single pump.
    b.gui->destroy(b.plugin);
    X11Window cycled(designSize.first, designSize.second);
    for (int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE(b.embed(cycled)) << "cycle " << i;
        ASSERT_EQ(b.size(), designSize) << "cycle " << i << ": not a fresh editor";
        if (i % 3 == 1)
            b.zoom(1152);
        if (i % 2 == 0)
            b.pump(i % 7);
        b.gui->destroy(b.plugin);
    }
    EXPECT_TRUE(b.pumpUntil([&] { return cycled.children().empty(); })) << "a cycled editor's window stayed";
    b.pump(200);

    // The host's window goes before the editor.
    X11Window doomed(designSize.first, designSize.second);
    ASSERT_TRUE(b.embed(doomed));
    ASSERT_TRUE(b.pumpUntil([&] { return showsEditor(doomed, designSize); }));
    doomed.destroy();
    b.pump(100);
    b.gui->destroy(b.plugin);
    b.pump(100);

    // And the instance still opens an editor.
    X11Window last(designSize.first, designSize.second);
    ASSERT_TRUE(b.embed(last));
    EXPECT_TRUE(b.pumpUntil([&] { return showsEditor(last, designSize); }));
    b.close();
    EXPECT_TRUE(b.host.timers.empty());
    EXPECT_TRUE(b.host.fds.empty());
}
