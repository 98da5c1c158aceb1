#pragma once

// The cabinet panel on screen: the toolkit look (colours, font, tracked text), the drawing
// layer over a juce::Graphics, and the component that hosts the panel for the editor.

#include "panel/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ravik
{
// The toolkit look: the palette of the whole user interface and the text functions every
// editor part draws and measures with. The editor replaces `font` by the brand typeface.
struct Look
{
    juce::Colour hot{0xffff8a3du};
    juce::Colour accent{0xff9778ffu};
    juce::Colour accentLight{0xffb9a6ffu};
    juce::Colour background{0xff111119u};
    juce::Colour surface{0xff15151fu};
    juce::Colour well{0xff050509u};
    juce::Colour tint;
    juce::Colour line;
    juce::Colour text{0xffece9f6u};
    juce::Colour dimText{0xffa6a2bdu};
    juce::Colour faintText{0xff6f6b86u};

    std::function<juce::Font(float height)> font;
    std::function<void(juce::Graphics&, const juce::String& text, juce::Rectangle<float> area,
                       const juce::Font& font, float tracking, juce::Justification flags)>
        drawText;
    std::function<float(const juce::String& text, const juce::Font& font, float tracking)> textWidth;

    Look();

    // Palette position 0 (hot) to 10 (faintText); transparent black outside.
    juce::Colour palette(int index) const;
};

// The process-wide toolkit look, built on first use; message thread.
Look& look();

// One line of glyphs with `tracking` (a fraction of the font height) added after each
// glyph: the default text functions of the look.
float trackedTextWidth(const juce::String& text, const juce::Font& font, float tracking);
void drawTrackedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     const juce::Font& font, float tracking, juce::Justification flags);

// Recolours a parsed microphone icon in place: black ink takes argb (keeping the ink's own
// opacity), every other fill stays as it is.
void tintDrawable(juce::Drawable& drawable, std::uint32_t argb);

class CabPicker : public juce::Component, private juce::Timer
{
public:
    // The drawing layer over one juce::Graphics, for the length of one paint.
    class Drawn final : public ui::Graphics
    {
    public:
        // The pictures of drawing layers, kept between paints by whoever paints through a Drawn
        // (the component); without them every layer is drawn afresh.
        struct Layers
        {
            struct Picture
            {
                // What drew it, as bytes, after its area, its device pixels per panel pixel and
                // the fraction of a device pixel before the area's corner.
                std::string calls;
                juce::Image image;
                juce::Image frame; // the picture with what is drawn over it this paint
            };
            std::map<int, Picture> pictures;
        };

        // `place`: where the panel's top left corner lies in what the target paints, in its
        // pixels (the component's position in the window it is painted with), so that pictures
        // kept in device pixels go back onto the pixels they were drawn for.
        explicit Drawn(juce::Graphics& target, Layers* kept = nullptr, juce::Point<float> place = {})
            : g(target)
            , layers(kept)
            , place(place)
        {
        }

        void setColour(std::uint32_t argb) override;
        void setGradient(const ui::Gradient& gradient) override;
        void fillRect(ui::Rectangle<float> r) override;
        void fillRoundedRect(ui::Rectangle<float> r, float corner) override;
        void drawRoundedRect(ui::Rectangle<float> r, float corner, float width) override;
        void drawLine(float x1, float y1, float x2, float y2, float width) override;
        void fillEllipse(ui::Rectangle<float> r) override;
        void drawEllipse(ui::Rectangle<float> r, float width) override;
        void strokePath(const ui::Path& path, const ui::Stroke& stroke) override;
        void clipTo(ui::Rectangle<int> r) override;
        bool intersectsClip(ui::Rectangle<int> r) override;
        void saveState() override;
        void restoreState() override;
        void drawText(const ui::String& text, ui::Rectangle<float> area, const float& size, float tracking,
                      ui::TextFlags flags) override;
        void drawIcon(const ui::String& id, ui::Rectangle<float> area, std::uint32_t argb, float angle,
                      ui::Point pivot) override;
        void fillColumns(const std::vector<float>& edges, const std::vector<float>& tops,
                         float floor) override;
        void drawLayer(int id, ui::Rectangle<int> area, const std::function<void(ui::Graphics&)>& paint,
                       const std::function<void(ui::Graphics&)>& over) override;

        // Icons parsed so far (entries whose text did not parse included).
        static std::size_t cachedIcons();

    private:
        // Into a layer's picture, which `toPixels` (a scale and a translation) maps panel pixels
        // onto; with `frame`, one whose pixels it may write itself.
        Drawn(juce::Graphics& target, juce::Image* frame, const juce::AffineTransform& toPixels);
        bool fillColumnsOnFrame(const std::vector<float>& edges, const std::vector<float>& tops, float floor);
        // A layer's drawing starts from the paint of the moment.
        static void usePaintOf(const Drawn& from, ui::Graphics& to);

        juce::Graphics& g;
        Layers* layers;
        juce::Point<float> place;
        juce::Image* frame = nullptr;
        juce::AffineTransform toFrame;
        // The paint of the moment and those saved, which the frame's own column fill reads.
        ui::Gradient currentPaint{0xff000000, 0.0f, 0.0f, 0xff000000, 0.0f, 0.0f, false};
        bool gradientPaint = false;
        std::vector<std::pair<ui::Gradient, bool>> savedPaints;
    };

    CabPicker();
    ~CabPicker() override;

    // The panel's hooks and flags, set by the editor.
    std::function<void(int, Panel::Setup)>& onChange;
    std::function<void(int, Panel::Setup)>& onPreset;
    std::function<void(int, Panel::Setup)>& onPreview;
    std::function<void()>& onClose;
    std::function<void()>& onDownload;
    std::function<void()>& onFormats;
    std::function<void(int, Panel::Setup)>& onFind;
    bool& showFooter;
    std::function<void()>& onPlotMenu;
    bool& hasSpectrum;

    // A null catalogue means the calling thread's current one.
    void setCatalog(const Catalog* c);
    const Catalog* currentCatalog() const { return catalogInUse; }

    // Shows a setting; one handed in during a drag waits for the drag's end.
    void setSetup(int cab, Panel::Setup setup);
    int chosenCab() const { return panel.chosenCab(); }
    const Panel::Setup& currentSetup() const { return panel.setup; }

    // The rendered response, the previous one and the two-microphone comb curve (240 points
    // each, an empty curve draws nothing); the dip marks are derived here.
    void setResponse(std::vector<float> curve, std::vector<float> previous, std::vector<float> pair);
    void setSpectra(std::vector<float> a, std::vector<float> b);
    void showSpectrum(bool on);
    bool spectrumShown() const { return panel.spectrumOn; }

    static Panel::CabSetup toSetup(const State& state) { return Panel::toSetup(state); }
    static State toState(int cab, const Panel::Setup& setup) { return Panel::toState(cab, setup); }

    // One cabinet picture, default setting, as an SVG document of width x height.
    static std::string boxSvg(int cab, float width, float height, juce::Rectangle<float> area);

    // Makes the drawing layer's look use the toolkit look's colours and text measure.
    static void useHostLook();

    // The hosted panel, for the editor's search marks and for tests.
    Panel& model() { return panel; }
    const Panel& model() const { return panel; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    void timerCallback() override;
    void repaintStrip();
    void paintRowIcon(ui::Graphics& g) const;
    void paintHelp(ui::Graphics& g) const;

    Panel panel;
    const Catalog* catalogInUse = nullptr;
    Drawn::Layers layers;
};
} // namespace ravik
