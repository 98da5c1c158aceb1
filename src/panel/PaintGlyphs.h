#pragma once

// Small pictures and colour rules shared by the panel's painting.
#include "ui/Graphics.h"

#include <cstdint>
#include <string>

namespace ravik::paint
{
using FRect = ui::Rectangle<float>;
using IRect = ui::Rectangle<int>;

// Each colour channel c becomes 255 - (255 - c) / 1.3: the panel's "lightened" state.
inline std::uint32_t lightened(std::uint32_t argb)
{
    return ui::brightened(argb, 0.3f);
}

// Nearest integer, halves away from zero; non-finite and absurd values never reach the
// conversion (that would be undefined).
int nearest(float v);
IRect nearestRect(FRect r);

// A value that will become a coordinate: non-finite values are taken as `floor`.
inline float finiteOr(float v, float floor)
{
    return v - v == 0.0f ? v : floor;
}

FRect circleBox(ui::Point centre, float diameter);

// The back kind's picture (0 closed, 1 ported, 2 open, 3 half) in r.
void drawBackGlyph(ui::Graphics& g, int kind, FRect r, std::uint32_t colour);
// The voicing's response shape, or the cone for an empty id.
void drawVoicingGlyph(ui::Graphics& g, const std::string& id, FRect r, std::uint32_t colour, float lineWidth);
// A horn plate with mouth and throat, `size` pixels per metre.
void drawHornGlyph(ui::Graphics& g, ui::Point centre, float size, std::uint32_t colour);

// The labels of the back kinds, "CLOSED" to "HALF"; empty for other values.
const char* backLabel(int kind);
} // namespace ravik::paint
