/*
 * Checks a compare cell, a preset slot cell and icon buttons by handing them mouse events and drag
 * details made by hand, then reading back bounds, texts, recorded callbacks or rendered pixels.
 * CellFixture wires a CompareCell's callbacks to lists and counters, so a test acts on a button
 * and then compares what arrived. Several tests run a table of cases and add the case name to the
 * failure message.
 */
#include "ChromeTestSupport.h"

#include "appkit/CompareCell.h"
#include "appkit/IconButton.h"
#include "appkit/PresetSlotCell.h"

using namespace velmora::appkit;
using namespace velmora::appkit::chrome;
using chrometest::mouseAt;

namespace
{
// The variable exists so that the call runs during static initialisation, before the tests start.
// GoogleTest takes ownership of the environment, so the pointer must not be deleted here.
const auto* const gui = ::testing::AddGlobalTestEnvironment(new chrometest::JuceGui);

// The callbacks capture this, so a fixture must stay where it was built; a copy's callbacks would
// still write into the first object.
struct CellFixture
{
    CompareCell cell{4, ChromeTheme{}};
    std::vector<int> selected, menus;
    std::vector<std::pair<int, int>> copies;
    int undos = 0, redos = 0;

    CellFixture()
    {
        // Width 160: 56 for the part left of the registers, then four registers of 26. In a height
        // of 34, buttons 24 high sit at y = (34 - 24) / 2 = 5.
        cell.setBounds(0, 0, 26 * 4 + 56, 34);
        cell.callbacks.onSelect = [this](int j) { selected.push_back(j); };
        cell.callbacks.onMenu = [this](int j) { menus.push_back(j); };
        cell.callbacks.onCopy = [this](int from, int to) { copies.emplace_back(from, to); };
        cell.callbacks.onUndo = [this] { ++undos; };
        cell.callbacks.onRedo = [this] { ++redos; };
    }
};

juce::DragAndDropTarget::SourceDetails dragOf(const juce::String& description, juce::Component* source)
{
    return {description, source, {0, 0}};
}
} // namespace

TEST(CompareCell, LayoutWithTheEditorsBar)
{
    CellFixture f;
    EXPECT_EQ(f.cell.undoArrow().getBounds(), juce::Rectangle<int>(0, 5, 22, 24));
    EXPECT_EQ(f.cell.redoArrow().getBounds(), juce::Rectangle<int>(22, 5, 22, 24));
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(f.cell.registerButton(j).getBounds(), juce::Rectangle<int>(56 + 26 * j, 5, 26, 24)) << j;
        EXPECT_EQ(f.cell.registerButton(j).getButtonText(), juce::String::charToString('A' + j));
    }
}

TEST(CompareCell, HistoryTooltips)
{
    const int ctrl = juce::ModifierKeys::ctrlModifier, ctrlShift = ctrl | juce::ModifierKeys::shiftModifier;
    struct Case
    {
        const char* verb;
        bool enabled;
        const char* label;
        int modifiers;
        const char* expected;
    };
    // The label appears only if the action is enabled and the label is not empty: "Gain" with
    // enabled false gives the same text as no label.
    const Case cases[] = {
        {"Undo", true, "", ctrl, "Undo (ctrl + Z)"},
        {"Redo", true, "", ctrlShift, "Redo (ctrl + shift + Z)"},
        {"Undo", true, "Gain", ctrl, "Undo Gain (ctrl + Z)"},
        {"Undo", false, "Gain", ctrl, "Undo (ctrl + Z)"},
        {"Redo", false, "", ctrlShift, "Redo (ctrl + shift + Z)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareCell::historyTooltip(c.verb, c.enabled, c.label, c.modifiers), c.expected)
            << c.expected;
}

TEST(CompareCell, MouseGesturesOnARegister)
{
    struct Case
    {
        const char* name;
        float dragTo; // x offset of the last drag before release, 0 for none
        bool rightButton;
        std::vector<int> selected, menus;
    };
    const Case cases[] = {
        {"press and release selects", 0, false, {2}, {}},
        {"more than 6 pixels is a drag, not a click", 9, false, {}, {}},
        {"right-click asks for the menu", 0, true, {}, {2}},
        {"right-drag is no drag", 20, true, {}, {2}},
    };
    for (const auto& c : cases)
    {
        CellFixture f;
        auto& b = f.cell.registerButton(2);
        const juce::Point<float> down{13, 12};
        const auto mods =
            c.rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        b.mouseDown(mouseAt(b, down, down, mods));
        if (c.dragTo != 0)
        {
            b.mouseDrag(mouseAt(b, down + juce::Point<float>(c.dragTo, 0), down, mods));
            // An offset of 9 with the left button gives true. An offset of 20 with the right
            // button gives false, and the release still asks for the menu.
            EXPECT_EQ(b.isDragging(), c.dragTo > 6 && !c.rightButton) << c.name;
        }
        b.mouseUp(mouseAt(b, down + juce::Point<float>(c.dragTo, 0), down, mods));
        EXPECT_EQ(f.selected, c.selected) << c.name;
        EXPECT_EQ(f.menus, c.menus) << c.name;
        EXPECT_FALSE(b.isDragging()) << c.name << ": the release ends every drag";
    }

    CellFixture f;
    auto& b = f.cell.registerButton(1);
    b.mouseDown(mouseAt(b, {13, 12}, {13, 12}));
    // 4 pixels on both axes is a distance of about 5.66, below the limit of 6; adding the axes
    // would give 8 and start a drag.
    b.mouseDrag(mouseAt(b, {17, 16}, {13, 12}));
    EXPECT_FALSE(b.isDragging()) << "a wobble of under 6 pixels is still a click";
}

TEST(CompareCell, DropsCopyBetweenRegistersButNeverOntoItself)
{
    CellFixture f;
    auto& a = f.cell.registerButton(0);
    auto& c = f.cell.registerButton(2);
    struct Case
    {
        const char* description;
        bool interestedA, interestedC;
    };
    // The text after the prefix must be a register number other than the target's own. A lenient
    // parse would read "" and "x1" as 0 and make register 2 accept them. The source component is a
    // in each row, so the answer has to come from the description.
    const Case cases[] = {
        {"velmora.appkit.chrome/register:0", false, true},
        {"velmora.appkit.chrome/register:2", true, false},
        {"velmora.appkit.chrome/register:", false, false},
        {"velmora.appkit.chrome/register:x1", false, false},
        {"some/other:1", false, false},
        {"", false, false},
    };
    for (const auto& k : cases)
    {
        EXPECT_EQ(a.isInterestedInDragSource(dragOf(k.description, &a)), k.interestedA) << k.description;
        EXPECT_EQ(c.isInterestedInDragSource(dragOf(k.description, &a)), k.interestedC) << k.description;
    }

    const auto fromA = dragOf("velmora.appkit.chrome/register:0", &a);
    c.itemDragEnter(fromA);
    EXPECT_TRUE(c.showsDropHover());
    c.itemDragExit(fromA);
    EXPECT_FALSE(c.showsDropHover());
    // Entered again with no exit before the drop, so itemDropped has to end the hover itself. The
    // drop reports (from, to) = (0, 2) and must not also select the target.
    c.itemDragEnter(fromA);
    c.itemDropped(fromA);
    EXPECT_FALSE(c.showsDropHover());
    EXPECT_EQ(f.copies, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_TRUE(f.selected.empty());
}

TEST(CompareCell, ArrowsCallTheirHooksOnlyWhenSet)
{
    CellFixture f;
    chrometest::click(f.cell.undoArrow());
    chrometest::click(f.cell.redoArrow());
    chrometest::click(f.cell.redoArrow());
    EXPECT_EQ(f.undos, 1);
    EXPECT_EQ(f.redos, 2);

    // Replaces the whole set with empty hooks. The clicks below must then do nothing, so undos
    // stays at 1.
    f.cell.callbacks = {};
    chrometest::click(f.cell.undoArrow());
    chrometest::click(f.cell.registerButton(1));
    EXPECT_EQ(f.undos, 1);
}

TEST(PresetSlotCell, NamesAreShortenedWithDotsOnlyWhenTheyDoNotFit)
{
    const ChromeTheme theme;
    struct Case
    {
        const char* name;
        const char* text;
        int width;
        const char* shown; // nullptr: the text unchanged
    };
    // A width of 0 is a marker, not a size: the loop then measures "Crunch..." and uses that width
    // plus 3. At width 2 the expected text is still the dots, although there is hardly room for
    // them.
    const Case cases[] = {
        {"fits", "Clean", 200, nullptr},
        {"too wide", "A very long preset name indeed", 90, "..."},
        {"spaces before the dots are dropped", "Crunch    Stack of four", 0, "..."},
        {"nothing fits", "Mesa", 2, "..."},
        {"empty", "", 10, nullptr},
    };
    for (const auto& c : cases)
    {
        FlatItem item(theme, 12.0f);
        item.elide = true;
        item.setButtonText(c.text);
        const int width = c.width > 0 ? c.width : 0;
        item.setSize(width, 26);
        if (c.width == 0)
        {
            // Wide enough for "Crunch..." but not for the next word.
            FlatItem probe(theme, 12.0f);
            probe.setButtonText("Crunch...");
            item.setSize(probe.idealWidth() + 3, 26);
        }
        const auto shown = item.shownText();
        if (c.shown == nullptr)
        {
            EXPECT_EQ(shown, c.text) << c.name;
            continue;
        }
        // Where the cut falls depends on font metrics, so the checks cover its form: dots at the
        // end, no space before them, and a prefix of the name in front. For "..." alone that
        // prefix is empty and passes.
        EXPECT_TRUE(shown.endsWith("...")) << c.name << ": " << shown;
        EXPECT_FALSE(shown.dropLastCharacters(3).endsWithChar(' ')) << c.name << ": " << shown;
        EXPECT_TRUE(juce::String(c.text).startsWith(shown.dropLastCharacters(3))) << c.name;
        item.elide = false;
        EXPECT_EQ(item.shownText(), c.text) << c.name << ": without shortening";
    }
    FlatItem spaced(theme, 12.0f);
    spaced.elide = true;
    spaced.setButtonText("Crunch    Stack of four");
    FlatItem probe(theme, 12.0f);
    probe.setButtonText("Crunch...");
    spaced.setSize(probe.idealWidth() + 3, 26);
    EXPECT_EQ(spaced.shownText(), "Crunch...");
}

TEST(PresetSlotCell, WidthsAndLayout)
{
    PresetSlotCell cell{ChromeTheme{}};
    EXPECT_EQ(cell.idealWidth("", ""), 4) << "an empty name measures 0, plus the margin";
    EXPECT_GT(cell.idealWidth("Clean", "Factory"), cell.idealWidth("Clean", ""));
    EXPECT_EQ(cell.previousArrow().getName(), "Previous preset");
    EXPECT_EQ(cell.nextArrow().getName(), "Next preset");

    struct Case
    {
        int allotted, nameWidth, expectedName;
    };
    // The name gets the smaller of allottedWidth and nameWidth, but not less than 0: 48 and 100
    // give 48, -5 and 100 give 0. contentWidth adds the 40 pixels before the name and 1 more, so
    // 48 becomes 89.
    const Case cases[] = {{48, 100, 48}, {200, 100, 100}, {-5, 100, 0}, {80, -3, 0}};
    for (const auto& c : cases)
    {
        cell.allottedWidth = c.allotted;
        cell.nameWidth = c.nameWidth;
        cell.setBounds(0, 0, 300, 34);
        // JUCE calls resized from setBounds only when the size changes. From the second case on
        // the bounds are the same, so without this call the new widths would not reach the layout.
        cell.resized();
        EXPECT_EQ(cell.nameItem().getBounds(), juce::Rectangle<int>(40, 4, c.expectedName, 26));
        EXPECT_EQ(cell.contentWidth(), c.expectedName + 41);
    }
    EXPECT_EQ(cell.previousArrow().getBounds(), juce::Rectangle<int>(0, 0, 18, 34));
    EXPECT_EQ(cell.nextArrow().getBounds(), juce::Rectangle<int>(18, 0, 18, 34));
}

TEST(PresetSlotCell, ArrowsStepAndTheNameOpensTheMenu)
{
    PresetSlotCell cell{ChromeTheme{}};
    cell.input.styles = {"Clean"};
    cell.input.factory = {{0, "One"}, {0, "Two"}};
    cell.input.currentKind = presetmenu::Step::factoryPreset;
    cell.input.currentFactory = 0;

    chrometest::click(cell.nextArrow());
    chrometest::click(cell.nameItem());

    std::vector<presetmenu::Step> steps;
    int menus = 0;
    cell.onStep = [&steps](const presetmenu::Step& s) { steps.push_back(s); };
    cell.onMenu = [&menus, &cell](juce::Component& anchor)
    {
        EXPECT_EQ(&anchor, &cell.nameItem());
        ++menus;
    };
    chrometest::click(cell.nextArrow());
    chrometest::click(cell.previousArrow());
    chrometest::click(cell.nameItem());
    // The hooks leave cell.input alone, so both arrow clicks start from factory entry 0 instead of
    // the second one continuing from the first.
    EXPECT_EQ(steps, (std::vector<presetmenu::Step>{{2, 1}, {1, -1}}));
    EXPECT_EQ(menus, 1);

    steps.clear();
    cell.input.currentKind = presetmenu::Step::userPreset;
    cell.input.currentName = "gone";
    chrometest::click(cell.nextArrow());
    chrometest::click(cell.previousArrow());
    EXPECT_EQ(steps, (std::vector<presetmenu::Step>{{1, -1}, {1, -1}}));
}

TEST(PresetSlotCell, TheModifiedDotFollowsTheName)
{
    ChromeTheme theme;
    PresetSlotCell cell{theme};
    cell.nameItem().setButtonText("Clean");
    cell.nameWidth = cell.idealWidth("Clean", "");
    cell.allottedWidth = 200;
    cell.setBounds(0, 0, 200, 34);
    cell.resized();
    // The dot starts where the content ends, so the area must be read after resized has settled
    // the name's width.
    const juce::Rectangle<int> dotArea(cell.contentWidth(), 8, 5, 14);

    cell.input.modified = true;
    EXPECT_GT(chrometest::pixelsUnlike(chrometest::render(cell), dotArea, juce::Colours::transparentBlack),
              4);
    // With the flag off the area must be fully transparent, which also shows that the name's text
    // does not reach into it and cannot account for the pixels counted above.
    cell.input.modified = false;
    EXPECT_EQ(chrometest::pixelsUnlike(chrometest::render(cell), dotArea, juce::Colours::transparentBlack),
              0);
}

TEST(IconButton, Invariants)
{
    const auto down = IconButton::shapesFor(IconButton::trayDown).strokes.toString();
    for (int unknown : {-1, 10, 99, 1 << 30})
        EXPECT_EQ(IconButton::shapesFor(unknown).strokes.toString(), down) << unknown;

    // Turning back is turning forward mirrored across the grid's centre line.
    const auto forward = IconButton::shapesFor(IconButton::turnForward);
    const auto back = IconButton::shapesFor(IconButton::turnBack);
    const auto f = forward.strokes.getBounds().getUnion(forward.fills.getBounds());
    const auto b = back.strokes.getBounds().getUnion(back.fills.getBounds());
    // Mirroring maps x to 24 - x, so one shape's right edge becomes the other's left edge: a span
    // from 3 to 20 would turn into 4 to 21.
    EXPECT_NEAR(b.getX(), 24.0f - f.getRight(), 1e-3f);
    EXPECT_NEAR(b.getY(), f.getY(), 1e-3f);
    EXPECT_NEAR(b.getWidth(), f.getWidth(), 1e-3f);

    const auto gear = IconButton::shapesFor(IconButton::gear);
    EXPECT_TRUE(gear.strokes.isEmpty());
    // With even-odd filling, an area enclosed twice counts as outside, which keeps the centre
    // open, while (21, 12), 9 units to the right, lies in the body.
    EXPECT_FALSE(gear.fills.isUsingNonZeroWinding()) << "the hole stays open";
    EXPECT_FALSE(gear.fills.contains(12.0f, 12.0f));
    EXPECT_TRUE(gear.fills.contains(12.0f + 9.0f, 12.0f));

    for (int icon = 0; icon < 10; ++icon)
    {
        const auto s = IconButton::shapesFor(icon);
        const auto all = s.strokes.getBounds().getUnion(s.fills.getBounds());
        EXPECT_TRUE(juce::Rectangle<float>(0, 0, 24, 24).contains(all)) << icon << " stays inside its grid";
    }
}

TEST(IconButton, StrengthOfTheIconByState)
{
    struct Case
    {
        const char* name;
        bool enabled;
        float alpha;
    };
    const Case cases[] = {{"enabled", true, 0.82f}, {"disabled", false, 0.35f}};
    for (const auto& c : cases)
    {
        IconButton button(IconButton::gear);
        EXPECT_EQ(button.getName(), "icon");
        button.setEnabled(c.enabled);
        button.setBounds(0, 0, 40, 40);
        const auto image = chrometest::render(button);
        // Comparing the strongest pixel keeps soft edges out of the result: 0.82 * 255 is about
        // 209 and 0.35 * 255 about 89. The tolerance of 2 absorbs rounding to 8 bits.
        EXPECT_NEAR(chrometest::maxAlpha(image), c.alpha * 255.0f, 2.0f) << c.name;
    }
}
