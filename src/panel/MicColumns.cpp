/*
 * Paints one column of controls for each of the two microphones: title, model list and placement
 * presets, with column B mirroring A. Column B also carries the controls that concern the pair,
 * namely alignment, inversion and the time shift. Colours come from the setup and the hover state,
 * and a microphone that is off has its column dimmed. Vertical positions depend on the number of
 * models in the catalogue, so a longer list pushes the lower controls down.
 */
#include "panel/PaintGlyphs.h"
#include "panel/Panel.h"

#include <cmath>

namespace ravik
{
using ui::brightened;
using ui::withMultipliedAlpha;

namespace
{
struct PresetPlace
{
    const char* label;
    float x; // speaker radii, either side
    float distanceM;
    float angle; // degrees
};
constexpr PresetPlace presetPlaces[3] = {
    {"CAP", 0.0f, 0.05f, 0.0f}, {"EDGE", 0.8f, 0.04f, 0.0f}, {"OFF", 0.5f, 0.05f, 35.0f}};

// The tolerances absorb small differences from dragging and rounding: x = -0.81 at 0.042 m and 0
// degrees still counts as EDGE. The presets lie at least 0.3 apart in x, far more than the
// tolerance, so at most one lights up.
bool atPreset(const Panel::Setup::Mic& m, const PresetPlace& p)
{
    return std::abs(std::abs(m.x) - p.x) < 0.02f && std::abs(m.y) < 0.02f &&
           std::abs(m.distance - p.distanceM) < 0.004f && std::abs(m.angle - p.angle) < 1.0f;
}

// "+0.25 ms", "-1.00 ms", "0.00 ms".
std::string shiftText(float shiftMs)
{
    // Negative zero compares equal to 0.0f and is replaced here, or it could print as "-0.00".
    const double v = shiftMs == 0.0f ? 0.0 : static_cast<double>(shiftMs);
    return (v > 0.0 ? "+" : "") + ui::fixedText(v, 2) + " ms";
}
} // namespace

Panel::FRect Panel::micColumnRect(int column) const
{
    return {columnX(column), 0.0f, 108.0f, static_cast<float>(stripTop())};
}

// Hover counts only with part and index both at -1, meaning the control as a whole.
std::uint32_t Panel::toggleColour(bool on, int control) const
{
    const auto& look = ui::look();
    const bool hovered = hover.id == control && hover.part == -1 && hover.index == -1;
    if (on)
        return hovered ? brightened(look.hot, 0.3f) : look.hot;
    return hovered ? look.text : look.faintText;
}

void Panel::paintMicColumn(ui::Graphics& g, int c) const
{
    const auto& look = ui::look();
    const auto& cat = catalog();
    const float x0 = columnX(c);
    const std::uint32_t h = c == 0 ? look.hot : look.accentLight;
    const float opacity = micOn(c) ? 1.0f : 0.45f;
    const ui::TextFlags outwards = c == 0 ? ui::justify::centredLeft : ui::justify::centredRight;
    const Catalog::CabRow* row = chosenRow();
    const std::string& model = mic(c).model;
    // An empty model means that the cabinet row's own microphone is in use, so that one is marked
    // in the list.
    const std::string current = model.empty() && row != nullptr ? row->mic : model;
    // Applies the column's opacity last, so the highlights of a microphone that is off are dimmed
    // as well.
    auto stateColour = [&](bool on, bool hovered, std::uint32_t idle)
    {
        const std::uint32_t colour = on ? (hovered ? brightened(h, 0.3f) : h) : hovered ? look.text : idle;
        return withMultipliedAlpha(colour, opacity);
    };

    g.setColour(withMultipliedAlpha(h, opacity));
    g.drawText(c == 0 ? "MIC A" : "MIC B", {x0, 0.0f, 108.0f, 18.0f}, 13.0f, 0.08f, outwards);

    for (size_t j = 0; j < cat.micIds.size(); ++j)
    {
        const std::string& id = cat.micIds[j];
        const float y = 22.0f + 18.0f * static_cast<float>(j);
        const bool hovered = hover.id == hitModel && hover.part == c && hover.index == static_cast<int>(j);
        const std::uint32_t colour = stateColour(id == current, hovered, look.faintText);
        // Icons sit at the column's outer edge: A has its icon at 0 to 12 and text at 20 to 108, B
        // has text at 0 to 88 and its icon at 96 to 108.
        const FRect icon{c == 0 ? x0 : x0 + 96.0f, y + 1.0f, 12.0f, 16.0f};
        g.drawIcon(id, icon, colour, 0.0f, {icon.x + 6.0f, icon.y + 8.0f});
        g.setColour(colour);
        // Without a label of its own, a model shows its id in capitals.
        g.drawText(j < cat.micLabels.size() ? cat.micLabels[j] : ui::upper(id),
                   {c == 0 ? x0 + 20.0f : x0, y, 88.0f, 18.0f}, 13.0f, 0.06f, outwards);
    }

    for (int p = 0; p < 3; ++p)
    {
        const bool hovered = hover.id == hitPreset && hover.part == c && hover.index == p;
        g.setColour(stateColour(atPreset(mic(c), presetPlaces[p]), hovered, look.dimText));
        g.drawText(presetPlaces[p].label, presetRect(c, p), 13.0f, 0.06f, ui::justify::centred);
    }

    // The remaining controls exist once for both microphones, and column B draws them.
    if (c != 1)
        return;
    const float m = static_cast<float>(cat.micIds.size());
    const float y1 = 18.0f * m + 48.0f;
    // Alignment and inversion relate one microphone to the other, so they light only while both
    // are on, even if their flags stay set.
    const bool both = setup.aOn && setup.bOn;
    g.setColour(toggleColour(both && setup.align, hitAlign));
    g.drawText("ALIGN", {x0, y1, static_cast<float>(labelWidth("ALIGN")), 18.0f}, 13.0f, 0.06f,
               ui::justify::centredLeft);
    g.setColour(toggleColour(both && setup.invert, hitInvert));
    g.drawText("\xc3\x98", {static_cast<float>(width()) - 26.0f, y1, 20.0f, 18.0f}, 13.0f, 0.0f,
               ui::justify::centredRight);

    // One row holds both texts, the value at the left and its caption at the right.
    const FRect timeRow{x0, 18.0f * m + 68.0f, 108.0f, 18.0f};
    g.setColour(withMultipliedAlpha(look.faintText, opacity));
    g.drawText("TIME", timeRow, 13.0f, 0.06f, ui::justify::centredRight);
    g.setColour(withMultipliedAlpha(setup.shift != 0.0f ? h : look.dimText, opacity));
    g.drawText(shiftText(setup.shift), timeRow, 13.0f, 0.0f, ui::justify::centredLeft);

    const float xb = static_cast<float>(width()) - 108.0f;
    const float yb = 18.0f * m + 89.0f;
    g.setColour(look.line);
    g.fillRoundedRect({xb, yb + 2.0f, 96.0f, 2.0f}, 1.0f);
    g.fillRect({xb + 47.5f, yb - 1.0f, 1.0f, 8.0f});
    g.setColour(withMultipliedAlpha(h, opacity));
    // The slider covers -1 to 1 ms, and a shift beyond that rests at the end of the track while
    // the text shows the real value. A shift of 0.25 puts the knob's centre at 0.625 * 96 = 60 px;
    // the further 3 px taken off are half its width.
    const float shift = std::clamp(paint::finiteOr(setup.shift, 0.0f), -1.0f, 1.0f);
    g.fillRoundedRect({xb + (0.5f * shift + 0.5f) * 96.0f - 3.0f, yb - 3.0f, 6.0f, 12.0f}, 2.0f);
}
} // namespace ravik
