/*
 * Turns drawing calls into the text of an SVG document. Shapes and groups are appended to body in
 * call order, while gradients and clip rectangles go to defs and are referred to by numbered ids.
 * The current paint is either a plain colour or a gradient number, and each shape writes it into
 * its own attributes, so the paint must be set before the shape is drawn. saveState and
 * restoreState bracket changes of paint and clip. document() assembles the result and leaves the
 * recorded state untouched.
 */
#include "ui/Graphics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ravik::ui
{
std::string svgNumber (double v)
{
    if (!std::isfinite (v) || std::abs (v) < 0.005)
        return "0";
    std::string text = fixedText (v, 2);
    // The two decimals guarantee a point in the text, and the point stops this loop, so the zeros
    // of 100 itself survive.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (text == "-0" || text.empty())
        return "0";
    return text;
}

std::string fixedText (double v, int decimals)
{
    // to_chars never consults the locale: a host that sets a comma decimal point must not
    // change the text.
    if (!std::isfinite (v))
        v = 0.0;
    // Large enough for any finite double: up to 309 digits before the point, a sign, the point and
    // 17 decimals.
    char buffer[400];
    const auto result =
        std::to_chars (buffer, buffer + sizeof buffer, v, std::chars_format::fixed, std::clamp (decimals, 0, 17));
    return result.ec == std::errc() ? std::string (buffer, result.ptr) : std::string ("0");
}

namespace
{
constexpr const char* svgNamespace = "http://www.w3.org/2000/svg";

// The value is written without escaping, so it must not contain quotes or markup characters.
void attr(std::string& out, const char* name, const std::string& value)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

void numAttr(std::string& out, const char* name, double v)
{
    attr(out, name, svgNumber(v));
}

std::string colourText(std::uint32_t argb)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "#";
    // Six hex digits from bit 23 down; the alpha byte is left out, so 0xff3366cc gives "#3366cc".
    for (int shift = 20; shift >= 0; shift -= 4)
        text += hex[(argb >> shift) & 0xfu];
    return text;
}

void opacityAttr(std::string& out, const char* name, std::uint32_t argb)
{
    const std::uint32_t alpha = argb >> 24;
    // Full opacity is the SVG default and is not written. An alpha of 128 gives 128 / 255, written
    // as "0.5".
    if (alpha != 255)
        numAttr(out, name, static_cast<float>(alpha) / 255.0f);
}

std::string gradientRef(int n)
{
    return "url(#g" + std::to_string(n) + ")";
}

bool finite(Rectangle<float> r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// SVG refuses negative sizes; a negative extent is drawn as empty.
float extent(float v)
{
    return std::max(v, 0.0f);
}

struct ArcPoint
{
    double x;
    double y;
};

// Angles start at the top and grow clockwise, since y points down: without rotation, angle 0 gives
// (x, y - ry) and a quarter turn gives (x + rx, y).
ArcPoint arcPoint(const Path::Segment& s, double angle)
{
    const double cr = std::cos(static_cast<double>(s.rotation));
    const double sr = std::sin(static_cast<double>(s.rotation));
    const double sa = std::sin(angle);
    const double ca = std::cos(angle);
    const double rx = s.rx;
    const double ry = s.ry;
    return {s.x + rx * sa * cr + ry * ca * sr, s.y + rx * sa * sr - ry * ca * cr};
}

bool finite(const Path::Segment& s)
{
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.rx) && std::isfinite(s.ry) &&
           std::isfinite(s.rotation) && std::isfinite(s.fromAngle) && std::isfinite(s.toAngle);
}

std::string pathData(const Path& path)
{
    std::string d;
    // After a segment that cannot be written, the next one must not join to a point that
    // was never drawn.
    bool broken = false;
    auto point = [&d](char command, double x, double y)
    {
        d += command;
        d += svgNumber(x);
        d += ' ';
        d += svgNumber(y);
    };
    for (const auto& s : path.segments)
    {
        if (!finite(s))
        {
            broken = true;
            continue;
        }
        if (s.kind == Path::Kind::move)
        {
            point('M', s.x, s.y);
        }
        else if (s.kind == Path::Kind::line)
        {
            point(d.empty() || broken ? 'M' : 'L', s.x, s.y);
        }
        else if (s.kind == Path::Kind::arc)
        {
            const double from = s.fromAngle;
            const double to = s.toAngle;
            const ArcPoint start = arcPoint(s, from);
            if (!std::isfinite(start.x) || !std::isfinite(start.y))
            {
                broken = true;
                continue;
            }
            point(d.empty() || broken || s.newSubPath ? 'M' : 'L', start.x, start.y);
            // The large-arc flag below is fixed at 0, and SVG omits an arc whose ends coincide.
            // Splitting a full turn in two avoids both problems, with pieces ending at half a turn
            // and at the full turn. The limit lies just under pi, so an exact half circle is split
            // too.
            const int pieces = std::abs(to - from) > 3.14159 ? 2 : 1;
            const char* sweep = to > from ? "1" : "0";
            const double degrees = static_cast<double>(s.rotation) * 180.0 / 3.14159265358979;
            for (int i = 1; i <= pieces; ++i)
            {
                const ArcPoint end = arcPoint(s, from + i * (to - from) / pieces);
                d += 'A';
                d += svgNumber(s.rx);
                d += ' ';
                d += svgNumber(s.ry);
                d += ' ';
                d += svgNumber(degrees);
                d += " 0 ";
                d += sweep;
                d += ' ';
                d += svgNumber(end.x);
                d += ' ';
                d += svgNumber(end.y);
            }
        }
        else
        {
            broken = true;
            continue;
        }
        broken = false;
    }
    return d;
}
} // namespace

SvgGraphics::SvgGraphics(float w, float h)
    : width(w)
    , height(h)
{
}

void SvgGraphics::setColour(std::uint32_t argb)
{
    colour = argb;
    // A negative number means no gradient, so the plain colour applies again.
    gradient = -1;
}

void SvgGraphics::setGradient(const Gradient& g)
{
    // Numbers are not reused, so a gradient brought back by restoreState still finds its
    // definition in defs.
    const int n = nextGradient++;
    gradient = n;
    std::string& out = defs;
    out += g.radial ? "<radialGradient" : "<linearGradient";
    attr(out, "id", "g" + std::to_string(n));
    attr(out, "gradientUnits", "userSpaceOnUse");
    if (g.radial)
    {
        numAttr(out, "cx", g.x1);
        numAttr(out, "cy", g.y1);
        const float dx = g.x2 - g.x1;
        const float dy = g.y2 - g.y1;
        // The second point lies on the outer circle: an offset of (3, 4) gives a radius of 5.
        numAttr(out, "r", std::sqrt(dx * dx + dy * dy));
    }
    else
    {
        numAttr(out, "x1", g.x1);
        numAttr(out, "y1", g.y1);
        numAttr(out, "x2", g.x2);
        numAttr(out, "y2", g.y2);
    }
    out += '>';
    const std::pair<const char*, std::uint32_t> stops[] = {{"0", g.colour1}, {"1", g.colour2}};
    for (const auto& [offset, c] : stops)
    {
        out += "<stop";
        attr(out, "offset", offset);
        attr(out, "stop-color", colourText(c));
        // Transparency belongs to the stops, which is why shapes painted with a gradient write no
        // opacity of their own.
        opacityAttr(out, "stop-opacity", c);
        out += "/>";
    }
    out += g.radial ? "</radialGradient>\n" : "</linearGradient>\n";
}

void SvgGraphics::fillAttrs()
{
    if (gradient < 0)
    {
        attr(body, "fill", colourText(colour));
        opacityAttr(body, "fill-opacity", colour);
    }
    else
    {
        attr(body, "fill", gradientRef(gradient));
    }
}

void SvgGraphics::strokeAttrs(float w)
{
    attr(body, "fill", "none");
    if (gradient < 0)
    {
        attr(body, "stroke", colourText(colour));
        opacityAttr(body, "stroke-opacity", colour);
    }
    else
    {
        attr(body, "stroke", gradientRef(gradient));
    }
    numAttr(body, "stroke-width", extent(w));
}

void SvgGraphics::rectGeometry(Rectangle<float> r)
{
    body += "<rect";
    numAttr(body, "x", r.x);
    numAttr(body, "y", r.y);
    numAttr(body, "width", extent(r.width));
    numAttr(body, "height", extent(r.height));
}

void SvgGraphics::ellipseGeometry(Rectangle<float> r)
{
    const float w = extent(r.width);
    const float h = extent(r.height);
    body += "<ellipse";
    numAttr(body, "cx", r.x + w * 0.5f);
    numAttr(body, "cy", r.y + h * 0.5f);
    numAttr(body, "rx", w * 0.5f);
    numAttr(body, "ry", h * 0.5f);
}

void SvgGraphics::fillRect(Rectangle<float> r)
{
    if (!finite(r))
        return;
    rectGeometry(r);
    fillAttrs();
    body += "/>\n";
}

void SvgGraphics::fillRoundedRect(Rectangle<float> r, float corner)
{
    if (!finite(r))
        return;
    rectGeometry(r);
    numAttr(body, "rx", extent(corner));
    fillAttrs();
    body += "/>\n";
}

void SvgGraphics::drawRoundedRect(Rectangle<float> r, float corner, float w)
{
    if (!finite(r))
        return;
    rectGeometry(r);
    numAttr(body, "rx", extent(corner));
    strokeAttrs(w);
    body += "/>\n";
}

void SvgGraphics::drawLine(float x1, float y1, float x2, float y2, float w)
{
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    body += "<line";
    numAttr(body, "x1", x1);
    numAttr(body, "y1", y1);
    numAttr(body, "x2", x2);
    numAttr(body, "y2", y2);
    strokeAttrs(w);
    body += "/>\n";
}

void SvgGraphics::fillEllipse(Rectangle<float> r)
{
    if (!finite(r))
        return;
    ellipseGeometry(r);
    fillAttrs();
    body += "/>\n";
}

void SvgGraphics::drawEllipse(Rectangle<float> r, float w)
{
    if (!finite(r))
        return;
    ellipseGeometry(r);
    strokeAttrs(w);
    body += "/>\n";
}

void SvgGraphics::strokePath(const Path& path, const Stroke& stroke)
{
    body += "<path";
    attr(body, "d", pathData(path));
    strokeAttrs(stroke.width);
    // The numbering differs between the two: round is 2 for caps but 1 for joins.
    attr(body, "stroke-linecap", stroke.cap == 2 ? "round" : stroke.cap == 1 ? "square" : "butt");
    attr(body, "stroke-linejoin", stroke.join == 1 ? "round" : stroke.join == 2 ? "bevel" : "miter");
    body += "/>\n";
}

void SvgGraphics::fillColumns(const std::vector<float>& edges, const std::vector<float>& tops, float floor)
{
    body += "<path";
    attr(body, "d", pathData(Path::columns(edges, tops, floor)));
    fillAttrs();
    body += "/>\n";
}

void SvgGraphics::clipTo(Rectangle<int> r)
{
    const int n = nextClip++;
    defs += "<clipPath";
    attr(defs, "id", "c" + std::to_string(n));
    defs += "><rect";
    attr(defs, "x", std::to_string(r.x));
    attr(defs, "y", std::to_string(r.y));
    attr(defs, "width", std::to_string(std::max(r.width, 0)));
    attr(defs, "height", std::to_string(std::max(r.height, 0)));
    defs += "/></clipPath>\n";
    // The group stays open, so later shapes fall inside it and a further clip nests within it,
    // narrowing the visible area to the intersection.
    body += "<g";
    attr(body, "clip-path", "url(#c" + std::to_string(n) + ")");
    body += ">\n";
    ++openGroups;
    // Charges the group to the innermost saved state, whose restoreState will close it. With
    // nothing saved, it stays open until document() closes it.
    if (!saved.empty())
        ++saved.back().openedGroups;
}

bool SvgGraphics::intersectsClip(Rectangle<int>)
{
    return true;
}

void SvgGraphics::saveState()
{
    saved.push_back({colour, gradient, 0});
}

void SvgGraphics::restoreState()
{
    if (saved.empty())
        return;
    // Copied because pop_back destroys the entry. The id counters are not part of the saved state,
    // which keeps ids unique across restores.
    const Saved top = saved.back();
    saved.pop_back();
    for (int i = 0; i < top.openedGroups; ++i)
        body += "</g>\n";
    openGroups -= top.openedGroups;
    colour = top.colour;
    gradient = top.gradient;
}

void SvgGraphics::drawText(const String&, Rectangle<float>, const float&, float, TextFlags) {}

void SvgGraphics::drawIcon(const String&, Rectangle<float>, std::uint32_t, float, Point) {}

std::string SvgGraphics::document() const
{
    std::string out = "<svg";
    attr(out, "xmlns", svgNamespace);
    const std::string w = svgNumber(extent(width));
    const std::string h = svgNumber(extent(height));
    attr(out, "width", w);
    attr(out, "height", h);
    attr(out, "viewBox", "0 0 " + w + " " + h);
    out += ">\n";
    if (!defs.empty())
    {
        out += "<defs>\n";
        out += defs;
        out += "</defs>\n";
    }
    out += body;
    // Closes the groups still open in the output alone, so drawing can continue after this call.
    for (int i = 0; i < openGroups; ++i)
        out += "</g>\n";
    out += "</svg>\n";
    return out;
}
} // namespace ravik::ui
