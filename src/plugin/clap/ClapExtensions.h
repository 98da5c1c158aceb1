#pragma once

// CLAP declarations that the installed CLAP 1.1.1 headers do not have yet, laid out
// exactly as the CLAP ABI defines them (x86-64; checked below).

#include <clap/plugin.h>

#include <cstddef>
#include <cstdint>

extern "C"
{
// Tail: how many frames of output the plug-in still produces after its input went
// silent. Stable since CLAP 1.0, only missing from this copy of the headers.
static constexpr const char CLAP_EXT_TAIL[] = "clap.tail";

typedef struct clap_plugin_tail
{
    // [main-thread, audio-thread] INT32_MAX means infinite.
    uint32_t (CLAP_ABI* get) (const clap_plugin_t* plugin);
} clap_plugin_tail_t;

typedef struct clap_host_tail
{
    // [audio-thread]
    void (CLAP_ABI* changed) (const clap_host_t* host);
} clap_host_tail_t;

// POSIX file-descriptor support: lets the plug-in have the host's main loop watch its
// descriptors (on Linux, the toolkit's message queue and display connection).
static constexpr const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

enum
{
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support
{
    // [main-thread]
    void (CLAP_ABI* on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support
{
    // [main-thread]
    bool (CLAP_ABI* register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (CLAP_ABI* modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (CLAP_ABI* unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;
}

#if defined(__x86_64__)
static_assert (sizeof (clap_plugin_tail_t) == 8 && offsetof (clap_plugin_tail_t, get) == 0);
static_assert (sizeof (clap_host_tail_t) == 8 && offsetof (clap_host_tail_t, changed) == 0);
static_assert (sizeof (clap_posix_fd_flags_t) == 4);
static_assert (sizeof (clap_plugin_posix_fd_support_t) == 8
               && offsetof (clap_plugin_posix_fd_support_t, on_fd) == 0);
static_assert (sizeof (clap_host_posix_fd_support_t) == 24
               && offsetof (clap_host_posix_fd_support_t, register_fd) == 0
               && offsetof (clap_host_posix_fd_support_t, modify_fd) == 8
               && offsetof (clap_host_posix_fd_support_t, unregister_fd) == 16);
#endif
