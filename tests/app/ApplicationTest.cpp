// The window's arithmetic: how the scaler fits the editor into the window, and how the
// window's shape follows a drag of its edges.
#include "EditorTestSupport.h"

#include "app/Application.h"

namespace ravik::app
{
namespace
{
// Checks three pieces of window logic with tables of cases: the fit of the editor into a window,
// the shape a dragged window takes, and the folder named on the command line. The scaler takes the
// smaller of width / 960 and height / 530, centres what is left sideways and gives spare height to
// the editor. At 577 by 319 the scale is 577 / 960, the editor would be 530.75 high and gets 530,
// and half of the remaining 0.448 pixels is the offset 0.224. One scaler serves all rows, so each
// size is applied on top of the previous one, while the shape test makes a new object for each
// row.
TEST(Scaler, FitsTheEditorIntoAnyWindow)
{
    struct Case
    {
        const char* name;
        int width, height;
        float scale, dx, dy;
        int editorHeight;
    };
    const Case cases[] = {
        {"the design size", 960, 530, 1.0f, 0.0f, 0.0f, 530},
        {"twice the design size", 1920, 1060, 2.0f, 0.0f, 0.0f, 530},
        {"relatively wider: centred, never wider", 1920, 530, 1.0f, 480.0f, 0.0f, 530},
        {"twice as tall: scaled to the width, made taller", 960, 1060, 1.0f, 0.0f, 0.0f, 1060},
        {"taller at another scale: only the rounding remainder is left", 1000, 1500, 1000.0f / 960.0f, 0.0f,
         0.0f, 1440},
        {"just above the smallest window", 577, 319, 577.0f / 960.0f, 0.0f, 0.224f, 530},
    };
    EditorOptions quiet;
    quiet.openAudioDevice = false;
    Scaler scaler(quiet);
    // With its timer stopped, the editor changes here only through setSize.
    EditorAccess{scaler.editor}.stopTimer();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scaler.setSize(c.width, c.height);
        EXPECT_EQ(scaler.editor.getWidth(), 960);
        EXPECT_EQ(scaler.editor.getHeight(), c.editorHeight);
        const auto t = scaler.editor.getTransform();
        EXPECT_NEAR(t.mat00, c.scale, 1e-5f);
        EXPECT_NEAR(t.mat11, c.scale, 1e-5f);
        EXPECT_NEAR(t.mat02, c.dx, 1e-3f);
        EXPECT_NEAR(t.mat12, c.dy, 2e-3f);
    }
    // An empty window leaves the editor as it was.
    scaler.setSize(0, 0);
    // 530 is the height the last row of the table left behind. A new last row with another height
    // would need another number here.
    EXPECT_EQ(scaler.editor.getHeight(), 530);
}

// The content keeps the ratio 960 to 530. Dragging only the top or bottom edge makes the height
// lead: 600 * 960 / 530 is 1086.8, so the width becomes 1087. With a side edge in the drag the
// width leads, corners included.
TEST(ContentShape, DraggedEdgesKeepTheAspect)
{
    struct Case
    {
        const char* name;
        int titleHeight;
        juce::Rectangle<int> bounds;
        bool top, left, bottom, right;
        juce::Rectangle<int> expected;
    };
    // Halves go to the even number: 1200 * 530 / 960 is 662.5 and gives 662, 1008 gives 556.5 and
    // 556. A drag from the top left keeps the bottom at 800, so y becomes 800 - 556 = 244. The
    // title bar is outside the ratio: a width of 1920 gives 1060 of content plus 30.
    const Case cases[] = {
        {"bottom edge: the width follows",
         0,
         {100, 100, 960, 600},
         false,
         false,
         true,
         false,
         {100, 100, 1087, 600}},
        {"top edge: the width follows",
         0,
         {100, 50, 960, 650},
         true,
         false,
         false,
         false,
         {100, 50, 1177, 650}},
        {"right edge: the height follows",
         0,
         {100, 100, 1200, 530},
         false,
         false,
         false,
         true,
         {100, 100, 1200, 662}},
        {"a corner: halves round to even",
         0,
         {100, 100, 1008, 700},
         false,
         false,
         true,
         true,
         {100, 100, 1008, 556}},
        {"top-left corner: the bottom edge stays",
         0,
         {100, 100, 1008, 700},
         true,
         true,
         false,
         false,
         {100, 244, 1008, 556}},
        {"with a title bar: bottom edge", 30, {0, 0, 960, 560}, false, false, true, false, {0, 0, 960, 560}},
        {"with a title bar: right edge",
         30,
         {0, 0, 1920, 600},
         false,
         false,
         false,
         true,
         {0, 0, 1920, 1090}},
        {"wider than the largest size", 0, {0, 0, 5000, 530}, false, false, false, true, {0, 0, 2880, 1590}},
        {"smaller than the smallest size", 0, {0, 0, 100, 530}, false, false, false, true, {0, 0, 576, 318}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ContentShape shape;
        shape.titleHeight = c.titleHeight;
        // The limits act on the leading side and the other follows: 5000 is cut to 2880, which
        // gives 1590 and stays below the largest height.
        shape.setSizeLimits(576, 318, 2880, 1654);
        // checkBounds changes the rectangle in place, so it gets a copy of the constant row.
        auto bounds = c.bounds;
        shape.checkBounds(bounds, {100, 100, 960, 530}, {}, c.top, c.left, c.bottom, c.right);
        EXPECT_EQ(bounds, c.expected);
    }
}

TEST(Application, StillsFolderFromTheCommandLine)
{
    struct Case
    {
        const char* name;
        juce::StringArray parameters;
        juce::String folder; // relative to the working directory unless absolute
    };
    // The parameter after --stills is the folder unless it is missing, empty or begins with two
    // dashes; then the name "stills" is used. One dash does not make an option here.
    const Case cases[] = {
        {"alone", {"--stills"}, "stills"},
        {"a folder after it", {"--stills", "out"}, "out"},
        {"an empty parameter", {"--stills", ""}, "stills"},
        {"another option after it", {"--stills", "--verbose"}, "stills"},
        {"a single dash is a name", {"--stills", "-x"}, "-x"},
        {"an absolute folder", {"--stills", "/tmp/pictures"}, "/tmp/pictures"},
        {"after other parameters", {"--quiet", "--stills", "a/b"}, "a/b"},
    };
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // getChildFile returns an absolute path unchanged, so the same expression serves the relative
    // rows and the absolute one.
    for (const auto& c : cases)
        EXPECT_EQ(Application::stillsFolder(c.parameters), cwd.getChildFile(c.folder)) << c.name;
}
} // namespace
} // namespace ravik::app
