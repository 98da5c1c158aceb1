// Reads PNG files with libpng, apart from the toolkit that wrote them, and prints one line a
// file: its name, width, height, the RGBA of its four corners as eight hex digits each, and
// whether any two pixels differ ("varied") or all are one colour ("blank"). A file libpng
// cannot read prints "unreadable".
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
bool probe(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_stdio(&image, file) != 0;
    std::vector<std::uint8_t> pixels;
    if (ok)
    {
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    }
    std::fclose(file);
    if (!ok || image.width == 0 || image.height == 0)
        return false;

    const auto at = [&](std::uint32_t x, std::uint32_t y)
    {
        const std::uint8_t* p = pixels.data() + 4 * (static_cast<std::size_t>(y) * image.width + x);
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
               static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    };
    bool varied = false;
    const std::uint32_t first = at(0, 0);
    for (std::uint32_t y = 0; y < image.height && !varied; ++y)
        for (std::uint32_t x = 0; x < image.width && !varied; ++x)
            varied = at(x, y) != first;
    const std::uint32_t right = image.width - 1, bottom = image.height - 1;
    std::printf("%s %u %u %08x %08x %08x %08x %s\n", path, image.width, image.height, at(0, 0), at(right, 0),
                at(0, bottom), at(right, bottom), varied ? "varied" : "blank");
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    int unreadable = 0;
    for (int i = 1; i < argc; ++i)
        if (!probe(argv[i]))
        {
            std::printf("%s unreadable\n", argv[i]);
            ++unreadable;
        }
    return unreadable == 0 ? 0 : 1;
}
