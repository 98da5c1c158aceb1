#pragma once

// The data built into every deliverable: the cabinet data text, the product mark and the
// factory presets, each a named block of bytes. Toolkit-free.

namespace ravik
{

inline constexpr int resourceCount = 54;

// Two parallel tables: entry i of both describes the same resource. A resource name is its
// file name without "-" and with "_" for the "." before the extension.
extern const char* const resourceNames[resourceCount];
extern const char* const resourceFiles[resourceCount];

// The block of a resource name and its size in bytes (text blocks are UTF-8 with CR LF, and
// a NUL follows the block uncounted); null and size 0 for any other name, a null name or an
// empty one.
const char* embeddedResource(const char* name, int& size);

} // namespace ravik
