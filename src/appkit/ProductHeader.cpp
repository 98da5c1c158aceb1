/*
 * Draws the header strip and divides its width among the plate, the compare cell, the preset cell
 * and the slots. ProductHeader::resized() does the whole layout; it runs when the header's size
 * changes and again when a slot's component is shown, hidden or deleted. The plate and the
 * hairline are separate components that must trace the same curve, so both build it with
 * addSmoothStep() and the same offsets. Components are watched through listeners, and each pointer
 * is dropped when its component is deleted.
 */
#include "appkit/ProductHeader.h"

#include "appkit/BrandAssets.h"
#include "appkit/BrandColours.h"

#include <cmath>

namespace velmora::appkit::chrome
{
namespace
{
constexpr int stepSegments = 30;
constexpr float brandTracking = 0.06f;

// Runs from 0 to 1 with a slope of zero at both ends, so the curve meets the level lines beside it
// without a corner; at t = 0.5 it gives 0.25 * 2 = 0.5.
float smoothStep(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// A curved step of `stepSegments` lines from (x0, yTop) at t = 0 to (x0 + 30, yBottom) at t = 1
// when going down, or the mirror image when going up.
void addSmoothStep(juce::Path& p, float x0, float yTop, float yBottom, bool down)
{
    // Starts at 1 because the point for t = 0 has to be the path's current point already; the
    // callers draw a line to it first.
    for (int i = 1; i <= stepSegments; ++i)
    {
        const float t = (float)i / (float)stepSegments;
        const float s = down ? smoothStep(t) : smoothStep(1.0f - t);
        p.lineTo(x0 + 30.0f * t, yTop + (yBottom - yTop) * s);
    }
}

// Typeface and tracking are replaced together, so a theme that brings its own typeface also keeps
// its own tracking.
ChromeTheme withBrandTypeface(ChromeTheme theme)
{
    if (theme.typeface == nullptr)
    {
        theme.typeface = brandTypeface();
        theme.tracking = brandTracking;
    }
    return theme;
}

bool shown(const juce::Component* c)
{
    return c != nullptr && c->isVisible();
}
} // namespace

BrandBlister::BrandBlister(const HeaderMetrics& m, const ChromeTheme& t)
    : metrics(m)
    , theme(t)
{
    // The plate lets clicks through, while the mark it carries still receives them.
    setInterceptsMouseClicks(false, true);
}

BrandBlister::~BrandBlister()
{
    if (mark != nullptr)
        mark->removeComponentListener(this);
}

void BrandBlister::carry(juce::Component* newMark)
{
    if (mark != nullptr)
        mark->removeComponentListener(this);
    mark = newMark;
    if (mark != nullptr)
    {
        addAndMakeVisible(mark);
        mark->addComponentListener(this);
        mark->setBounds(getLocalBounds());
    }
}

// The offset of 42 is 30 for the curve plus a level end of 12. At w = 200 the bottom edge runs to
// 158, the curve climbs to 188 and the last 12 pixels lie at bar height. ChromeUnderline::paint()
// repeats these offsets, so a change here has to be made there too.
juce::Path BrandBlister::outline(float w, float h, const HeaderMetrics& m)
{
    const float b = m.barHeight, d = h - 1.0f;
    juce::Path p;
    p.startNewSubPath(0.0f, b);
    if (m.wide)
    {
        p.lineTo(12.0f, b);
        addSmoothStep(p, 12.0f, b, d, true);
    }
    else
        p.lineTo(0.0f, d);
    p.lineTo(w - 42.0f, d);
    addSmoothStep(p, w - 42.0f, b, d, false);
    p.lineTo(w, b);
    p.lineTo(w, 0.0f);
    p.lineTo(0.0f, 0.0f);
    p.closeSubPath();
    return p;
}

void BrandBlister::paint(juce::Graphics& g)
{
    g.setColour(theme.background);
    g.fillPath(outline((float)getWidth(), (float)getHeight(), metrics));
}

void BrandBlister::resized()
{
    if (mark != nullptr)
        mark->setBounds(getLocalBounds());
}

void BrandBlister::componentBeingDeleted(juce::Component& c)
{
    if (&c == mark)
        mark = nullptr;
}

ChromeUnderline::ChromeUnderline(juce::Component* followed, const HeaderMetrics& m, const ChromeTheme& t)
    : plate(followed)
    , metrics(m)
    , theme(t)
{
    // The hairline covers the whole header, so neither it nor any child may take clicks meant for
    // what lies under it.
    setInterceptsMouseClicks(false, false);
    if (plate != nullptr)
        plate->addComponentListener(this);
}

ChromeUnderline::~ChromeUnderline()
{
    if (plate != nullptr)
        plate->removeComponentListener(this);
}

void ChromeUnderline::componentBeingDeleted(juce::Component& c)
{
    if (&c == plate)
        plate = nullptr;
}

void ChromeUnderline::paint(juce::Graphics& g)
{
    if (plate == nullptr)
        return;
    // Converting the plate's bounds to local coordinates makes the line follow the plate even when
    // the layout has pushed it past the left edge. The 1 taken off matches the bottom edge in
    // BrandBlister::outline().
    const auto r = getLocalArea(plate, plate->getLocalBounds()).toFloat();
    const float x = r.getX(), a = metrics.barHeight, b = r.getY() + r.getHeight() - 1.0f, e = r.getRight();

    juce::Path p;
    // A straight-sided plate at the left edge has no visible side to trace, so the line starts at
    // its bottom. Otherwise it starts at bar height and runs to the plate first.
    if (!metrics.wide && x <= 0.0f)
        p.startNewSubPath(x, b);
    else
    {
        p.startNewSubPath(std::min(x, 0.0f), a);
        if (x > 0.0f)
            p.lineTo(x, a);
        if (!metrics.wide)
            p.lineTo(x, b);
        else
        {
            p.lineTo(x + 12.0f, a);
            addSmoothStep(p, x + 12.0f, a, b, true);
        }
    }
    p.lineTo(e - 42.0f, b);
    addSmoothStep(p, e - 42.0f, a, b, false);
    p.lineTo(e, a);
    p.lineTo((float)getWidth(), a);

    g.setColour(theme.hairline);
    g.strokePath(p, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

MenuLook::MenuLook(const ChromeTheme& theme)
    : typeface(theme.typeface)
    , tracking(theme.tracking)
{
    setColour(juce::PopupMenu::backgroundColourId, theme.background.brighter(0.25f));
    setColour(juce::PopupMenu::textColourId, theme.text);
    setColour(juce::PopupMenu::headerTextColourId, theme.dimText);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, theme.accent.withAlpha(0.35f));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

MenuLook::~MenuLook() = default;

juce::Font MenuLook::getPopupMenuFont()
{
    // Without a typeface of its own the look falls back to the stock font, here and in the section
    // headers.
    if (typeface == nullptr)
        return juce::LookAndFeel_V4::getPopupMenuFont();
    return juce::Font(typeface).withHeight(14.0f).withExtraKerningFactor(tracking);
}

void MenuLook::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                          const juce::String& name)
{
    if (typeface == nullptr)
    {
        juce::LookAndFeel_V4::drawPopupMenuSectionHeader(g, area, name);
        return;
    }
    g.setFont(juce::Font(typeface).withHeight(12.0f).withExtraKerningFactor(tracking));
    g.setColour(findColour(juce::PopupMenu::headerTextColourId));
    // Using 80 % of the height lifts the title off the entries below: in an area 20 high the text
    // box is 16 high, leaving 4 under it.
    g.drawFittedText(name, area.getX() + 12, area.getY(), area.getWidth() - 16,
                     (int)(area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

// The initialisers rely on the order of the member declarations: chromeTheme comes first because
// the later parts copy it. The mark precedes the plate, and the plate the hairline, so that on
// destruction each listener goes before the component it listens to.
ProductHeader::ProductHeader(BrandMark::MarkPainter markPainter, const ChromeTheme& theme, Metrics m)
    : chromeTheme(withBrandTypeface(theme))
    , headerMetrics(m)
    , mark(ravik::app::headerProductInfo, std::move(markPainter))
    , blister(m, chromeTheme)
    , compare(4, chromeTheme)
    , presets(chromeTheme)
    , underline(&blister, m, chromeTheme)
    , menus(chromeTheme)
{
    blister.carry(&mark);

    // A wide plate's curved left edge takes up 12 + 30 = 42 pixels, so the logo moves right by
    // that much.
    mark.setLogoLeft(5.0f + (m.wide ? 42.0f : 0.0f));
    mark.setColours(brandAccentSoft, juce::Colours::white);
    mark.setLogoTint(juce::Colours::white);
    mark.setHoverColours(brandAccentSoft, brandHot);
    mark.setStyle(1);

    addAndMakeVisible(blister);
    addAndMakeVisible(compare);
    addAndMakeVisible(presets);
    addAndMakeVisible(underline);
}

ProductHeader::~ProductHeader()
{
    for (auto& slot : slots)
        if (slot.component != nullptr)
            slot.component->removeComponentListener(this);
}

// An index out of range is ignored, and a null component empties the slot. Nothing is laid out
// here, so a new width takes effect at the next resized().
void ProductHeader::setSlot(int index, juce::Component* component, int width)
{
    if (index < 0 || index >= slotCount)
        return;
    auto& slot = slots[index];
    if (slot.component != nullptr && slot.component != component)
    {
        slot.component->removeComponentListener(this);
        removeChildComponent(slot.component);
    }
    slot.component = component;
    if (component != nullptr)
    {
        addAndMakeVisible(component);
        component->addComponentListener(this);
        // The added component would otherwise lie above the hairline.
        underline.toFront(false);
    }
    slot.width = std::max(0, width);
}

// Below the bar only the plate's rectangle counts as the header, so clicks to the right of it
// reach whatever lies behind.
bool ProductHeader::hitTest(int x, int y)
{
    return y < (int)headerMetrics.barHeight || blister.getBounds().contains(x, y);
}

void ProductHeader::paint(juce::Graphics& g)
{
    g.setColour(chromeTheme.background);
    g.fillRect(0.0f, 0.0f, (float)getWidth(), headerMetrics.barHeight);
}

void ProductHeader::resized()
{
    enum Side
    {
        left,
        centre,
        right
    };
    struct Item
    {
        juce::Component* component;
        Side side;
        int width, gap;
        bool onlyWhenVisible;
        int height; // 0: the bar's height
        int insetX, insetY;
    };

    const int barHeight = (int)headerMetrics.barHeight;
    const int plateHeight = (int)headerMetrics.plateHeight;
    int R = getWidth() - 8;

    const int P =
        (int)std::ceil((headerMetrics.wide ? 84.0f : 42.0f) + (float)mark.idealWidth(plateHeight) + 10.0f);

    // A becomes the left end of the right-hand group, found before anything is placed because the
    // name's width depends on it.
    int A = R;
    for (int i = 1; i < slotCount; ++i)
        if (shown(slots[i].component))
            A -= slots[i].width + 6;

    int L = P, E = 0;
    if (shown(slots[0].component))
    {
        L = slots[0].width + 16 + P;
        E = 14;
    }

    // N is the room left for the name. Of the 126, 56 belong to the compare cell, 48 to the preset
    // cell around its name, 14 to the smallest gap between them and 8 to the margin. With a width
    // of 400, no slots, 4 registers and P = 152, N is 392 - 104 - 126 - 152 = 10. W then stays at
    // its minimum of 48, and O = -38 slides the left group past the edge to make up the
    // difference.
    const int N = A - 26 * compare.registerCount() - 126 - L;
    const int W = std::max(std::min(presets.widestName, N), 48);
    const int O = std::min(N - W, 0);

    std::vector<Item> items;
    items.push_back({&blister, left, P, 0, false, plateHeight, 0, 0});
    if (slots[0].component != nullptr)
        items.push_back({slots[0].component, left, slots[0].width, 2, true, 0, 0, 0});
    items.push_back({&compare, centre, 26 * compare.registerCount() + 56, 0, false, 0, 0, 0});
    items.push_back({&presets, centre, W + 48, 0, false, 0, 0, 0});
    for (int i = 1; i < slotCount; ++i)
        if (slots[i].component != nullptr)
            items.push_back({slots[i].component, right, slots[i].width, 6, true, 0, 2, 4});
    std::erase_if(items,
                  [](const Item& item) { return item.onlyWhenVisible && !item.component->isVisible(); });

    // The cell reads allottedWidth in its resized(), so the value must be in place before place()
    // gives the cell its bounds.
    if (W != presets.allottedWidth)
    {
        presets.allottedWidth = W;
        presets.resized();
    }

    auto place = [barHeight](const Item& item, int x)
    {
        const int h = item.height == 0 ? barHeight : item.height;
        item.component->setBounds(x + item.insetX, item.insetY, std::max(0, item.width - 2 * item.insetX),
                                  std::max(0, h - 2 * item.insetY));
    };

    bool anyRight = false;
    // Goes backwards so that slot 4 is placed first, at the far right. From R = 792, a slot 4 of
    // width 80 lands at 712, and a slot 3 of width 60 at 712 - 6 - 60 = 646.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->side == right)
        {
            R -= it->width;
            place(*it, R);
            R -= it->gap;
            anyRight = true;
        }

    int X = O;
    for (const auto& item : items)
        if (item.side == left)
        {
            X += item.gap;
            place(item, X);
            X += item.width;
        }

    int n = 0, S = 0;
    for (const auto& item : items)
        if (item.side == centre)
        {
            ++n;
            S += item.width;
        }
    if (n >= 1)
    {
        const int F = R - X;
        const int g = std::max(n - 1, 1);
        // The gap aims for 40 and shrinks towards 14 as room runs out. With F = 640, S = 338 and
        // one gap, T = 352 fits, so it grows to 378 and the gap is 40.
        int T = g * 14 + S;
        if (T <= F)
            T = std::min(g * 40 + S, F);
        T = std::min(T, F - E - 8);
        const int gap = n < 2 ? 0 : std::max(0, (T - S) / g);
        const int G = S + gap * g;
        int start = std::max(X + E, X + (F - G) / 2);
        // With a right-hand group present, the centre gives way to the left to stay 8 pixels clear
        // of it.
        if (anyRight)
            start = std::min(start, R - G - 8);
        for (const auto& item : items)
            if (item.side == centre)
            {
                place(item, start);
                start += item.width + gap;
            }
    }

    underline.setBounds(getLocalBounds());
}

void ProductHeader::componentVisibilityChanged(juce::Component&)
{
    resized();
}

// The slot is cleared before the layout runs, so resized() does not touch the component being
// deleted.
void ProductHeader::componentBeingDeleted(juce::Component& c)
{
    for (auto& slot : slots)
        if (slot.component == &c)
            slot = {};
    resized();
}
} // namespace velmora::appkit::chrome
