#pragma once

// Independent oracles for written SVG: libxml2's parser and librsvg's renderer, run as the
// command-line tools on a temporary file.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tessaly::test
{
class SvgFile
{
public:
    explicit SvgFile(const std::string& text)
    {
        static std::atomic<int> counter{0};
        path = std::filesystem::temp_directory_path() /
               ("tessaly-svg-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".svg");
        std::ofstream(path, std::ios::binary) << text;
    }
    ~SvgFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::remove(png(), ignored);
    }
    SvgFile(const SvgFile&) = delete;
    SvgFile& operator=(const SvgFile&) = delete;

    std::filesystem::path png() const { return std::filesystem::path(path).replace_extension(".png"); }

    std::filesystem::path path;
};

// xmllint --noout: well-formed XML, nothing printed.
inline bool wellFormed(const std::string& svg)
{
    const SvgFile file(svg);
    const std::string command = "xmllint --noout '" + file.path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// rsvg-convert draws the document into a PNG without an error.
inline bool renders(const std::string& svg)
{
    const SvgFile file(svg);
    const std::string command =
        "rsvg-convert -o '" + file.png().string() + "' '" + file.path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(file.png(), error);
    return !error && size > 0;
}
} // namespace tessaly::test
