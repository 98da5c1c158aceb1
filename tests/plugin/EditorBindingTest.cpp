// The plug-in's editor over the real processor, in this process: the sizes it opens at and
// lays itself out in, the wrapper named in its header, what closing it leaves playing and
// saved, a state the host loads while it is open, its keys, and the settings the editors of
// one module share. What the processor plays is read from its output.
#include "HeardIr.h"
#include "HostileChunks.h"
#include "app/EditorTestSupport.h"
#include "appkit/ChromeTestSupport.h"
#include "plugin/Plugin.h"
#include "state/Places.h"
#include "state/PresetText.h"
#include "state/StateToml.h"

#include <optional>
#include <stdexcept>

namespace ravik::app
{
namespace
{
using tessaly::test::playedIr;
using tessaly::test::Share;

// An editor as a host holds it: made by the processor, told before it is deleted.
struct OpenEditor
{
    explicit OpenEditor(Plugin& p)
        : plugin(p)
        , editor(p.createEditorIfNeeded())
    {
    }
    ~OpenEditor() { close(); }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    void close()
    {
        if (editor == nullptr)
            return;
        plugin.editorBeingDeleted(editor.get());
        editor.reset();
    }

    MainComponent& component() const
    {
        for (auto* child : editor->getChildren())
            if (auto* c = dynamic_cast<MainComponent*>(child))
                return *c;
        throw std::logic_error("the plug-in's editor holds no editor component");
    }
    EditorAccess access() const { return EditorAccess{component()}; }

    Plugin& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

struct Prepared
{
    Plugin plugin;
    Prepared() { plugin.prepareToPlay(48000.0, tessaly::test::heardLength); }
    void process(juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        plugin.processBlock(buffer, midi);
    }
    std::vector<float> waitUntilHeard(const std::vector<float>& expected)
    {
        return tessaly::test::waitUntilHeard([this](auto& b) { process(b); }, expected);
    }
};

// The texts of the plug-in's next state chunk.
tessaly::test::ChunkTexts chunkOf(Plugin& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation(block);
    return tessaly::test::textsOf(block);
}


TEST(PluginEditor, OpensAtTheSavedWidthWithinItsLimits)
{
    struct Case
    {
        int saved, width, height;
    };
    const Case cases[] = {
        {0, 960, 530},      {1440, 1440, 795}, {500, 960, 530},  {3000, 960, 530}, {575, 960, 530},
        {576, 576, 318},    {2880, 2880, 1590}, {2881, 960, 530}, {577, 577, 319},
        {624, 624, 345}, // 344.5: halves go up
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.saved);
        Plugin plugin;
        plugin.editorWidth.store(c.saved);
        OpenEditor open(plugin);
        EXPECT_EQ(open.editor->getWidth(), c.width);
        EXPECT_EQ(open.editor->getHeight(), c.height);
        EXPECT_EQ(plugin.editorWidth.load(), c.width);
        EXPECT_TRUE(open.editor->isResizable());
        const auto* shape = open.editor->getConstrainer();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->getMinimumWidth(), 576);
        EXPECT_EQ(shape->getMinimumHeight(), 318);
        EXPECT_EQ(shape->getMaximumWidth(), 2880);
        EXPECT_EQ(shape->getMaximumHeight(), 1590);
        EXPECT_DOUBLE_EQ(shape->getFixedAspectRatio(), 960.0 / 530.0);
    }
}

TEST(PluginEditor, TheHostsSizeLaysTheComponentOut)
{
    struct Case
    {
        int width, height;
        float scale, x, y;
        int componentHeight;
    };
    const Case cases[] = {
        {960, 530, 1.0f, 0.0f, 0.0f, 530},
        {1000, 700, 1000.0f / 960.0f, 0.0f, 0.0f, 672}, // taller: the component grows, no margin
        {1200, 530, 1.0f, 120.0f, 0.0f, 530},            // wider: centred
        {1920, 1060, 2.0f, 0.0f, 0.0f, 530},
        {576, 318, 0.6f, 0.0f, 0.0f, 530},
        {3000, 200, 200.0f / 530.0f, (3000.0f - 960.0f * 200.0f / 530.0f) / 2.0f, 0.0f, 530},
    };
    Plugin plugin;
    OpenEditor open(plugin);
    auto& component = open.component();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        open.editor->setSize(c.width, c.height);
        EXPECT_EQ(component.getWidth(), 960);
        EXPECT_EQ(component.getHeight(), c.componentHeight);
        const auto t = component.getTransform();
        EXPECT_NEAR(t.mat00, c.scale, 1e-5f);
        EXPECT_NEAR(t.mat11, c.scale, 1e-5f);
        EXPECT_NEAR(t.mat02, c.x, 1e-3f);
        EXPECT_NEAR(t.mat12, c.y, 1e-3f);
        EXPECT_EQ(plugin.editorWidth.load(), c.width);
        EXPECT_EQ(chunkOf(plugin).width, c.width);
    }
}

TEST(PluginEditor, TheHeaderNamesTheWrapperAndHasNoFullScreenButton)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        const char* format;
    };
    for (const auto& c : {Case{juce::AudioProcessor::wrapperType_VST3, "VST3"},
                          Case{juce::AudioProcessor::wrapperType_Undefined, "CLAP"}})
    {
        SCOPED_TRACE(c.format);
        juce::AudioProcessor::setTypeOfNextNewPlugin(c.wrapper);
        Plugin plugin;
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        EXPECT_EQ(plugin.formatName(), c.format);
        OpenEditor open(plugin);
        auto access = open.access();
        const auto text = access.header().versionStamp().fullVersionText();
        EXPECT_TRUE(text.contains(c.format)) << text;
        EXPECT_FALSE(text.contains("Standalone")) << text;
        EXPECT_FALSE(access.header().fullScreenButton(false).isVisible());
        EXPECT_FALSE(access.header().fullScreenButton(true).isVisible());
    }
}

// Whichever listen button is on when the editor closes, the plug-in goes on with the mixed IR,
// not bypassed, and the host's next save holds the closed editor's workspace and setting.
TEST(PluginEditor, ClosingLeavesTheMixedIrPlayingAndTheWorkspaceStored)
{
    struct Case
    {
        const char* name;
        int button;           // 0 "A", 1 "B", 2 "A+B"
        std::optional<Share> heardBefore; // none: bypassed, the dry input is heard
    };
    const Case cases[] = {{"A: microphone B alone", 0, Share::b},
                          {"B: microphone A alone", 1, Share::a},
                          {"A+B: bypassed", 2, std::nullopt}};
    const auto s = tessaly::test::combSetting();
    std::vector<float> dry(tessaly::test::heardLength, 0.0f);
    dry[0] = 1.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Prepared p;
        juce::String workspace;
        {
            OpenEditor open(p.plugin);
            auto access = open.access();
            access.applyState(s);
            ASSERT_TRUE(access.settle());
            ASSERT_FALSE(access.irB().empty());
            const auto centre = access.listenButtonBounds(c.button).toFloat().getCentre();
            open.component().mouseDown(chrometest::mouseAt(open.component(), centre, centre));
            const auto before = c.heardBefore ? playedIr(s, *c.heardBefore) : dry;
            EXPECT_LT(tessaly::test::mismatch(p.waitUntilHeard(before), before), 1e-4f);
            workspace = access.workspaceText();
        }
        const auto mixed = playedIr(s);
        EXPECT_LT(tessaly::test::mismatch(p.waitUntilHeard(mixed), mixed), 1e-4f);
        const auto saved = chunkOf(p.plugin);
        EXPECT_EQ(saved.workspace, workspace);
        EXPECT_EQ(saved.state, tessaly::test::tomlText(s));
    }
}

// The editor closes while its commit render is on its way: the IR it last applied is of the
// setting before, so the plug-in renders the stored setting itself and plays that.
TEST(PluginEditor, ClosingDuringACommitRenderPlaysTheStoredSetting)
{
    for (const int delayMs : {0, 5, 30})
    {
        SCOPED_TRACE(delayMs);
        Prepared p;
        auto s = tessaly::test::combSetting();
        s.micA.x = -0.25 + 0.01 * delayMs;
        {
            OpenEditor open(p.plugin);
            auto access = open.access();
            ASSERT_TRUE(access.settle());
            access.applyState(s);
            juce::Thread::sleep(delayMs);
        }
        EXPECT_EQ(chunkOf(p.plugin).state, tessaly::test::tomlText(s));
        const auto expected = playedIr(s);
        EXPECT_LT(tessaly::test::mismatch(p.waitUntilHeard(expected), expected), 1e-4f);
    }
}

TEST(PluginEditor, AStateLoadedWhileOpenRestoresItsRegisters)
{
    // A project saved by another instance whose editor held two registers.
    Plugin saver;
    juce::MemoryBlock project;
    juce::ValueTree registers;
    {
        OpenEditor open(saver);
        auto access = open.access();
        access.applyState(tessaly::test::combSetting());
        ASSERT_TRUE(access.settle());
        access.history().select(1);
        auto other = test::bothMicrophones();
        other.blend = 0.8;
        access.applyState(other);
        ASSERT_TRUE(access.settle());
        access.history().tick();
        registers = access.history().save();
    }
    saver.getStateInformation(project);

    Prepared p;
    OpenEditor open(p.plugin);
    auto access = open.access();
    ASSERT_TRUE(access.settle());
    p.plugin.setStateInformation(project.getData(), static_cast<int>(project.getSize()));
    ASSERT_TRUE(tessaly::test::pumpUntil([&] { return access.history().save().isEquivalentTo(registers); }));
    const CatalogScope guitar(&guitarCatalog());
    const auto saved = stateFromPresetText(chunkOf(saver).state.toStdString());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(access.state(), *saved);
    ASSERT_TRUE(access.settle());
    const auto expected = playedIr(access.state());
    EXPECT_LT(tessaly::test::mismatch(p.waitUntilHeard(expected), expected), 1e-4f);
}

TEST(PluginEditor, SpaceDoesNothing)
{
    Plugin plugin;
    OpenEditor open(plugin);
    auto access = open.access();
    ASSERT_TRUE(access.settle());
    const auto before = chunkOf(plugin);
    const int generation = access.generation().load();
    EXPECT_FALSE(open.component().keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(open.editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(access.settle());
    EXPECT_EQ(access.generation().load(), generation);
    const auto after = chunkOf(plugin);
    EXPECT_EQ(after.state, before.state);
    EXPECT_EQ(after.workspace, before.workspace);
    // The keys the plug-in does use reach the editor: a register.
    EXPECT_TRUE(open.component().keyPressed(juce::KeyPress('2')));
    EXPECT_EQ(access.history().activeRegister(), 1);
}

// A project saved by a newer program keeps its registers, whatever this editor shows in their
// place, until the user changes something.
TEST(PluginEditor, OpeningKeepsANewerProgramsWorkspace)
{
    const juce::String newer = "<Workspace schema=\"2\" future=\"yes\"><Registers count=\"6\"/></Workspace>";
    Plugin plugin;
    const auto chunk = tessaly::test::chunkWith(newer, tessaly::test::tomlText(tessaly::test::combSetting()), 0);
    plugin.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    for (int opening = 0; opening < 2; ++opening)
    {
        OpenEditor open(plugin);
        auto access = open.access();
        ASSERT_TRUE(access.settle());
        for (int i = 0; i < 40; ++i)
            access.tick();
        EXPECT_EQ(chunkOf(plugin).workspace, newer);
    }
    EXPECT_EQ(chunkOf(plugin).workspace, newer);
}

// Two instances' editors at once: both write the one settings object, and both changes reach
// the file whichever closes first.
TEST(PluginEditor, EditorsOfOneModuleShareTheirSettings)
{
    const auto file = places::settingsFile(true);
    for (const bool firstClosesFirst : {true, false})
    {
        SCOPED_TRACE(firstClosesFirst);
        Plugin one, two;
        auto a = std::make_unique<OpenEditor>(one);
        auto b = std::make_unique<OpenEditor>(two);
        auto accessA = a->access();
        auto accessB = b->access();
        EXPECT_EQ(&accessA.settings(), &accessB.settings());
        accessA.plotMenuChosen(2, false, true); // spectrum off
        accessB.settings().setValue("downloadFormat", "96000 16 512");
        (firstClosesFirst ? a : b).reset();
        (firstClosesFirst ? b : a).reset();
        juce::PropertiesFile reader(file, {});
        EXPECT_FALSE(reader.getBoolValue("spectrum", true));
        EXPECT_EQ(reader.getValue("downloadFormat"), "96000 16 512");
        EXPECT_EQ(reader.getValue("updateAutoCheck"), "0");
        test::OwnHome::writeProgramSettings("<VALUE name=\"updateAutoCheck\" val=\"0\"/>", true);
    }
}
} // namespace
} // namespace ravik::app
