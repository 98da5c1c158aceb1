#pragma once

// The toolkit-free cabinet panel: its value, its layout and hit test, and its pointer
// interaction. A host feeds it events in panel pixels, installs the catalogue around every
// call and turns its repaint hooks into window repaints; text is measured through the ui look
// and time comes from an injected clock, so the whole model runs without a toolkit.

#include "state/Catalog.h"
#include "synth/State.h"
#include "ui/Graphics.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ravik
{
class Panel
{
public:
    using FRect = ui::Rectangle<float>;
    using IRect = ui::Rectangle<int>;
    using Point = ui::Point;

    // The panel's own terms for a State: catalogue positions instead of names, a flag for
    // the cone, floats instead of doubles. Only part a's horn fields count.
    struct Setup
    {
        struct Mic
        {
            float x = -0.3f;       // speaker radii, right positive
            float y = 0.0f;        // speaker radii, up positive
            float distance = 0.05f; // metres
            bool horn = true;
            std::string model;     // empty: the cabinet's own microphone
            float angle = 0.0f;    // degrees, 0..60
            float hornDb = 0.0f;

            bool operator== (const Mic&) const = default;
        };

        Mic a;
        Mic b {0.4f, 0.0f, 0.25f, true, "u87", 0.0f, 0.0f};
        float blend = 0.5f;
        bool align = true;
        bool invert = false;
        bool aOn = true;
        bool bOn = false;
        int back = backOwn;
        float shift = 0.0f; // ms, -1..1
        int speaker = -1;   // position in the catalogue's voicings
        bool wall = false;
        bool cone = false;
        int room = -1;      // position in the catalogue's rooms
        State::Eq eq;

        bool operator== (const Setup&) const = default;
    };

    struct CabSetup
    {
        int cab = -1;
        Setup setup;
    };

    // The conversions between a State and (cabinet index, Setup), through the current
    // catalogue. An index outside the catalogue's rows gives a State with no box.
    static CabSetup toSetup (const State& state);
    static State toState (int cab, const Setup& setup);

    struct Hit
    {
        int id = 0;
        int part = -1;
        int index = -1;
        bool operator== (const Hit&) const = default;
    };

    enum HitId : int
    {
        hitNothing = 0,
        hitDownload = 1,
        hitFormats = 2,
        hitBack = 3,
        hitVoicing = 4,
        hitCone = 5,
        hitWall = 6,
        hitRoom = 7,
        hitCabinet = 8,
        hitHornSpot = 9,
        hitHornLevel = 10,
        hitDistance = 11,
        hitPreset = 12,
        hitModel = 13,
        hitAngle = 14,
        hitTime = 15,
        hitMic = 16,
        hitClose = 17,
        hitDefault = 18,
        hitFind = 19,
        hitFred = 20,
        hitAlign = 21,
        hitInvert = 22,
        hitBlend = 23,
        hitHelpSpot = 24,
        hitHelpBox = 25,
        hitEqSwitch = 26,
        hitFilter = 27,
        hitBand = 28,
    };

    enum DragMode : int
    {
        dragNone = 0,
        dragPlace = 1,
        dragDistance = 2,
        dragAngle = 3,
        dragBlend = 4,
        dragShift = 5,
        dragFilter = 6,
        dragBand = 7,
    };

    struct TrailPoint
    {
        float x = 0.0f; // speaker radii
        float y = 0.0f;
        float weight = 0.0f;
    };

    Panel();

    // Hooks and flags the host and the editor set.
    std::function<void()> repaint;
    std::function<void (IRect)> repaintArea;
    std::function<void (int, Setup)> onChange;
    std::function<void (int, Setup)> onPreset;
    std::function<void (int, Setup)> onPreview;
    std::function<void()> onClose;
    std::function<void()> onDownload;
    std::function<void()> onFormats;
    std::string formatLabel;
    bool showFooter = true;
    std::function<void (int, Setup)> onFind;
    bool hasSpectrum = false;
    std::function<void()> onPlotMenu;

    // Seconds on a steady clock; the host's high-resolution counter by default.
    std::function<double()> now;

    // The value shown and edited, and the trail of a running position search; the editor
    // writes these directly.
    Setup setup;
    std::vector<TrailPoint> trail;
    bool searching = false;
    float trailAlpha = 0.0f;
    double trailFadeStart = 0.0;

    // Plot data, 240 points on the curve axis (spectra 360); `marks` holds each point's
    // excess dip depth.
    std::vector<float> curve, previous, pair, marks;
    std::vector<float> spectrumA, spectrumB;
    bool spectrumOn = true;

    // What the editor reads back besides `setup`: the chosen cabinet, -1 none.
    int chosenCab() const { return cabRow (cab) != nullptr ? cab : -1; }

    // Repaints and reports the current setting as committed.
    void changed();

    // Shows a setting. While a drag runs it is kept and shown when the drag ends without an
    // edit; a drag that edits wins, and its commit tells the editor.
    void setSetup (int cabIndex, Setup value);
    // A new catalogue: every transient state that refers to the old one is dropped.
    void resetInteraction();
    void setSize (int w, int h);

    void addTrailPoint (float x, float y, float weight);
    void endSearch();

    // Layout (panel pixels, y down).
    int footerHeight() const;
    int stripTop() const;
    int stripHeight() const;
    IRect stripRect() const;
    FRect plotRect() const;
    float xForFreq (float hz) const;
    float freqForX (float x) const;
    float yForLevel (float db) const;
    IRect eqSwitchRect() const;
    float filterX (int filter) const;
    Point bandPoint (int band) const;
    IRect downloadRect() const;
    IRect downloadMainRect() const;
    IRect downloadArrowRect() const;
    FRect helpSpotRect() const;
    FRect helpBoxRect() const;
    const std::vector<std::string>& helpLines() const;

    FRect backOptionRect (int position) const;
    FRect wallRect() const;
    FRect roomLabelRect() const;
    FRect roomOptionRect (int position) const; // -1 "OFF"
    FRect pictureArea() const;
    std::vector<std::pair<int, FRect>> cabinetPictures() const; // (cab row, rectangle)

    FRect speakerArea() const;
    float voicingTop() const;
    float drawingHeight() const;
    int chipCount() const;
    FRect chipRect (int chip) const;
    bool hasHorn() const;
    FRect hornRect() const;
    FRect hornRowRect() const;
    FRect hornOptionRect (int option) const;
    float speakerRadius() const;
    Point speakerCentre() const;
    Point micPoint (int mic) const;
    float micSide (int mic) const;
    static float distanceScale (float distanceM); // depends only on the catalogue
    FRect micIconBox (int mic) const; // before turning by the microphone's angle
    float angleRadius (int mic) const;
    Point angleHandle (int mic) const;
    FRect distanceTrack (int mic) const;
    std::array<FRect, 2> distanceTags() const;
    float columnX (int column) const;
    FRect modelRowRect (int column, int row) const;
    FRect presetRect (int column, int preset) const;
    FRect alignRect() const;
    FRect invertRect() const;
    FRect timeBarRect() const;
    FRect timeHitRect() const;
    FRect findRect() const;
    FRect fredRect() const;
    FRect blendRect() const;
    FRect closeRect() const;
    FRect defaultRect() const;

    int activeMic() const;
    Hit hit (Point p) const;

    // Interaction.
    void pointerDown (Point p, bool rightButton); // the host's press: disarm, help, then press
    void press (Hit h, Point p);
    void drag (Point p);
    void release (Point p);
    void hoverAt (Point p);
    void leave();
    void wheel (Point p, float delta);
    void doubleClick (Point p);
    void tick();

    void switchOn (int mic);
    Point presetPoint (int mic, int preset) const;
    void applyFred();

    // Transient state, read by painting and by tests.
    const Hit& hovered() const { return hover; }
    int focusedMic() const { return focusMic; }
    bool isDragging() const { return dragging; }
    int currentDragMode() const { return dragMode; }
    bool defaultArmed() const { return sureArmed; }
    int openHelp() const { return helpIndex; }
    bool helpIsPinned() const { return helpPinned; }
    bool handlesVisible() const { return handlesShown; }
    double lastTick() const { return clock; }
    double pendingWheelCommit() const { return wheelCommitAt; }
    int width() const { return panelWidth; }
    // What the screen host paints over the panel: the hovered model row's enlarged icon
    // (its fade and the last row hovered) and the help spot.
    float modelIconFade() const { return rowIconFade; }
    int lastModelColumn() const { return lastRow.column; }
    int lastModelRow() const { return lastRow.row; }
    bool helpIsHovered() const { return helpHovered; }
    int height() const { return panelHeight; }

    // Text measure of the layout: the ui look's width function; `labelWidth` is the button
    // label measure (size 13, tracking 0.06, to the nearest pixel, plus 4).
    static float textWidth (const std::string& text, float size, float tracking);
    static int labelWidth (const std::string& text);

    // Texts of the panel.
    static std::string distanceText (double distanceM);
    static std::string freqText (float hz);

    // The help text of one spot key, wrapped to `width` with the look's measure.
    static std::vector<std::string> wrapHelp (const char* text, const std::string& key, float width);

    // Painting, through the drawing layer; reads the panel and the current catalogue and
    // changes nothing. The host calls paint, paintSpeakerView and paintPlot in that order.
    void paint (ui::Graphics& g) const; // the cabinet half
    // One cabinet picture filling `area`; needs no panel, so the stills draw it too.
    static void drawCabinet (ui::Graphics& g, const Catalog::CabRow& row, FRect area, const Setup& setup,
                             bool selected, bool hovered, float opacity = 1.0f, bool hornHover = false,
                             float markerSize = 5.0f);
    FRect backGlyphRect (int option, float scale) const; // option == backChoiceCount(): WALL
    void drawBackOption (ui::Graphics& g, int option, FRect r) const;
    void drawWallOption (ui::Graphics& g, FRect r) const;
    void paintSpeakerView (ui::Graphics& g) const; // the microphone half
    // What the painting covers with its drawing layers, the look's background under them: the
    // strip, the cabinet pictures and, while a cabinet is chosen, the speaker's well. A host
    // need not paint those itself.
    std::vector<IRect> opaqueAreas() const;
    static void drawSpeaker (ui::Graphics& g, Point centre, float radius, float opacity);
    static void drawMics (ui::Graphics& g, const Catalog::CabRow& row, const Setup& setup, Point centre,
                          float unit, float size, int emphasised);
    void paintVoicings (ui::Graphics& g) const;
    std::uint32_t chipColour (int chip) const; // -1: the cone chip
    static void drawButton (ui::Graphics& g, const std::string& label, IRect r, bool on, bool hovered);
    void drawMicHandles (ui::Graphics& g) const;
    void drawFindButton (ui::Graphics& g) const;
    void paintMicColumn (ui::Graphics& g, int column) const;
    std::uint32_t toggleColour (bool on, int control) const;
    FRect micColumnRect (int column) const;
    void paintPlot (ui::Graphics& g) const; // the strip
    void drawCurve (ui::Graphics& g, const std::vector<float>& points, std::uint32_t colour, float width,
                    int first, int last) const;
    void drawSpectrum (ui::Graphics& g, const std::vector<float>& spectrum, std::uint32_t colour,
                       float fillAlpha, float lineAlpha) const;
    void paintEq (ui::Graphics& g, FRect plot) const;
    void paintEqSwitch (ui::Graphics& g) const;

private:
    Setup::Mic& mic (int m) { return m == 0 ? setup.a : setup.b; }
    const Setup::Mic& mic (int m) const { return m == 0 ? setup.a : setup.b; }
    bool micOn (int m) const { return m == 0 ? setup.aOn : setup.bOn; }
    const Catalog::CabRow* chosenRow() const { return cabRow (cab); }
    bool hasCab() const { return chosenRow() != nullptr; }
    bool bNearA() const;
    IRect picturesLayerArea() const;
    IRect wellRect() const;

    // The speaker's well with the cabinet's other drivers, the horn and its level row, and the
    // speaker: the drawing layer `speakerWellLayer` of the microphone half.
    void paintSpeakerWell (ui::Graphics& g) const;
    static constexpr int speakerWellLayer = 2;
    static constexpr int picturesLayer = 3; // the cabinet pictures and the hairline under them
    // What the strip's spectra are drawn over: its hairline, the watermark and the comb bands;
    // the plot draws it as the drawing layer `stripGroundLayer`, and the rest over it.
    void paintStripGround (ui::Graphics& g) const;
    void paintStripOver (ui::Graphics& g) const;
    static constexpr int stripGroundLayer = 1;

    void redraw();
    void startDrag (Point p);
    void report (const std::function<void (int, Setup)>& hook);
    void updateHelpHover();
    std::optional<int> hitMicOnSpeaker (Point p) const;

    int cab = -1;
    Hit hover;
    int focusMic = -1;
    Point grab;
    bool moved = false;
    bool handlesShown = false;
    float handlesLinger = 0.0f;
    int helpIndex = -1;
    bool helpPinned = false;
    bool helpHovered = false;
    float helpLinger = 0.0f;
    bool helpSuppressed = false;

    struct HelpCache
    {
        const char* text = nullptr;
        std::string key;
        float width = -1.0f;
        std::vector<std::string> lines;
    };
    mutable HelpCache helpCache;

    float backFade = 0.0f;
    int hoverBack = -1;
    float rowIconFade = 0.0f;
    struct RowRef
    {
        int column = -1;
        int row = -1;
    } lastRow;
    FRect trackAtPress;
    bool dragging = false;
    int dragMode = dragNone;
    int dragPart = 0;
    bool sureArmed = false;
    double sureUntil = 0.0;
    int panelWidth = 960;
    int panelHeight = 472;
    double clock = 0.0;
    int eqTarget = 0;
    float dragStartY = 0.0f;
    int startSlope = 12;
    double wheelCommitAt = 0.0;
    bool inStrip = false;
    float stripFade = 0.0f;

    // A setting the host handed in while a drag ran.
    std::optional<CabSetup> heldSetup;
};
} // namespace ravik
