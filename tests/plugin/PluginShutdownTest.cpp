// Hosts that destroy the plug-in with its editor open, or open and close the editor in quick
// cycles, while the editor's renders, the processor's restore render and a change message are
// all on their way: nothing a job or a posted result touches is gone before it, and the
// plug-in goes on playing what it saves. Also built and run under AddressSanitizer.
#include "HeardIr.h"
#include "app/EditorTestSupport.h"
#include "plugin/Plugin.h"
#include "state/StateToml.h"

#include <stdexcept>

namespace ravik::app
{
namespace
{
MainComponent& componentOf(juce::AudioProcessorEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* c = dynamic_cast<MainComponent*>(child))
            return *c;
    throw std::logic_error("the plug-in's editor holds no editor component");
}

// As the wrappers do when the host destroys a plug-in: the editor goes, then the processor.
void destroy(std::unique_ptr<Plugin>& plugin, juce::AudioProcessorEditor* editor)
{
    if (editor != nullptr)
    {
        plugin->editorBeingDeleted(editor);
        delete editor;
    }
    plugin.reset();
}

State moved(int step)
{
    auto s = test::bothMicrophones();
    s.micA.x = -0.35 + 0.01 * step;
    s.micB.distance = 0.08 + 0.005 * step;
    return s;
}

TEST(PluginShutdown, DestroyedWithItsEditorOpenWhileEverythingIsOnItsWay)
{
    juce::MemoryBlock project;
    {
        Plugin saver;
        saver.saveWorkspace({}, stateToToml(moved(20)));
        saver.getStateInformation(project);
    }
    for (const int delayMs : {0, 1, 4, 15, 40})
    {
        SCOPED_TRACE(delayMs);
        auto plugin = std::make_unique<Plugin>();
        plugin->prepareToPlay(48000.0, 512);
        auto* editor = plugin->createEditorIfNeeded();
        ASSERT_NE(editor, nullptr);
        EditorAccess{componentOf(*editor)}.applyState(moved(delayMs));
        plugin->setStateInformation(project.getData(), static_cast<int>(project.getSize()));
        juce::Thread::sleep(delayMs);
        destroy(plugin, editor);
        // Whatever was posted finds its editor and its processor gone.
        tessaly::test::pumpFor(60);
    }
}

TEST(PluginShutdown, QuickOpenAndCloseCyclesPlayWhatIsSaved)
{
    Plugin plugin;
    plugin.prepareToPlay(48000.0, tessaly::test::heardLength);
    State last;
    for (int i = 0; i < 24; ++i)
    {
        SCOPED_TRACE(i);
        auto* editor = plugin.createEditorIfNeeded();
        ASSERT_NE(editor, nullptr);
        if (i % 3 != 2)
        {
            last = moved(i);
            EditorAccess{componentOf(*editor)}.applyState(last);
        }
        if (i % 2 == 0)
            tessaly::test::pumpFor(i % 7);
        plugin.editorBeingDeleted(editor);
        delete editor;
    }
    const auto expected = tessaly::test::playedIr(last);
    const auto heard = tessaly::test::waitUntilHeard(
        [&](juce::AudioBuffer<float>& b)
        {
            juce::MidiBuffer midi;
            plugin.processBlock(b, midi);
        },
        expected);
    EXPECT_LT(tessaly::test::mismatch(heard, expected), 1e-4f);
}
} // namespace
} // namespace ravik::app
