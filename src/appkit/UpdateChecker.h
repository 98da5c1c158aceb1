#pragma once

// Asks, on request, whether a newer release of the product exists: one HTTPS GET to the
// maker's release server or to GitHub's releases API, read on a thread of its own, with
// the outcome handed to a one-shot completion on the message thread.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::appkit
{
struct Version
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

Version parseVersion (std::string_view text);
// At most one leading "v"/"V", then exactly three parts of 1 to 6 digits.
bool isStrictVersion (std::string_view text);
bool isNewerVersion (std::string_view current, std::string_view candidate);
std::string versionText (std::string_view text);

// Where the maker's servers and GitHub live; settings of the build, not literals in code.
struct UpdateHosts
{
    static constexpr const char* serverBase = "https://halvorn.com";
    static constexpr const char* githubWeb = "github.com";
    static constexpr const char* githubApi = "api.github.com";
};

class UpdateChecker : private juce::Thread, private juce::AsyncUpdater
{
public:
    // An HTTP GET in flight.
    class Request
    {
    public:
        virtual ~Request() = default;
        virtual bool open() = 0;
        virtual int status() = 0;
        virtual int read (void* buffer, int bytes) = 0;
        virtual bool isFinished() = 0;
        virtual void cancel() = 0; // from another thread, while the request blocks
    };

    // Request over juce::WebInputStream (libcurl on Linux). Redirects are followed here,
    // not by the stream, so that none leads away from https.
    class WebRequest final : public Request
    {
    public:
        WebRequest (const juce::URL& url, const juce::String& headers, int timeoutMs);
        bool open() override;
        int status() override;
        int read (void* buffer, int bytes) override;
        bool isFinished() override;
        void cancel() override;

        static constexpr int maxRedirects = 3;

    private:
        juce::String headers;
        int timeoutMs;
        juce::URL url;
        std::unique_ptr<juce::WebInputStream> stream;
        std::atomic<bool> cancelled {false};
        juce::CriticalSection streamLock; // guards `stream` against cancel() while it is replaced
        int64_t bytesRead = 0;
    };

    using RequestFactory
        = std::function<std::unique_ptr<Request> (const juce::URL&, const juce::String& headers, int timeoutMs)>;

    struct Config
    {
        juce::String ownerRepo;
        juce::String tagPrefix;
        juce::String appName;
        juce::String currentVersion;
        std::function<juce::PropertiesFile*()> settings;
        juce::String keyLastSeenLatest = "updateLastSeenLatest";
        juce::String keyLastCheckEpoch = "updateLastCheckEpoch";
        juce::String keyAutoCheck = "updateAutoCheck";
        int64_t intervalMs = 86400000;
        int timeoutMs = 5000;
        juce::String serverProductId;
        juce::String serverBase;
        juce::String productPage;
        RequestFactory makeRequest;
    };

    struct Result
    {
        bool ok = false;
        bool newer = false;
        juce::String version;
        juce::String url;
        juce::String notes;
        bool opened = false;
    };

    static Config configFor (juce::String version);

    explicit UpdateChecker (Config config);
    ~UpdateChecker() override;

    // Message thread. A check already under way keeps going and hands its result to the
    // newest completion; the earlier one is dropped uncalled.
    void check (std::function<void (Result)> completion);
    // Message thread: checks when the automatic check is switched on (the default) and the
    // last contact lies `intervalMs` or more in the past (or never happened). True when a
    // check was started.
    bool checkIfDue (std::function<void (Result)> completion);

    bool updateAvailable() const;
    bool isChecking() const { return inProgress.load(); }
    juce::String serverHost() const;
    juce::String releasePage() const;
    const Config& config() const { return cfg; }

    // The answer readers, pure functions of the body and the configuration.
    Result resultFromServer (std::string_view body) const;
    Result resultFromReleases (const juce::String& text, bool listMode) const;
    Result performCheck();

private:
    void run() override;
    void handleAsyncUpdate() override;
    juce::PropertiesFile* settingsFile() const;

    Config cfg;
    std::function<void (Result)> completion;
    Result result;
    juce::CriticalSection lock;
    Request* live = nullptr;
    // Set by `check` when it starts a thread, cleared when that check's result has been
    // delivered: a new check never waits on a thread that is only winding down.
    std::atomic<bool> inProgress {false};
};

//==============================================================================
// The server's flat JSON answer, read strictly.
enum JsonKind : int
{
    jsonString = 0,
    jsonInteger = 1,
    jsonOtherNumber = 2,
    jsonBoolean = 3,
    jsonNull = 4
};

struct JsonMember
{
    std::string name;
    int kind = jsonNull;
    std::string text;
    int64_t number = 0;
    bool flag = false;
};

class JsonObjectReader
{
public:
    static constexpr size_t maxMembers = 32;
    static constexpr int64_t maxInteger = 9007199254740991; // 2^53 - 1

    bool readObject (std::string_view text, std::vector<JsonMember>& members);
    bool readString (std::string& out);
    bool readNumber (JsonMember& out);

private:
    void skipWhite();
    bool literal (std::string_view word);
    std::string_view text;
    size_t at = 0;
};

void appendUtf8 (std::string& out, uint32_t codePoint);

struct ServerAnswer
{
    bool ok = false;
    std::string latest;
    bool outdated = false;
    std::string url;
    std::string notes;
};

ServerAnswer parseServerAnswer (std::string_view body);
std::string cleanNotes (std::string_view notes);
juce::String versionFromTag (juce::String tag);

struct ReleaseTag
{
    std::string_view tag;
    bool eligible = false;
};
int pickReleaseTag (const std::vector<ReleaseTag>& tags, std::string_view prefix);

// A web link is opened only when it is https and made of the characters a plain URL
// needs: on Linux the browser is started through a shell, so anything else could run
// commands. `allowedHost`, when given, must be the link's host.
bool isSafeLink (const juce::String& url, const juce::String& allowedHost = {});
bool openLink (const juce::String& url);
} // namespace velmora::appkit
