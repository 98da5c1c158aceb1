// The built modules with their editor, as hosts show it: the VST3 bundle through JUCE's VST3
// hosting, its editor in a window of this test, and the CLAP module through the test host, its
// editor embedded in an X11 window of the host. What the editor shows is read back from the X
// server, what the plug-in plays from its output and what it keeps from its state; input goes
// to the editor's window as X events. An editor of this process, over a recording session,
// stands in for the layout and for the texts a host would have saved.
#include "ClapTestHost.h"
#include "HeardIr.h"
#include "HostileChunks.h"
#include "ModuleHost.h"
#include "ResizeRule.h"
#include "XProbe.h"
#include "app/EditorTestSupport.h"
#include "state/Places.h"
#include "state/StateToml.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/state.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace ravik::app
{
namespace
{
using tessaly::test::bundleOf;
using tessaly::test::Share;
using Size = std::pair<int, int>;

constexpr uint32_t background = 0x111119;
constexpr unsigned long keySpace = 0x20, keyTwo = 0x32; // X keysyms

State otherSetting()
{
    auto s = test::bothMicrophones();
    s.blend = 0.8;
    s.micA.distance = 0.06;
    return s;
}

// This process's editor over a recording session: the workspace texts a host would have kept,
// and where the controls are.
struct Reference
{
    FakeSession session;
    MainComponent editor{&session, false};
    EditorAccess access{editor};

    Reference() { access.stopTimer(); }

    // The workspace of an editor that showed these settings in its first registers, the last live.
    juce::String workspaceShowing(const std::vector<State>& settings)
    {
        for (std::size_t i = 0; i < settings.size(); ++i)
        {
            access.history().select(static_cast<int>(i));
            access.applyState(settings[i]);
            access.settle();
            access.history().tick();
        }
        return access.workspaceText();
    }

    // The registers a workspace text restores to.
    juce::ValueTree registersOf(const juce::String& workspace)
    {
        access.restoreWorkspace(workspace);
        access.settle();
        return access.history().save();
    }

    // The live setting a workspace text restores to, as TOML text; the Default's for a text
    // the editor cannot use.
    juce::String liveSettingOf(const juce::String& workspace)
    {
        session.stateToml.clear();
        access.restoreWorkspace(workspace);
        return tessaly::test::tomlText(access.state());
    }

    // The header as this editor draws it for a wrapper of this name.
    juce::Image header(const juce::String& format)
    {
        FakeSession named;
        named.format = format;
        MainComponent e(&named, false);
        EditorAccess{e}.stopTimer();
        EditorAccess{e}.settle();
        return e.createComponentSnapshot({0, 0, MainComponent::designWidth, MainComponent::headerHeight}, true, 1.0f);
    }
};

// One instance of a module as a host drives it.
class Instance
{
public:
    virtual ~Instance() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual std::optional<Size> size() = 0;
    // The host gives the editor this size; this content scale.
    virtual void resize(int width, int height) = 0;
    virtual void scale(float factor) = 0;
    // The X window the editor draws into, once it is there at its size.
    virtual std::optional<unsigned long> window() = 0;
    virtual void process(juce::AudioBuffer<float>& buffer) = 0;
    virtual juce::MemoryBlock chunk() = 0;
    virtual bool load(const juce::MemoryBlock& chunk) = 0;
    virtual void pump(int milliseconds) = 0;

    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 8000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done() && std::chrono::steady_clock::now() < end)
            pump(10);
        return done();
    }

    std::vector<float> waitUntilHeard(const std::vector<float>& expected)
    {
        return tessaly::test::waitUntilHeard([this](auto& b) { process(b); }, expected, [this] { pump(30); });
    }

    tessaly::test::XProbe x;
};

// The VST3 module through JUCE's hosting; the host's editor sits in a window of its own.
class Vst3Instance final : public Instance, private juce::ComponentListener
{
public:
    Vst3Instance()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, bundleOf(TESSALY_VST3_BINARY));
        if (types.size() != 1)
            return;
        juce::String error;
        plugin = format.createInstanceFromDescription(*types[0], 48000.0, tessaly::test::heardLength, error);
        if (plugin != nullptr)
            plugin->prepareToPlay(48000.0, tessaly::test::heardLength);
    }
    ~Vst3Instance() override
    {
        close();
        plugin.reset();
    }

    bool open() override
    {
        if (plugin == nullptr || editor != nullptr)
            return false;
        editor.reset(plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        frame.addAndMakeVisible(*editor);
        frame.setSize(editor->getWidth(), editor->getHeight());
        editor->addComponentListener(this);
        frame.addToDesktop(0);
        frame.setVisible(true);
        return pumpUntil([this] { return window().has_value(); });
    }

    void close() override
    {
        if (editor == nullptr)
            return;
        // JUCE's embedding component answers a ConfigureNotify of the plug-in's window with
        // a message that holds a raw pointer to itself: every such message must run before the
        // editor goes, or it runs on freed memory.
        pump(50);
        tessaly::test::dispatchWaiting();
        editor->removeComponentListener(this);
        frame.removeChildComponent(editor.get());
        plugin->editorBeingDeleted(editor.get());
        editor.reset();
        frame.removeFromDesktop();
        pump(50);
    }

    std::optional<Size> size() override
    {
        if (editor == nullptr)
            return std::nullopt;
        return Size{editor->getWidth(), editor->getHeight()};
    }

    void resize(int width, int height) override
    {
        editor->setSize(width, height);
        pump(50);
    }

    void scale(float factor) override
    {
        editor->setScaleFactor(factor);
        pump(50);
    }

    // JUCE's host embeds the plug-in's window in one of its own of the same size: the editor
    // draws into the inner one once the plug-in has put it there.
    std::optional<unsigned long> window() override
    {
        auto* peer = frame.getPeer();
        const auto s = size();
        if (peer == nullptr || !s)
            return std::nullopt;
        std::vector<unsigned long> matching;
        for (const auto& w : x.descendants(reinterpret_cast<unsigned long>(peer->getNativeHandle())))
            if (w.width == s->first && w.height == s->second && w.viewable)
                matching.push_back(w.id);
        return matching.size() >= 2 ? std::optional<unsigned long>(matching.back()) : std::nullopt;
    }

    void process(juce::AudioBuffer<float>& buffer) override { tessaly::test::processOf(*plugin)(buffer); }

    juce::MemoryBlock chunk() override { return tessaly::test::chunkOf(componentState()); }

    // The chunk in place of the processor's own, JUCE's private data kept after it.
    bool load(const juce::MemoryBlock& chunk) override
    {
        juce::MemoryBlock component(chunk);
        const auto trailer = tessaly::test::trailerOf(componentState());
        component.append(trailer.getData(), trailer.getSize());
        const auto state = tessaly::test::hostStateWith(component);
        plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        return true;
    }

    void pump(int milliseconds) override { tessaly::test::pumpFor(milliseconds); }

private:
    void componentMovedOrResized(juce::Component&, bool, bool resized) override
    {
        if (resized)
            frame.setSize(editor->getWidth(), editor->getHeight());
    }

    juce::MemoryBlock componentState()
    {
        juce::MemoryBlock hostState;
        plugin->getStateInformation(hostState);
        return tessaly::test::componentStateOf(hostState);
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The CLAP module through the test host, its editor in the host's X11 window.
class ClapInstance final : public Instance
{
public:
    ClapInstance()
    {
        if (module.factory() == nullptr)
            return;
        plugin = module.createPlugin(host.host());
        if (plugin == nullptr || !plugin->init(plugin) ||
            !plugin->activate(plugin, 48000.0, 1, tessaly::test::heardLength))
            return;
        gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
        stateExtension = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    }
    ~ClapInstance() override
    {
        close();
        if (plugin != nullptr)
        {
            plugin->deactivate(plugin);
            plugin->destroy(plugin);
        }
    }

    bool open() override
    {
        if (gui == nullptr || hostWindow != nullptr || !gui->create(plugin, CLAP_WINDOW_API_X11, false))
            return false;
        const auto s = size();
        hostWindow = std::make_unique<tessaly::test::X11Window>(s->first, s->second);
        host.window = hostWindow.get();
        const clap_window_t parent{CLAP_WINDOW_API_X11, {.x11 = hostWindow->id()}};
        return gui->set_parent(plugin, &parent) && gui->show(plugin) &&
               pumpUntil([this] { return window().has_value(); });
    }

    void close() override
    {
        if (hostWindow == nullptr)
            return;
        gui->destroy(plugin);
        host.window = nullptr;
        hostWindow.reset();
        pump(50);
    }

    std::optional<Size> size() override
    {
        uint32_t w = 0, h = 0;
        if (gui == nullptr || !gui->get_size(plugin, &w, &h))
            return std::nullopt;
        return Size{static_cast<int>(w), static_cast<int>(h)};
    }

    void resize(int width, int height) override
    {
        hostWindow->resize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        gui->set_size(plugin, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        pump(50);
    }

    void scale(float factor) override
    {
        gui->set_scale(plugin, factor);
        if (const auto s = size())
            hostWindow->resize(static_cast<uint32_t>(s->first), static_cast<uint32_t>(s->second));
        pump(50);
    }

    std::optional<unsigned long> window() override
    {
        const auto s = size();
        if (hostWindow == nullptr || !s)
            return std::nullopt;
        const auto found = x.innermost(hostWindow->id(), s->first, s->second);
        return found ? std::optional<unsigned long>(found->id) : std::nullopt;
    }

    void process(juce::AudioBuffer<float>& buffer) override { tessaly::test::processOf(plugin)(buffer); }

    juce::MemoryBlock chunk() override
    {
        tessaly::test::MemoryStreams saved;
        auto out = saved.output();
        if (!stateExtension->save(plugin, &out))
            return {};
        return {saved.bytes.data(), saved.bytes.size()};
    }

    bool load(const juce::MemoryBlock& chunk) override
    {
        tessaly::test::MemoryStreams streams;
        const auto* b = static_cast<const uint8_t*>(chunk.getData());
        streams.bytes.assign(b, b + chunk.getSize());
        auto in = streams.input();
        return stateExtension->load(plugin, &in);
    }

    void pump(int milliseconds) override
    {
        host.pump(plugin, milliseconds);
        tessaly::test::pumpFor(0);
    }

    const clap_plugin_gui_t* guiExtension() const { return gui; }
    const clap_plugin_t* instance() const { return plugin; }

    tessaly::test::ClapHost host{{}};
    std::unique_ptr<tessaly::test::X11Window> hostWindow;

private:
    tessaly::test::ClapModule module{TESSALY_CLAP_BINARY};
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_state_t* stateExtension = nullptr;
};

struct Format
{
    const char* name;
    std::function<std::unique_ptr<Instance>()> make;
};

class ModuleEditor : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        instance = GetParam().make();
        ASSERT_TRUE(instance->x.valid()) << "no X server";
        ASSERT_TRUE(instance->chunk().getSize() > 9) << "the module did not load";
    }
    void TearDown() override { instance.reset(); }

    Instance& i() { return *instance; }
    tessaly::test::ChunkTexts saved() { return tessaly::test::textsOf(i().chunk()); }

    std::unique_ptr<Instance> instance;
};

TEST_P(ModuleEditor, OpensAtItsSizeAndReopensAtTheSavedWidth)
{
    ASSERT_TRUE(i().open());
    EXPECT_EQ(i().size(), Size(960, 530));
    i().resize(1440, 795);
    EXPECT_EQ(i().size(), Size(1440, 795));
    EXPECT_TRUE(i().pumpUntil([&] { return i().window().has_value(); })) << "no editor window of 1440 x 795";
    i().close();
    EXPECT_EQ(saved().width, 1440);
    ASSERT_TRUE(i().open());
    EXPECT_EQ(i().size(), Size(1440, 795));
    i().close();

    for (const int width : {500, 3000})
    {
        SCOPED_TRACE(width);
        ASSERT_TRUE(i().load(tessaly::test::chunkWith({}, tessaly::test::tomlText(defaultPresetState()), width)));
        EXPECT_EQ(saved().width, width);
        ASSERT_TRUE(i().open());
        EXPECT_EQ(i().size(), Size(960, 530));
        i().close();
    }
}

// The host's content scale (a display of twice the density): the window doubles, the editor's
// own width, the one the project keeps, does not.
TEST_P(ModuleEditor, TheHostsScaleDoublesTheWindowNotTheWidth)
{
    ASSERT_TRUE(i().open());
    i().scale(2.0f);
    EXPECT_EQ(i().size(), Size(1920, 1060));
    EXPECT_TRUE(i().pumpUntil([&] { return i().window().has_value(); })) << "no editor window of 1920 x 1060";
    EXPECT_EQ(saved().width, 960);
    i().scale(1.0f);
    EXPECT_EQ(i().size(), Size(960, 530));
}

// A host that sets a size of its own, off the editor's aspect: the CLAP host sets it as it is
// and the editor lays itself out in it; JUCE's VST3 host asks the plug-in first, which keeps
// its aspect within the size asked for.
TEST_P(ModuleEditor, TheHostsSizeIsLaidOutWithinIt)
{
    const bool clap = std::strcmp(GetParam().name, "CLAP") == 0;
    ASSERT_TRUE(i().open());
    for (const Size& asked : {Size{1000, 700}, Size{1200, 530}})
    {
        SCOPED_TRACE(juce::String(asked.first) + " x " + juce::String(asked.second));
        i().resize(asked.first, asked.second);
        const auto got = i().size();
        ASSERT_TRUE(got.has_value());
        if (clap)
            EXPECT_EQ(got, asked);
        else
        {
            EXPECT_LE(std::abs(got->second * 960 - got->first * 530), 960) << got->first << " x " << got->second;
            EXPECT_TRUE(got->first <= asked.first && got->second <= asked.second);
        }
        std::optional<unsigned long> window;
        ASSERT_TRUE(i().pumpUntil([&] { return (window = i().window()).has_value(); }));
        EXPECT_EQ(saved().width, got->first);
        if (!clap)
            continue;
        i().pump(300);
        const auto pixels = i().x.grab(*window);
        ASSERT_TRUE(pixels.has_value());
        // Above the corner resizer, which sits in the bottom right corner of any size.
        const auto columnIsBackground = [&](int column)
        {
            for (int row = 0; row < pixels->height - 18; ++row)
                if (pixels->at(column, row) != background)
                    return false;
            return true;
        };
        const auto rowsHoldDrawing = [&](int from, int to)
        {
            for (int row = from; row < to; ++row)
                for (int column = 0; column < pixels->width - 18; ++column)
                    if (pixels->at(column, row) != background)
                        return true;
            return false;
        };
        if (asked == Size(1200, 530))
        {
            // Centred at its own width: a margin of 120 pixels each side, the editor between.
            for (int column : {0, 119, 1080, 1199})
                EXPECT_TRUE(columnIsBackground(column)) << "column " << column;
            EXPECT_FALSE(columnIsBackground(120) && columnIsBackground(1079));
            EXPECT_TRUE(rowsHoldDrawing(0, 50));
        }
        else
        {
            // Taller than the aspect: the editor grows to the bottom, where its bar is drawn.
            EXPECT_TRUE(rowsHoldDrawing(700 - 30, 700));
            EXPECT_TRUE(rowsHoldDrawing(0, 30));
        }
    }
}

// The header reads as this editor draws it for the module's wrapper, the one without a
// full-screen button, and not as it draws it for the other wrapper.
TEST_P(ModuleEditor, TheHeaderNamesTheFormatWithoutAFullScreenButton)
{
    Reference reference;
    const juce::String own = GetParam().name, other = own == "VST3" ? "CLAP" : "VST3";
    const auto expected = reference.header(own), wrong = reference.header(other);
    ASSERT_TRUE(i().open());
    i().pump(500);
    const auto window = i().window();
    ASSERT_TRUE(window.has_value());
    const auto pixels = i().x.grab(*window);
    ASSERT_TRUE(pixels.has_value());
    const auto differing = [&](const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < MainComponent::headerHeight; ++y)
            for (int x = 0; x < MainComponent::designWidth; ++x)
            {
                const auto want = image.getPixelAt(x, y);
                const auto got = pixels->at(x, y);
                const int dr = std::abs(int(want.getRed()) - int(got >> 16 & 0xff));
                const int dg = std::abs(int(want.getGreen()) - int(got >> 8 & 0xff));
                const int db = std::abs(int(want.getBlue()) - int(got & 0xff));
                count += std::max({dr, dg, db}) > 24 ? 1 : 0;
            }
        return count;
    };
    const int fromOwn = differing(expected), fromOther = differing(wrong);
    EXPECT_LT(fromOwn, MainComponent::designWidth * MainComponent::headerHeight / 200) << fromOwn;
    EXPECT_GT(fromOther, fromOwn + 20) << fromOther << " against " << fromOwn;
}

// With the "A" listen button on, microphone B is heard alone; closing the editor leaves the mix
// playing, not bypassed, and the state holds the closed editor's registers and setting.
TEST_P(ModuleEditor, ClosingWithListenFlagALeavesTheMixPlaying)
{
    Reference reference;
    const auto s = tessaly::test::combSetting();
    const auto workspace = reference.workspaceShowing({s});
    ASSERT_TRUE(i().load(tessaly::test::chunkWith(workspace, tessaly::test::tomlText(s), 0)));
    ASSERT_TRUE(i().open());
    const auto mixed = tessaly::test::playedIr(s);
    EXPECT_LT(tessaly::test::mismatch(i().waitUntilHeard(mixed), mixed), 1e-4f) << "the editor's setting";

    const auto button = reference.access.listenButtonBounds(0).getCentre();
    i().x.click(*i().window(), button.x, button.y);
    const auto b = tessaly::test::playedIr(s, Share::b);
    EXPECT_LT(tessaly::test::mismatch(i().waitUntilHeard(b), b), 1e-4f) << "microphone B alone";

    i().close();
    EXPECT_LT(tessaly::test::mismatch(i().waitUntilHeard(mixed), mixed), 1e-4f) << "the mix after closing";
    const auto after = saved();
    EXPECT_EQ(after.state, tessaly::test::tomlText(s));
    EXPECT_TRUE(reference.registersOf(after.workspace).isEquivalentTo(reference.registersOf(workspace)));
}

// A project loaded while the editor is open: the editor shows its registers and plays their
// live setting, whatever the project's own setting text said.
TEST_P(ModuleEditor, AStateLoadedWhileOpenRestoresItsRegisters)
{
    Reference reference;
    const auto workspace = reference.workspaceShowing({tessaly::test::combSetting(), otherSetting()});
    const auto registers = reference.registersOf(workspace);
    ASSERT_TRUE(i().open());
    ASSERT_TRUE(i().pumpUntil([&] { return saved().state == tessaly::test::tomlText(defaultPresetState()); }));

    ASSERT_TRUE(i().load(tessaly::test::chunkWith(workspace, tessaly::test::tomlText(defaultPresetState()), 0)));
    EXPECT_TRUE(i().pumpUntil([&] { return saved().state == tessaly::test::tomlText(otherSetting()); })) << saved().state;
    const auto expected = tessaly::test::playedIr(otherSetting());
    EXPECT_LT(tessaly::test::mismatch(i().waitUntilHeard(expected), expected), 1e-4f);
    EXPECT_TRUE(reference.registersOf(saved().workspace).isEquivalentTo(registers));
}

// A project whose state holds a setting but no workspace the editor can use, as a host, a
// project converter or an older save may write it: the editor opens on that setting, whether it
// was open when the project was loaded or made after, plays it, and the next save gives it back.
TEST_P(ModuleEditor, AStateWithoutAUsableWorkspaceKeepsItsSetting)
{
    Reference reference;
    const auto s = otherSetting();
    const auto setting = tessaly::test::tomlText(s);
    const auto expected = tessaly::test::playedIr(s);
    const juce::String newer = "<Workspace schema=\"2\"/>";
    struct Case
    {
        const char* name;
        juce::String workspace;
        bool openBeforeTheLoad;
    };
    const Case cases[] = {
        {"no workspace, editor made after the load", {}, false},
        {"no workspace, editor open at the load", {}, true},
        {"a workspace of another kind", "<Registers/>", false},
        {"a newer program's workspace, editor open at the load", newer, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        instance = GetParam().make();
        if (c.openBeforeTheLoad)
            ASSERT_TRUE(i().open());
        ASSERT_TRUE(i().load(tessaly::test::chunkWith(c.workspace, setting, 0)));
        if (!c.openBeforeTheLoad)
            ASSERT_TRUE(i().open());
        // The editor has taken the project once it stored a workspace of its own.
        ASSERT_TRUE(i().pumpUntil([&] { return saved().workspace != c.workspace || c.workspace == newer; }));
        i().pump(300);
        EXPECT_LT(tessaly::test::mismatch(i().waitUntilHeard(expected), expected), 1e-4f)
            << "the project's setting";
        EXPECT_EQ(saved().state, setting);

        i().close();
        const auto after = saved();
        EXPECT_EQ(after.state, setting);
        if (c.workspace == newer)
            EXPECT_EQ(after.workspace, newer) << "a newer program's registers are kept as they were";
        else
            EXPECT_EQ(reference.liveSettingOf(after.workspace), setting)
                << "the registers start from the setting";
        EXPECT_LT(tessaly::test::mismatch(i().waitUntilHeard(expected), expected), 1e-4f) << "after closing";
    }
}

TEST_P(ModuleEditor, SpaceDoesNothing)
{
    ASSERT_TRUE(i().open());
    const auto window = i().window();
    ASSERT_TRUE(window.has_value());
    // The host hands the editor's window the keyboard.
    i().x.focus(*window);
    i().pump(200);
    const auto before = saved();

    i().x.key(*window, keySpace);
    i().pump(300);
    const auto after = saved();
    EXPECT_EQ(after.state, before.state);
    EXPECT_EQ(after.workspace, before.workspace);

    // The keys the editor does take arrive the same way: "2" plays the second register.
    i().x.key(*window, keyTwo);
    EXPECT_TRUE(i().pumpUntil([&] { return saved().workspace != before.workspace; }))
        << "the editor never saw the keys";
}

// The gear button's zoom menu, worked with the keyboard as a user may: the editor takes the
// size chosen and asks the host for a window to match, which both hosts here grant.
TEST_P(ModuleEditor, AZoomFromTheGearMenuAsksTheHostToResize)
{
    constexpr unsigned long keyDown = 0xff54, keyReturn = 0xff0d; // X keysyms
    Reference reference;
    ASSERT_TRUE(i().open());
    const auto window = i().window();
    ASSERT_TRUE(window.has_value());
    const auto before = i().x.descendants(i().x.root());
    const auto gear = reference.access.header().gearButton().getBounds().getCentre();
    i().x.click(*window, gear.x, gear.y);

    // The menu is a window of its own on the desktop.
    std::optional<unsigned long> menu;
    ASSERT_TRUE(i().pumpUntil(
        [&]
        {
            for (const auto& w : i().x.descendants(i().x.root()))
                if (w.viewable && w.width > 40 && w.height > 40 &&
                    std::none_of(before.begin(), before.end(), [&](const auto& b) { return b.id == w.id; }))
                    menu = w.id;
            return menu.has_value();
        }))
        << "no menu appeared";
    i().pump(100);
    // Past the "Zoom" heading: 75 %, 100 %, 125 %, 150 %.
    for (int step = 0; step < 4; ++step)
        i().x.key(*menu, keyDown);
    i().x.key(*menu, keyReturn);

    EXPECT_TRUE(i().pumpUntil([&] { return i().size() == Size(1440, 795); }))
        << i().size()->first << " x " << i().size()->second;
    if (auto* clap = dynamic_cast<ClapInstance*>(&i()))
        EXPECT_EQ(clap->host.guiRequests.resizes, (std::vector<std::pair<uint32_t, uint32_t>>{{1440, 795}}));
    EXPECT_TRUE(i().pumpUntil([&] { return i().window().has_value(); })) << "no editor window of 1440 x 795";
    i().close();
    EXPECT_EQ(saved().width, 1440);
}

// The preset menu's "Save as..." and the dialog it opens, worked with the keyboard alone: what
// is typed replaces the proposed name, and Return saves the preset under it.
TEST_P(ModuleEditor, KeysTypedIntoTheSaveDialogNameThePreset)
{
    constexpr unsigned long keyUp = 0xff52, keyReturn = 0xff0d; // X keysyms
    const auto folder = places::userPresetsFolder();
    folder.deleteRecursively();
    Reference reference;
    ASSERT_TRUE(i().open());
    const auto window = i().window();
    ASSERT_TRUE(window.has_value());
    // A window of the desktop that was not there before, over 40 x 40 pixels.
    auto newWindow = [&](const std::vector<tessaly::test::XProbe::Window>& before)
    {
        std::optional<unsigned long> found;
        i().pumpUntil(
            [&]
            {
                for (const auto& w : i().x.descendants(i().x.root()))
                    if (w.viewable && w.width > 40 && w.height > 40 &&
                        std::none_of(before.begin(), before.end(),
                                     [&](const auto& b) { return b.id == w.id; }))
                        found = w.id;
                return found.has_value();
            });
        return found;
    };
    const auto beforeMenu = i().x.descendants(i().x.root());
    auto& name = reference.access.header().productHeader().presetSlotCell().nameItem();
    const auto at = reference.editor.getLocalPoint(&name, name.getLocalBounds().getCentre());
    i().x.click(*window, at.x, at.y);
    const auto menu = newWindow(beforeMenu);
    ASSERT_TRUE(menu.has_value()) << "no menu appeared";
    i().pump(100);
    // From the menu's foot: "Show the presets folder", past the disabled "Delete" to "Save as...".
    const auto beforeDialog = i().x.descendants(i().x.root());
    i().x.key(*menu, keyUp);
    i().x.key(*menu, keyUp);
    i().x.key(*menu, keyReturn);
    const auto dialog = newWindow(beforeDialog);
    ASSERT_TRUE(dialog.has_value()) << "no dialog appeared";
    i().pump(200);
    for (const char c : std::string("mine"))
        i().x.key(*dialog, static_cast<unsigned long>(c)); // a lower-case letter's keysym is its code
    i().pump(100);
    i().x.key(*dialog, keyReturn);
    EXPECT_TRUE(i().pumpUntil([&] { return folder.getNumberOfChildFiles(juce::File::findFiles) > 0; }));
    juce::StringArray saved;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
        saved.add(file.getFileName());
    EXPECT_EQ(saved.joinIntoString(", "), "mine.toml");
    folder.deleteRecursively();
}

TEST(ClapModuleEditor, ResizeHintsAndAdjustedSizesKeepTheAspectWithinTheLimits)
{
    ClapInstance clap;
    ASSERT_TRUE(clap.open());
    tessaly::test::checkResizeRule(clap.guiExtension(), clap.instance());
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleEditor,
                         ::testing::Values(Format{"VST3", [] { return std::make_unique<Vst3Instance>(); }},
                                           Format{"CLAP", [] { return std::make_unique<ClapInstance>(); }}),
                         [](const auto& test) { return std::string(test.param.name); });
} // namespace
} // namespace ravik::app
