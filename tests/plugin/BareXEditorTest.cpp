// Both modules' editors on an X server without a window manager, as many CI machines and kiosks
// run one: no window manager has made its atoms there and this test makes none. The hosts here
// install no X error handler for the plug-in, so a request of the plug-in's that the server
// refuses ends the process, as it ends such a host. Each module runs on a server of its own
// (CMakeLists.txt), since the first editor's atoms would stay on the server for the second.
#include "ClapTestHost.h"
#include "HostXErrors.h"
#include "ModuleHost.h"
#include "XProbe.h"
#include "app/EditorTestSupport.h"
#include "appkit/ChromeTestSupport.h"

#include <clap/ext/gui.h>
#include <clap/ext/state.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using tessaly::test::XProbe;

// Before JUCE starts: a home of the run's own, so the editors' settings stay out of the user's.
const auto* const home = ::testing::AddGlobalTestEnvironment(new ravik::app::test::OwnHome);
const auto* const gui = ::testing::AddGlobalTestEnvironment(new chrometest::JuceGui);

constexpr int block = 512;
constexpr uint32_t background = 0x111119, black = 0x000000;

// The editor drew itself: a header and a panel, not only the background or an empty window.
void expectDrawn(const XProbe& x, unsigned long window)
{
    const auto pixels = x.grab(window);
    ASSERT_TRUE(pixels.has_value()) << "the editor's window cannot be read";
    int drawn = 0;
    for (const auto pixel : pixels->rgb)
        drawn += pixel != background && pixel != black ? 1 : 0;
    EXPECT_GT(drawn, pixels->width * pixels->height / 50) << drawn << " pixels drawn";
}

constexpr const char* notBare =
    "a window manager's atoms are on this X server: the test needs one without them";

// JUCE's VST3 hosting in this process; its editor in a window of this process's JUCE.
TEST(BareXServer, Vst3EditorOpensDrawsAndCloses)
{
    XProbe x;
    ASSERT_TRUE(x.valid()) << "no X server";
    ASSERT_FALSE(tessaly::test::windowManagerAtomsExist()) << notBare;
    const tessaly::test::PluginXErrorsEndTheHost plugInErrors({x.connection()});

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, tessaly::test::bundleOf(TESSALY_VST3_BINARY));
    ASSERT_EQ(types.size(), 1);
    juce::String error;
    auto plugin = format.createInstanceFromDescription(*types[0], 48000.0, block, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->prepareToPlay(48000.0, block);

    juce::Component frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    frame.addAndMakeVisible(*editor);
    frame.setSize(editor->getWidth(), editor->getHeight());
    frame.addToDesktop(0);
    frame.setVisible(true);

    // JUCE's host embeds the plug-in's window in one of its own of the same size.
    std::optional<unsigned long> window;
    EXPECT_TRUE(tessaly::test::pumpUntil(
        [&]
        {
            std::vector<unsigned long> matching;
            if (auto* peer = frame.getPeer())
                for (const auto& w : x.descendants(reinterpret_cast<unsigned long>(peer->getNativeHandle())))
                    if (w.width == editor->getWidth() && w.height == editor->getHeight() && w.viewable)
                        matching.push_back(w.id);
            if (matching.size() >= 2)
                window = matching.back();
            return window.has_value();
        },
        8000))
        << "the editor's window never appeared";
    tessaly::test::pumpFor(500);
    if (window)
        expectDrawn(x, *window);

    // As a JUCE host closes it: what the embedding answered runs before the editor goes.
    tessaly::test::pumpFor(50);
    tessaly::test::dispatchWaiting();
    frame.removeChildComponent(editor.get());
    plugin->editorBeingDeleted(editor.get());
    editor.reset();
    frame.removeFromDesktop();
    tessaly::test::pumpFor(50);

    // The host lives on, and so does the plug-in.
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    EXPECT_GT(state.getSize(), 9u);
}

// The CLAP module through the test host, which links no toolkit; the editor in its X11 window.
TEST(BareXServer, ClapEditorOpensDrawsAndCloses)
{
    XProbe x;
    ASSERT_TRUE(x.valid()) << "no X server";
    ASSERT_FALSE(tessaly::test::windowManagerAtomsExist()) << notBare;
    tessaly::test::ClapModule module(TESSALY_CLAP_BINARY);
    ASSERT_NE(module.factory(), nullptr) << module.error;
    tessaly::test::ClapHost host({});
    const auto* plugin = module.createPlugin(host.host());
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->init(plugin));
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, block));
    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    ASSERT_TRUE(gui != nullptr && state != nullptr);

    const auto pump = [&](int milliseconds)
    {
        host.pump(plugin, milliseconds);
        tessaly::test::pumpFor(0);
    };
    {
        tessaly::test::X11Window window(960, 530);
        host.window = &window;
        const tessaly::test::PluginXErrorsEndTheHost plugInErrors({x.connection(), window.connection()});

        ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(gui->get_size(plugin, &width, &height));
        window.resize(width, height);
        const clap_window_t parent{CLAP_WINDOW_API_X11, {.x11 = window.id()}};
        EXPECT_TRUE(gui->set_parent(plugin, &parent));
        EXPECT_TRUE(gui->show(plugin));

        std::optional<XProbe::Window> inner;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!(inner = x.innermost(window.id(), int(width), int(height))) &&
               std::chrono::steady_clock::now() < end)
            pump(10);
        EXPECT_TRUE(inner.has_value()) << "the editor's window never appeared";
        pump(500);
        if (inner)
            expectDrawn(x, inner->id);

        gui->destroy(plugin);
        host.window = nullptr;
        pump(50);
    }

    // The host lives on, and so does the plug-in.
    tessaly::test::MemoryStreams saved;
    auto out = saved.output();
    EXPECT_TRUE(state->save(plugin, &out));
    EXPECT_GT(saved.bytes.size(), 9u);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
}
} // namespace
