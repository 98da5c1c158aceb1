/*
 * Loads a CLAP module, plays the host for its plug-ins and gives their editor an X11 window to sit
 * in. The host's callback tables carry a pointer back to their object, so what a plug-in registers
 * or requests lands in public fields a test can read. Nothing registered is served until pump()
 * runs; it passes descriptors, timers and requested callbacks back to the plug-in on the calling
 * thread. A resize request is the exception, answered inside the call, by the test's own function
 * if it set one. Memory streams stand in for saved state and can be cut into short or failing
 * transfers.
 */
#include "ClapTestHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace tessaly::test
{
ClapModule::ClapModule (const std::string& path)
{
    // RTLD_NOW makes an unresolved symbol fail here, with a message from dlerror, instead of at
    // some later call. RTLD_LOCAL keeps the module's symbols from resolving those of libraries
    // loaded afterwards.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = dlerror();
        return;
    }
    entryPoint = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    if (entryPoint == nullptr || ! entryPoint->init (path.c_str()))
    {
        error = "no clap_entry, or its init failed";
        // Cleared so that the destructor doesn't call deinit on an entry whose init failed. The
        // library handle stays set and is still closed there.
        entryPoint = nullptr;
        return;
    }
    pluginFactory = static_cast<const clap_plugin_factory_t*> (entryPoint->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

ClapModule::~ClapModule()
{
    // deinit is code inside the library, so it has to run before dlclose can unmap it.
    if (entryPoint != nullptr)
        entryPoint->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

const clap_plugin_t* ClapModule::createPlugin (const clap_host_t* host) const
{
    const auto* d = pluginFactory != nullptr ? pluginFactory->get_plugin_descriptor (pluginFactory, 0) : nullptr;
    return d != nullptr ? pluginFactory->create_plugin (pluginFactory, host, d->id) : nullptr;
}

static ClapHost& hostOf (const clap_host_t* h) { return *static_cast<ClapHost*> (h->host_data); }

ClapHost::ClapHost (Offers o) : offers (o)
{
    clapHost.clap_version = CLAP_VERSION_INIT;
    // hostOf() casts this pointer back, so the object must stay at its address for as long as a
    // plug-in holds the host.
    clapHost.host_data = this;
    clapHost.name = "Tessaly test host";
    clapHost.vendor = "Tests";
    clapHost.url = "";
    clapHost.version = "1.0";
    clapHost.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
    {
        auto& self = hostOf (h);
        // An extension the test chose not to offer gets the same null as an unknown id.
        if (self.offers.timers && std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &self.timerSupport;
        if (self.offers.fds && std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
            return &self.fdSupport;
        if (self.offers.gui && std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &self.guiSupport;
        return nullptr;
    };
    clapHost.request_restart = [] (const clap_host_t*) {};
    clapHost.request_process = [] (const clap_host_t*) {};
    clapHost.request_callback = [] (const clap_host_t* h) { hostOf (h).callbackRequested = true; };

    timerSupport.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
    {
        auto& self = hostOf (h);
        *id = self.nextTimer++;
        self.timers[*id] = period;
        return true;
    };
    timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id) { return hostOf (h).timers.erase (id) == 1; };
    // False for a descriptor that is already registered, since the set holds each one once.
    fdSupport.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t)
    { return hostOf (h).fds.insert (fd).second; };
    fdSupport.modify_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t) { return hostOf (h).fds.count (fd) == 1; };
    fdSupport.unregister_fd = [] (const clap_host_t* h, int fd) { return hostOf (h).fds.erase (fd) == 1; };

    guiSupport.resize_hints_changed = [] (const clap_host_t* h) { ++hostOf (h).guiRequests.hintsChanged; };
    guiSupport.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
    {
        auto& self = hostOf (h);
        // Recorded before it is answered, so refused requests are listed too. The answer may call
        // back into the plug-in's gui before this returns.
        self.guiRequests.resizes.emplace_back (width, height);
        if (self.answerResize)
            return self.answerResize (width, height);
        if (self.window != nullptr)
            self.window->resize (width, height);
        return true;
    };
    guiSupport.request_show = [] (const clap_host_t* h)
    {
        ++hostOf (h).guiRequests.shows;
        return true;
    };
    guiSupport.request_hide = [] (const clap_host_t* h)
    {
        ++hostOf (h).guiRequests.hides;
        return true;
    };
    guiSupport.closed = [] (const clap_host_t* h, bool) { ++hostOf (h).guiRequests.closed; };
}

// Repeats passes until the time is up; with 0 milliseconds there is no pass at all.
void ClapHost::pump (const clap_plugin_t* plugin, int milliseconds)
{
    const auto* timerExt = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* fdExt = static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        // Built anew for each pass because on_fd may register or unregister descriptors; the loop
        // below walks this copy, not the set.
        std::vector<pollfd> watch;
        for (int fd : fds)
            watch.push_back ({fd, POLLIN, 0});
        // Waits 5 ms at most, so timers and callbacks get their turn even when no descriptor is
        // ready or none is registered.
        poll (watch.data(), watch.size(), 5);
        // poll reports errors and hang-ups without being asked; they are passed on as readable.
        for (const auto& w : watch)
            if ((w.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && fdExt != nullptr)
                fdExt->on_fd (plugin, w.fd, CLAP_POSIX_FD_READ);
        // Each pass calls the registered timers whatever their period. The map is copied because
        // on_timer may add or remove entries, which could invalidate the iteration.
        if (timerExt != nullptr)
            for (const auto& [id, period] : std::map<clap_id, uint32_t> (timers))
                timerExt->on_timer (plugin, id);
        if (callbackRequested)
        {
            // Cleared before the call, so that a request made from within on_main_thread is kept
            // for the next pass.
            callbackRequested = false;
            plugin->on_main_thread (plugin);
        }
    }
}

//==============================================================================
// The plug-in's toolkit may have installed its own X error handler or not; either way a
// window the test asks about may be gone already, which is no reason to end the process.
static int ignoreXError (Display*, XErrorEvent*) { return 0; }

X11Window::X11Window (uint32_t width, uint32_t height)
{
    auto* x = XOpenDisplay (nullptr);
    display = x;
    if (x == nullptr)
        return;
    // Xlib has one error handler per process, so this replaces whichever was installed before, for
    // other connections too.
    XSetErrorHandler (ignoreXError);
    window = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, width, height, 0, 0, 0);
    XMapWindow (x, window);
    // Makes the server process the creation before id() is handed to a plug-in, whose own
    // connection could otherwise name a window that doesn't exist yet.
    XSync (x, False);
}

X11Window::~X11Window()
{
    destroy();
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

void X11Window::resize (uint32_t width, uint32_t height)
{
    if (window == 0)
        return;
    XResizeWindow (static_cast<Display*> (display), window, width, height);
    XSync (static_cast<Display*> (display), False);
}

// Takes the windows inside it along, an embedded editor's included. The zeroed id makes a second
// call do nothing and children() come back empty.
void X11Window::destroy()
{
    if (window == 0)
        return;
    XDestroyWindow (static_cast<Display*> (display), window);
    XSync (static_cast<Display*> (display), False);
    window = 0;
}

std::vector<X11Window::Child> X11Window::children() const
{
    std::vector<Child> found;
    if (window == 0)
        return found;
    auto* x = static_cast<Display*> (display);
    XSync (x, False);
    Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    if (XQueryTree (x, window, &root, &parent, &list, &count) == 0)
        return found;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a {};
        // A child that vanished since the query is left out. IsViewable also needs the ancestors
        // mapped, so a mapped child of an unmapped window counts as not viewable.
        if (XGetWindowAttributes (x, list[i], &a) != 0)
            found.push_back ({list[i], a.width, a.height, a.map_state == IsViewable});
    }
    if (list != nullptr)
        XFree (list);
    return found;
}

std::optional<uint32_t> X11Window::pixel (unsigned long child, int x, int y) const
{
    if (window == 0)
        return std::nullopt;
    auto* image = XGetImage (static_cast<Display*> (display), child, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    // Keeps the low 24 bits: 0xff336699 becomes 0x336699.
    const auto value = static_cast<uint32_t> (XGetPixel (image, 0, 0) & 0xffffff);
    XDestroyImage (image);
    return value;
}

clap_ostream_t MemoryStreams::output()
{
    return {this, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
            {
                auto& self = *static_cast<MemoryStreams*> (s->ctx);
                if (self.bytes.size() >= self.failAfter)
                    return -1;
                // With chunk 4 and failAfter 10, repeated writes of 8 bytes take 4, 4 and 2, and
                // the next one returns -1. Bytes already in the vector count towards failAfter.
                const size_t n = std::min<uint64_t> ({size, self.chunk, self.failAfter - self.bytes.size()});
                const auto* p = static_cast<const uint8_t*> (data);
                self.bytes.insert (self.bytes.end(), p, p + n);
                return static_cast<int64_t> (n);
            }};
}

clap_istream_t MemoryStreams::input()
{
    // Reading goes on from readPosition, which a new stream doesn't reset.
    return {this, [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
            {
                auto& self = *static_cast<MemoryStreams*> (s->ctx);
                if (self.readPosition >= self.failAfter)
                    return -1;
                // At the end of the data this is 0, which the reader sees as end of stream; if
                // failAfter equals the data's size, the check above returns -1 instead.
                const size_t n = std::min<uint64_t> (
                    {size, self.chunk, self.bytes.size() - self.readPosition, self.failAfter - self.readPosition});
                if (n > 0) // an empty vector's data() may be null, even for a copy of 0 bytes
                    std::memcpy (data, self.bytes.data() + self.readPosition, n);
                self.readPosition += n;
                return static_cast<int64_t> (n);
            }};
}
} // namespace tessaly::test
