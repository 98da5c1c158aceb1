/*
 * Checks that readRegular hands back bytes only for a regular file within the given size, and
 * otherwise a result code with no bytes. One table tries files, links, a folder, a FIFO and a
 * device by path; two more calls read through an open folder descriptor and find the exact limit.
 */
#include "state/RegularFile.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>

using namespace tessaly::test;
using ravik::files::ReadResult;

TEST(RegularFile, ReadsOnlyBoundedRegularFiles)
{
    TempRoot root;
    writeText(root.path / "small", "twelve bytes");
    // One byte past the limit of 4096 used below.
    writeText(root.path / "large", std::string(4097, 'x'));
    fs::create_directories(root.path / "folder");
    ASSERT_EQ(::mkfifo((root.path / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root.path / "zero");
    // A relative target is resolved from the link's own folder, so this reaches "small".
    fs::create_symlink("small", root.path / "link");
    struct Case
    {
        const char* name;
        int flags;
        ReadResult result;
        std::string bytes;
    };
    const Case cases[] = {
        {"small", 0, ReadResult::ok, "twelve bytes"},
        {"link", 0, ReadResult::ok, "twelve bytes"},
        {"link", O_NOFOLLOW, ReadResult::notOpened, ""},
        {"large", 0, ReadResult::tooLarge, ""},
        {"folder", 0, ReadResult::notOpened, ""},
        {"fifo", 0, ReadResult::notOpened, ""}, // would block an open without O_NONBLOCK
        {"zero", 0, ReadResult::notOpened, ""}, // would never end
        {"missing", 0, ReadResult::notOpened, ""},
    };
    for (const auto& c : cases)
    {
        const auto got = ravik::files::readRegular(AT_FDCWD, (root.path / c.name).c_str(), 4096, c.flags);
        EXPECT_EQ(got.result, c.result) << c.name;
        EXPECT_EQ(got.bytes, c.bytes) << c.name;
    }
    // Relative to an open folder, as the preset list reads.
    const int folder = ::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The limit is inclusive: 12 bytes pass with a limit of 12 and are too large for 11.
    EXPECT_EQ(ravik::files::readRegular(folder, "small", 12).bytes, "twelve bytes");
    EXPECT_EQ(ravik::files::readRegular(folder, "small", 11).result, ReadResult::tooLarge);
    ::close(folder);
}
