/*
 * Paints the control panel without a window and checks what was drawn. A scene installs a
 * catalogue, builds a panel and, in most tests, chooses a cabinet and fills in curves; the
 * painting then goes either to a recorder, which keeps calls as plain numbers to search, or to an
 * SVG writer, whose text is parsed and rendered. The recorder also follows save and restore
 * nesting and notes any number that is not finite, so a test can paint an awkward state and check
 * just those totals. The last test draws the cabinet pictures alone and compares their pixel size
 * with the catalogue's measurements.
 */
#include "panel/Panel.h"
#include "ui/SvgCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace ravik
{
namespace
{
using FRect = ui::Rectangle<float>;

// Records every drawing call with the paint it was made in, and the save/clip nesting.
class Recorder final : public ui::Graphics
{
public:
    struct Call
    {
        std::string op;
        std::uint32_t colour = 0;
        bool gradient = false;
        // The layout depends on op: rectangle, text and icon calls start with x, y, width, height
        // and then their extras, while strokePath starts with the line width. Tests index into
        // this directly, so a changed order breaks them.
        std::vector<float> numbers;
        std::string text;
        // Path segments for strokePath and column count for fillColumns; it stays 0 for other
        // calls.
        size_t segments = 0;
    };

    std::vector<Call> calls;
    int depth = 0;
    // Kept apart from depth because a restore without a save, followed by a save without a
    // restore, ends at depth 0 again. Here the same sequence leaves -1.
    int lowestDepth = 0;
    bool allFinite = true;

    void setColour(std::uint32_t argb) override
    {
        colour = argb;
        gradient = false;
    }
    void setGradient(const ui::Gradient& g) override
    {
        // Set before add, so the gradient's own entry is marked too. The colour is left alone, so
        // calls made under a gradient still carry the last plain colour.
        gradient = true;
        add("gradient", {g.x1, g.y1, g.x2, g.y2});
    }
    void fillRect(FRect r) override { add("fillRect", rect(r)); }
    void fillRoundedRect(FRect r, float corner) override { add("fillRoundedRect", rect(r, {corner})); }
    void drawRoundedRect(FRect r, float corner, float w) override
    {
        add("drawRoundedRect", rect(r, {corner, w}));
    }
    void drawLine(float x1, float y1, float x2, float y2, float w) override
    {
        add("drawLine", {x1, y1, x2, y2, w});
    }
    void fillEllipse(FRect r) override { add("fillEllipse", rect(r)); }
    void drawEllipse(FRect r, float w) override { add("drawEllipse", rect(r, {w})); }
    void strokePath(const ui::Path& path, const ui::Stroke& stroke) override
    {
        std::vector<float> numbers{stroke.width};
        // Seven numbers per segment after the width, so the x of segment i is at index 1 + 7 * i.
        // The shared end point checks further down rely on this.
        for (const auto& s : path.segments)
            numbers.insert(numbers.end(), {s.x, s.y, s.rx, s.ry, s.rotation, s.fromAngle, s.toAngle});
        add("strokePath", numbers);
        // add has just pushed the call, so back() is this one.
        calls.back().segments = path.segments.size();
    }
    void fillColumns(const std::vector<float>& edges, const std::vector<float>& tops, float floor) override
    {
        std::vector<float> numbers{floor};
        numbers.insert(numbers.end(), edges.begin(), edges.end());
        numbers.insert(numbers.end(), tops.begin(), tops.end());
        add("fillColumns", numbers);
        calls.back().segments = tops.size();
    }
    void drawLayer(int, ui::Rectangle<int>, const std::function<void(ui::Graphics&)>& paint,
                   const std::function<void(ui::Graphics&)>& over) override
    {
        // Both callbacks run at once on this recorder, so the layer's content lands in calls like
        // direct drawing, in painting order.
        paint(*this);
        if (over)
            over(*this);
    }
    void clipTo(ui::Rectangle<int> r) override
    {
        add("clipTo", {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                       static_cast<float>(r.height)});
    }
    // Answering yes for any area means that painting which asks first is not skipped and gets
    // recorded.
    bool intersectsClip(ui::Rectangle<int>) override { return true; }
    void saveState() override
    {
        ++depth;
        // Saves the paint only; clips are recorded as calls but not undone by a restore.
        saved.push_back({colour, gradient});
    }
    void restoreState() override
    {
        // The decrement comes first, so the minimum sees the depth after this restore.
        lowestDepth = std::min(lowestDepth, --depth);
        // A restore without a save is counted in the depth above but must not touch an empty
        // stack; the paint then stays as it is.
        if (!saved.empty())
        {
            colour = saved.back().first;
            gradient = saved.back().second;
            saved.pop_back();
        }
    }
    void drawText(const ui::String& text, FRect area, const float& size, float tracking,
                  ui::TextFlags) override
    {
        add("drawText", rect(area, {size, tracking}), text);
    }
    void drawIcon(const ui::String& id, FRect area, std::uint32_t argb, float angle, ui::Point pivot) override
    {
        add("drawIcon", rect(area, {angle, pivot.x, pivot.y}), id);
        // An icon brings its own colour, so it replaces the current paint that add stored.
        calls.back().colour = argb;
    }

    // An empty text matches any call of that op. The pointers lead into calls, so they are valid
    // only while the recorder lives and nothing more is drawn into it.
    std::vector<const Call*> find(const std::string& op, const std::string& text = {}) const
    {
        std::vector<const Call*> out;
        for (const auto& c : calls)
            if (c.op == op && (text.empty() || c.text == text))
                out.push_back(&c);
        return out;
    }

private:
    static std::vector<float> rect(FRect r, std::initializer_list<float> more = {})
    {
        std::vector<float> v{r.x, r.y, r.width, r.height};
        v.insert(v.end(), more);
        return v;
    }
    void add(const char* op, std::vector<float> numbers, std::string text = {})
    {
        // Once false, the flag stays false, so a single check after painting covers the numbers of
        // all calls recorded before it.
        for (const float v : numbers)
            allFinite = allFinite && std::isfinite(v);
        // The segment count is not given here and stays 0; the callers that have one set it
        // afterwards.
        calls.push_back({op, colour, gradient, std::move(numbers), std::move(text)});
    }

    std::uint32_t colour = 0;
    bool gradient = false;
    std::vector<std::pair<std::uint32_t, bool>> saved;
};

// Icons standing on the speaker, not the small ones of the model rows.
std::vector<const Recorder::Call*> speakerIcons(const Recorder& r, const std::string& id)
{
    std::vector<const Recorder::Call*> out;
    // Index 3 is the icon's height, and 30 is the border between the two sizes.
    for (const auto* c : r.find("drawIcon", id))
        if (c->numbers[3] >= 30.0f)
            out.push_back(c);
    return out;
}

// Runs the three painting parts on one target, so depth and allFinite cover them together,
// including a save left open by one part and closed by another.
void paintPanel(const Panel& panel, ui::Graphics& g)
{
    panel.paint(g);
    panel.paintSpeakerView(g);
    panel.paintPlot(g);
}

// Evenly spaced values with both ends included: ramp(240, 5, -25) starts at 5, ends at -25 and
// falls 30 / 239 per step. It needs n of at least 2, since n - 1 is the divisor.
std::vector<float> ramp(size_t n, float from, float to)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = from + (to - from) * static_cast<float>(i) / static_cast<float>(n - 1);
    return v;
}

// A panel as the editor sets it up: its buttons present.
struct Scene
{
    // Only the address of the catalogue goes to the scope, so pass one that outlives the scene.
    explicit Scene(const Catalog& c)
        : scope(&c)
    {
        // Empty functions are enough here, as no test looks at what they do. Tests that measure
        // the response set onDownload back to null.
        panel.onFind = [](int, Panel::Setup) {};
        panel.onDownload = [] {};
        panel.onFormats = [] {};
        panel.formatLabel = "WAV 48 KHZ 24 BIT";
        panel.hasSpectrum = true;
    }
    void choose(const State& state)
    {
        const auto cs = Panel::toSetup(state);
        panel.setSetup(cs.cab, cs.setup);
    }

    // Declared before the panel on purpose: members are built in this order and destroyed in
    // reverse, so the scope is in place for the panel's whole life.
    CatalogScope scope;
    Panel panel;
};

// Microphone A keeps the preset's settings, including its empty model, while B gets a named one,
// so both ways of finding an icon are used.
State twoMicState()
{
    State s = defaultPresetState();
    s.micB.on = true;
    s.micB.model = "ribbon";
    s.micB.x = 0.6;
    s.micB.distance = 0.2;
    s.micB.angle = 20;
    s.eq.on = true;
    s.eq.highPass = 80;
    s.eq.bells[1].db = 3.5;
    return s;
}

// The lengths are part of the contract: 240 points for the response curves and 360 for the
// spectra; others are not drawn. The marks run from 0 to 9 so that they cross the whole colour
// range from 3 to 6 dB.
void giveCurves(Panel& p)
{
    p.curve = ramp(240, 5.0f, -25.0f);
    p.previous = ramp(240, 0.0f, -20.0f);
    p.pair = ramp(240, -8.0f, 8.0f);
    p.marks = ramp(240, 0.0f, 9.0f);
    p.spectrumA = ramp(360, -20.0f, -90.0f);
    p.spectrumB = ramp(360, -30.0f, -100.0f);
}

TEST(PanelPaint, NoCabinetShowsOnlyThePrompt)
{
    Scene scene(guitarCatalog());
    Recorder speaker;
    scene.panel.paintSpeakerView(speaker);
    // Saves and restores are not in calls, so this allows them but no second drawing call.
    ASSERT_EQ(speaker.calls.size(), 1u);
    EXPECT_EQ(speaker.calls[0].text, "CHOOSE A CABINET");
    EXPECT_EQ(speaker.calls[0].colour, ui::look().faintText);

    Recorder all;
    paintPanel(scene.panel, all);
    EXPECT_TRUE(all.find("drawIcon").empty());
    EXPECT_TRUE(all.find("drawText", "DOWNLOAD IR").empty());
    EXPECT_TRUE(all.find("drawText", "EQ").empty());
    EXPECT_EQ(all.find("drawRoundedRect").size(), guitarCatalog().cabs.size()) << "one outline per picture";
}

TEST(PanelPaint, DefaultStateWithEqOffShowsOnlyItsSwitch)
{
    Scene scene(guitarCatalog());
    scene.choose(defaultPresetState());
    ASSERT_GE(scene.panel.chosenCab(), 0);
    Recorder r;
    paintPanel(scene.panel, r);
    for (const char* text : {"MIC A", "MIC B", "DOWNLOAD IR", "EQ", "FRED", "DEFAULT", "CAP", "TIME"})
        EXPECT_FALSE(r.find("drawText", text).empty()) << text;
    EXPECT_TRUE(r.find("drawText", "HPF").empty());
    EXPECT_TRUE(r.find("drawText", "LPF").empty());
    // The switch is still painted while the EQ is off, but dimmed; the filter labels checked above
    // are absent.
    EXPECT_EQ(r.find("drawText", "EQ").front()->colour, ui::look().dimText);
    EXPECT_EQ(r.depth, 0) << "every save restored";
    EXPECT_EQ(r.lowestDepth, 0);
    EXPECT_TRUE(r.allFinite);
}

TEST(PanelPaint, TwoMicrophonesWithEqAndCurves)
{
    Scene scene(guitarCatalog());
    scene.choose(twoMicState());
    giveCurves(scene.panel);
    scene.panel.onDownload = nullptr; // its marks are paths of the response's width
    Recorder r;
    paintPanel(scene.panel, r);
    EXPECT_FALSE(r.find("drawText", "HPF").empty());
    EXPECT_FALSE(r.find("drawText", "LPF").empty());
    // 200 lies between the whole curves of 240 or 360 points and the coloured runs. The marks pass
    // 3 dB at index 80 (9 * 80 / 239 = 3.01), which splits the response into pieces well below
    // 200.
    size_t longPaths = 0;
    for (const auto* c : r.find("strokePath"))
        longPaths += c->segments >= 200 ? 1 : 0;
    // previous, the EQ response and both spectra as whole paths; the response in runs.
    EXPECT_EQ(longPaths, 4u);
    // A path of n points has n - 1 pieces and neighbouring runs share a point, so the pieces add
    // up to 239 for 240 points, however many runs there are. A gap or an overlap would change the
    // sum.
    size_t runSegments = 0;
    for (const auto* c : r.find("strokePath"))
        if (c->numbers[0] == 1.6f && c->segments > 1)
            runSegments += c->segments - 1;
    EXPECT_EQ(runSegments, 239u) << "the coloured runs cover the response once";
    EXPECT_EQ(speakerIcons(r, "ribbon").size(), 1u);
    EXPECT_EQ(speakerIcons(r, "sm57").size(), 1u) << "the cabinet's own microphone for an empty model";
    EXPECT_EQ(r.depth, 0);
    EXPECT_TRUE(r.allFinite);
}

TEST(PanelPaint, MicrophoneOffIsDrawnAtReducedAlpha)
{
    Scene scene(guitarCatalog());
    State s = twoMicState();
    s.micB.on = false;
    scene.choose(s);
    Recorder r;
    paintPanel(scene.panel, r);
    const auto& look = ui::look();
    ASSERT_FALSE(r.find("drawText", "MIC B").empty());
    EXPECT_EQ(r.find("drawText", "MIC B").front()->colour, ui::withMultipliedAlpha(look.accentLight, 0.45f));
    // An opaque colour at 0.45 gives 255 * 0.45 = 114.75, rounded to 115.
    EXPECT_EQ(r.find("drawText", "MIC B").front()->colour >> 24, 115u);
    EXPECT_EQ(r.find("drawText", "MIC A").front()->colour, look.hot);
    EXPECT_TRUE(speakerIcons(r, "ribbon").empty()) << "an off microphone stands on no speaker";
    // Index 0 is the icon's x; beyond 900 lie the model icons of column B.
    for (const auto* icon : r.find("drawIcon"))
        if (icon->numbers[0] > 900.0f)
            EXPECT_EQ(icon->colour >> 24, 115u) << "column B's model icons";
        else
            EXPECT_EQ(icon->colour >> 24, 255u) << "column A and the speaker";
}

TEST(PanelPaint, CurvesOfTheWrongLengthAreNotDrawn)
{
    Scene scene(guitarCatalog());
    scene.choose(defaultPresetState());
    // Near misses as well as gross ones: one point short, one too many, and a spectrum with the
    // response's 240 points. Curve and marks agree with each other here, so matching lengths alone
    // are not enough.
    scene.panel.curve = ramp(239, 0, -10);
    scene.panel.marks = ramp(239, 0, 9);
    scene.panel.previous = ramp(241, 0, -10);
    scene.panel.pair = ramp(100, -6, 6);
    scene.panel.spectrumA = ramp(240, -10, -80);
    scene.panel.spectrumB = ramp(359, -10, -80);
    Recorder r;
    scene.panel.paintPlot(r);
    // Small marks made of a few segments may remain; a curve would have a hundred or more.
    for (const auto* c : r.find("strokePath"))
        EXPECT_LT(c->segments, 10u);
    EXPECT_TRUE(r.find("gradient").empty());

    // Now only the curve has the right length; the marks still have 239 points.
    scene.panel.curve = ramp(240, 0, -10);
    Recorder mismatch;
    scene.panel.paintPlot(mismatch);
    for (const auto* c : mismatch.find("strokePath"))
        EXPECT_LT(c->segments, 10u) << "marks of another length hide the response";
}

// The response turns from green to red with the pit depth beyond 3 dB, in eight steps up to 6 dB;
// a segment takes the deeper colour of its two ends, and runs of one colour share their ends.
TEST(PanelPaint, ResponseColourFollowsThePitDepth)
{
    constexpr std::uint32_t green = 0xff3fae6a, red = 0xffd5455a;
    // The level is (mark - 3) / 3 * 8, rounded up and held to 0..8: 3.01 gives 0.03 and so level
    // 1, 4.5 gives exactly 4, and 20 stops at 8. Raised values and NaN count as no pit.
    const struct
    {
        const char* name;
        float mark;
        int level;
    } depths[] = {{"no pit", 0.0f, 0},      {"at the threshold", 3.0f, 0}, {"just beyond", 3.01f, 1},
                  {"half way", 4.5f, 4},   {"at full red", 6.0f, 8},      {"deeper", 20.0f, 8},
                  {"raised", -5.0f, 0},    {"not a number", std::numeric_limits<float>::quiet_NaN(), 0}};
    // The response is recognised by its line width of 1.6. The pointers lead into the recorder
    // passed in, which must outlive the result.
    auto responseRuns = [](const Recorder& r)
    {
        std::vector<const Recorder::Call*> runs;
        for (const auto* c : r.find("strokePath"))
            if (c->numbers[0] == 1.6f && c->segments > 1)
                runs.push_back(c);
        return runs;
    };
    for (const auto& d : depths)
    {
        Scene scene(guitarCatalog());
        scene.panel.onDownload = nullptr; // its marks are paths of the response's width
        scene.choose(defaultPresetState());
        scene.panel.curve = ramp(240, 0.0f, -20.0f);
        // With the same mark everywhere there is no colour change, so a single run must hold all
        // 240 points.
        scene.panel.marks.assign(240, d.mark);
        Recorder r;
        scene.panel.paintPlot(r);
        const auto runs = responseRuns(r);
        ASSERT_EQ(runs.size(), 1u) << d.name;
        EXPECT_EQ(runs[0]->segments, 240u) << d.name;
        EXPECT_EQ(runs[0]->colour, ui::mix(green, red, static_cast<float>(d.level) / 8.0f)) << d.name;
    }

    // One deep point (100 of 0..239): the two segments touching it are red, the rest green.
    Scene scene(guitarCatalog());
    scene.panel.onDownload = nullptr;
    scene.choose(defaultPresetState());
    scene.panel.curve = ramp(240, 0.0f, -20.0f);
    scene.panel.marks.assign(240, 0.0f);
    scene.panel.marks[100] = 9.0f;
    Recorder r;
    scene.panel.paintPlot(r);
    const auto runs = responseRuns(r);
    ASSERT_EQ(runs.size(), 3u);
    // Pieces per run: points 0 to 99 make 99, points 99 to 101 make 2, and points 101 to 239 make
    // 138, together 239.
    const std::pair<size_t, std::uint32_t> expected[] = {{99, green}, {2, red}, {138, green}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(runs[i]->segments - 1, expected[i].first) << "run " << i;
        EXPECT_EQ(runs[i]->colour, expected[i].second) << "run " << i;
    }
    // Shared end points: each run starts where the previous one ended.
    EXPECT_EQ(runs[1]->numbers[1], runs[0]->numbers[1 + 7 * 99]);
    // Index 1 is the x of a path's first point, and 1 + 7 * 2 = 15 is the x of the third and last
    // point of the red run.
    EXPECT_EQ(runs[2]->numbers[1], runs[1]->numbers[1 + 7 * 2]);
}

TEST(PanelPaint, NonFiniteValuesAreDrawnAtTheFloor)
{
    Scene scene(guitarCatalog());
    scene.choose(twoMicState());
    giveCurves(scene.panel);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The bad values sit between good ones at the same places in each curve, and the lengths stay
    // right, so the curves are not simply left out.
    for (auto* v : {&scene.panel.curve, &scene.panel.previous, &scene.panel.pair, &scene.panel.marks,
                    &scene.panel.spectrumA, &scene.panel.spectrumB})
    {
        (*v)[3] = nan;
        (*v)[7] = inf;
        (*v)[9] = -inf;
    }
    scene.panel.trail = {{0.1f, 0.2f, nan}, {0.3f, -0.1f, -inf}};
    // Full alpha, so that the trail with its bad values is not faded out of the painting.
    scene.panel.trailAlpha = 1.0f;
    Recorder r;
    paintPanel(scene.panel, r);
    EXPECT_TRUE(r.allFinite);
}

TEST(PanelPaint, DistanceLimitOfOneCentimetreDoesNotDivideByZero)
{
    // A copy, so the shared catalogue stays unchanged for other tests. Centimetres and metres are
    // two separate fields and must be changed together.
    Catalog tight = guitarCatalog();
    tight.distanceMaxCm = 1.0f;
    tight.distanceMaxM = 0.01f;
    Scene scene(tight);
    scene.choose(twoMicState());
    Recorder r;
    paintPanel(scene.panel, r);
    EXPECT_TRUE(r.allFinite);
    // Shows that the cabinet was really painted and the finite result does not come from an empty
    // drawing.
    EXPECT_FALSE(r.find("drawIcon").empty());
}

// Every hover target, fade and drag state the pointer can reach keeps the painting finite and
// its saves balanced.
TEST(PanelPaint, EveryHoverAndDragStatePaintsSoundly)
{
    Scene scene(guitarCatalog());
    State s = twoMicState();
    s.eq.lowPass = 9000;
    scene.choose(s);
    giveCurves(scene.panel);
    double clock = 1.0;
    // The panel reads its time from this variable, so the test moves fades on by exact steps
    // without waiting.
    scene.panel.now = [&clock] { return clock; };
    Panel& p = scene.panel;

    auto paintChecked = [&](const char* what, ui::Point at)
    {
        Recorder r;
        paintPanel(p, r);
        EXPECT_TRUE(r.allFinite) << what << " at " << at.x << ", " << at.y;
        EXPECT_EQ(r.depth, 0) << what;
        EXPECT_EQ(r.lowestDepth, 0) << what;
    };
    // Twenty ticks of 0.03 make 0.6 seconds, in small steps as in a running editor, so fades can
    // move on before the next painting.
    auto settle = [&]
    {
        for (int i = 0; i < 20; ++i)
        {
            clock += 0.03;
            p.tick();
        }
    };

    // A grid of 16 rows by 31 columns over the 960 by 472 panel. The clock moves just 0.05 between
    // points, so paintings can also catch fades on their way.
    for (float y = 2.0f; y < 472.0f; y += 31.0f)
        for (float x = 2.0f; x < 960.0f; x += 31.0f)
        {
            p.hoverAt({x, y});
            clock += 0.05;
            p.tick();
            paintChecked("hover", {x, y});
        }

    // These points are worked out once, before the first press. The drags below change the same
    // panel, so later targets are tried in whatever state the earlier ones left.
    const std::vector<ui::Point> targets = {p.bandPoint(0),
                                            p.bandPoint(1),
                                            {p.filterX(0), p.plotRect().y + 40},
                                            {p.filterX(1), p.plotRect().y + 40},
                                            p.micPoint(0),
                                            p.micPoint(1),
                                            p.angleHandle(0),
                                            {p.distanceTrack(0).x + 3, p.distanceTrack(0).y + 40},
                                            {p.blendRect().x + 20, p.blendRect().y + 3}};
    for (const auto& at : targets)
    {
        // The order follows a real pointer: hover, press, drag, release. The release at the end of
        // each round keeps one drag from running into the next target.
        p.hoverAt(at);
        settle();
        paintChecked("settled hover", at);
        p.pointerDown(at, false);
        paintChecked("press", at);
        p.drag({at.x + 9.0f, at.y - 7.0f});
        paintChecked("drag", at);
        p.release({at.x + 9.0f, at.y - 7.0f});
        paintChecked("release", at);
    }
}

struct SvgState
{
    const char* name;
    // A function rather than a reference, so the catalogue is fetched when the test runs and can
    // also be compared by address to tell bass from guitar.
    const Catalog& (*catalog)();
    State state;
    // When false, no cabinet is chosen and the state above is not used.
    bool chosen;
    bool curves;
};

class PanelSvg : public testing::TestWithParam<SvgState>
{
};

TEST_P(PanelSvg, WellFormedRendersAndBalanced)
{
    Scene scene(GetParam().catalog());
    if (GetParam().chosen)
    {
        State s = GetParam().state;
        // The preset's box is replaced by one that is in the bass catalogue, as a cabinet must be
        // found for the assertion below.
        if (GetParam().catalog == &bassCatalog)
            s.box = bassCatalog().cabs.front().id;
        scene.choose(s);
        ASSERT_GE(scene.panel.chosenCab(), 0);
    }
    if (GetParam().curves)
        giveCurves(scene.panel);
    ui::SvgGraphics svg(960, 472);
    paintPanel(scene.panel, svg);
    const std::string text = svg.document();
    size_t opened = 0, closed = 0;
    // The space after the g keeps out longer tag names that begin with the same letter.
    for (size_t at = text.find("<g "); at != std::string::npos; at = text.find("<g ", at + 1))
        ++opened;
    for (size_t at = text.find("</g>"); at != std::string::npos; at = text.find("</g>", at + 1))
        ++closed;
    EXPECT_EQ(opened, closed);
    // Searches the whole document, so a painted text or id with these lowercase letters would fail
    // here as well.
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_TRUE(tessaly::test::wellFormed(text));
    EXPECT_TRUE(tessaly::test::renders(text));

    // Painted a second time because equal tag counts do not show whether a restore came before its
    // save; lowestDepth does.
    Recorder r;
    paintPanel(scene.panel, r);
    EXPECT_EQ(r.depth, 0);
    EXPECT_EQ(r.lowestDepth, 0);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    States, PanelSvg,
    testing::Values(SvgState{"noCabinet", &guitarCatalog, {}, false, false},
                    SvgState{"defaultPreset", &guitarCatalog, defaultPresetState(), true, false},
                    SvgState{"twoMicsEqCurves", &guitarCatalog, twoMicState(), true, true},
                    SvgState{"bassCatalogue", &bassCatalog, defaultPresetState(), true, true}),
    [](const testing::TestParamInfo<SvgState>& p) { return std::string(p.param.name); });

// The PNG header's width and height, as librsvg wrote them.
std::pair<int, int> pngSize(const std::string& svg)
{
    // This object owns the paths used below, so it has to stay in scope until the PNG has been
    // read.
    const tessaly::test::SvgFile file(svg);
    const std::string command = "rsvg-convert -o '" + file.png().string() + "' '" + file.path.string() + "'";
    // A failed conversion gives a size of 0 by 0, which the caller's comparison then rejects.
    if (std::system(command.c_str()) != 0)
        return {0, 0};
    std::ifstream png(file.png(), std::ios::binary);
    // The 24 bytes are the 8 of the signature, 8 for the first chunk's length and type, and 4 each
    // for width and height. Zero filling makes a short read give 0.
    unsigned char head[24] = {};
    png.read(reinterpret_cast<char*>(head), sizeof head);
    // PNG stores the highest byte first: 0, 0, 1, 164 is 256 + 164 = 420. The bytes must be
    // unsigned, or values above 127 would turn negative.
    auto be32 = [&](int at)
    { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    return {be32(16), be32(20)};
}

TEST(CabinetPictures, GuitarBoxesAt420PixelsPerMetreWithBorder)
{
    const CatalogScope scope(&guitarCatalog());
    const auto& cabs = guitarCatalog().cabs;
    // Fixes the number of pictures, so a cabinet added to the catalogue needs a change here too.
    EXPECT_EQ(cabs.size(), 7u);
    for (const auto& row : cabs)
    {
        SCOPED_TRACE(row.id);
        // The 8 is a border of 4 pixels on both sides, matching the offset of 4 below: a box 0.5 m
        // wide gives 210 + 8 = 218.
        const float w = 420.0f * row.width + 8.0f;
        const float h = 420.0f * row.height + 8.0f;
        ui::SvgGraphics svg(w, h);
        Panel::drawCabinet(svg, row, {4.0f, 4.0f, 420.0f * row.width, 420.0f * row.height}, Panel::Setup{},
                           false, false, 1.0f, false, 5.0f);
        const std::string text = svg.document();
        EXPECT_NE(text.find("width=\"" + ui::svgNumber(w) + "\" height=\"" + ui::svgNumber(h) + "\""),
                  std::string::npos);
        EXPECT_TRUE(tessaly::test::wellFormed(text));
        const auto [pw, ph] = pngSize(text);
        // A PNG has whole pixels while w and h can be fractions, so one pixel of difference is
        // allowed.
        EXPECT_NEAR(pw, w, 1.0);
        EXPECT_NEAR(ph, h, 1.0);
    }
}
} // namespace
} // namespace ravik
