#include "panel/CabPicker.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace ravik
{
namespace
{
juce::Rectangle<float> toJuce(ui::Rectangle<float> r)
{
    return {r.x, r.y, r.width, r.height};
}

// JUCE's rasteriser turns coordinates into integers unchecked, and a glyph or shape placed at
// a NaN reads and writes outside the image: nothing that is not a number reaches it.
template <typename... T>
bool finite(T... v)
{
    return (std::isfinite(v) && ...);
}

bool finite(ui::Rectangle<float> r)
{
    return finite(r.x, r.y, r.width, r.height);
}

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

juce::Path toJuce(const ui::Path& path)
{
    juce::Path p;
    // A point that is not a number is left out, and the next line starts afresh rather than
    // joining to a point that was never drawn.
    bool broken = true;
    for (const auto& s : path.segments)
    {
        const bool arc = s.kind == ui::Path::Kind::arc;
        if (!finite(s.x, s.y) || (arc && !finite(s.rx, s.ry, s.rotation, s.fromAngle, s.toAngle)))
        {
            broken = true;
            continue;
        }
        switch (s.kind)
        {
        case ui::Path::Kind::move:
            p.startNewSubPath(s.x, s.y);
            break;
        case ui::Path::Kind::line:
            if (broken)
                p.startNewSubPath(s.x, s.y);
            else
                p.lineTo(s.x, s.y);
            break;
        case ui::Path::Kind::arc:
            p.addCentredArc(s.x, s.y, s.rx, s.ry, s.rotation, s.fromAngle, s.toAngle, s.newSubPath || broken);
            break;
        }
        broken = false;
    }
    return p;
}

// Parsed icons by id, kept for the run; an id whose text does not parse keeps an empty entry
// so it is not parsed again.
std::map<juce::String, std::unique_ptr<juce::Drawable>>& iconCache()
{
    static std::map<juce::String, std::unique_ptr<juce::Drawable>> cache;
    return cache;
}

void tintFill(juce::FillType fill, std::uint32_t argb, const std::function<void(const juce::FillType&)>& set)
{
    if (fill.isColour() && fill.colour.getRed() == 0 && fill.colour.getGreen() == 0 &&
        fill.colour.getBlue() == 0)
        fill = juce::FillType(juce::Colour(argb).withMultipliedAlpha(fill.colour.getFloatAlpha()));
    set(fill);
}

// The icon's drawing area is its view box, not the bounds of its ink: the foot of every
// microphone sits at a fixed point of the box, and fitting the ink would move it.
juce::Rectangle<float> viewBoxOf(const juce::Drawable& icon)
{
    if (auto* composite = dynamic_cast<const juce::DrawableComposite*>(&icon))
        if (!composite->getContentArea().isEmpty())
            return composite->getContentArea();
    return {0.0f, 0.0f, 36.0f, 96.0f};
}

// Where a panel point falls among the device pixels: the device pixels per panel pixel and how
// far past a whole device pixel the point lies. A picture kept in device pixels is the same
// picture when it is drawn at that fraction and put back on the whole pixel before it; the
// device position is the panel's place in what the target paints (whole pixels away from the
// target's own origin) plus the point, times the scale.
struct OnGrid
{
    float scale = 0.0f; // 0: no picture can be kept (a degenerate or unknown scale)
    juce::Point<float> fraction;
};

OnGrid onGrid(juce::Graphics& g, juce::Point<float> place, float x, float y)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!(s > 0.01f && s < 64.0f) || !finite(x, y, place.x, place.y))
        return {};
    const float dx = s * (place.x + x);
    const float dy = s * (place.y + y);
    // A fraction within a 64th of a pixel of the next pixel is that pixel: float sums land there.
    auto past = [](float v)
    {
        const float f = v - std::floor(v);
        return f > 63.0f / 64.0f ? 0.0f : f;
    };
    return {s, {past(dx), past(dy)}};
}

// Draws an image kept in device pixels so that its pixel (0, 0) lands on the whole device pixel
// before `at`, which lies `fraction` device pixels before `at` itself: a copy of pixels, not a
// resampling. The image's pixels carry their colours: the current paint's alpha must not fade
// them.
void putBack(juce::Graphics& g, const juce::Image& image, juce::Point<float> offset, float scale,
             juce::Point<float> at)
{
    const juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(image,
                           juce::AffineTransform::translation(offset).scaled(1.0f / scale).translated(at));
}

constexpr int maxLayerSide = 8192;

// Tinted copies and device-pixel rasters of the icons, kept across paints: the model rows draw
// sixteen icons every frame, each a dozen filled and stroked shapes only a few pixels high.
// A fade runs through many alphas and sizes, so a full cache is emptied rather than grown.
constexpr std::size_t maxTinted = 64;
constexpr std::size_t maxRasters = 128;
constexpr int maxRasterSide = 512;

const juce::Drawable& tinted(const juce::String& id, const juce::Drawable& parsed, std::uint32_t argb)
{
    static std::map<std::pair<juce::String, std::uint32_t>, std::unique_ptr<juce::Drawable>> cache;
    if (auto found = cache.find({id, argb}); found != cache.end())
        return *found->second;
    if (cache.size() >= maxTinted)
        cache.clear();
    auto copy = parsed.createCopy();
    tintDrawable(*copy, argb);
    return *cache.emplace(std::pair{id, argb}, std::move(copy)).first->second;
}

// One row of RGB pixels under a premultiplied colour at full coverage, as the pixel type's own
// blend does it (each channel c becomes min(255, source + c (256 - alpha) / 256)), but a
// byte at a time over a whole run, which the compiler turns into vector instructions.
void blendRun(juce::uint8* bytes, int pixels, juce::PixelARGB colour)
{
    const juce::uint32 keep = 256 - colour.getAlpha();
    // The colour's bytes in the pixel type's own order.
    juce::PixelRGB ink;
    ink.setARGB(0, colour.getRed(), colour.getGreen(), colour.getBlue());
    juce::uint8 source[3];
    std::memcpy(source, &ink, sizeof source);
    // Three pixels' bytes repeat every 3 bytes: a pattern 48 long (whole pixels, whole vectors)
    // and two more, for 16-byte pieces that start one or two bytes into a pixel.
    juce::uint8 pattern[50];
    for (int j = 0; j < 50; ++j)
        pattern[j] = source[j % 3];
    auto blend = [keep](juce::uint8* p, const juce::uint8* over, int count)
    {
        for (int j = 0; j < count; ++j)
        {
            const juce::uint32 v = over[j] + ((p[j] * keep) >> 8);
            p[j] = static_cast<juce::uint8>(v > 255 ? 255 : v);
        }
    };
    int left = pixels * 3;
    for (; left >= 48; left -= 48, bytes += 48)
        blend(bytes, pattern, 48);
    int phase = 0;
    for (; left >= 16; left -= 16, bytes += 16, phase = (phase + 1) % 3)
        blend(bytes, pattern + phase, 16);
    blend(bytes, pattern + phase, left);
}

// Every drawing call and its arguments as bytes: two paints that record the same bytes draw
// the same picture. Text is recorded with its measure in the font of the moment, so a font
// installed later tells too.
class CallRecord final : public ui::Graphics
{
public:
    std::string calls;

    void setColour(std::uint32_t argb) override { add('c', argb); }
    void setGradient(const ui::Gradient& gr) override
    {
        add('g', gr.colour1, gr.x1, gr.y1, gr.colour2, gr.x2, gr.y2, gr.radial);
    }
    void fillRect(ui::Rectangle<float> r) override { add('r', r); }
    void fillRoundedRect(ui::Rectangle<float> r, float corner) override { add('R', r, corner); }
    void drawRoundedRect(ui::Rectangle<float> r, float corner, float width) override
    {
        add('o', r, corner, width);
    }
    void drawLine(float x1, float y1, float x2, float y2, float width) override
    {
        add('l', x1, y1, x2, y2, width);
    }
    void fillEllipse(ui::Rectangle<float> r) override { add('e', r); }
    void drawEllipse(ui::Rectangle<float> r, float width) override { add('E', r, width); }
    void strokePath(const ui::Path& path, const ui::Stroke& stroke) override
    {
        add('s', stroke.width, stroke.join, stroke.cap);
        addPath(path);
    }
    void fillColumns(const std::vector<float>& edges, const std::vector<float>& tops, float floor) override
    {
        add('p', floor, edges.size(), tops.size());
        calls.append(reinterpret_cast<const char*>(edges.data()), edges.size() * sizeof(float));
        calls.append(reinterpret_cast<const char*>(tops.data()), tops.size() * sizeof(float));
    }
    void clipTo(ui::Rectangle<int> r) override { add('k', r); }
    bool intersectsClip(ui::Rectangle<int>) override { return true; }
    void saveState() override { add('['); }
    void restoreState() override { add(']'); }
    void drawText(const ui::String& text, ui::Rectangle<float> area, const float& size, float tracking,
                  ui::TextFlags flags) override
    {
        const auto& l = ui::look();
        add('t', area, size, tracking, flags, text.size(), l.width ? l.width(text, size, tracking) : 0.0f,
            l.ascent ? l.ascent(size) : 0.0f);
        calls += text;
    }
    void drawIcon(const ui::String& id, ui::Rectangle<float> area, std::uint32_t argb, float angle,
                  ui::Point pivot) override
    {
        add('i', area, argb, angle, pivot, id.size());
        calls += id;
    }

    template <typename... T>
    void add(char op, const T&... values)
    {
        calls += op;
        (calls.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
    }

private:
    void addPath(const ui::Path& path)
    {
        add('n', path.segments.size());
        for (const auto& s : path.segments)
            add('-', s.kind, s.x, s.y, s.rx, s.ry, s.rotation, s.fromAngle, s.toAngle, s.newSubPath);
    }
};

struct Raster
{
    juce::Image image;
    juce::Point<float> offset; // device pixels from the icon area's top left corner
    float scale = 1.0f;
};

// The icon tinted with argb drawn into an image at the target's scale and fraction of a pixel, or
// null where it is not worth keeping: only an icon on a whole panel position (the model rows')
// comes back to the same fraction, an icon that moves smoothly would fill the cache with one-off
// pictures. A raster kept already needs no tinted copy.
const Raster* rasterOf(juce::Graphics& g, juce::Point<float> place, const juce::String& id,
                       const juce::Drawable& parsed, std::uint32_t argb, ui::Rectangle<float> area,
                       const juce::AffineTransform& fit)
{
    auto whole = [](float v) { return std::abs(v - std::round(v)) < 1.0e-4f; };
    const OnGrid grid = onGrid(g, place, area.x, area.y);
    if (grid.scale == 0.0f || !whole(area.x) || !whole(area.y))
        return nullptr;
    using Key = std::tuple<juce::String, std::uint32_t, float, float, float, int, int>;
    static std::map<Key, Raster> cache;
    const Key key{id,
                  argb,
                  area.width,
                  area.height,
                  grid.scale,
                  juce::roundToInt(grid.fraction.x * 64.0f),
                  juce::roundToInt(grid.fraction.y * 64.0f)};
    if (auto found = cache.find(key); found != cache.end())
        return &found->second;

    const juce::Drawable& icon = tinted(id, parsed, argb);
    const auto toDevice = fit.scaled(grid.scale).translated(grid.fraction);
    // Strokes reach beyond the view box by half their width, their anti-aliasing a pixel more.
    const auto ink = icon.getDrawableBounds()
                         .getUnion(viewBoxOf(icon))
                         .transformedBy(toDevice)
                         .getSmallestIntegerContainer()
                         .expanded(2);
    if (ink.isEmpty() || ink.getWidth() > maxRasterSide || ink.getHeight() > maxRasterSide)
        return nullptr;
    if (cache.size() >= maxRasters)
        cache.clear();
    juce::Image image(juce::Image::ARGB, ink.getWidth(), ink.getHeight(), true);
    {
        juce::Graphics target(image);
        icon.draw(target, 1.0f,
                  toDevice.translated(-static_cast<float>(ink.getX()), -static_cast<float>(ink.getY())));
    }
    return &cache.emplace(key, Raster{image, ink.getPosition().toFloat() - grid.fraction, grid.scale})
                .first->second;
}
} // namespace

void tintDrawable(juce::Drawable& drawable, std::uint32_t argb)
{
    if (auto* shape = dynamic_cast<juce::DrawableShape*>(&drawable))
    {
        tintFill(shape->getFill(), argb, [shape](const juce::FillType& f) { shape->setFill(f); });
        tintFill(shape->getStrokeFill(), argb, [shape](const juce::FillType& f) { shape->setStrokeFill(f); });
        return;
    }
    if (auto* composite = dynamic_cast<juce::DrawableComposite*>(&drawable))
        for (auto* child : composite->getChildren())
            if (auto* d = dynamic_cast<juce::Drawable*>(child))
                tintDrawable(*d, argb);
}

CabPicker::Drawn::Drawn(juce::Graphics& target, juce::Image* frame, const juce::AffineTransform& toPixels)
    : g(target)
    , layers(nullptr)
    , place(toPixels.getTranslationX() / toPixels.mat00, toPixels.getTranslationY() / toPixels.mat11)
    , frame(frame)
    , toFrame(toPixels)
{
}

void CabPicker::Drawn::setColour(std::uint32_t argb)
{
    currentPaint.colour1 = argb;
    gradientPaint = false;
    g.setColour(juce::Colour(argb));
}

void CabPicker::Drawn::setGradient(const ui::Gradient& gr)
{
    currentPaint = gr;
    gradientPaint = true;
    g.setGradientFill(juce::ColourGradient(juce::Colour(gr.colour1), finiteOrZero(gr.x1), finiteOrZero(gr.y1),
                                           juce::Colour(gr.colour2), finiteOrZero(gr.x2), finiteOrZero(gr.y2),
                                           gr.radial));
}

void CabPicker::Drawn::fillRect(ui::Rectangle<float> r)
{
    if (finite(r))
        g.fillRect(toJuce(r));
}

void CabPicker::Drawn::fillRoundedRect(ui::Rectangle<float> r, float corner)
{
    if (finite(r) && finite(corner))
        g.fillRoundedRectangle(toJuce(r), corner);
}

void CabPicker::Drawn::drawRoundedRect(ui::Rectangle<float> r, float corner, float width)
{
    if (finite(r) && finite(corner, width))
        g.drawRoundedRectangle(toJuce(r), corner, width);
}

void CabPicker::Drawn::drawLine(float x1, float y1, float x2, float y2, float width)
{
    if (finite(x1, y1, x2, y2, width))
        g.drawLine(x1, y1, x2, y2, width);
}

void CabPicker::Drawn::fillEllipse(ui::Rectangle<float> r)
{
    if (finite(r))
        g.fillEllipse(toJuce(r));
}

void CabPicker::Drawn::drawEllipse(ui::Rectangle<float> r, float width)
{
    if (finite(r) && finite(width))
        g.drawEllipse(toJuce(r), width);
}

void CabPicker::Drawn::strokePath(const ui::Path& path, const ui::Stroke& stroke)
{
    if (!finite(stroke.width))
        return;
    const juce::Path p = toJuce(path);
    const auto joint = stroke.join == 1   ? juce::PathStrokeType::curved
                       : stroke.join == 2 ? juce::PathStrokeType::beveled
                                          : juce::PathStrokeType::mitered;
    const auto cap = stroke.cap == 2   ? juce::PathStrokeType::rounded
                     : stroke.cap == 1 ? juce::PathStrokeType::square
                                       : juce::PathStrokeType::butt;
    g.strokePath(p, juce::PathStrokeType(stroke.width, joint, cap));
}

void CabPicker::Drawn::fillColumns(const std::vector<float>& edges, const std::vector<float>& tops,
                                   float floor)
{
    if (frame != nullptr && fillColumnsOnFrame(edges, tops, floor))
        return;
    g.fillPath(toJuce(ui::Path::columns(edges, tops, floor)));
}

// The rasteriser's own result for columns on whole device pixels under a vertical gradient,
// written straight into the frame: its coverage of each column's top row (in 256ths of a pixel)
// and its gradient colour of each row, blended by the pixel type's own arithmetic. The
// rasteriser would spend its time finding edges a column's width apart in every row.
bool CabPicker::Drawn::fillColumnsOnFrame(const std::vector<float>& edges, const std::vector<float>& tops,
                                          float floor)
{
    if (!gradientPaint || currentPaint.radial || currentPaint.x1 != currentPaint.x2 ||
        !finite(currentPaint.y1, currentPaint.y2, floor) || frame->getFormat() != juce::Image::RGB)
        return false;
    const juce::Image::BitmapData pixels(*frame, juce::Image::BitmapData::readWrite);
    if (pixels.pixelStride != static_cast<int>(sizeof(juce::PixelRGB)))
        return false;
    const size_t n = std::min(tops.size(), edges.empty() ? size_t{0} : edges.size() - 1);
    auto frameX = [this](float v) { return v * toFrame.mat00 + toFrame.mat02; };
    auto frameY = [this](float v) { return v * toFrame.mat11 + toFrame.mat12; };
    std::vector<int> x(n + 1);
    for (size_t i = 0; i <= n; ++i)
    {
        const float device = frameX(edges[i]);
        if (!finite(device) || std::abs(device - std::round(device)) > 1.0e-3f || (i < n && !finite(tops[i])))
            return false;
        x[i] = juce::roundToInt(device);
    }

    const auto t = toFrame.translated(-0.5f, -0.5f);
    const juce::ColourGradient gradient(juce::Colour(currentPaint.colour1), currentPaint.x1, currentPaint.y1,
                                        juce::Colour(currentPaint.colour2), currentPaint.x2, currentPaint.y2,
                                        false);
    juce::HeapBlock<juce::PixelARGB> table;
    const int last = gradient.createLookupTable(t, table) - 1;
    const auto p1 = gradient.point1.transformedBy(t);
    const auto p2 = gradient.point2.transformedBy(t);
    if (!(std::abs(p2.y - p1.y) > 0.0f))
        return false;
    const int step = juce::roundToInt(static_cast<double>(static_cast<std::int64_t>(last) << 12) /
                                      static_cast<double>(p2.y - p1.y));
    const int start = juce::roundToInt(p1.y * static_cast<float>(step));

    // The clip is a whole panel rectangle on whole device pixels, as the edges are.
    const auto clip = g.getClipBounds().toFloat();
    const auto bounds =
        juce::Rectangle<float>(frameX(clip.getX()), frameY(clip.getY()), clip.getWidth() * toFrame.mat00,
                               clip.getHeight() * toFrame.mat11)
            .getSmallestIntegerContainer()
            .getIntersection(frame->getBounds());
    if (bounds.isEmpty())
        return true;
    // Row by row, the order of the pixels in memory; each column from its top (in 256ths of a
    // row, as the rasteriser rounds it) to the floor, within the clip.
    const int bottom = std::min(juce::roundToInt(frameY(floor) * 256.0f), bounds.getBottom() << 8);
    struct Span
    {
        int left, right, top;
    };
    std::vector<Span> spans;
    spans.reserve(n);
    int highest = bottom;
    for (size_t i = 0; i < n; ++i)
    {
        const Span span{std::max(x[i], bounds.getX()), std::min(x[i + 1], bounds.getRight()),
                        std::max(juce::roundToInt(frameY(tops[i]) * 256.0f), bounds.getY() << 8)};
        if (span.right > span.left && span.top < bottom)
        {
            spans.push_back(span);
            highest = std::min(highest, span.top);
        }
    }
    for (int row = highest >> 8; (row << 8) < bottom; ++row)
    {
        const int rowTop = row << 8;
        const int rowEnd = std::min(bottom, rowTop + 256);
        const auto colour = table[juce::jlimit(0, last, (row * step - start) >> 12)];
        // Fully covered columns side by side make one run of bytes, blended together.
        int runLeft = 0, runRight = 0;
        auto flush = [&]
        {
            if (runRight > runLeft)
                blendRun(pixels.getPixelPointer(runLeft, row), runRight - runLeft, colour);
            runLeft = runRight = 0;
        };
        for (const auto& span : spans)
        {
            if (span.top >= rowEnd)
                continue;
            const int level = rowEnd - std::max(span.top, rowTop);
            if (level >= 255)
            {
                if (runRight != span.left)
                {
                    flush();
                    runLeft = span.left;
                }
                runRight = span.right;
                continue;
            }
            flush();
            auto* pixel = reinterpret_cast<juce::PixelRGB*>(pixels.getPixelPointer(span.left, row));
            for (int k = span.left; k < span.right; ++k, ++pixel)
                pixel->blend(colour, static_cast<juce::uint32>(level));
        }
        flush();
    }
    return true;
}

void CabPicker::Drawn::usePaintOf(const Drawn& from, ui::Graphics& to)
{
    if (from.gradientPaint)
        to.setGradient(from.currentPaint);
    else
        to.setColour(from.currentPaint.colour1);
}

void CabPicker::Drawn::drawLayer(int id, ui::Rectangle<int> area,
                                 const std::function<void(ui::Graphics&)>& paint,
                                 const std::function<void(ui::Graphics&)>& over)
{
    if (!g.clipRegionIntersects({area.x, area.y, area.width, area.height}))
        return;
    const auto corner = juce::Point<float>(static_cast<float>(area.x), static_cast<float>(area.y));
    const OnGrid grid = onGrid(g, place, corner.x, corner.y);
    const int width =
        static_cast<int>(std::ceil(grid.fraction.x + grid.scale * static_cast<float>(area.width)));
    const int height =
        static_cast<int>(std::ceil(grid.fraction.y + grid.scale * static_cast<float>(area.height)));
    if (layers == nullptr || grid.scale == 0.0f || area.width <= 0 || area.height <= 0 ||
        width > maxLayerSide || height > maxLayerSide)
    {
        ui::Graphics::drawLayer(id, area, paint, over);
        return;
    }
    CallRecord record;
    // A picture kept in device pixels is that picture only where and at the scale it was drawn.
    record.add('a', area, grid.scale, grid.fraction);
    record.setColour(ui::look().background); // the ground the picture is drawn on
    usePaintOf(*this, record);
    paint(record);
    auto& picture = layers->pictures[id];
    const auto toPixels =
        juce::AffineTransform::translation(-corner).scaled(grid.scale).translated(grid.fraction);
    if (picture.calls != record.calls)
    {
        // Opaque: its blit is a copy of pixels, where a transparent layer would cost a blend of
        // every pixel, as much as drawing it again.
        juce::Image image(juce::Image::RGB, width, height, false);
        {
            juce::Graphics target(image);
            target.fillAll(juce::Colour(ui::look().background));
            target.addTransform(toPixels);
            Drawn inner(target, nullptr, toPixels);
            usePaintOf(*this, inner);
            paint(inner);
        }
        picture = {std::move(record.calls), image, {}};
    }
    const juce::Image* shown = &picture.image;
    if (over)
    {
        // What changes every paint is drawn over a copy of the picture, so that the window
        // receives the whole layer in one blit.
        if (picture.frame.getBounds() != picture.image.getBounds())
            picture.frame =
                juce::Image(juce::Image::RGB, picture.image.getWidth(), picture.image.getHeight(), false);
        {
            const juce::Image::BitmapData from(picture.image, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to(picture.frame, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < from.height; ++y)
                std::memcpy(to.getLinePointer(y), from.getLinePointer(y),
                            static_cast<size_t>(from.width * from.pixelStride));
        }
        juce::Graphics target(picture.frame);
        target.addTransform(toPixels);
        Drawn onFrame(target, &picture.frame, toPixels);
        usePaintOf(*this, onFrame);
        over(onFrame);
        shown = &picture.frame;
    }
    putBack(g, *shown, -grid.fraction, grid.scale, corner);
}

void CabPicker::Drawn::clipTo(ui::Rectangle<int> r)
{
    g.reduceClipRegion(r.x, r.y, r.width, r.height);
}

bool CabPicker::Drawn::intersectsClip(ui::Rectangle<int> r)
{
    return g.clipRegionIntersects({r.x, r.y, r.width, r.height});
}

void CabPicker::Drawn::saveState()
{
    savedPaints.emplace_back(currentPaint, gradientPaint);
    g.saveState();
}

void CabPicker::Drawn::restoreState()
{
    if (!savedPaints.empty())
    {
        std::tie(currentPaint, gradientPaint) = savedPaints.back();
        savedPaints.pop_back();
    }
    g.restoreState();
}

void CabPicker::Drawn::drawText(const ui::String& text, ui::Rectangle<float> area, const float& size,
                                float tracking, ui::TextFlags flags)
{
    // The look's functions are read at each call: the editor installs its font after start.
    const Look& l = look();
    if (!l.drawText || !finite(area) || !finite(size, tracking))
        return;
    const juce::Font font = l.font ? l.font(size) : juce::Font(size);
    l.drawText(g, juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), toJuce(area), font,
               tracking, juce::Justification(flags));
}

void CabPicker::Drawn::drawIcon(const ui::String& id, ui::Rectangle<float> area, std::uint32_t argb,
                                float angle, ui::Point pivot)
{
    if (!finite(area) || !finite(angle, pivot.x, pivot.y))
        return;
    auto& cache = iconCache();
    const juce::String key = juce::String::fromUTF8(id.data(), static_cast<int>(id.size()));
    auto found = cache.find(key);
    if (found == cache.end())
    {
        const char* text = ui::micIcon(id);
        if (text == nullptr)
            return;
        found = cache.emplace(key, juce::Drawable::createFromImageData(text, std::strlen(text))).first;
    }
    if (found->second == nullptr)
        return;

    const juce::Drawable& parsed = *found->second;
    const juce::Graphics::ScopedSaveState saved(g);
    // Tinting changes only fills: the tinted icon has the parsed one's view box.
    const auto fit = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                         .getTransformToFit(viewBoxOf(parsed), {area.width, area.height});
    if (const Raster* raster = angle == 0.0f ? rasterOf(g, place, key, parsed, argb, area, fit) : nullptr)
    {
        putBack(g, raster->image, raster->offset, raster->scale, {area.x, area.y});
        return;
    }
    g.addTransform(juce::AffineTransform::rotation(angle, pivot.x, pivot.y));
    tinted(key, parsed, argb).draw(g, 1.0f, fit.translated(area.x, area.y));
}

std::size_t CabPicker::Drawn::cachedIcons()
{
    return iconCache().size();
}
} // namespace ravik
