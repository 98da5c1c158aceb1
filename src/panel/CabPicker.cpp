/*
 * Hosts a Panel inside a JUCE component. Mouse events, size changes and timer ticks are passed on
 * to the panel, which asks for repaints through the two hooks set in the constructor, and paint()
 * draws it through a Drawn layer. Calls that need catalogue data first open a CatalogScope on
 * catalogInUse, so the panel and the free lookup functions work on this picker's catalogue; the
 * private paint helpers rely on the scope paint() holds. New entry points that reach catalogue
 * data need the same scope.
 */
#include "panel/CabPicker.h"

#include "panel/PaintGlyphs.h"
#include "synth/Dip.h"
#include "synth/Eq.h"

#include <algorithm>
#include <cmath>

namespace ravik
{
namespace
{
// The EQ chain is both built and evaluated at this rate when the marks are derived, whatever rate
// the audio runs at.
constexpr double markRate = 48000.0;

// Frequency of point i of a 240-point curve.
double curveHz(std::size_t i)
{
    // Logarithmic spacing: point 0 is 30 Hz and point 239 is 30 * 400 = 12000 Hz.
    return 30.0 * std::pow(400.0, static_cast<double>(i) / 239.0);
}

ui::Point positionOf(const juce::MouseEvent& e)
{
    return {e.position.x, e.position.y};
}
} // namespace

// The public hooks and flags are references to the panel's own members, so whatever the editor
// assigns to them lands in the panel without any forwarding.
CabPicker::CabPicker()
    : onChange(panel.onChange)
    , onPreset(panel.onPreset)
    , onPreview(panel.onPreview)
    , onClose(panel.onClose)
    , onDownload(panel.onDownload)
    , onFormats(panel.onFormats)
    , onFind(panel.onFind)
    , showFooter(panel.showFooter)
    , onPlotMenu(panel.onPlotMenu)
    , hasSpectrum(panel.hasSpectrum)
{
    panel.repaint = [this] { repaint(); };
    panel.repaintArea = [this](Panel::IRect r) { repaint(r.x, r.y, r.width, r.height); };
    // The panel paints all of itself, the background too: the window need not paint under it.
    setOpaque(true);
    startTimer(30);
}

CabPicker::~CabPicker()
{
    // Ends the ticks before the panel they call is destroyed.
    stopTimer();
}

// Keeps the pointer without owning the catalogue; later calls read through it, so it must stay
// alive until another one is set. The reset runs with the new catalogue in scope, before
// catalogInUse changes.
void CabPicker::setCatalog(const Catalog* c)
{
    if (c != catalogInUse)
    {
        // The transient state (hover, drag, cabinet index) refers to the old catalogue's rows.
        const CatalogScope scope(c);
        panel.resetInteraction();
    }
    catalogInUse = c;
    repaint();
}

void CabPicker::setSetup(int cab, Panel::Setup setup)
{
    const CatalogScope scope(catalogInUse);
    panel.setSetup(cab, std::move(setup));
}

void CabPicker::setResponse(std::vector<float> curve, std::vector<float> previous, std::vector<float> pair)
{
    const CatalogScope scope(catalogInUse);
    panel.curve = std::move(curve);
    panel.previous = std::move(previous);
    panel.pair = std::move(pair);

    // The marks judge the placement, not the user's EQ: its gain is taken out first.
    std::vector<float> judged = panel.curve;
    const auto chain = synth::eqChain(panel.setup.eq, markRate);
    // curveHz only fits 240 points, so a curve of another length is judged with the EQ still in
    // it.
    if (!chain.empty() && judged.size() == 240)
        for (std::size_t i = 0; i < judged.size(); ++i)
            judged[i] -= static_cast<float>(synth::chainDb(chain, curveHz(i), markRate));

    const Catalog& cat = catalog();
    panel.marks = synth::pitDepths(judged);
    // A mark is the depth beyond a limit 3 dB under pitRedDb. If pitRedDb were 10, a 12 dB pit
    // would give 5 and anything up to 7 dB would give 0.
    for (float& mark : panel.marks)
        mark = std::max(mark - (cat.pitRedDb - 3.0f), 0.0f);
    // The comb curve is merged point by point, so it is left out unless it has as many points as
    // the marks.
    if (panel.pair.size() == panel.marks.size())
    {
        for (std::size_t i = 0; i < panel.marks.size(); ++i)
        {
            const float hz = 30.0f * std::pow(400.0f, static_cast<float>(i) / 239.0f);
            const float d = hz >= 2000.0f ? cat.combTopRedDb - 3.0f : 0.0f;
            // A notch in the pair curve is negative, so its sign is turned to get a depth, and the
            // larger of the two marks wins. Allowance is made only from 2 kHz up: if combTopRedDb
            // were 9, a 10 dB notch would count 4 at 3 kHz but the full 10 at 1 kHz.
            panel.marks[i] = std::max(panel.marks[i], -panel.pair[i] - d);
        }
    }
    repaintStrip();
}

void CabPicker::setSpectra(std::vector<float> a, std::vector<float> b)
{
    // Empty spectra replacing empty ones change nothing on screen, so no repaint is asked for.
    if (a.empty() && b.empty() && panel.spectrumA.empty() && panel.spectrumB.empty())
        return;
    panel.spectrumA = std::move(a);
    panel.spectrumB = std::move(b);
    repaintStrip();
}

void CabPicker::showSpectrum(bool on)
{
    panel.spectrumOn = on;
    if (!on)
    {
        // Dropped so that switching the display on again does not start with old curves.
        panel.spectrumA.clear();
        panel.spectrumB.clear();
    }
    repaintStrip();
}

// Marks only the strip as dirty, which lets paint() skip the rest of the panel; the full repaint
// is the fallback when the area hook is unset.
void CabPicker::repaintStrip()
{
    const CatalogScope scope(catalogInUse);
    const auto r = panel.stripRect();
    if (panel.repaintArea)
        panel.repaintArea(r);
    else if (panel.repaint)
        panel.repaint();
}

// Being static, it has no catalogue of its own and reads the one current on the calling thread. A
// cabinet without a row yields a document with no cabinet drawn.
std::string CabPicker::boxSvg(int cab, float width, float height, juce::Rectangle<float> area)
{
    useHostLook();
    ui::SvgGraphics svg(width, height);
    if (const auto* row = cabRow(cab))
        Panel::drawCabinet(svg, *row, {area.getX(), area.getY(), area.getWidth(), area.getHeight()},
                           Panel::Setup{}, false, false);
    return svg.document();
}

void CabPicker::useHostLook()
{
    const Look& host = look();
    ui::Look& l = ui::look();
    // The order must match the indices of Look::palette, from hot at 0 to faintText at 10, or
    // colours would land in the wrong roles.
    std::uint32_t* colours[] = {&l.hot,  &l.accent, &l.accentLight, &l.background, &l.surface,  &l.well,
                                &l.tint, &l.line,   &l.text,        &l.dimText,    &l.faintText};
    // Colours are copied, not referenced, so a change in the toolkit look shows only after the
    // next call; paint() makes one each time.
    for (int i = 0; i < ui::Look::paletteSize; ++i)
        *colours[i] = host.palette(i).getARGB();

    // Measured through the look at each call, so a font installed later is measured too.
    l.width = [](const ui::String& text, float size, float tracking)
    {
        const Look& h = look();
        const juce::Font font = h.font ? h.font(size) : juce::Font(size);
        const juce::String s = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
        return h.textWidth ? h.textWidth(s, font, tracking) : trackedTextWidth(s, font, tracking);
    };
    l.ascent = [](float size)
    {
        const Look& h = look();
        return (h.font ? h.font(size) : juce::Font(size)).getAscent();
    };
}

void CabPicker::paint(juce::Graphics& g)
{
    const CatalogScope scope(catalogInUse);
    useHostLook();
    // Where this component lies in the window it is painted with: the window's pixels start on
    // whole device pixels, so the picker's own fraction of a device pixel follows from it.
    const auto* window = getTopLevelComponent();
    Drawn d(g, &layers,
            window != this ? window->getLocalPoint(this, juce::Point<float>()) : juce::Point<float>());
    const auto& l = ui::look();
    const int w = getWidth();
    const int h = getHeight();
    const int top = panel.stripTop();
    const int footer = panel.footerHeight();

    // The background where the panel's layers, opaque themselves, do not lie.
    {
        // The exclusions last only for this block; if they stayed, the panel could not draw in
        // those areas.
        const juce::Graphics::ScopedSaveState saved(g);
        for (const auto& r : panel.opaqueAreas())
            g.excludeClipRegion({r.x, r.y, r.width, r.height});
        g.fillAll(juce::Colour(l.background));
    }

    // True when the dirty region touches the part above the strip or the footer. When only the
    // strip is dirty, as for a new spectrum, the panel's main paint and speaker view are skipped.
    const bool halves = g.clipRegionIntersects({0, 0, w, top}) ||
                        (footer > 0 && g.clipRegionIntersects({0, h - footer, w, footer}));
    if (halves)
        panel.paint(d);

    // The divider at x = 473 is drawn over the panel's background but under the speaker view, and
    // leaves the strip free. Without a footer the second piece has no height.
    d.setColour(l.tint);
    d.fillRect({473.0f, 0.0f, 1.0f, static_cast<float>(top)});
    d.fillRect({473.0f, static_cast<float>(h - footer), 1.0f, static_cast<float>(footer)});

    if (halves)
        panel.paintSpeakerView(d);
    panel.paintPlot(d);
    // The icon and the help come last because they lie over what is already painted.
    paintRowIcon(d);
    paintHelp(d);
}

// The hovered model row's microphone, enlarged beside its column. A silhouette in the
// background colour goes under it so the curves behind do not show through its shading.
void CabPicker::paintRowIcon(ui::Graphics& g) const
{
    const float c = std::clamp(panel.modelIconFade(), 0.0f, 1.0f);
    const int column = panel.lastModelColumn();
    const int row = panel.lastModelRow();
    const Catalog& cat = catalog();
    const Catalog::CabRow* cabinet = cabRow(panel.chosenCab());
    // Row and column index the catalogue and the panel's columns below, so both are checked
    // against the catalogue in use now.
    if (c <= 0.0f || cabinet == nullptr || column < 0 || column > 1 || row < 0 ||
        row >= static_cast<int>(cat.micIds.size()))
        return;

    const auto& l = ui::look();
    // Smoothstep easing: the fade starts and ends gently. A fade of 0, 0.5 and 1 gives heights of
    // 12, 66 and 120 pixels, with the width at 3/8 of the height.
    const float e = (3.0f - 2.0f * c) * c * c;
    const float size = 108.0f * e + 12.0f;
    const float iconWidth = size * 36.0f / 96.0f;
    float right = panel.columnX(0) - 10.0f;
    if (column == 1)
    {
        float widest = 0.0f;
        // Clearing the widest label, not just the hovered one, keeps the icon's right edge the
        // same for all rows.
        for (const auto& label : cat.micLabels)
            widest = std::max(widest, Panel::textWidth(label, 13.0f, 0.06f));
        right = panel.columnX(1) + 108.0f - 32.0f - widest;
    }
    const float middle = 22.0f + 18.0f * static_cast<float>(row) + 9.0f;
    const float top = static_cast<float>(panel.stripTop());
    // Centred on the row but held 6 pixels inside the area above the strip. Row 2 has its middle
    // at 67, so a full-size icon starts at 7; row 0 would start at -29 and is moved to 6. The
    // lower limit is applied last and wins if both cannot hold.
    const float y = std::min(std::max(middle - size / 2.0f, 6.0f), top - 6.0f - size);
    const ui::Rectangle<float> box{right - iconWidth, y, iconWidth, size};
    const ui::Point pivot{box.x + box.width / 2.0f, box.y + box.height / 2.0f};

    const std::string& id = cat.micIds[static_cast<std::size_t>(row)];
    const Panel::Setup::Mic& m = column == 0 ? panel.setup.a : panel.setup.b;
    // An empty model stands for the cabinet's own microphone, so that row is highlighted too.
    const std::string& current = m.model.empty() ? cabinet->mic : m.model;
    const std::uint32_t ink = id == current ? (column == 0 ? l.hot : l.accentLight) : l.text;
    g.drawIcon(id + "-solid", box, ui::withMultipliedAlpha(l.background, e), 0.0f, pivot);
    g.drawIcon(id, box, ui::withMultipliedAlpha(ink, e), 0.0f, pivot);
}

// Draws the question mark at the strip's corner and, when a help text is open, its box over
// everything else.
void CabPicker::paintHelp(ui::Graphics& g) const
{
    const auto& l = ui::look();
    const float top = static_cast<float>(panel.stripTop());
    const bool pinned = panel.helpIsPinned();
    const bool open = panel.openHelp() >= 0;
    const bool lit = open || panel.hovered().id == Panel::hitHelpSpot;
    const ui::Rectangle<float> spot{8.5f, top + 3.5f, 17.0f, 17.0f};
    const std::uint32_t ring = lit ? paint::lightened(l.hot) : l.hot;

    g.setColour(l.surface);
    g.fillEllipse(spot);
    g.setColour(ring);
    // The pinned ring is thicker but inset by 0.3, so it grows inwards and its outer edge hardly
    // moves.
    if (pinned)
        g.drawEllipse({spot.x + 0.3f, spot.y + 0.3f, spot.width - 0.6f, spot.height - 0.6f}, 1.8f);
    else
        g.drawEllipse(spot, 1.3f);
    g.drawText("?", spot, 13.0f, 0.0f, ui::justify::centred);

    if (!open)
        return;
    const auto box = panel.helpBoxRect();
    g.setColour(ui::withAlpha(l.surface, 247.0f / 255.0f));
    g.fillRoundedRect(box, 6.0f);
    g.setColour(pinned ? ui::withAlpha(l.hot, 178.0f / 255.0f) : ui::withAlpha(l.accent, 153.0f / 255.0f));
    // The half-pixel inset puts the one-pixel outline wholly inside the box.
    g.drawRoundedRect({box.x + 0.5f, box.y + 0.5f, box.width - 1.0f, box.height - 1.0f}, 6.0f, 1.0f);
    g.setColour(l.text);
    float lineY = box.y + 12.0f;
    for (const auto& line : panel.helpLines())
    {
        if (line.empty())
        {
            // An empty line is a gap of 8 pixels instead of a full 18. The box's height comes from
            // the panel, so changing these steps here alone would make text and box disagree.
            lineY += 8.0f;
            continue;
        }
        g.drawText(line, {box.x + 14.0f, lineY, box.width - 28.0f, 18.0f}, 13.0f, 0.0f,
                   ui::justify::centredLeft);
        lineY += 18.0f;
    }
}

void CabPicker::resized()
{
    const CatalogScope scope(catalogInUse);
    panel.setSize(getWidth(), getHeight());
}

// Like the other mouse handlers, passes the position on unchanged, since the panel fills the
// component from its top left corner.
void CabPicker::mouseMove(const juce::MouseEvent& e)
{
    const CatalogScope scope(catalogInUse);
    panel.hoverAt(positionOf(e));
}

void CabPicker::mouseExit(const juce::MouseEvent&)
{
    const CatalogScope scope(catalogInUse);
    panel.leave();
}

void CabPicker::mouseDown(const juce::MouseEvent& e)
{
    const CatalogScope scope(catalogInUse);
    panel.pointerDown(positionOf(e), e.mods.isRightButtonDown());
}

void CabPicker::mouseDrag(const juce::MouseEvent& e)
{
    const CatalogScope scope(catalogInUse);
    panel.drag(positionOf(e));
}

void CabPicker::mouseUp(const juce::MouseEvent& e)
{
    const CatalogScope scope(catalogInUse);
    panel.release(positionOf(e));
}

void CabPicker::mouseDoubleClick(const juce::MouseEvent& e)
{
    const CatalogScope scope(catalogInUse);
    panel.doubleClick(positionOf(e));
}

void CabPicker::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const CatalogScope scope(catalogInUse);
    // Undoes the system's reversed scrolling, so the panel sees the same sign for the same wheel
    // movement under either setting.
    panel.wheel(positionOf(e), wheel.isReversed ? -wheel.deltaY : wheel.deltaY);
}

// Called from the message loop, outside any other call's scope, so it must open its own before the
// panel looks anything up.
void CabPicker::timerCallback()
{
    const CatalogScope scope(catalogInUse);
    panel.tick();
}
} // namespace ravik
