#pragma once

// The editor of a wrapped JUCE processor, embedded in a CLAP host's X11 window. Every
// call comes on the host's main thread, which is JUCE's message thread whenever the
// wrapper offers this extension.

#include <clap/ext/gui.h>

#include <cstdint>
#include <memory>

namespace juce
{
class AudioProcessor;
}

namespace ravik::app::clap
{
class Gui
{
public:
    Gui(juce::AudioProcessor& processor, const clap_host_t* host);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // The table handed to the host; its functions find their `Gui` through `guiOf`.
    static const clap_plugin_gui_t extension;

private:
    bool isApiSupported(const char* api, bool floating) const;
    bool create(const char* api, bool floating);
    void destroy();
    bool setScale(double scale);
    bool getSize(uint32_t* width, uint32_t* height) const;
    bool canResize() const;
    bool getResizeHints(clap_gui_resize_hints_t* hints) const;
    bool adjustSize(uint32_t* width, uint32_t* height) const;
    bool setSize(uint32_t width, uint32_t height);
    bool setParent(const clap_window_t* window);
    bool show();
    bool hide();

    class Holder;
    void editorResizedItself();

    juce::AudioProcessor& processor;
    const clap_host_t* host;
    const clap_host_gui_t* hostGui = nullptr;
    double scale = 1.0;
    bool shown = true;
    unsigned long parent = 0;
    // Counts the host's set_size calls, so a size the host chose while answering a
    // resize request is not overwritten by the size the editor asked for.
    uint64_t hostSizings = 0;
    std::unique_ptr<Holder> holder;
};

// The `Gui` of a plug-in instance made by the wrapper (defined beside the instance).
Gui* guiOf(const clap_plugin_t* plugin);
} // namespace ravik::app::clap
