// The same editor in its plug-in build: no engine, the session is the sound and keeps the
// workspace, and closing the editor leaves the plug-in playing the mixed IR.
#include "EditorTestSupport.h"

#include "state/StateToml.h"

namespace ravik::app
{
namespace
{
static_assert(!TESSALY_EDITOR_ENGINE, "this test is the plug-in build's");

TEST(PluginEditor, ShowsTheWrapperAndNoFullScreen)
{
    test::SessionRig rig;
    auto& access = rig.access;
    EXPECT_TRUE(access.header().versionStamp().fullVersionText().contains("CLAP"));
    EXPECT_FALSE(access.samplesEnabled());
    EXPECT_FALSE(rig.editor.isInterestedInFileDrag({"/tmp/a.wav"}));
    // Space plays nothing here; the arrows and digits are the same as in the program.
    EXPECT_FALSE(rig.editor.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(rig.editor.keyPressed(juce::KeyPress('2')));
    access.tick();
    EXPECT_FALSE(access.header().showsFullScreenState());
    EXPECT_TRUE(access.settle());
}

TEST(PluginEditor, FollowsAStateTheHostRestored)
{
    test::SessionRig rig;
    auto& [session, editor, access] = rig;
    ASSERT_TRUE(access.settle());
    auto restored = test::bothMicrophones();
    restored.blend = 0.7;
    // What another editor of the same plug-in stored.
    {
        FakeSession other;
        MainComponent writer(&other, false);
        EditorAccess{writer}.applyState(restored);
        EditorAccess{writer}.restoreWorkspace(EditorAccess{writer}.workspaceText());
        EXPECT_TRUE(EditorAccess{writer}.settle());
        session.workspace = other.workspace;
    }
    session.sendSynchronousChangeMessage();
    EXPECT_EQ(access.state(), restored);
    EXPECT_TRUE(access.settle());
}

TEST(PluginEditor, ClosingLeavesTheMixedIrPlaying)
{
    FakeSession session;
    std::vector<float> mixed;
    {
        MainComponent editor(&session, false);
        EditorAccess access{editor};
        access.stopTimer();
        access.applyState(test::bothMicrophones());
        ASSERT_TRUE(access.settle());
        mixed = access.irMix();
        ASSERT_FALSE(access.irB().empty());
        // Listening to microphone A alone when the editor closes.
        access.bypassB() = true;
        access.sendListenIr();
        ASSERT_EQ(session.irs.back().ir, access.irA());
        session.irs.clear();
        session.bypasses.clear();
    }
    ASSERT_EQ(session.irs.size(), 1u);
    EXPECT_EQ(session.irs[0].ir, mixed);
    EXPECT_EQ(session.bypasses, std::vector<bool>{false});
    EXPECT_EQ(session.stateToml, stateToToml(test::bothMicrophones()));
    EXPECT_EQ(session.log.back(), "save");
}
} // namespace
} // namespace ravik::app
