#pragma once

// What the editor asks of the Linux desktop: moving a file into the user's trash so that the
// desktop's trash can restore it, and opening a folder through the desktop's default handler.
// No toolkit: paths are UTF-8 byte strings as the file system holds them.

#include <ctime>
#include <string>
#include <string_view>

namespace ravik::app::desktop
{
// The longest start of the UTF-8 `text` within `maxBytes` that ends on a character boundary,
// as a file system's name limit wants it cut.
std::string utf8Prefix(const std::string& text, std::size_t maxBytes);

// The home trash: $XDG_DATA_HOME/Trash when that is an absolute path, else
// ~/.local/share/Trash. Empty when there is no home folder.
std::string homeTrashFolder();

// The .trashinfo text of a file deleted from `absolutePath` at `deleted` (local time).
std::string trashInfoText(const std::string& absolutePath, std::time_t deleted);

// The path with every byte but the unreserved URI characters and "/" written as %XX.
std::string percentEncodePath(std::string_view path);

// Moves the file or link at the absolute `path` into `trash` (its "files" and "info" folders
// are created as needed), writing "info/<name>.trashinfo" first. Returns the name it has in
// the trash, or an empty text when it could not be moved; the file then stays where it was.
std::string moveToTrash(const std::string& path, const std::string& trash, std::time_t now);

// The absolute path of `program` in a folder of PATH, or an empty text.
std::string findOnPath(const std::string& program);

// Starts `program` from PATH with `argument` as its only argument, in a session of its own and
// without a shell, so no character of the argument can change the command. False when the
// program is not on PATH or could not be started.
bool launchDetached(const std::string& program, const std::string& argument);
} // namespace ravik::app::desktop
