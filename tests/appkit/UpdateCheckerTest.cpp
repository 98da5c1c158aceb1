// The update check as a whole: requests through a fake, settings, completions, and the
// real libcurl request against an HTTP server on the loopback address.
#include "appkit/UpdateChecker.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using velmora::appkit::UpdateChecker;
using tessaly::test::pumpUntil;

namespace
{
// The tests fill this by position, in the order opens, status, body, finished, delayPerReadMs, so
// reordering the fields would silently change the case tables.
struct FakeAnswer
{
    bool opens = true;
    int status = 200;
    std::string body;
    // False makes isFinished() deny the end even after the last byte was read, which is how a cut
    // body looks to the checker.
    bool finished = true;
    int delayPerReadMs = 0;
    bool block = false; // read blocks until cancelled
};

// One makeRequest call appends to both vectors, so the same index in each belongs to the same
// request.
struct Seen
{
    std::vector<juce::String> urls;
    std::vector<juce::String> headers;
};

class FakeRequest final : public UpdateChecker::Request
{
public:
    FakeRequest (FakeAnswer a) : answer (std::move (a)) {}
    bool open() override { return answer.opens && ! cancelled; }
    int status() override { return answer.status; }
    // Hands out the body in pieces and returns 0 once it is used up. With the 68 bytes of
    // goodAnswer and a 50-byte buffer the results are 50, 18 and 0. Since `at` stops at the body's
    // size, the subtraction cannot wrap.
    int read (void* buffer, int bytes) override
    {
        // The thread waiting here cannot cancel itself, so cancel() has to come from another one.
        // After that the read goes on and still delivers its bytes.
        while (answer.block && ! cancelled)
            juce::Thread::sleep (2);
        if (answer.delayPerReadMs > 0)
            juce::Thread::sleep (answer.delayPerReadMs);
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (bytes), answer.body.size() - at));
        std::memcpy (buffer, answer.body.data() + at, static_cast<size_t> (n));
        at += static_cast<size_t> (n);
        return n;
    }
    bool isFinished() override { return answer.finished && at == answer.body.size(); }
    void cancel() override { cancelled = true; }

private:
    FakeAnswer answer;
    size_t at = 0;
    // Atomic because cancel() sets it while another thread may be polling it in read().
    std::atomic<bool> cancelled {false};
};

// Member order matters: JUCE is initialised first and shut down last, and the settings need the
// file's path. A config from here points back into the fixture, so the fixture has to outlive the
// checkers built from it.
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Destroyed after the settings, whose destructor may still save. The temporary file is deleted
    // once that is done.
    juce::TemporaryFile file {".settings"};
    juce::PropertiesFile settings {file.getFile(), juce::PropertiesFile::Options()};
    Seen seen;

    UpdateChecker::Config config (FakeAnswer answer, bool server = true)
    {
        auto c = UpdateChecker::configFor ("0.6.3");
        c.serverBase = "https://releases.example.org";
        // Without a product id but with an owner and repository, the checker asks GitHub instead
        // of the server.
        if (! server)
        {
            c.serverProductId = {};
            c.ownerRepo = "halvorn/tessaly";
        }
        c.settings = [this] { return &settings; };
        c.timeoutMs = 1000;
        // The answer is captured by value, so a second request from the same config starts again
        // at byte 0 of its own copy.
        c.makeRequest = [this, answer] (const juce::URL& url, const juce::String& headers, int)
        {
            seen.urls.push_back (url.toString (true));
            seen.headers.push_back (headers);
            return std::make_unique<FakeRequest> (answer);
        };
        return c;
    }

    // Starts a check and pumps messages until its completion has stored a result. EXPECT_TRUE is
    // used because gtest's ASSERT macros need a void function; on a timeout the test fails and a
    // default Result is returned.
    UpdateChecker::Result run (UpdateChecker& checker)
    {
        std::optional<UpdateChecker::Result> got;
        checker.check ([&] (UpdateChecker::Result r) { got = r; });
        EXPECT_TRUE (pumpUntil ([&] { return got.has_value(); }));
        return got.value_or (UpdateChecker::Result {});
    }
};

// Shared by the fake and the loopback server. Its 0.7.0 is newer than the 0.6.3 the fixture runs
// as, so reading it counts as an update.
const std::string goodAnswer = R"({"schema":1,"latest":"0.7.0","outdated":true,"notes":"New cabinets"})";
} // namespace

TEST (UpdateChecker, RequestsAndHeadersInBothModes)
{
    Fixture f;
    {
        UpdateChecker checker (f.config ({true, 200, goodAnswer}));
        const auto r = f.run (checker);
        EXPECT_TRUE (r.ok && r.newer && r.opened);
        EXPECT_EQ (r.notes, "New cabinets");
    }
    {
        // The tag carries a leading v, which the reported version drops.
        UpdateChecker checker (f.config ({true, 200, R"({"tag_name":"v0.7.0"})"}, false));
        EXPECT_EQ (f.run (checker).version, "0.7.0");
    }
    // ASSERT stops the test here, since the lines below index both entries.
    ASSERT_EQ (f.seen.urls.size(), 2u);
    // The server gets product and version in the query, while the GitHub address below names just
    // the repository.
    EXPECT_EQ (f.seen.urls[0], "https://releases.example.org/api/latest?product=halvorn-guitar-tessaly&v=0.6.3");
    EXPECT_EQ (f.seen.headers[0], "User-Agent: guitar-tessaly-UpdateChecker\r\nAccept: application/json");
    EXPECT_EQ (f.seen.urls[1], "https://api.github.com/repos/halvorn/tessaly/releases/latest");
    EXPECT_EQ (f.seen.headers[1], "User-Agent: guitar-tessaly-UpdateChecker\r\nAccept: application/vnd.github+json\r\n"
                                  "X-GitHub-Api-Version: 2022-11-28");
}

TEST (UpdateChecker, FailuresAndTheSettingsTheyLeave)
{
    struct Case
    {
        const char* name;
        FakeAnswer answer;
        bool server;
        bool ok;
        bool opened;
        // Separate from `opened`: the GitHub rows are opened, yet leave no contact time.
        bool epochWritten;
    };
    // The 404 row has a good body, so its status alone must fail it. The over-long body is
    // 1,048,576 blanks, and the deadline row sleeps 1100 ms per read against the fixture's
    // timeoutMs of 1000.
    const Case cases[] = {
        {"success", {true, 200, goodAnswer}, true, true, true, true},
        {"404", {true, 404, goodAnswer}, true, false, true, true},
        {"not reached", {false, 200, goodAnswer}, true, false, false, false},
        {"no body", {true, 200, ""}, true, false, true, true},
        {"cut body", {true, 200, goodAnswer, false}, true, false, true, true},
        {"over-long body", {true, 200, std::string (1 << 20, ' ')}, true, false, true, true},
        {"deadline", {true, 200, goodAnswer, true, 1100}, true, false, true, true},
        {"invalid UTF-8 from GitHub", {true, 200, "{\"tag_name\":\"1.0.0\xff\"}"}, false, false, true, false},
        {"GitHub 404", {true, 404, ""}, false, false, true, false},
    };
    for (const auto& c : cases)
    {
        Fixture f;
        // Set before the checker exists, as its constructor looks at this value. 0.6.9 is newer
        // than 0.6.3, so it survives construction, and it differs from 0.7.0, so a replacement
        // shows.
        f.settings.setValue ("updateLastSeenLatest", "0.6.9");
        UpdateChecker checker (f.config (c.answer, c.server));
        const auto r = f.run (checker);
        EXPECT_EQ (r.ok, c.ok) << c.name;
        EXPECT_EQ (r.opened, c.opened) << c.name;
        EXPECT_EQ (f.settings.containsKey ("updateLastCheckEpoch"), c.epochWritten) << c.name;
        // A failed check keeps what an earlier one saw; a successful one replaces it.
        EXPECT_EQ (f.settings.getValue ("updateLastSeenLatest"), c.ok ? "0.7.0" : "0.6.9") << c.name;
        // Holds in failed rows too, because the seeded 0.6.9 is still newer than the running
        // version.
        EXPECT_TRUE (checker.updateAvailable()) << c.name;
    }

    Fixture f;
    f.settings.setValue ("updateLastSeenLatest", "0.6.9");
    // The answer names the running version itself: a successful check that has to remove the
    // stored 0.6.9.
    UpdateChecker same (f.config ({true, 200, R"({"schema":1,"latest":"0.6.3","outdated":false})"}));
    EXPECT_TRUE (f.run (same).ok);
    EXPECT_FALSE (f.settings.containsKey ("updateLastSeenLatest"));
    EXPECT_FALSE (same.updateAvailable());

    // The constructor forgets a seen version that is not newer than the running one.
    f.settings.setValue ("updateLastSeenLatest", "0.6.1");
    f.settings.saveIfNeeded();
    // No check is started on this checker, so the removal can only come from its construction.
    UpdateChecker fresh (f.config ({}));
    EXPECT_FALSE (f.settings.containsKey ("updateLastSeenLatest"));
}

TEST (UpdateChecker, InvalidServerSettingsMakeNoRequest)
{
    // One departure per entry: an upper-case letter, a trailing slash, a port, plain http, and a
    // host label starting with a hyphen.
    const char* const bases[] = {"https://Releases.example.org", "https://releases.example.org/",
                                 "https://releases.example.org:443", "http://releases.example.org", "https://-x.org"};
    for (const char* base : bases)
    {
        Fixture f;
        auto c = f.config ({true, 200, goodAnswer});
        c.serverBase = base;
        UpdateChecker checker (c);
        const auto r = f.run (checker);
        EXPECT_FALSE (r.ok || r.opened) << base;
        // makeRequest was not even called. The failure still arrives through the completion, which
        // run() waits for.
        EXPECT_TRUE (f.seen.urls.empty()) << base;
    }
    // An id of 65 characters, one with a leading hyphen and one with an upper-case letter.
    for (const juce::String& id : {juce::String::repeatedString ("a", 65), juce::String ("-tessaly"), juce::String ("Tessaly")})
    {
        Fixture f;
        auto c = f.config ({true, 200, goodAnswer});
        c.serverProductId = id;
        UpdateChecker checker (c);
        EXPECT_FALSE (f.run (checker).opened) << id;
        EXPECT_TRUE (f.seen.urls.empty()) << id;
    }
}

TEST (UpdateChecker, CompletionsOfOverlappingChecks)
{
    Fixture f;
    // The 50 ms per read keep the first check busy while the second call comes in.
    UpdateChecker checker (f.config ({true, 200, goodAnswer, true, 50}));
    int first = 0, second = 0;
    checker.check ([&] (UpdateChecker::Result) { ++first; });
    checker.check ([&] (UpdateChecker::Result) { ++second; });
    EXPECT_TRUE (pumpUntil ([&] { return second == 1; }));
    // The extra pumping gives a late first completion the chance to arrive and be noticed. The
    // second call took over the running check, so one request serves both.
    tessaly::test::pumpFor (100);
    EXPECT_EQ (first, 0);
    EXPECT_EQ (f.seen.urls.size(), 1u);

    // A check started from the completion of the previous one, while that check's thread
    // is still winding down, must still complete.
    int chained = 0;
    checker.check ([&] (UpdateChecker::Result) { checker.check ([&] (UpdateChecker::Result) { ++chained; }); });
    EXPECT_TRUE (pumpUntil ([&] { return chained == 1; })) << "the second completion was stranded";
    EXPECT_FALSE (checker.isChecking());
}

// The fake's read returns after cancel() and not before, so destroying the checker has to cancel
// the request as well as drop its completion.
TEST (UpdateChecker, DestructionDuringABlockedRequestCallsNoCompletion)
{
    Fixture f;
    FakeAnswer blocked {true, 200, goodAnswer};
    blocked.block = true;
    // Declared outside the block so that a completion arriving after the checker's end would still
    // write to a live variable.
    bool called = false;
    {
        UpdateChecker checker (f.config (blocked));
        checker.check ([&] (UpdateChecker::Result) { called = true; });
        // Lets the request reach its blocked read. Sleeping pumps no messages, so a completion
        // could not be delivered here.
        juce::Thread::sleep (50);
    }
    tessaly::test::pumpFor (50);
    EXPECT_FALSE (called);
}

TEST (UpdateChecker, AutomaticCheckRunsAtMostOnceADay)
{
    Fixture f;
    UpdateChecker checker (f.config ({true, 200, goodAnswer}));
    const auto now = juce::Time::currentTimeMillis();
    f.settings.setValue ("updateAutoCheck", false);
    // No contact time is stored yet, so the switch alone holds the check back.
    EXPECT_FALSE (checker.checkIfDue ({}));
    f.settings.setValue ("updateAutoCheck", true);
    // The time is stored as text in milliseconds. One hour is 3,600,000 and too recent; the 25
    // hours further down are 90,000,000 and make a check due.
    f.settings.setValue ("updateLastCheckEpoch", juce::String (now - 3600 * 1000));
    EXPECT_FALSE (checker.checkIfDue ({}));
    f.settings.setValue ("updateLastCheckEpoch", juce::String (now - 25 * 3600 * 1000));
    bool done = false;
    EXPECT_TRUE (checker.checkIfDue ([&] (UpdateChecker::Result) { done = true; }));
    EXPECT_TRUE (pumpUntil ([&] { return done; }));
    f.settings.removeValue ("updateAutoCheck"); // shown on by default
    // The check above stored a fresh contact time, and that refuses this one even with the
    // switch's key gone.
    EXPECT_FALSE (checker.checkIfDue ({})) << "just checked";
}

//==============================================================================
// A one-connection-at-a-time HTTP server on 127.0.0.1 with canned replies by path.
namespace
{
class LoopbackServer
{
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back.
    // Listening starts before the thread does, so clients can connect as soon as the constructor
    // returns.
    LoopbackServer()
    {
        listener = socket (AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        socklen_t length = sizeof (address);
        getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
        listen (listener, 8);
        thread = std::thread ([this] { serve(); });
    }
    // The order matters: the flag ends a running trickle, the shutdown wakes a blocked accept, and
    // the thread must be joined before its std::thread is destroyed.
    ~LoopbackServer()
    {
        stopping = true;
        shutdown (listener, SHUT_RDWR);
        close (listener);
        thread.join();
    }
    juce::String url (const char* path) const { return "http://127.0.0.1:" + juce::String (port) + path; }
    int port = 0;

private:
    void serve()
    {
        for (int served = 0; ! stopping && served < 32; ++served)
        {
            const int client = accept (listener, nullptr, nullptr);
            if (client < 0)
                return;
            char request[2048] = {};
            const auto n = recv (client, request, sizeof (request) - 1, 0);
            const std::string text (request, n > 0 ? static_cast<size_t> (n) : 0);
            // Takes the path from the request line: in "GET /ok HTTP/1.1" it starts at 4 and the
            // next blank is at 7, which gives the three characters "/ok".
            reply (client, text.substr (4, text.find (' ', 4) - 4));
            close (client);
        }
    }
    void reply (int client, const std::string& path)
    {
        // True when the whole string was taken. MSG_NOSIGNAL turns a closed connection into an
        // error return, where SIGPIPE would end the test process.
        const auto send = [client] (const std::string& s)
        { return ::send (client, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t> (s.size()); };
        if (path.rfind ("/ok", 0) == 0)
            send ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (goodAnswer.size())
                  + "\r\nConnection: close\r\n\r\n" + goodAnswer);
        else if (path == "/short")
            send ("HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n" + goodAnswer);
        else if (path == "/trickle")
        {
            // The header goes out at once, so the request counts as opened. The 68 body bytes at
            // 60 ms each then need about four seconds, far beyond the timeoutMs of 1000.
            send ("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (goodAnswer.size()) + "\r\nConnection: close\r\n\r\n");
            for (char c : goodAnswer)
            {
                if (stopping || ! send (std::string (1, c)))
                    return; // the client gave up
                std::this_thread::sleep_for (std::chrono::milliseconds (60));
            }
        }
        else if (path == "/redirect-to-http")
            // JUCE's curl stream drops the first header line after the status line.
            send ("HTTP/1.1 302 Found\r\nServer: test\r\nLocation: http://127.0.0.1:" + std::to_string (port)
                  + "/ok\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            send ("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
    }

    int listener = -1;
    std::atomic<bool> stopping {false};
    std::thread thread;
};
} // namespace

TEST (UpdateChecker, RealRequestsOverLoopback)
{
    LoopbackServer server;
    struct Case
    {
        const char* path;
        bool ok;
        bool opened;
    };
    // "/short" announces 500 bytes but sends 68. The redirect points at "/ok", whose answer would
    // pass, so its failure shows that the redirect was not followed there.
    const Case cases[] = {{"/ok", true, true},
                          {"/missing", false, true},
                          {"/short", false, true},
                          {"/trickle", false, true},
                          {"/redirect-to-http", false, true}};
    for (const auto& c : cases)
    {
        Fixture f;
        f.settings.setValue ("updateLastSeenLatest", "0.6.9");
        auto config = f.config ({});
        const juce::String target = server.url (c.path);
        // Ignores the address the checker built and goes to the loopback path, but keeps the
        // checker's headers and timeout. This replaces the fake request, so the empty answer above
        // is not used.
        config.makeRequest = [target] (const juce::URL&, const juce::String& headers, int timeoutMs)
        { return std::make_unique<UpdateChecker::WebRequest> (juce::URL (target), headers, timeoutMs); };
        UpdateChecker checker (config);
        const auto r = f.run (checker);
        EXPECT_EQ (r.ok, c.ok) << c.path;
        EXPECT_EQ (r.opened, c.opened) << c.path;
        // The server was reached in every case, so the contact time is kept; only an answer
        // that was read replaces the newest version seen.
        EXPECT_TRUE (f.settings.containsKey ("updateLastCheckEpoch")) << c.path;
        EXPECT_EQ (f.settings.getValue ("updateLastSeenLatest"), c.ok ? "0.7.0" : "0.6.9") << c.path;
    }

    // A refused connection reached nothing: not opened, no contact time written.
    Fixture quiet;
    auto config = quiet.config ({});
    const int closedPort = server.port;
    config.makeRequest = [closedPort] (const juce::URL&, const juce::String& headers, int timeoutMs)
    {
        // Port 1 on the loopback address, where the test counts on nothing listening.
        return std::make_unique<UpdateChecker::WebRequest> (juce::URL ("http://127.0.0.1:1/ok"), headers, timeoutMs);
    };
    juce::ignoreUnused (closedPort);
    UpdateChecker checker (config);
    const auto r = quiet.run (checker);
    EXPECT_FALSE (r.opened);
    EXPECT_FALSE (quiet.settings.containsKey ("updateLastCheckEpoch"));
}
