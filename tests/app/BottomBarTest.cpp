// The bottom bar: where each control lies with and without the engine, the riff or an input
// device, what a click on it does, and how a long label is shortened.
#include "EditorTestSupport.h"
#include "appkit/ChromeTestSupport.h"
#include "audio/FakeAudioDevice.h"

namespace ravik::app
{
namespace
{
// Checks the bottom bar through the real editor: the position of each control, the effect of
// clicks, and the shortening of labels. The layout test builds an editor for each variant, either
// on a fake session as the plug-in or on a fake audio device as the program, and compares bounds
// at two heights. The click test sends mouse events to the middle of the listen buttons and reads
// both the editor's flags and what the session recorded. This helper measures text with the font
// and tracking passed to the bar's labels and rounds it, so expected widths follow the font in use
// instead of fixed numbers.
int width(const juce::String& text, float tracking)
{
    return juce::roundToInt(look().textWidth(text, look().font(13.0f), tracking));
}

// createTempFile only picks an unused name, so the folder has to be created. With nothing in it
// the editor finds no riff, and OPEN and PLAY are not offered.
juce::File emptyFolder()
{
    auto folder = juce::File::createTempFile("no-riffs");
    folder.createDirectory();
    return folder;
}

// One way to start the editor, with the layout expected of it. With a session, build ignores the
// riff choice, since the options are not passed at all.
struct Variant
{
    const char* name;
    bool session;
    bool riff;
    bool input;    // live input on a device with inputs
    int sourceX;   // -1: no source box
    bool openPlay; // OPEN and PLAY offered
    // The source box is 300 wide and followed by a gap of 16: 164 + 300 + 16 = 480, and 8 + 300 +
    // 16 = 324. Without a box the button moves to the left margin of 8.
    int bypassX;
};

// The editor of the plug-in variant is given a pointer to the session, so the caller must keep the
// session alive longer than the editor.
std::unique_ptr<MainComponent> build(const Variant& v, FakeSession& session)
{
    if (v.session)
        return std::make_unique<MainComponent>(&session, false);
    EditorOptions options;
    options.deviceType = [] { return std::make_unique<test::FakeAudioDeviceType>(); };
    if (!v.riff)
        options.riffsFolder = emptyFolder();
    return std::make_unique<MainComponent>(nullptr, false, options);
}

TEST(BottomBar, ControlsLieWhereTheirNeighboursLeaveRoom)
{
    const Variant variants[] = {
        {"program with the riff", false, true, false, 164, true, 480},
        {"program without the riff", false, false, false, 8, false, 324},
        {"program with live input on a device with inputs", false, true, true, 164, true, 480},
        {"plug-in", true, false, false, -1, false, 8},
    };
    for (const auto& v : variants)
    {
        SCOPED_TRACE(v.name);
        // Declared before the editor, so it is destroyed after it.
        FakeSession session;
        auto editor = build(v, session);
        EditorAccess access{*editor};
        access.stopTimer();
        if (v.input)
            access.useInput(false);
        // Two heights show that the bar hangs on the bottom edge: the bar is 34 high and its
        // controls start 5 below its top, so y is 501 at 530 and 571 at 600.
        for (const int height : {530, 600})
        {
            editor->setSize(960, height);
            const int y = height - 34 + 5;
            EXPECT_EQ(access.samplesEnabled(), v.openPlay);
            if (v.sourceX >= 0)
            {
                EXPECT_EQ(access.sourceBounds(), juce::Rectangle<int>(v.sourceX, y, 300, 24));
                EXPECT_EQ(access.audioButtonBounds(), juce::Rectangle<int>(878, y, 74, 24));
            }
            if (v.openPlay)
            {
                EXPECT_EQ(access.openButtonBounds(), juce::Rectangle<int>(8, y, 70, 24));
                EXPECT_EQ(access.playButtonBounds(), juce::Rectangle<int>(86, y, 70, 24));
            }
            EXPECT_EQ(access.inputCellShown(), v.input);
            // The input cell takes the last 96 pixels of the source box: 204 + 96 = 300.
            if (v.input)
                EXPECT_EQ(access.inputCellBounds(), juce::Rectangle<int>(v.sourceX + 204, y, 96, 24));

            const auto bypass = access.bypassBounds();
            EXPECT_EQ(bypass, juce::Rectangle<int>(v.bypassX, y, width("BYPASS", 0.08f) + 4, 24));
            int x = bypass.getRight() + 8;
            const char* names[] = {"A", "B", "A+B"};
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(access.listenButtonBounds(i),
                          juce::Rectangle<int>(x, y, width(names[i], 0.06f) + 22, 24));
                // A button is its text plus 22 wide and the next starts at text plus 26, which
                // leaves a gap of 4.
                x += width(names[i], 0.06f) + 26;
            }
        }
        // Every variant paints without a fault, the shortened labels and the meter included.
        juce::Image image(juce::Image::ARGB, 960, 600, true);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
    }
}

TEST(BottomBar, ListenButtonsFollowTheShares)
{
    test::SessionRig rig;
    auto& [session, editor, access] = rig;
    ASSERT_TRUE(access.settle());
    editor.setSize(960, 530);
    // Buttons are hit through the editor's own mouseDown, at the centre of the bounds it reports,
    // so the hit test is covered along with the action.
    auto clickAt = [&](int i)
    {
        const auto p = access.listenButtonBounds(i).getCentre().toFloat();
        editor.mouseDown(chrometest::mouseAt(editor, p, p));
    };

    // Each step starts from the bypass flags the step before it left, so the order of the rows
    // matters.
    struct Step
    {
        const char* name;
        bool bothShares;
        int button;
        bool bypassA, bypassB;
    };
    // With one microphone only A+B acts. With two, A and B each toggle their own flag, while A+B
    // turns both on again if both are off and otherwise turns both off.
    const Step steps[] = {
        {"one microphone: A is ignored", false, 0, false, false},
        {"one microphone: B is ignored", false, 1, false, false},
        {"one microphone: A+B bypasses the cabinet", false, 2, true, true},
        {"A+B again hears it again", false, 2, false, false},
        {"two microphones: A silences A", true, 0, true, false},
        {"A+B with only A off turns both off", true, 2, true, true},
        {"A+B with both off turns both on", true, 2, false, false},
        {"B silences B", true, 1, false, true},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Two filled shares stand for two microphones, two empty ones for a single microphone.
        access.irA() = step.bothShares ? std::vector<float>(8, 0.1f) : std::vector<float>{};
        access.irB() = step.bothShares ? std::vector<float>(8, 0.2f) : std::vector<float>{};
        const auto before = session.bypasses.size();
        clickAt(step.button);
        EXPECT_EQ(access.bypassA(), step.bypassA);
        EXPECT_EQ(access.bypassB(), step.bypassB);
        const bool acted = step.bothShares || step.button == 2;
        // An ignored click must send nothing to the session and an effective one exactly one
        // message. The assertion is fatal because back() below needs an entry.
        ASSERT_EQ(session.bypasses.size(), before + (acted ? 1 : 0));
        // The session is told to bypass only when both shares are off, so silencing A alone sends
        // false.
        if (acted)
            EXPECT_EQ(session.bypasses.back(), step.bypassA && step.bypassB);
    }

    // Clicks on the empty part of the plug-in's bar do nothing.
    const auto before = session.log.size();
    // At a height of 530 the bar begins at 496, so y = 515 lies within it, to the right of the
    // buttons.
    const juce::Point<float> empty(700.0f, 515.0f);
    editor.mouseDown(chrometest::mouseAt(editor, empty, empty));
    EXPECT_EQ(session.log.size(), before);
}

TEST(BottomBar, LongLabelsAreShortenedToTheirRoom)
{
    const juce::String longName = "A VERY LONG NAME OF A SAMPLE THAT NEVER FITS IN THE BOX.WAV";
    for (const float room : {263.0f, 120.0f, 40.0f})
    {
        SCOPED_TRACE(room);
        const auto fitted = fitLabel(longName, room);
        EXPECT_TRUE(fitted.endsWith("..."));
        // The three dots count towards the room, so the whole result is measured and not just the
        // stem.
        EXPECT_LE(look().textWidth(fitted, look().font(13.0f), 0.06f), room);
        // No longer cut of the name would have fitted.
        const auto stem = fitted.dropLastCharacters(3);
        EXPECT_TRUE(longName.startsWith(stem));
        // Tries each longer cut. One that ends in a blank is trimmed back: after the stem "A
        // VERY", the cut "A VERY " is no longer than the stem and is skipped.
        for (int k = stem.length() + 1; k <= longName.length(); ++k)
            if (const auto longer = longName.substring(0, k).trimEnd(); longer.length() > stem.length())
                EXPECT_GT(look().textWidth(longer + "...", look().font(13.0f), 0.06f), room) << k;
    }
    // A label that fits comes back unchanged, without dots.
    EXPECT_EQ(fitLabel("FIFTH DIMENSION", 263.0f), "FIFTH DIMENSION");
}
} // namespace
} // namespace ravik::app
