#include "plugin/clap/ClapGui.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ravik::app::clap
{
namespace
{
// X11 sizes are 16-bit on the wire; a larger window cannot be made.
constexpr uint64_t largestWindowSide = 32767;

// The factor from the host's pixels to the pixels JUCE's peer paints: the largest display
// scale, since the peer takes the scale of whichever display the window lands on.
double physicalScale()
{
    const auto& desktop = juce::Desktop::getInstance();
    double f = 1.0;
    for (const auto& display : desktop.getDisplays().displays)
        f = std::max(f, display.scale / desktop.getGlobalScaleFactor());
    return f;
}

// Whether the editor can be shown in a window of this size. Besides X's own limit: JUCE's
// X11 peer paints through one image of the window's physical size, each side rounded up to
// 32 pixels at 4 bytes a pixel, and counts its bytes in an int. From 2^31 bytes on (about
// 23170 x 23170) the count overflows and the first paint writes outside the image.
bool paintable(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        return false;
    const double f = physicalScale();
    const auto side = [f](uint64_t hostPixels)
    { return static_cast<uint64_t>(std::ceil(double(hostPixels) * f - 1e-9)); };
    const auto padded = [](uint64_t pixels) { return (pixels + 31) / 32 * 32; };
    const uint64_t w = side(width), h = side(height);
    return w <= largestWindowSide && h <= largestWindowSide &&
           padded(w) * 4 * padded(h) <= uint64_t(std::numeric_limits<int>::max());
}

// JUCE's scaled drawing is made for display scales; far outside them the logical sizes
// of a window degenerate to nothing or to more pixels than a window can have.
constexpr double smallestScale = 0.25, largestScale = 8.0;

// A fixed aspect as the smallest whole numbers with that ratio: the constrainer keeps a
// double (960.0 / 530.0), the host wants two integers, and the sizes below are computed
// exactly from them so that a size the host was given is the size it gets back.
struct Ratio
{
    int64_t width = 0, height = 0;
    bool valid() const { return width > 0 && height > 0; }
};

Ratio ratioOf(double aspect)
{
    if (!std::isfinite(aspect) || !(aspect > 0.0))
        return {};
    constexpr int64_t largestTerm = 1000000;
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = aspect;
    for (int term = 0; term < 64; ++term)
    {
        const double whole = std::floor(x);
        if (whole > double(largestTerm))
            break;
        const auto a = static_cast<int64_t>(whole);
        const int64_t p2 = a * p1 + p0, q2 = a * q1 + q0;
        if (p2 > largestTerm || q2 > largestTerm)
            break;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        if (p1 > 0 && std::abs(double(p1) / double(q1) - aspect) <= 1e-9 * aspect)
            break;
        const double rest = x - whole;
        if (rest < 1e-12)
            break;
        x = 1.0 / rest;
    }
    return p1 > 0 && q1 > 0 ? Ratio{p1, q1} : Ratio{};
}

// The editor's limits in its own (unscaled) pixels.
struct Limits
{
    int64_t minWidth, minHeight, maxWidth, maxHeight;
    Ratio aspect;
};

Limits limitsOf(juce::AudioProcessorEditor& editor)
{
    const auto* c = editor.getConstrainer();
    if (c == nullptr)
        return {editor.getWidth(), editor.getHeight(), editor.getWidth(), editor.getHeight(), {}};
    Limits l{std::max(1, c->getMinimumWidth()), std::max(1, c->getMinimumHeight()), 0, 0,
             ratioOf(c->getFixedAspectRatio())};
    l.maxWidth = std::max<int64_t>(l.minWidth, c->getMaximumWidth());
    l.maxHeight = std::max<int64_t>(l.minHeight, c->getMaximumHeight());
    return l;
}

// The height at the aspect for a width, to the nearest pixel (halves up).
int64_t heightFor(const Ratio& r, int64_t width)
{
    return (2 * width * r.height + r.width) / (2 * r.width);
}

// The widest width whose height at the aspect is at most `height`.
int64_t widestFor(const Ratio& r, int64_t height)
{
    return height < 0 ? -1 : (2 * r.width * height + r.width - 1) / (2 * r.height);
}

// The largest size the editor can take inside width x height: at its aspect (heights to
// the nearest pixel) and within its limits; a box below the limits gives the smallest
// size, one above them the largest.
juce::Point<int64_t> fit(const Limits& l, int64_t width, int64_t height)
{
    if (!l.aspect.valid())
        return {std::clamp(width, l.minWidth, l.maxWidth), std::clamp(height, l.minHeight, l.maxHeight)};
    int64_t lo = std::max(l.minWidth, widestFor(l.aspect, l.minHeight - 1) + 1);
    int64_t hi = std::min(l.maxWidth, widestFor(l.aspect, l.maxHeight));
    if (lo > hi) // limits that no size at the aspect meets: the widths alone hold
        lo = l.minWidth, hi = l.maxWidth;
    const int64_t w = std::clamp(std::min(width, widestFor(l.aspect, height)), lo, hi);
    return {w, std::clamp(heightFor(l.aspect, w), l.minHeight, l.maxHeight)};
}

int64_t toEditorPixels(uint32_t hostPixels, double scale)
{
    return static_cast<int64_t>(std::floor(double(hostPixels) / scale + 1e-6));
}

uint32_t toHostPixels(int64_t editorPixels, double scale)
{
    return static_cast<uint32_t>(
        std::clamp<double>(std::round(double(editorPixels) * scale), 0.0, 4294967295.0));
}

bool isX11(const char* api)
{
    return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
}

Gui* find(const clap_plugin_t* plugin)
{
    return plugin != nullptr ? guiOf(plugin) : nullptr;
}
} // namespace

//==============================================================================
// The component that JUCE puts on the host's window: it holds the editor, scaled by the
// host's factor, and tells the wrapper when the editor changes its own size (a zoom
// menu, the corner resizer) so that the host can be asked for a window to match.
class Gui::Holder final : public juce::Component
{
public:
    Holder(Gui& o, juce::AudioProcessorEditor* e)
        : owner(o)
        , editor(e)
    {
        setOpaque(true);
        addAndMakeVisible(*editor);
    }

    ~Holder() override
    {
        removeFromDesktop();
        removeChildComponent(editor.get());
    }

    juce::AudioProcessorEditor& content() { return *editor; }

    // The host's window size for the editor's present size.
    juce::Point<uint32_t> editorSizeInHost() const
    {
        return {toHostPixels(editor->getWidth(), owner.scale),
                toHostPixels(editor->getHeight(), owner.scale)};
    }

    // The window follows the editor, which keeps its size.
    void followEditor()
    {
        const juce::ScopedValueSetter<bool> following(followingEditor, true);
        const auto size = editorSizeInHost();
        setSize(static_cast<int>(size.x), static_cast<int>(size.y));
    }

    // The editor fills the window.
    void fitEditor()
    {
        const juce::ScopedValueSetter<bool> sizing(sizingEditor, true);
        editor->setBounds(0, 0,
                          static_cast<int>(toEditorPixels(static_cast<uint32_t>(getWidth()), owner.scale)),
                          static_cast<int>(toEditorPixels(static_cast<uint32_t>(getHeight()), owner.scale)));
    }

    void applyScale()
    {
        {
            const juce::ScopedValueSetter<bool> sizing(sizingEditor, true);
            editor->setScaleFactor(static_cast<float>(owner.scale));
        }
        followEditor();
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    void resized() override
    {
        if (!followingEditor)
            fitEditor();
    }

    void childBoundsChanged(juce::Component* child) override
    {
        if (child == editor.get() && !sizingEditor && !followingEditor)
            owner.editorResizedItself();
    }

private:
    Gui& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool sizingEditor = false, followingEditor = false;
};

//==============================================================================
Gui::Gui(juce::AudioProcessor& p, const clap_host_t* h)
    : processor(p)
    , host(h)
{
    if (host->get_extension != nullptr)
        hostGui = static_cast<const clap_host_gui_t*>(host->get_extension(host, CLAP_EXT_GUI));
    if (hostGui != nullptr && hostGui->request_resize == nullptr)
        hostGui = nullptr;
}

Gui::~Gui()
{
    destroy();
}

bool Gui::isApiSupported(const char* api, bool floating) const
{
    return isX11(api) && !floating;
}

bool Gui::create(const char* api, bool floating)
{
    if (holder != nullptr || !isApiSupported(api, floating))
        return false;
    auto* editor = processor.createEditorIfNeeded();
    if (editor == nullptr)
        return false;
    holder = std::make_unique<Holder>(*this, editor);
    shown = true;
    holder->applyScale();
    return true;
}

void Gui::destroy()
{
    if (holder == nullptr)
        return;
    // A menu of the editor left open would outlive the component it points into.
    juce::PopupMenu::dismissAllActiveMenus();
    processor.editorBeingDeleted(&holder->content());
    holder.reset();
    parent = 0;
}

bool Gui::setScale(double s)
{
    if (!(s >= smallestScale && s <= largestScale))
        return false;
    // The window follows the editor's size at the new scale: it must be one that can be shown.
    if (holder != nullptr && !paintable(toHostPixels(holder->content().getWidth(), s),
                                        toHostPixels(holder->content().getHeight(), s)))
        return false;
    scale = s;
    if (holder != nullptr)
        holder->applyScale();
    return true;
}

bool Gui::getSize(uint32_t* width, uint32_t* height) const
{
    if (holder == nullptr || width == nullptr || height == nullptr)
        return false;
    const auto size = holder->editorSizeInHost();
    *width = size.x;
    *height = size.y;
    return true;
}

bool Gui::canResize() const
{
    return holder != nullptr && holder->content().isResizable();
}

bool Gui::getResizeHints(clap_gui_resize_hints_t* hints) const
{
    if (holder == nullptr || hints == nullptr)
        return false;
    const bool resizable = canResize();
    const auto aspect = limitsOf(holder->content()).aspect;
    *hints = {};
    hints->can_resize_horizontally = resizable;
    hints->can_resize_vertically = resizable;
    hints->preserve_aspect_ratio = resizable && aspect.valid();
    if (hints->preserve_aspect_ratio)
    {
        hints->aspect_ratio_width = static_cast<uint32_t>(aspect.width);
        hints->aspect_ratio_height = static_cast<uint32_t>(aspect.height);
    }
    return true;
}

bool Gui::adjustSize(uint32_t* width, uint32_t* height) const
{
    if (!canResize() || width == nullptr || height == nullptr)
        return false;
    const auto size =
        fit(limitsOf(holder->content()), toEditorPixels(*width, scale), toEditorPixels(*height, scale));
    *width = toHostPixels(size.x, scale);
    *height = toHostPixels(size.y, scale);
    return true;
}

// The host's size is taken as it is, even off the aspect or the limits: the editor then
// lays itself out in what it was given, as in any other plug-in format. Only a size that no
// window can have, or that the editor cannot paint, is refused.
bool Gui::setSize(uint32_t width, uint32_t height)
{
    if (holder == nullptr || !paintable(width, height))
        return false;
    if (!canResize())
    {
        const auto size = holder->editorSizeInHost();
        return size.x == width && size.y == height;
    }
    ++hostSizings;
    holder->setSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

bool Gui::setParent(const clap_window_t* window)
{
    if (holder == nullptr || window == nullptr || !isX11(window->api) || window->x11 == 0)
        return false;
    if (holder->isOnDesktop() && parent == window->x11)
        return true;
    holder->removeFromDesktop();
    parent = window->x11;
    holder->setVisible(shown);
    holder->addToDesktop(0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
    return holder->isOnDesktop();
}

bool Gui::show()
{
    shown = true;
    if (holder != nullptr)
        holder->setVisible(true);
    return holder != nullptr;
}

bool Gui::hide()
{
    shown = false;
    if (holder != nullptr)
        holder->setVisible(false);
    return holder != nullptr;
}

void Gui::editorResizedItself()
{
    const auto wanted = holder->editorSizeInHost();
    if (wanted.x == static_cast<uint32_t>(holder->getWidth()) &&
        wanted.y == static_cast<uint32_t>(holder->getHeight()))
        return;
    if (parent == 0 || hostGui == nullptr)
    {
        holder->followEditor();
        return;
    }
    const uint64_t sizingsBefore = hostSizings;
    const bool accepted = hostGui->request_resize(host, wanted.x, wanted.y);
    // A host that sized the window itself while answering has the last word.
    if (holder == nullptr || hostSizings != sizingsBefore)
        return;
    if (accepted)
        holder->followEditor();
    else
        holder->fitEditor(); // refused: the editor goes back to the window it has
}

//==============================================================================
const clap_plugin_gui_t Gui::extension{
    [](const clap_plugin_t* p, const char* api, bool floating)
    {
        const Gui* g = find(p);
        return g != nullptr && g->isApiSupported(api, floating);
    },
    [](const clap_plugin_t*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    [](const clap_plugin_t* p, const char* api, bool floating)
    {
        Gui* g = find(p);
        return g != nullptr && g->create(api, floating);
    },
    [](const clap_plugin_t* p)
    {
        if (Gui* g = find(p))
            g->destroy();
    },
    [](const clap_plugin_t* p, double s)
    {
        Gui* g = find(p);
        return g != nullptr && g->setScale(s);
    },
    [](const clap_plugin_t* p, uint32_t* w, uint32_t* h)
    {
        const Gui* g = find(p);
        return g != nullptr && g->getSize(w, h);
    },
    [](const clap_plugin_t* p)
    {
        const Gui* g = find(p);
        return g != nullptr && g->canResize();
    },
    [](const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        const Gui* g = find(p);
        return g != nullptr && g->getResizeHints(hints);
    },
    [](const clap_plugin_t* p, uint32_t* w, uint32_t* h)
    {
        const Gui* g = find(p);
        return g != nullptr && g->adjustSize(w, h);
    },
    [](const clap_plugin_t* p, uint32_t w, uint32_t h)
    {
        Gui* g = find(p);
        return g != nullptr && g->setSize(w, h);
    },
    [](const clap_plugin_t* p, const clap_window_t* window)
    {
        Gui* g = find(p);
        return g != nullptr && g->setParent(window);
    },
    // A floating window is never offered, so there is nothing to keep above or to title.
    [](const clap_plugin_t*, const clap_window_t*) { return false; },
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t* p)
    {
        Gui* g = find(p);
        return g != nullptr && g->show();
    },
    [](const clap_plugin_t* p)
    {
        Gui* g = find(p);
        return g != nullptr && g->hide();
    },
};
} // namespace ravik::app::clap
