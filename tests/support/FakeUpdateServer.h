/*
 * Supplies an update checker's configuration with a request factory that replays a canned answer
 * and with settings kept in a temporary file. A test sets answer and withSettings, then passes
 * config() to the checker. The callbacks point back to this object, so it must outlive the checker
 * using them.
 */
#pragma once

// An update checker whose requests never leave the process: each check gets the answer
// set at that moment, and the settings live in a temporary file.

#include "appkit/UpdateChecker.h"

#include <cstring>
#include <memory>
#include <string>

namespace tessaly::test
{
struct FakeUpdateServer
{
    struct Answer
    {
        bool reachable = true;
        int status = 200;
        std::string body;
    };

    class Request final : public velmora::appkit::UpdateChecker::Request
    {
    public:
        explicit Request(Answer a)
            : answer(std::move(a))
        {
        }
        bool open() override { return answer.reachable; }
        int status() override { return answer.status; }
        int read(void* buffer, int bytes) override
        {
            // Hands out at most what is left: a 10-byte body read 8 bytes at a time gives 8, 2 and
            // then 0.
            const size_t n = std::min(static_cast<size_t>(bytes), answer.body.size() - at);
            std::memcpy(buffer, answer.body.data() + at, n);
            at += n;
            return static_cast<int>(n);
        }
        bool isFinished() override { return at == answer.body.size(); }
        void cancel() override {}

    private:
        Answer answer;
        size_t at = 0;
    };

    static std::string latest(const char* version, bool outdated)
    {
        return std::string(R"({"schema":1,"latest":")") + version + R"(","outdated":)" +
               (outdated ? "true" : "false") + "}";
    }

    Answer answer{true, 200, latest("0.6.3", false)};
    // Must stay declared before settings, which is built from its path.
    juce::TemporaryFile file{".settings"};
    juce::PropertiesFile settings{file.getFile(), juce::PropertiesFile::Options()};
    bool withSettings = true;

    velmora::appkit::UpdateChecker::Config config(const juce::String& version)
    {
        auto c = velmora::appkit::UpdateChecker::configFor(version);
        // withSettings is looked at on each call, so a test can take the settings away after
        // making the configuration.
        c.settings = [this] { return withSettings ? &settings : nullptr; };
        // The answer is copied into the request; later changes affect later requests.
        c.makeRequest = [this](const juce::URL&, const juce::String&, int)
        { return std::make_unique<Request>(answer); };
        return c;
    }
};
} // namespace tessaly::test
