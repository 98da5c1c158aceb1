#pragma once

// A connection of its own to the X server of $DISPLAY, through which a test sees an editor as
// the server has it, whoever made its windows: the window tree, the pixels, and input events
// sent to a window as the server would deliver them.

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaly::test
{
class XProbe
{
public:
    XProbe();
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool valid() const { return display != nullptr; }
    // Xlib's Display of this connection, to tell its errors from a plug-in's.
    const void* connection() const { return display; }
    unsigned long root() const;

    struct Window
    {
        unsigned long id;
        int width, height;
        bool viewable;
    };
    // Every window inside `window`, parents before their children.
    std::vector<Window> descendants(unsigned long window) const;
    // The innermost viewable window inside `window` of width x height: where a toolkit that
    // embeds an editor puts the editor's own drawing.
    std::optional<Window> innermost(unsigned long window, int width, int height) const;

    struct Pixels
    {
        int width = 0, height = 0;
        std::vector<uint32_t> rgb; // 0xRRGGBB, row by row
        uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
    };
    std::optional<Pixels> grab(unsigned long window) const;

    // A left-button press and release at (x, y) of `window`; a key press and release of the
    // key with this X keysym, sent where a keyboard's would go: to the window with the input
    // focus, or to `window` when none has it.
    void click(unsigned long window, int x, int y) const;
    void key(unsigned long window, unsigned long keysym) const;
    // Gives `window` the keyboard, as a host does when it hands it to an embedded editor.
    void focus(unsigned long window) const;

private:
    void* display = nullptr; // Xlib's Display, kept out of this header: Xlib's macros clash with other names
};
} // namespace tessaly::test
