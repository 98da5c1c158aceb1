#pragma once

// The toolkit-free drawing layer: the one interface the panel paints through, its value
// types, the SVG writer, the ui look, the microphone icons and two small helpers. Nothing
// here names a toolkit type: colours are ARGB words, geometry is float pixels with y
// downwards, angles are radians clockwise from 12 o'clock, text is UTF-8.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ravik::ui
{
// UTF-8 bytes; the default text width estimate counts them.
using String = std::string;

template <typename T>
struct Rectangle
{
    T x{};
    T y{};
    T width{};
    T height{};

    constexpr T right() const { return x + width; }
    constexpr T bottom() const { return y + height; }
    bool operator==(const Rectangle&) const = default;
};

struct Point
{
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Point&) const = default;
};

// A linear gradient runs from (x1, y1) to (x2, y2); a radial one is centred on (x1, y1)
// and reaches colour2 at the distance of (x2, y2).
struct Gradient
{
    std::uint32_t colour1 = 0;
    float x1 = 0.0f;
    float y1 = 0.0f;
    std::uint32_t colour2 = 0;
    float x2 = 0.0f;
    float y2 = 0.0f;
    bool radial = false;
};

// join: 0 miter, 1 round, 2 bevel; cap: 0 butt, 1 square, 2 round. Other values draw as
// miter and butt.
struct Stroke
{
    float width = 1.0f;
    int join = 0;
    int cap = 0;
};

struct Path
{
    enum class Kind : std::uint8_t
    {
        move = 0,
        line = 1,
        arc = 2,
    };

    // Arc: centre (x, y), radii along the ellipse's own axes, its clockwise rotation, and
    // the angles it runs between, clockwise when toAngle > fromAngle.
    struct Segment
    {
        Kind kind = Kind::move;
        float x = 0.0f;
        float y = 0.0f;
        float rx = 0.0f;
        float ry = 0.0f;
        float rotation = 0.0f;
        float fromAngle = 0.0f;
        float toAngle = 0.0f;
        bool newSubPath = false;
    };

    std::vector<Segment> segments;

    void moveTo(float x, float y);
    void lineTo(float x, float y);
    // The outline of fillColumns' columns: from the floor at the first edge along every column's
    // top to the floor at the last edge (closed by a fill).
    static Path columns(const std::vector<float>& edges, const std::vector<float>& tops, float floor);
    // Always begins a new sub-path.
    void arc(float cx, float cy, float rx, float ry, float rotation, float fromAngle, float toAngle);
};

// Justification bits with the toolkit's values. Neither left/right/centredX: left; neither
// top/bottom/centredY: vertically centred.
using TextFlags = int;
namespace justify
{
inline constexpr TextFlags left = 1;
inline constexpr TextFlags right = 2;
inline constexpr TextFlags centredX = 4;
inline constexpr TextFlags top = 8;
inline constexpr TextFlags bottom = 16;
inline constexpr TextFlags centredY = 32;
inline constexpr TextFlags centred = 36;
inline constexpr TextFlags centredLeft = 33;
inline constexpr TextFlags centredRight = 34;
inline constexpr TextFlags topLeft = 9;
} // namespace justify

// Every drawing operation uses the current paint (a plain colour or a gradient in surface
// coordinates); outlines stroke with it. drawText and drawIcon leave the paint unchanged.
// fillColumns fills columns standing on the line y = floor: column i spans x from edges[i] to
// edges[i + 1] and y from tops[i] down to the floor (edges rise; a column whose top is not above
// the floor, or whose edges meet, is empty). Hundreds of abutting columns fill as one shape,
// where as many rectangles would each pay the rasteriser's set-up and the gradient's table.
// drawLayer fills `area` with the look's background and draws over it what `paint` draws and
// then what `over` draws (if set), all of it inside `area`; both start from the paint of the
// moment, which is as before afterwards.
// A screen may keep the picture `paint` makes as one opaque picture and show it again while
// layer `id` makes the same drawing calls: a part that rarely changes under one (`over`) that
// changes every frame.
class Graphics
{
public:
    virtual ~Graphics() = default;

    virtual void setColour(std::uint32_t argb) = 0;
    virtual void setGradient(const Gradient& gradient) = 0;
    virtual void fillRect(Rectangle<float> r) = 0;
    virtual void fillRoundedRect(Rectangle<float> r, float corner) = 0;
    virtual void drawRoundedRect(Rectangle<float> r, float corner, float width) = 0;
    virtual void drawLine(float x1, float y1, float x2, float y2, float width) = 0;
    virtual void fillEllipse(Rectangle<float> r) = 0;
    virtual void drawEllipse(Rectangle<float> r, float width) = 0;
    virtual void strokePath(const Path& path, const Stroke& stroke) = 0;
    virtual void clipTo(Rectangle<int> r) = 0;
    virtual bool intersectsClip(Rectangle<int> r) = 0;
    virtual void saveState() = 0;
    virtual void restoreState() = 0;
    // One line at font height `size`; tracking adds that fraction of the height after each
    // glyph. Never wrapped or clipped.
    virtual void drawText(const String& text, Rectangle<float> area, const float& size, float tracking,
                          TextFlags flags) = 0;
    // The microphone icon `id` tinted with argb, fitted into area keeping its proportions,
    // rotated by angle radians clockwise about pivot.
    virtual void drawIcon(const String& id, Rectangle<float> area, std::uint32_t argb, float angle,
                          Point pivot) = 0;
    virtual void fillColumns(const std::vector<float>& edges, const std::vector<float>& tops,
                             float floor) = 0;
    // By default the layer is drawn afresh, as a surface that keeps no pictures does.
    virtual void drawLayer(int id, Rectangle<int> area, const std::function<void(Graphics&)>& paint,
                           const std::function<void(Graphics&)>& over);
};

// Records drawing calls as an SVG document. The text form is fixed: the same calls give the
// same bytes, whatever the process locale. Text and icons are not written.
class SvgGraphics final : public Graphics
{
public:
    SvgGraphics(float width, float height);

    void setColour(std::uint32_t argb) override;
    void setGradient(const Gradient& gradient) override;
    void fillRect(Rectangle<float> r) override;
    void fillRoundedRect(Rectangle<float> r, float corner) override;
    void drawRoundedRect(Rectangle<float> r, float corner, float width) override;
    void drawLine(float x1, float y1, float x2, float y2, float width) override;
    void fillEllipse(Rectangle<float> r) override;
    void drawEllipse(Rectangle<float> r, float width) override;
    void strokePath(const Path& path, const Stroke& stroke) override;
    void clipTo(Rectangle<int> r) override;
    bool intersectsClip(Rectangle<int> r) override;
    void saveState() override;
    void restoreState() override;
    void drawText(const String& text, Rectangle<float> area, const float& size, float tracking,
                  TextFlags flags) override;
    void drawIcon(const String& id, Rectangle<float> area, std::uint32_t argb, float angle,
                  Point pivot) override;
    void fillColumns(const std::vector<float>& edges, const std::vector<float>& tops, float floor) override;

    // The whole document; may be called at any time and more than once.
    std::string document() const;

    struct Saved
    {
        std::uint32_t colour;
        int gradient;
        int openedGroups;
    };

private:
    void fillAttrs();
    void strokeAttrs(float width);
    void rectGeometry(Rectangle<float> r);
    void ellipseGeometry(Rectangle<float> r);

    float width;
    float height;
    std::string defs;
    std::string body;
    std::uint32_t colour = 0;
    int gradient = -1;
    int nextGradient = 0;
    int nextClip = 0;
    int openGroups = 0;
    std::vector<Saved> saved;
};

// The number form of the SVG writer: two decimals with a point whatever the locale,
// trailing zeros and a bare point removed, |v| < 0.005 and non-finite values as 0.
std::string svgNumber(double v);

// v with `decimals` decimals as printf "%.*f" writes it in the C locale, whatever the process
// locale; non-finite values as 0.
std::string fixedText(double v, int decimals);

// The ui look: the palette of the whole user interface and the text metrics that layout
// and painting measure with. The screen host replaces the metrics by the toolkit's own.
struct Look
{
    std::uint32_t hot = 0xffff8a3d;
    std::uint32_t accent = 0xff9778ff;
    std::uint32_t accentLight = 0xffb9a6ff;
    std::uint32_t background = 0xff111119;
    std::uint32_t surface = 0xff15151f;
    std::uint32_t well = 0xff050509;
    std::uint32_t tint = 0x1f9778ff;
    std::uint32_t line = 0x3d9778ff;
    std::uint32_t text = 0xffece9f6;
    std::uint32_t dimText = 0xffa6a2bd;
    std::uint32_t faintText = 0xff6f6b86;

    // Width of one line of text at font height `size` with tracking; by default a byte
    // count estimate.
    std::function<float(const String& text, float size, float tracking)> width;
    // Distance from the top of a line to its baseline at font height `size`.
    std::function<float(float size)> ascent;

    Look();

    // Palette position 0 (hot) to 10 (faintText); 0 outside that range.
    std::uint32_t palette(int index) const;

    static constexpr int paletteSize = 11;
};

// The process-wide ui look, built on first use and kept for the run (message thread).
Look& look();

// The SVG text of a microphone model's icon (view box 36 x 96, ink "#000000"), or of its
// opaque one-colour silhouette with the id suffix "-solid"; null for an unknown id. The
// pointers stay valid for the run. Message thread only.
const char* micIcon(const std::string& id);

// The ids of the built-in icons, in a fixed order.
const std::vector<std::string>& micIconIds();

// Colour rules of the panel, on ARGB words.
// Alpha replaced by a fraction: nearest integer of 255 a, clamped to 0..255.
std::uint32_t withAlpha(std::uint32_t argb, float alpha);
// Alpha multiplied by a factor: nearest integer, clamped to 0..255.
std::uint32_t withMultipliedAlpha(std::uint32_t argb, float factor);
// Each colour channel c becomes 255 - (255 - c) / (1 + f), truncated; alpha kept.
std::uint32_t brightened(std::uint32_t argb, float f);
// a blended towards b by t (0 gives a, 1 gives b), premultiplied in 8-bit fixed point.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t);

// Fits an editor size to a fixed height range and the widths that height allows.
struct SizeRule
{
    struct Size
    {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    int baseHeight = 530;
    int baseWidth = 960;
    int maxWidth = 960;
    double minScale = 0.6;
    double maxScale = 3.0;

    Size constrain(Size s) const;
    // The constrained size, shrunk to fit `available` where the scale range allows; never
    // below the minimum scale, so it can stay larger than a very small area.
    Size fitInto(Size wanted, Size available) const;
};
} // namespace ravik::ui
