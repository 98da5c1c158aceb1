// The panel's quick drawing against the drawing it replaced, both rendered into images at window
// scale 1 and 2: each analyser spectrum filled as one staircase instead of a gradient column per
// band (on screen and through librsvg), and the microphone icons blitted from device-pixel
// rasters instead of drawn as their shapes at every paint.
#include "panel/CabPicker.h"
#include "ui/SvgCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ravik
{
namespace
{
// How far two pictures of one size lie apart, channel by channel on premultiplied pixels: the
// largest difference, the mean over the pixels that differ at all, and the share of pixels that
// differ by more than 8 levels.
struct Difference
{
    int largest = 0;
    double mean = 0.0;
    double clearly = 0.0;
};

Difference compare(const juce::Image& a, const juce::Image& b)
{
    Difference d;
    long differing = 0;
    long clear = 0;
    double sum = 0.0;
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < std::min(a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min(a.getWidth(), b.getWidth()); ++x)
        {
            const auto p = pa.getPixelColour(x, y).getPixelARGB();
            const auto q = pb.getPixelColour(x, y).getPixelARGB();
            const int dist =
                std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                          std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
            d.largest = std::max(d.largest, dist);
            differing += dist > 0;
            clear += dist > 8;
            sum += dist;
        }
    d.mean = differing > 0 ? sum / static_cast<double>(differing) : 0.0;
    d.clearly = static_cast<double>(clear) / std::max(1.0, static_cast<double>(a.getWidth()) * a.getHeight());
    return d;
}

// Draws through the screen drawing layer into an image of the panel's size at `scale`, over the
// window background, in panel pixels.
juce::Image picture(int width, int height, float scale, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(width) * scale),
                      juce::roundToInt(static_cast<float>(height) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    g.fillAll(look().background);
    draw(g);
    return image;
}

// The fill of one spectrum as it was drawn before: a column per band, each filled with the
// gradient on its own.
void spectrumAsColumns(const Panel& panel, ui::Graphics& g, const std::vector<float>& levels,
                       std::uint32_t colour, float alpha)
{
    const auto plot = panel.plotRect();
    const float floor = plot.y + plot.height;
    g.setGradient({ui::withAlpha(colour, alpha), 0.0f, plot.y, ui::withAlpha(colour, 0.12f * alpha), 0.0f,
                   floor, false});
    auto centre = [&](size_t band)
    { return panel.xForFreq(30.0f * std::pow(400.0f, static_cast<float>(band) / 359.0f)); };
    auto edge = [&](size_t band) // left edge of band, 360 the right end of the plot
    {
        if (band == 0)
            return plot.x;
        if (band == levels.size())
            return plot.x + plot.width;
        return std::round((centre(band - 1) + centre(band)) / 2.0f);
    };
    for (size_t band = 0; band < levels.size(); ++band)
    {
        const float level = std::isfinite(levels[band]) ? levels[band] : -1.0e9f;
        const float top = plot.y + plot.height * std::clamp(-level / 84.0f, 0.0f, 1.5f);
        const float left = edge(band);
        const float right = edge(band + 1);
        if (right > left && top < floor)
            g.fillRect({left, top, right - left, floor - top});
    }
}

// The plot's clip as the strip sets it: the plot rectangle with each edge on the nearest pixel.
ui::Rectangle<int> plotClip(const Panel& panel)
{
    const auto plot = panel.plotRect();
    const int left = juce::roundToInt(plot.x);
    const int top = juce::roundToInt(plot.y);
    return {left, top, juce::roundToInt(plot.right()) - left, juce::roundToInt(plot.bottom()) - top};
}

std::vector<float> spectrumOf(const std::function<float(int)>& level)
{
    std::vector<float> s(360);
    for (int j = 0; j < 360; ++j)
        s[static_cast<size_t>(j)] = level(j);
    return s;
}

struct SpectrumCase
{
    const char* name;
    int width; // panel width; narrower panels merge bands into one pixel column
    std::vector<float> a, b;
};

std::vector<SpectrumCase> spectrumCases()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto riff =
        spectrumOf([](int j) { return -18.0f - 0.11f * static_cast<float>(j) + 7.0f * std::sin(0.37f * j); });
    const auto quiet = spectrumOf([](int j) { return -70.0f - 0.2f * static_cast<float>(j); });
    auto holes = riff;
    for (const int j : {0, 3, 50, 51, 52, 200, 359})
        holes[static_cast<size_t>(j)] = j % 2 == 0 ? nan : -inf;
    holes[100] = inf;
    return {
        {"riff", 960, riff, quiet},
        {"steps between loud and silent bands", 960,
         spectrumOf([](int j) { return j % 7 < 3 ? -6.0f : -200.0f; }),
         spectrumOf([](int j) { return j % 5 < 2 ? 3.0f : -90.0f; })},
        {"above full scale", 960, spectrumOf([](int) { return 12.0f; }),
         spectrumOf([](int) { return 0.0f; })},
        {"below the floor", 960, spectrumOf([](int) { return -300.0f; }), quiet},
        {"not numbers", 960, holes, holes},
        {"narrow panel", 640, riff, quiet},
    };
}

// The spectra drawn straight (one shape each) and over a kept layer (written into the layer's
// frame), against their columns as they were drawn before, under the plot's clip and a narrower
// one cutting columns and rows, at scale 1 and 2.
TEST(PanelPicture, SpectraMatchTheirColumnsOnScreen)
{
    const CatalogScope scope(&guitarCatalog());
    CabPicker::useHostLook();
    const auto& l = ui::look();
    for (const auto& c : spectrumCases())
        for (const float scale : {1.0f, 2.0f, 1.5f})
            for (const bool narrow : {false, true})
            {
                Panel panel;
                panel.setSize(c.width, 472);
                const ui::Rectangle<int> strip = panel.stripRect();
                const auto clip = narrow ? ui::Rectangle<int>{300, strip.y + 60, 211, 97} : plotClip(panel);
                auto ground = [&](ui::Graphics& g)
                {
                    g.setColour(0xff2a1d3f);
                    g.fillRect(
                        {0.0f, static_cast<float>(strip.y) + 40.0f, static_cast<float>(c.width), 90.0f});
                };
                // A line of alpha 0 leaves the fill alone on the picture.
                auto spectra = [&](ui::Graphics& g)
                {
                    g.saveState();
                    g.clipTo(clip);
                    panel.drawSpectrum(g, c.b, l.text, 0.06f, 0.0f);
                    panel.drawSpectrum(g, c.a, l.accent, 0.18f, 0.0f);
                    g.restoreState();
                };
                auto columns = [&](ui::Graphics& g)
                {
                    g.saveState();
                    g.clipTo(clip);
                    spectrumAsColumns(panel, g, c.b, l.text, 0.06f);
                    spectrumAsColumns(panel, g, c.a, l.accent, 0.18f);
                    g.restoreState();
                };
                CabPicker::Drawn::Layers layers;
                auto layered = [&](CabPicker::Drawn::Layers* kept)
                {
                    return picture(c.width, 472, scale,
                                   [&](juce::Graphics& g)
                                   {
                                       CabPicker::Drawn d(g, kept);
                                       d.drawLayer(1, strip, ground, spectra);
                                   });
                };
                const auto before = picture(c.width, 472, scale,
                                            [&](juce::Graphics& g)
                                            {
                                                CabPicker::Drawn d(g);
                                                ground(d);
                                                columns(d);
                                            });
                layered(&layers);
                const auto straight = layered(nullptr);
                const auto kept = layered(&layers);
                const std::string name = std::string(c.name) + " at scale " + std::to_string(scale) +
                                         (narrow ? ", narrow clip" : "");
                // At a fractional scale the columns' shared edges fall inside device pixels, where
                // separate columns blended twice at half coverage and one shape blends once.
                const int tolerance = scale == std::round(scale) ? 2 : 8;
                EXPECT_LE(compare(straight, before).largest, tolerance) << name << ", straight";
                EXPECT_LE(compare(kept, before).largest, tolerance) << name << ", over a kept layer";
                EXPECT_LE(compare(kept, straight).largest, 2) << name << ", kept against straight";
            }
}

juce::Image rasterised(const std::string& svg, float scale)
{
    const tessaly::test::SvgFile file(svg);
    const std::string command = "rsvg-convert -z " + std::to_string(scale) + " -o '" + file.png().string() +
                                "' '" + file.path.string() + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    return juce::ImageFileFormat::loadFrom(juce::File(juce::String(file.png().string())));
}

TEST(PanelPicture, SpectrumAsOneShapeMatchesItsColumnsInSvg)
{
    const CatalogScope scope(&guitarCatalog());
    CabPicker::useHostLook();
    const auto& l = ui::look();
    for (const auto& c : spectrumCases())
    {
        Panel panel;
        panel.setSize(c.width, 472);
        auto document = [&](bool asShape)
        {
            ui::SvgGraphics svg(static_cast<float>(c.width), 472.0f);
            svg.setColour(l.background);
            svg.fillRect({0.0f, 0.0f, static_cast<float>(c.width), 472.0f});
            for (const auto& [levels, colour, alpha] :
                 {std::tuple{&c.b, l.text, 0.06f}, std::tuple{&c.a, l.accent, 0.18f}})
                if (asShape)
                    panel.drawSpectrum(svg, *levels, colour, alpha, 0.0f);
                else
                    spectrumAsColumns(panel, svg, *levels, colour, alpha);
            return svg.document();
        };
        const std::string shape = document(true);
        EXPECT_TRUE(tessaly::test::wellFormed(shape)) << c.name;
        for (const float scale : {1.0f, 2.0f})
        {
            const auto fromShape = rasterised(shape, scale);
            const auto fromColumns = rasterised(document(false), scale);
            ASSERT_TRUE(fromShape.isValid() && fromColumns.isValid()) << c.name;
            ASSERT_EQ(fromShape.getBounds(), fromColumns.getBounds()) << c.name;
            const auto d = compare(fromShape, fromColumns);
            EXPECT_LE(d.largest, 2) << c.name << " at scale " << scale;
        }
    }
}

// An icon as it was drawn before: parsed, tinted and drawn as its shapes at every paint, fitted
// by its view box.
void iconAsShapes(juce::Graphics& g, const std::string& id, ui::Rectangle<float> area, std::uint32_t argb)
{
    const char* text = ui::micIcon(id);
    ASSERT_NE(text, nullptr) << id;
    const auto icon = juce::Drawable::createFromImageData(text, std::strlen(text));
    ASSERT_NE(icon, nullptr) << id;
    tintDrawable(*icon, argb);
    const auto* composite = dynamic_cast<const juce::DrawableComposite*>(icon.get());
    ASSERT_NE(composite, nullptr) << id;
    icon->draw(
        g, 1.0f,
        juce::RectanglePlacement(juce::RectanglePlacement::centred)
            .getTransformToFit(composite->getContentArea(), {area.x, area.y, area.width, area.height}));
}

TEST(PanelPicture, IconsFromRastersMatchTheirShapes)
{
    struct Place
    {
        const char* name;
        ui::Rectangle<float> area;
    };
    // The model rows' places, a large standing one, one off the pixel grid (drawn as shapes).
    const Place places[] = {{"model row A", {480.0f, 23.0f, 12.0f, 16.0f}},
                            {"model row B", {942.0f, 149.0f, 12.0f, 16.0f}},
                            {"large", {700.0f, 60.0f, 37.5f, 100.0f}},
                            {"between pixels", {600.25f, 80.5f, 12.0f, 16.0f}}};
    const std::uint32_t inks[] = {0xffff8a3d, 0x73b9a6ff, 0x20ece9f6};
    std::vector<std::string> ids;
    for (const auto& id : ui::micIconIds())
        ids.insert(ids.end(), {id, id + "-solid"});

    for (const float scale : {1.0f, 2.0f, 1.5f})
        for (const auto& place : places)
            for (const std::uint32_t ink : inks)
            {
                // A translucent paint set before must not fade the icon.
                const auto quick = picture(960, 472, scale,
                                           [&](juce::Graphics& g)
                                           {
                                               CabPicker::Drawn d(g);
                                               d.setColour(0x40ffffff);
                                               for (const auto& id : ids)
                                                   d.drawIcon(id, place.area, ink, 0.0f, {});
                                           });
                const auto shapes = picture(960, 472, scale,
                                            [&](juce::Graphics& g)
                                            {
                                                for (const auto& id : ids)
                                                    iconAsShapes(g, id, place.area, ink);
                                            });
                const auto d = compare(quick, shapes);
                // The shapes of an icon overlap a dozen deep; drawn straight onto the window each
                // blend rounds down by up to a level, drawn onto a clear raster first they do not.
                EXPECT_LE(d.largest, 12)
                    << place.name << ", ink " << std::hex << ink << std::dec << ", scale " << scale;
                EXPECT_LE(d.mean, 4.0)
                    << place.name << ", ink " << std::hex << ink << std::dec << ", scale " << scale;
            }
}

// The whole panel, both microphones with curves, spectra, the EQ and a hovered model row: icons
// from their rasters and the strip's ground from its kept layer, against icons drawn as shapes
// and every layer drawn straight.
TEST(PanelPicture, WholePanelMatchesItsDrawingWithShapeIcons)
{
    class ShapeIcons final : public ui::Graphics
    {
    public:
        explicit ShapeIcons(juce::Graphics& target)
            : g(target)
            , d(target)
        {
        }
        void setColour(std::uint32_t argb) override { d.setColour(argb); }
        void setGradient(const ui::Gradient& gradient) override { d.setGradient(gradient); }
        void fillRect(ui::Rectangle<float> r) override { d.fillRect(r); }
        void fillRoundedRect(ui::Rectangle<float> r, float corner) override { d.fillRoundedRect(r, corner); }
        void drawRoundedRect(ui::Rectangle<float> r, float corner, float width) override
        {
            d.drawRoundedRect(r, corner, width);
        }
        void drawLine(float x1, float y1, float x2, float y2, float width) override
        {
            d.drawLine(x1, y1, x2, y2, width);
        }
        void fillEllipse(ui::Rectangle<float> r) override { d.fillEllipse(r); }
        void drawEllipse(ui::Rectangle<float> r, float width) override { d.drawEllipse(r, width); }
        void strokePath(const ui::Path& path, const ui::Stroke& stroke) override
        {
            d.strokePath(path, stroke);
        }
        void fillColumns(const std::vector<float>& edges, const std::vector<float>& tops,
                         float floor) override
        {
            d.fillColumns(edges, tops, floor);
        }
        void drawLayer(int, ui::Rectangle<int>, const std::function<void(ui::Graphics&)>& paint,
                       const std::function<void(ui::Graphics&)>& over) override
        {
            paint(*this);
            if (over)
                over(*this);
        }
        void clipTo(ui::Rectangle<int> r) override { d.clipTo(r); }
        bool intersectsClip(ui::Rectangle<int> r) override { return d.intersectsClip(r); }
        void saveState() override { d.saveState(); }
        void restoreState() override { d.restoreState(); }
        void drawText(const ui::String& text, ui::Rectangle<float> area, const float& size, float tracking,
                      ui::TextFlags flags) override
        {
            d.drawText(text, area, size, tracking, flags);
        }
        void drawIcon(const ui::String& id, ui::Rectangle<float> area, std::uint32_t argb, float angle,
                      ui::Point pivot) override
        {
            const juce::Graphics::ScopedSaveState saved(g);
            g.addTransform(juce::AffineTransform::rotation(angle, pivot.x, pivot.y));
            iconAsShapes(g, id, area, argb);
        }

    private:
        juce::Graphics& g;
        CabPicker::Drawn d;
    };

    const CatalogScope scope(&guitarCatalog());
    CabPicker::useHostLook();
    State state = defaultPresetState();
    state.micB.on = true;
    state.micB.angle = 25;
    state.eq.on = true;
    Panel panel;
    panel.onDownload = [] {};
    panel.onFind = [](int, Panel::Setup) {};
    panel.hasSpectrum = true;
    panel.setSize(960, 446);
    const auto shown = Panel::toSetup(state);
    panel.setSetup(shown.cab, shown.setup);
    for (size_t i = 0; i < 240; ++i)
    {
        const float t = static_cast<float>(i);
        panel.curve.push_back(-12.0f + 6.0f * std::sin(0.05f * t));
        panel.previous.push_back(-14.0f + 5.0f * std::sin(0.045f * t));
        panel.pair.push_back(7.0f * std::sin(0.21f * t));
        panel.marks.push_back(std::fmod(0.7f * t, 9.0f));
    }
    panel.spectrumA = spectrumOf([](int j) { return -20.0f - 0.1f * static_cast<float>(j); });
    panel.spectrumB = spectrumOf([](int j) { return -30.0f - 0.1f * static_cast<float>(j); });
    const auto row = panel.modelRowRect(1, 2);
    panel.hoverAt({row.x + 4.0f, row.y + 4.0f});

    auto paintThrough =
        [&](float scale, const std::function<std::unique_ptr<ui::Graphics>(juce::Graphics&)>& make)
    {
        return picture(960, 446, scale,
                       [&](juce::Graphics& g)
                       {
                           const auto ui = make(g);
                           panel.paint(*ui);
                           panel.paintSpeakerView(*ui);
                           panel.paintPlot(*ui);
                       });
    };
    for (const float scale : {1.0f, 2.0f, 1.25f, 1.5f})
    {
        CabPicker::Drawn::Layers layers;
        auto quick = [&](juce::Graphics& g) { return std::make_unique<CabPicker::Drawn>(g, &layers); };
        paintThrough(scale, quick); // the strip's ground is drawn into its layer
        const auto kept = paintThrough(scale, quick);
        const auto shapes =
            paintThrough(scale, [](juce::Graphics& g) { return std::make_unique<ShapeIcons>(g); });
        const auto d = compare(kept, shapes);
        EXPECT_LE(d.mean, 2.0) << "scale " << scale;
        EXPECT_LE(d.clearly, 1.0e-4) << "scale " << scale;
        if (d.mean > 2.0 || d.clearly > 1.0e-4) // both pictures left beside the test for a person to compare
            for (const auto& [name, image] : {std::pair{"quick", kept}, std::pair{"shapes", shapes}})
            {
                const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(
                    "panel-" + juce::String(name) + "-" + juce::String(scale) + ".png");
                out.deleteFile();
                juce::FileOutputStream stream(out);
                juce::PNGImageFormat().writeImageToStream(image, stream);
            }
    }
}

// A kept layer is painted again exactly when what it draws, its area, the scale or the panel's
// place on the device pixels changes, never outside the clip, and every time where nothing keeps
// it; whatever the scale, it shows what it would draw straight.
TEST(PanelPicture, LayerIsPaintedAgainOnlyWhenItsDrawingChanges)
{
    struct Step
    {
        const char* name;
        float scale;
        ui::Rectangle<int> area;
        std::uint32_t colour;
        bool kept;
        int painted; // paints into a picture so far
        juce::Point<float> place{};
    };
    const ui::Rectangle<int> strip{0, 246, 960, 200};
    const Step steps[] = {
        {"first", 2.0f, strip, 0xff3fae6a, true, 1},
        {"the same drawing", 2.0f, strip, 0xff3fae6a, true, 1},
        {"another colour", 2.0f, strip, 0x80d5455a, true, 2},
        {"scale 1", 1.0f, strip, 0x80d5455a, true, 3},
        {"scale 1 again", 1.0f, strip, 0x80d5455a, true, 3},
        {"moved", 1.0f, {0, 240, 960, 200}, 0x80d5455a, true, 4},
        {"outside the clip", 1.0f, {0, 500, 960, 20}, 0x80d5455a, true, 4},
        {"scale 1.5", 1.5f, {0, 241, 960, 200}, 0x80d5455a, true, 5},
        {"scale 1.5 again", 1.5f, {0, 241, 960, 200}, 0x80d5455a, true, 5},
        {"half a pixel further", 1.5f, {0, 241, 960, 200}, 0x80d5455a, true, 6, {0.0f, 1.0f}},
        {"nothing keeps it", 2.0f, strip, 0x80d5455a, false, 7},
        {"nothing keeps it again", 2.0f, strip, 0x80d5455a, false, 8},
    };
    CabPicker::Drawn::Layers layers;
    int painted = 0;
    for (const auto& step : steps)
    {
        auto draw = [&](ui::Graphics& g)
        {
            g.setColour(step.colour);
            g.fillRect({static_cast<float>(step.area.x) + 10.5f, static_cast<float>(step.area.y) + 20.0f,
                        300.0f, 40.25f});
        };
        auto paint = [&](ui::Graphics& g)
        {
            // Drawing into the screen counts; the calls recorded to compare do not.
            if (dynamic_cast<CabPicker::Drawn*>(&g) != nullptr)
                ++painted;
            draw(g);
        };
        // The panel `place` further into the window: the window's whole pixels start at the
        // image's corner.
        const auto kept = picture(960, 473, step.scale,
                                  [&](juce::Graphics& g)
                                  {
                                      g.addTransform(juce::AffineTransform::translation(step.place));
                                      CabPicker::Drawn d(g, step.kept ? &layers : nullptr, step.place);
                                      d.drawLayer(7, step.area, paint, {});
                                  });
        EXPECT_EQ(painted, step.painted) << step.name;
        const auto straight = picture(960, 473, step.scale,
                                      [&](juce::Graphics& g)
                                      {
                                          g.addTransform(juce::AffineTransform::translation(step.place));
                                          CabPicker::Drawn d(g);
                                          draw(d);
                                      });
        if (step.area.y < 472)
            EXPECT_EQ(compare(kept, straight).largest, 0) << step.name;
    }
}

// A picker as the editor sets it up, `offset` pixels down in a window of its width, the Default
// setting shown when `chosen`.
struct PlacedPicker
{
    juce::Component window;
    CabPicker picker;

    explicit PlacedPicker(int offset = 0, bool chosen = true)
    {
        window.setBounds(0, 0, 960, offset + 446);
        window.addAndMakeVisible(picker);
        picker.showFooter = false;
        picker.onDownload = [] {};
        picker.hasSpectrum = true;
        picker.setCatalog(&guitarCatalog());
        picker.setBounds(0, offset, 960, 446);
        const CatalogScope scope(&guitarCatalog());
        if (!chosen)
            return;
        const auto shown = CabPicker::toSetup(defaultPresetState());
        picker.setSetup(shown.cab, shown.setup);
    }

    void giveSpectra()
    {
        picker.setSpectra(spectrumOf([](int j) { return -20.0f - 0.1f * static_cast<float>(j); }),
                          spectrumOf([](int j) { return -30.0f - 0.1f * static_cast<float>(j); }));
    }
};

// The picker's kept layers (strip ground, speaker well, cabinet pictures) follow every change of
// what they show: after each change the picker that painted before paints what a new picker
// paints.
TEST(PanelPicture, KeptLayersFollowEveryChange)
{
    struct Change
    {
        const char* name;
        std::function<void(CabPicker&)> apply;
    };
    std::vector<float> comb(240);
    for (size_t i = 0; i < comb.size(); ++i)
        comb[i] = 8.0f * std::sin(0.13f * static_cast<float>(i));
    const auto plainFont = look().font;
    auto edit = [](const std::function<void(Panel::Setup&)>& change)
    {
        return [change](CabPicker& p)
        {
            auto setup = p.currentSetup();
            change(setup);
            p.setSetup(p.chosenCab(), setup);
        };
    };
    auto hoverAt = [](Panel::Point at)
    {
        return [at](CabPicker& p)
        {
            double clock = 0.0;
            p.model().now = [&clock] { return clock; };
            p.model().hoverAt(at);
            for (int i = 0; i < 30; ++i)
            {
                clock += 0.03;
                p.model().tick();
            }
            p.model().now = nullptr;
        };
    };
    const Change changes[] = {
        {"comb", [&](CabPicker& p) { p.setResponse({}, {}, comb); }},
        {"comb moved",
         [&](CabPicker& p) { p.setResponse({}, {}, std::vector<float>(comb.rbegin(), comb.rend())); }},
        {"hover fade in the strip", hoverAt({300.0f, 400.0f})},
        {"hover on a cabinet picture", hoverAt({40.0f, 120.0f})},
        {"another cabinet", [](CabPicker& p) { p.setSetup((p.chosenCab() + 1) % 3, p.currentSetup()); }},
        {"microphone moved", edit([](Panel::Setup& s) { s.a.x = 0.7f; })},
        {"microphone B on", edit([](Panel::Setup& s) { s.bOn = true; })},
        {"open back", edit([](Panel::Setup& s) { s.back = backOpen; })},
        {"width", [](CabPicker& p) { p.setBounds(0, 0, 900, 446); }},
        {"font", [&](CabPicker&) { look().font = [](float height) { return juce::Font(height * 0.8f); }; }},
        {"catalogue", [](CabPicker& p) { p.setCatalog(&bassCatalog()); }},
    };
    for (const auto& change : changes)
    {
        PlacedPicker before, fresh;
        for (auto* p : {&before, &fresh})
            p->picker.setResponse({}, {}, std::vector<float>(240, 2.0f));
        auto paint = [](CabPicker& p)
        { return picture(960, 446, 2.0f, [&](juce::Graphics& g) { p.paintEntireComponent(g, true); }); };
        const auto was = paint(before.picker);
        change.apply(before.picker);
        const auto now = paint(before.picker);
        change.apply(fresh.picker);
        const auto expected = paint(fresh.picker);
        EXPECT_GT(compare(was, expected).largest, 0) << change.name << " shows on the picture";
        EXPECT_EQ(compare(now, expected).largest, 0) << change.name;
        look().font = plainFont;
    }
}

// A picker placed in a window half a device pixel off the grid (at scale 1.5) keeps its layers
// for that place: the well and the plot look as the panel drawn straight there.
TEST(PanelPicture, PickerInAWindowKeepsItsLayersOnItsPixels)
{
    PlacedPicker placed(37);
    auto& [window, picker] = placed;
    const CatalogScope scope(&guitarCatalog());
    std::vector<float> comb(240);
    for (size_t i = 0; i < comb.size(); ++i)
        comb[i] = 8.0f * std::sin(0.13f * static_cast<float>(i));
    picker.setResponse({}, {}, comb);
    placed.giveSpectra();

    const float scale = 1.5f;
    auto inWindow = [&] {
        return picture(960, 37 + 446, scale,
                       [&](juce::Graphics& g) { window.paintEntireComponent(g, true); });
    };
    inWindow(); // the layers are drawn
    const auto kept = inWindow();
    const auto straight = picture(960, 37 + 446, scale,
                                  [&](juce::Graphics& g)
                                  {
                                      g.setOrigin(0, 37);
                                      CabPicker::useHostLook();
                                      CabPicker::Drawn d(g);
                                      const Panel& panel = picker.model();
                                      panel.paint(d);
                                      panel.paintSpeakerView(d);
                                      panel.paintPlot(d);
                                  });
    const Panel& panel = picker.model();
    const auto plot = panel.plotRect();
    const auto well = panel.speakerArea();
    for (const auto& [name, area] :
         {std::pair{"plot", juce::Rectangle<float>(plot.x, plot.y, plot.width, plot.height)},
          std::pair{"well", juce::Rectangle<float>(well.x, well.y, well.width, well.height)}})
    {
        const auto pixels = (area + juce::Point<float>(0.0f, 37.0f))
                                .transformedBy(juce::AffineTransform::scale(scale))
                                .getSmallestIntegerContainer();
        const auto d = compare(kept.getClippedImage(pixels), straight.getClippedImage(pixels));
        EXPECT_LE(d.mean, 2.0) << name;
        EXPECT_LE(d.clearly, 1.0e-3) << name;
    }
}

// The picker is opaque, so the window paints nothing under it: at any scale and in any state
// every pixel of it is painted, also along the edges of its layers.
TEST(PanelPicture, PickerPaintsEveryPixelOfItself)
{
    struct State
    {
        const char* name;
        bool chosen;
        bool spectra;
    };
    for (const auto& state : {State{"no cabinet", false, false}, State{"Default", true, false},
                              State{"Default with spectra", true, true}})
        for (const float scale : {1.0f, 2.0f, 1.25f, 1.5f})
            for (const int offset : {0, 37})
            {
                PlacedPicker placed(offset, state.chosen);
                auto& [window, picker] = placed;
                if (state.spectra)
                    placed.giveSpectra();
                const auto pixels = juce::Rectangle<float>(0.0f, static_cast<float>(offset), 960.0f, 446.0f)
                                        .transformedBy(juce::AffineTransform::scale(scale))
                                        .getSmallestIntegerContainer()
                                        .reduced(1);
                for (int pass = 0; pass < 2; ++pass) // the layers drawn, then kept
                {
                    juce::Image image(juce::Image::ARGB, juce::roundToInt(960 * scale),
                                      juce::roundToInt(static_cast<float>(offset + 446) * scale), true);
                    {
                        juce::Graphics g(image);
                        g.addTransform(juce::AffineTransform::scale(scale));
                        // What the window would paint under an opaque child: only outside it.
                        g.excludeClipRegion(picker.getBounds());
                        g.fillAll(juce::Colours::red);
                    }
                    {
                        juce::Graphics g(image);
                        g.addTransform(juce::AffineTransform::scale(scale));
                        window.paintEntireComponent(g, true);
                    }
                    long unpainted = 0;
                    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                        {
                            const auto p = image.getPixelAt(x, y);
                            unpainted += p.getAlpha() != 255 || (p.getRed() > 200 && p.getGreen() < 60);
                        }
                    EXPECT_EQ(unpainted, 0)
                        << state.name << " at scale " << scale << ", offset " << offset << ", pass " << pass;
                }
            }
}

} // namespace
} // namespace ravik
