#include "state/CheckedXml.h"

#include "state/XmlReader.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravik::app
{

std::unique_ptr<juce::XmlElement> parseCheckedXml(const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (!xml::readDocument(utf8))
        return nullptr;
    return juce::parseXML(text);
}

bool settingsFileIsSafe(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const auto limit = xml::Limits().maxBytes;
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(limit))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[16384];
    while (ok)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
        ok = bytes.size() <= limit; // a file growing while it is read
    }
    ::close(fd);
    return ok && xml::readDocument(bytes).has_value();
}

} // namespace ravik::app
