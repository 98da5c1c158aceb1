/*
 * Asks either the product's own server or GitHub's releases for the newest version, compares it
 * with the running one and reports the outcome to a callback. A check starts in check() or
 * checkIfDue(), does its network work in performCheck() on a background thread, and comes back
 * through an async update that stores settings and calls the completion. The text helpers, the
 * link test and the small JSON reader treat what the network sends as raw bytes, and a value is
 * used after it has passed them. The request in flight is shared under a lock so that the
 * destructor can cancel it. A non-empty serverProductId selects the server; otherwise GitHub is
 * asked.
 */
#include "appkit/UpdateChecker.h"
#include "appkit/ProductInfo.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace velmora::appkit
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// Three parts of 1 to 6 digits joined by "." and nothing else; `leadingZero` tells
// whether some part of more than one digit starts with 0.
bool isThreeParts (std::string_view s, bool* leadingZero = nullptr)
{
    // Each round reads one run of digits and then expects a dot, except after the third part.
    // "1.20.3" passes; "1.2", "1..2" and "1.2.3-beta" fail, the last because text remains at the
    // end.
    int parts = 0;
    size_t i = 0;
    bool zero = false;
    while (true)
    {
        const size_t start = i;
        while (i < s.size() && isDigit (s[i]))
            ++i;
        const size_t digits = i - start;
        if (digits < 1 || digits > 6)
            return false;
        zero = zero || (digits > 1 && s[start] == '0');
        ++parts;
        if (parts == 3)
            break;
        if (i >= s.size() || s[i] != '.')
            return false;
        ++i;
    }
    // Written even when trailing text makes the result false, but left untouched on the earlier
    // returns, so callers should initialise the flag and look at the return value first.
    if (leadingZero != nullptr)
        *leadingZero = zero;
    return i == s.size();
}

// Removes a single leading v, so "v1.2.3" becomes "1.2.3" while "vv1.2.3" keeps one v and then
// fails the strict test.
std::string_view withoutV (std::string_view s)
{
    return ! s.empty() && (s[0] == 'v' || s[0] == 'V') ? s.substr (1) : s;
}

std::string toStd (const juce::String& s) { return s.toStdString(); }

// Well-formed UTF-8 by the Unicode table of byte sequences; returns the sequence length
// at `i`, or 0 when it is ill-formed or cut off.
size_t utf8SequenceAt (std::string_view s, size_t i)
{
    const auto b = [&] (size_t k) { return static_cast<unsigned char> (s[k]); };
    const unsigned char lead = b (i);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    // Bounds for the second byte only. The narrowed cases refuse overlong forms (after e0 and f0),
    // surrogates (after ed) and code points above 10ffff (after f4); later bytes use the full
    // range 80 to bf.
    unsigned char lo = 0x80, hi = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead == 0xe0)
        length = 3, lo = 0xa0;
    else if ((lead >= 0xe1 && lead <= 0xec) || lead == 0xee || lead == 0xef)
        length = 3;
    else if (lead == 0xed)
        length = 3, hi = 0x9f;
    else if (lead == 0xf0)
        length = 4, lo = 0x90;
    else if (lead >= 0xf1 && lead <= 0xf3)
        length = 4;
    else if (lead == 0xf4)
        length = 4, hi = 0x8f;
    else
        return 0;
    // Must come before the continuation bytes are read, since those reads index the view without a
    // bounds check.
    if (i + length > s.size())
        return 0;
    if (b (i + 1) < lo || b (i + 1) > hi)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (b (i + k) < 0x80 || b (i + k) > 0xbf)
            return 0;
    return length;
}

// Needs a length that utf8SequenceAt returned for the same position; it checks nothing itself. The
// bytes e2 82 ac give (2 << 12) | (2 << 6) | 2c, which is 20ac.
uint32_t decodeUtf8 (std::string_view s, size_t i, size_t length)
{
    const auto b = [&] (size_t k) { return static_cast<uint32_t> (static_cast<unsigned char> (s[k])); };
    switch (length)
    {
        case 1: return b (i);
        case 2: return ((b (i) & 0x1f) << 6) | (b (i + 1) & 0x3f);
        case 3: return ((b (i) & 0x0f) << 12) | ((b (i + 1) & 0x3f) << 6) | (b (i + 2) & 0x3f);
        default:
            return ((b (i) & 0x07) << 18) | ((b (i + 1) & 0x3f) << 12) | ((b (i + 2) & 0x3f) << 6) | (b (i + 3) & 0x3f);
    }
}

// Spaces, quotation marks, backslashes, control characters and every byte of a non-ASCII character
// are outside this set, so such characters have to arrive percent-encoded.
bool isSafeLinkChar (char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c))
        return true;
    return std::string_view ("#%&+,-./:=?@_~").find (c) != std::string_view::npos;
}

// The id goes unescaped into the query string in performCheck(), so it may hold only characters
// that have no meaning there: 1 to 64 lower-case letters, digits or hyphens, not starting with a
// hyphen.
bool validServerProductId (const juce::String& id)
{
    const auto s = toStd (id);
    if (s.empty() || s.size() > 64 || s[0] == '-')
        return false;
    return std::all_of (s.begin(), s.end(), [] (char c) { return (c >= 'a' && c <= 'z') || isDigit (c) || c == '-'; });
}
} // namespace

//==============================================================================
Version parseVersion (std::string_view text)
{
    // Lenient by design of its loop: reading stops at the first foreign character and absent parts
    // stay 0, so "1.2" gives 1.2.0 and "v2.0.1-beta" gives 2.0.1. Callers that need the exact form
    // test isStrictVersion() as well.
    text = withoutV (text);
    std::array<int, 3> parts {};
    int part = 0, digits = 0;
    for (char c : text)
    {
        if (isDigit (c))
        {
            // Six digits at most keep each part within an int. A seventh digit discards the whole
            // version instead of cutting the part short.
            if (++digits > 6)
                return {};
            parts[static_cast<size_t> (part)] = parts[static_cast<size_t> (part)] * 10 + (c - '0');
        }
        else if (c == '.')
        {
            // Stops at a third dot before part could index past the array.
            if (++part == 3)
                break;
            digits = 0;
        }
        else
            break;
    }
    return {parts[0], parts[1], parts[2]};
}

bool isStrictVersion (std::string_view text) { return isThreeParts (withoutV (text)); }

bool isNewerVersion (std::string_view current, std::string_view candidate)
{
    const Version c = parseVersion (candidate);
    if (! isStrictVersion (candidate) || (c.major == 0 && c.minor == 0 && c.patch == 0))
        return false;
    if (! isStrictVersion (current))
        return true;
    const Version v = parseVersion (current);
    return std::tie (c.major, c.minor, c.patch) > std::tie (v.major, v.minor, v.patch);
}

// Normalises through parseVersion(), so the result holds only digits and two dots and can go into
// a query string unescaped: "v1.2.3-beta" becomes "1.2.3".
std::string versionText (std::string_view text)
{
    const Version v = parseVersion (text);
    return std::to_string (v.major) + "." + std::to_string (v.minor) + "." + std::to_string (v.patch);
}

// An empty allowedHost accepts any host. The scheme must be written in lower case, as the prefix
// test is exact.
bool isSafeLink (const juce::String& url, const juce::String& allowedHost)
{
    const std::string s = toStd (url);
    constexpr std::string_view scheme = "https://";
    if (s.size() > 2048 || s.rfind (scheme, 0) != 0)
        return false;
    if (! std::all_of (s.begin(), s.end(), isSafeLinkChar))
        return false;
    // The host is everything up to the first slash, question mark or hash, including a port or a
    // user part. Either of those makes it differ from a plain allowedHost, so "github.com:443"
    // does not match "github.com".
    const size_t end = s.find_first_of ("/?#", scheme.size());
    const std::string host = s.substr (scheme.size(), end == std::string::npos ? std::string::npos : end - scheme.size());
    if (host.empty())
        return false;
    return allowedHost.isEmpty() || juce::String (host).equalsIgnoreCase (allowedHost);
}

// Applies the link test again right before the browser is started, whatever the caller checked
// earlier. False means the link was refused or the launch failed.
bool openLink (const juce::String& url)
{
    return isSafeLink (url) && juce::URL (url).launchInDefaultBrowser();
}

//==============================================================================
UpdateChecker::WebRequest::WebRequest (const juce::URL& u, const juce::String& h, int timeout)
    : headers (h), timeoutMs (timeout), url (u)
{
}

// True means that a server answered, not that the answer is good; the caller still has to look at
// status(). Redirects are followed by this loop, with JUCE's own following set to 0, so that each
// target passes the https test below. At most maxRedirects + 1 requests are made.
bool UpdateChecker::WebRequest::open()
{
    juce::URL current = url;
    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        auto next = std::make_unique<juce::WebInputStream> (current, false);
        next->withExtraHeaders (headers).withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
        {
            // The flag test and the swap share one lock with cancel(). Either the flag is seen
            // here, or cancel() finds the new stream; the previous hop's stream is also destroyed
            // under the lock. The connect below runs outside it, so cancel() can interrupt a
            // connection that hangs.
            const juce::ScopedLock sl (streamLock);
            if (cancelled.load())
                return false;
            stream = std::move (next);
        }
        // JUCE's curl stream reports a connection also when it was refused or TLS failed:
        // only a status line counts as reaching the server.
        if (! stream->connect (nullptr) || stream->getStatusCode() <= 0)
            return false;
        const int code = stream->getStatusCode();
        // 304 is in the 3xx range but names no new place to go, so it ends the loop like any final
        // status.
        if (code < 300 || code >= 400 || code == 304)
            return true;
        const juce::String location = stream->getResponseHeaders()["Location"].trim();
        // Only an absolute https target is followed; anything else ends here with its 3xx status.
        if (! location.startsWith ("https://"))
            return true;
        current = juce::URL (location);
    }
    // The redirects are used up. The last stream stays in place with its 3xx status, which
    // performCheck() does not accept as 200.
    return true;
}

int UpdateChecker::WebRequest::status() { return stream != nullptr ? stream->getStatusCode() : 0; }

// After a cancel or without a stream this looks like the end of data; isFinished() then says
// false, so the body is not taken as complete. Only positive counts enter bytesRead, which
// isFinished() compares with the announced length.
int UpdateChecker::WebRequest::read (void* buffer, int bytes)
{
    if (cancelled.load() || stream == nullptr)
        return 0;
    const int n = stream->read (buffer, bytes);
    if (n > 0)
        bytesRead += n;
    return n;
}

bool UpdateChecker::WebRequest::isFinished()
{
    if (cancelled.load() || stream == nullptr || stream->isError() || ! stream->isExhausted())
        return false;
    const int64_t total = stream->getTotalLength();
    const juce::String encoding = stream->getResponseHeaders()["Content-Encoding"].trim();
    // An unknown length (negative) cannot be compared. With a content encoding the length
    // describes the encoded bytes, which need not match the number read. Otherwise 300 bytes of an
    // announced 500 count as cut off.
    return total < 0 || (encoding.isNotEmpty() && ! encoding.equalsIgnoreCase ("identity")) || bytesRead >= total;
}

void UpdateChecker::WebRequest::cancel()
{
    // Set before the lock is taken, so that an open() which is between two hops sees it when it
    // gets the lock next.
    cancelled.store (true);
    const juce::ScopedLock sl (streamLock);
    if (stream != nullptr)
        stream->cancel();
}

//==============================================================================
UpdateChecker::Config UpdateChecker::configFor (juce::String version)
{
    Config c;
    c.appName = juce::String (std::string (ravik::app::productInfo.slug));
    c.currentVersion = version;
    // This id decides the mode for the whole class: when it is empty, checks go to GitHub and
    // ownerRepo and tagPrefix matter instead.
    c.serverProductId = juce::String (std::string (ravik::app::productInfo.serverProductId));
    c.serverBase = UpdateHosts::serverBase;
    c.productPage = juce::String (std::string (ravik::app::productInfo.productPage));
    return c;
}

// The thread base is initialised before cfg, so appName is read before config is moved from.
UpdateChecker::UpdateChecker (Config config) : juce::Thread (config.appName + " UpdateChecker"), cfg (std::move (config))
{
    // The destructor's wait and the body deadline in performCheck() are derived from this value;
    // the clamp limits the destructor's wait to between 4 and 33 seconds.
    cfg.timeoutMs = std::clamp (cfg.timeoutMs, 1000, 30000);
    if (auto* file = settingsFile())
    {
        file->reload();
        const juce::String seen = file->getValue (cfg.keyLastSeenLatest);
        // After an upgrade the remembered version is no longer newer: with 1.3.0 both running and
        // remembered, the entry is removed so that it does not linger as an available update.
        if (seen.isNotEmpty() && ! isNewerVersion (toStd (cfg.currentVersion), toStd (seen)))
        {
            file->removeValue (cfg.keyLastSeenLatest);
            file->saveIfNeeded();
        }
    }
}

// The order matters. The exit signal comes first because performCheck() tests it under the same
// lock before it publishes live, so a request is either never opened or found here and cancelled.
// The pending update is cancelled last, since the thread can still trigger one until it has
// stopped.
UpdateChecker::~UpdateChecker()
{
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (lock);
        if (live != nullptr)
            live->cancel();
    }
    stopThread (cfg.timeoutMs + 3000);
    cancelPendingUpdate();
}

// May be null, and callers must test for it. A check still runs without settings, but nothing is
// remembered and checkIfDue() never starts one.
juce::PropertiesFile* UpdateChecker::settingsFile() const { return cfg.settings ? cfg.settings() : nullptr; }

void UpdateChecker::check (std::function<void (Result)> done)
{
    // The newest caller wins: a completion still waiting from an earlier call is replaced and not
    // called. The member has no lock, so this method belongs on the message thread, where
    // handleAsyncUpdate() also uses it.
    completion = std::move (done);
    if (inProgress.load())
        return; // the running check hands its result to the newest completion
    // A previous check has delivered its result; its thread may still be returning.
    if (isThreadRunning())
        waitForThreadToExit (1000);
    inProgress.store (true);
    if (isThreadRunning() || ! startThread())
    {
        // The thread could not start, so the callback runs at once, inside this call, with a
        // default result. It is moved out of the member first, so that a callback which calls
        // check() again does not have its new completion cleared.
        inProgress.store (false);
        auto c = std::move (completion);
        completion = nullptr;
        if (c)
            c (Result {});
    }
}

// True means that a check was started or joined, not that it succeeded. Automatic checks count as
// switched on while the setting is absent; without a settings file there is no automatic check.
bool UpdateChecker::checkIfDue (std::function<void (Result)> done)
{
    auto* file = settingsFile();
    if (file == nullptr || ! file->getBoolValue (cfg.keyAutoCheck, true))
        return false;
    const int64_t last = file->getValue (cfg.keyLastCheckEpoch).getLargeIntValue();
    const int64_t now = juce::Time::currentTimeMillis();
    // A missing or unreadable time reads as 0 and is due. So is a time in the future, for example
    // after the clock was set back; otherwise checks would pause until the clock caught up.
    if (last > 0 && last <= now && now - last < cfg.intervalMs)
        return false;
    check (std::move (done));
    return true;
}

// Answers from the remembered version without touching the network, and compares again because the
// running version may have changed since it was stored.
bool UpdateChecker::updateAvailable() const
{
    auto* file = settingsFile();
    if (file == nullptr)
        return false;
    const juce::String seen = file->getValue (cfg.keyLastSeenLatest);
    return seen.isNotEmpty() && isNewerVersion (toStd (cfg.currentVersion), toStd (seen));
}

juce::String UpdateChecker::serverHost() const
{
    if (cfg.serverProductId.isEmpty())
        return UpdateHosts::githubWeb;
    const std::string base = toStd (cfg.serverBase);
    constexpr std::string_view scheme = "https://";
    if (base.rfind (scheme, 0) != 0)
        return {};
    // The rest of serverBase must be a bare lower-case host name. A port, a path or even a
    // trailing slash yields an empty string, and performCheck() then sends nothing.
    const std::string host = base.substr (scheme.size());
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.' || host.back() == '.')
        return {};
    const bool valid = std::all_of (host.begin(), host.end(), [] (char c)
                                    { return (c >= 'a' && c <= 'z') || isDigit (c) || c == '-' || c == '.'; });
    return valid ? juce::String (host) : juce::String();
}

juce::String UpdateChecker::releasePage() const
{
    if (cfg.serverProductId.isNotEmpty())
        return cfg.productPage.isNotEmpty() ? cfg.productPage : cfg.serverBase;
    // GitHub's latest page shows one release for the whole repository, which need not carry the
    // tag prefix, so with a prefix the full list is used.
    return juce::String ("https://") + UpdateHosts::githubWeb + "/" + cfg.ownerRepo
           + (cfg.tagPrefix.isNotEmpty() ? "/releases" : "/releases/latest");
}

// Runs on the checker's thread. Returns a default result if no request could be made, one with
// just opened set if no usable body arrived, and otherwise the parsed answer.
UpdateChecker::Result UpdateChecker::performCheck()
{
    const bool serverMode = cfg.serverProductId.isNotEmpty();
    const bool listMode = cfg.tagPrefix.isNotEmpty();
    const juce::String agent = "User-Agent: " + cfg.appName.removeCharacters (" ") + "-UpdateChecker\r\n";
    juce::String address, headers;
    if (serverMode)
    {
        if (! validServerProductId (cfg.serverProductId) || serverHost().isEmpty())
            return {};
        address = cfg.serverBase + "/api/latest?product=" + cfg.serverProductId
                  + "&v=" + juce::String (versionText (toStd (cfg.currentVersion)));
        headers = agent + "Accept: application/json";
    }
    else
    {
        // With a tag prefix a single page of 20 releases is fetched, and the choice is made among
        // those.
        address = juce::String ("https://") + UpdateHosts::githubApi + "/repos/" + cfg.ownerRepo
                  + (listMode ? "/releases?per_page=20" : "/releases/latest");
        headers = agent + "Accept: application/vnd.github+json\r\nX-GitHub-Api-Version: 2022-11-28";
    }

    const juce::URL url (address);
    // makeRequest, when set, takes the place of the real network request; returning null from it
    // ends the check.
    std::unique_ptr<Request> request = cfg.makeRequest ? cfg.makeRequest (url, headers, cfg.timeoutMs)
                                                       : std::make_unique<WebRequest> (url, headers, cfg.timeoutMs);
    if (request == nullptr)
        return {};
    {
        // Testing the exit signal and publishing live under one lock leaves no gap in which the
        // destructor could miss the request.
        const juce::ScopedLock sl (lock);
        if (threadShouldExit())
            return {};
        live = request.get();
    }

    Result failed;
    failed.opened = request->open();
    std::string body;
    // Becomes true only if the reader reports a proper end before the deadline. Leaving the loop
    // through the size limit, the deadline or the exit signal keeps it false.
    bool complete = false;
    if (failed.opened && request->status() == 200)
    {
        constexpr size_t maxBody = 1 << 20;
        // Counted from after open(), so a timeout of 10000 ms allows 20 seconds for the body. It
        // bounds a server that keeps sending a few bytes at a time, which would never hit a
        // timeout on a single read.
        const double deadline = juce::Time::getMillisecondCounterHiRes() + 2.0 * cfg.timeoutMs;
        char buffer[1024];
        while (body.size() < maxBody && ! threadShouldExit() && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            // Asking for no more than the remaining room keeps the body within 1048576 bytes.
            const int n = request->read (buffer, static_cast<int> (std::min<size_t> (sizeof (buffer), maxBody - body.size())));
            if (n > 0)
            {
                body.append (buffer, static_cast<size_t> (n));
                continue;
            }
            complete = request->isFinished() && juce::Time::getMillisecondCounterHiRes() < deadline;
            break;
        }
    }
    {
        // live must be cleared under the lock before the request is destroyed, or the destructor
        // could call cancel() on a dead object.
        const juce::ScopedLock sl (lock);
        live = nullptr;
    }
    request.reset();

    if (threadShouldExit() || body.empty())
        return failed;

    Result r;
    if (serverMode)
    {
        // A body that was cut off is not parsed; r then stays a failure, but with opened set
        // below.
        if (complete)
            r = resultFromServer (body);
    }
    else
    {
        // Text ends at the first zero byte. Without one, find() gives npos and min() picks the
        // full size.
        const std::string_view text (body.data(), std::min (body.size(), body.find ('\0')));
        bool valid = true;
        // The whole text is checked before it becomes a JUCE string. An ill-formed sequence gives
        // length 0, which ends the loop through valid.
        for (size_t i = 0; i < text.size() && valid;)
        {
            const size_t n = utf8SequenceAt (text, i);
            valid = n > 0;
            i += n;
        }
        if (valid)
            r = resultFromReleases (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())), listMode);
    }
    // Set even if parsing failed, because handleAsyncUpdate() treats an answered but unusable
    // server check differently from an unreachable server.
    r.opened = true;
    return r;
}

void UpdateChecker::run()
{
    Result r = performCheck();
    if (threadShouldExit())
        return;
    // Stored before the update is triggered, which hands it to the message thread. inProgress
    // stays true until delivery, so no second run can overwrite it in between.
    result = r;
    triggerAsyncUpdate();
}

void UpdateChecker::handleAsyncUpdate()
{
    if (auto* file = settingsFile())
    {
        // Only a good answer changes the remembered version; a failed check leaves an update that
        // was found earlier in place.
        if (result.ok)
        {
            if (result.newer && result.version.isNotEmpty())
                file->setValue (cfg.keyLastSeenLatest, result.version);
            else
                file->removeValue (cfg.keyLastSeenLatest);
            file->saveIfNeeded();
        }
        // In server mode any answer, even an error status, starts a new interval, so a failing
        // server is not asked again at once. A failed GitHub check records no time and stays due.
        if (result.ok || (cfg.serverProductId.isNotEmpty() && result.opened))
        {
            file->setValue (cfg.keyLastCheckEpoch, juce::String (juce::Time::currentTimeMillis()));
            file->saveIfNeeded();
        }
    }
    // Cleared before the callback runs, and the completion is emptied too, so the callback may
    // start another check. It receives its own copy of the result.
    inProgress.store (false);
    auto done = std::move (completion);
    completion = nullptr;
    if (done)
        done (result);
}

//==============================================================================
UpdateChecker::Result UpdateChecker::resultFromServer (std::string_view body) const
{
    const ServerAnswer answer = parseServerAnswer (body);
    if (! answer.ok)
        return {};
    Result r;
    r.ok = true;
    r.version = juce::String (answer.latest);
    const juce::String host = serverHost();
    const juce::String offered = juce::String::fromUTF8 (answer.url.data(), static_cast<int> (answer.url.size()));
    // The offered link is kept only if it points to the server's own host; a missing or foreign
    // one is replaced by the release page.
    r.url = host.isNotEmpty() && isSafeLink (offered, host) ? offered : releasePage();
    const std::string notes = cleanNotes (answer.notes);
    r.notes = juce::String::fromUTF8 (notes.data(), static_cast<int> (notes.size()));
    // Decided here from the two version numbers; the outdated flag in the answer has no part in
    // it.
    r.newer = isNewerVersion (toStd (cfg.currentVersion), answer.latest);
    return r;
}

UpdateChecker::Result UpdateChecker::resultFromReleases (const juce::String& text, bool listMode) const
{
    const juce::var parsed = juce::JSON::parse (text);
    juce::var release;
    juce::String tag;
    if (listMode)
    {
        const auto* list = parsed.getArray();
        if (list == nullptr)
            return {};
        // Holds the trimmed tags in the list's order, so one index fits tagTexts, tags and list
        // alike. It is filled completely before tags refers to it.
        std::vector<std::string> tagTexts;
        tagTexts.reserve (static_cast<size_t> (list->size()));
        std::vector<ReleaseTag> tags;
        for (const auto& element : *list)
            tagTexts.push_back (toStd (element["tag_name"].toString().trim()));
        for (int i = 0; i < list->size(); ++i)
        {
            const auto& element = list->getReference (i);
            // A missing field converts to false, so a release without these fields is eligible.
            const bool eligible = ! static_cast<bool> (element["draft"]) && ! static_cast<bool> (element["prerelease"]);
            tags.push_back ({tagTexts[static_cast<size_t> (i)], eligible});
        }
        const std::string prefix = toStd (cfg.tagPrefix);
        const int chosen = pickReleaseTag (tags, prefix);
        if (chosen < 0)
            return {};
        // pickReleaseTag() has ensured that the tag starts with the prefix and is longer. With the
        // prefix "app-", the tag "app-v1.4.0" leaves "v1.4.0", and versionFromTag() makes that
        // "1.4.0".
        tag = juce::String (tagTexts[static_cast<size_t> (chosen)].substr (prefix.size()));
        release = list->getReference (chosen);
    }
    else
    {
        release = parsed;
        tag = parsed["tag_name"].toString();
    }
    // Also catches text that is not JSON, since parsing then yields a void value.
    if (! release.isObject())
        return {};
    const juce::String version = versionFromTag (tag);
    if (! isStrictVersion (toStd (version)))
        return {};

    Result r;
    r.ok = true;
    r.version = version;
    // The release page comes from the network: it is shown and opened only when it is an
    // https page on GitHub's web host.
    const juce::String page = release["html_url"].toString();
    r.url = isSafeLink (page, UpdateHosts::githubWeb) ? page : releasePage();
    // For GitHub the notes are the release's title, not its body text.
    r.notes = release["name"].toString();
    r.newer = isNewerVersion (toStd (cfg.currentVersion), toStd (version));
    return r;
}

// The v goes only if three numeric parts follow: "v1.2.3" becomes "1.2.3", while "v1.2" and "vega"
// come back trimmed but otherwise unchanged.
juce::String versionFromTag (juce::String tag)
{
    tag = tag.trim();
    const std::string s = toStd (tag);
    if (! s.empty() && (s[0] == 'v' || s[0] == 'V') && isThreeParts (std::string_view (s).substr (1)))
        return tag.substring (1);
    return tag;
}

// Returns the index of the highest version, not of the first match, or -1 if none qualifies. For
// the prefix "app-" and the tags app-1.9.0, lib-3.0.0 and app-1.10.0 the result is 2.
int pickReleaseTag (const std::vector<ReleaseTag>& tags, std::string_view prefix)
{
    int best = -1;
    Version bestVersion;
    for (size_t i = 0; i < tags.size(); ++i)
    {
        const auto& t = tags[i];
        if (! t.eligible || t.tag.size() <= prefix.size() || t.tag.substr (0, prefix.size()) != prefix)
            continue;
        const std::string_view rest = t.tag.substr (prefix.size());
        if (! isStrictVersion (rest))
            continue;
        const Version v = parseVersion (rest);
        // 0.0.0 counts as no version, the same rule as in isNewerVersion().
        if (v.major == 0 && v.minor == 0 && v.patch == 0)
            continue;
        // The strict comparison keeps the earlier entry when two tags carry the same version.
        // bestVersion is read only once best has been set.
        if (best < 0 || std::tie (v.major, v.minor, v.patch) > std::tie (bestVersion.major, bestVersion.minor, bestVersion.patch))
        {
            best = static_cast<int> (i);
            bestVersion = v;
        }
    }
    return best;
}

//==============================================================================
void appendUtf8 (std::string& out, uint32_t cp)
{
    // Picks the shortest form, so 20ac becomes e2 82 ac. The value is not checked: callers must
    // pass no surrogate and nothing above 10ffff.
    if (cp < 0x80)
        out += static_cast<char> (cp);
    else if (cp < 0x800)
    {
        out += static_cast<char> (0xc0 | (cp >> 6));
        out += static_cast<char> (0x80 | (cp & 0x3f));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char> (0xe0 | (cp >> 12));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (cp & 0x3f));
    }
    else
    {
        out += static_cast<char> (0xf0 | (cp >> 18));
        out += static_cast<char> (0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (cp & 0x3f));
    }
}

void JsonObjectReader::skipWhite()
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
}

// Moves on only after a match, so several words can be tried in turn at one position. Letters
// after the word, as in "truex", are caught by the caller's test for a comma or brace.
bool JsonObjectReader::literal (std::string_view word)
{
    if (text.substr (at, word.size()) != word)
        return false;
    at += word.size();
    return true;
}

// Accepts one flat object and nothing after it; a nested object or an array as a value fails.
// members should be empty at the start and may be partly filled when the result is false.
bool JsonObjectReader::readObject (std::string_view t, std::vector<JsonMember>& members)
{
    text = t;
    at = 0;
    skipWhite();
    if (at >= text.size() || text[at] != '{')
        return false;
    ++at;
    skipWhite();
    if (at < text.size() && text[at] == '}')
    {
        ++at;
    }
    else
    {
        for (;;)
        {
            if (members.size() >= maxMembers)
                return false;
            JsonMember m;
            skipWhite();
            if (at >= text.size() || text[at] != '"' || ! readString (m.name))
                return false;
            // A repeated name fails the whole object, so there is never a question of which value
            // counts. Names are compared after their escapes are resolved.
            for (const auto& earlier : members)
                if (earlier.name == m.name)
                    return false;
            skipWhite();
            if (at >= text.size() || text[at] != ':')
                return false;
            ++at;
            skipWhite();
            if (at >= text.size())
                return false;
            const char c = text[at];
            if (c == '"')
            {
                m.kind = jsonString;
                if (! readString (m.text))
                    return false;
            }
            else if (c == '-' || isDigit (c))
            {
                if (! readNumber (m))
                    return false;
            }
            else if (literal ("true"))
                m.kind = jsonBoolean, m.flag = true;
            else if (literal ("false"))
                m.kind = jsonBoolean, m.flag = false;
            else if (literal ("null"))
                m.kind = jsonNull;
            else
                return false;
            members.push_back (std::move (m));
            skipWhite();
            if (at >= text.size())
                return false;
            if (text[at] == ',')
            {
                // The next round demands a quotation mark, so a comma right before the closing
                // brace is an error.
                ++at;
                continue;
            }
            if (text[at] != '}')
                return false;
            ++at;
            break;
        }
    }
    skipWhite();
    return at == text.size();
}

// Expects at to stand on the opening quotation mark and leaves it behind the closing one. Decoded
// text is appended to out, which may hold a part of it on failure.
bool JsonObjectReader::readString (std::string& out)
{
    ++at; // the opening quotation mark
    const auto hex4 = [this] (uint32_t& value)
    {
        if (at + 4 > text.size())
            return false;
        value = 0;
        for (int k = 0; k < 4; ++k)
        {
            const char h = text[at++];
            value <<= 4;
            if (isDigit (h))
                value |= static_cast<uint32_t> (h - '0');
            else if (h >= 'a' && h <= 'f')
                value |= static_cast<uint32_t> (h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                value |= static_cast<uint32_t> (h - 'A' + 10);
            else
                return false;
        }
        return true;
    };
    while (at < text.size())
    {
        const auto c = static_cast<unsigned char> (text[at]);
        // Raw control characters, including line breaks, are not allowed in JSON strings; they
        // have to be escaped.
        if (c < 0x20)
            return false;
        if (c == '"')
        {
            ++at;
            return true;
        }
        if (c >= 0x80)
        {
            const size_t n = utf8SequenceAt (text, at);
            if (n == 0)
                return false;
            out.append (text.substr (at, n));
            at += n;
            continue;
        }
        if (c != '\\')
        {
            out += static_cast<char> (c);
            ++at;
            continue;
        }
        if (++at >= text.size())
            return false;
        const char e = text[at++];
        switch (e)
        {
            case '"': out += '"'; break;
            case '/': out += '/'; break;
            case '\\': out += '\\'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
            {
                uint32_t value = 0;
                // An escaped zero is refused, as is a low surrogate without a high one before it.
                if (! hex4 (value) || value == 0 || (value >= 0xdc00 && value <= 0xdfff))
                    return false;
                if (value >= 0xd800 && value <= 0xdbff)
                {
                    uint32_t low = 0;
                    if (at + 2 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
                        return false;
                    at += 2;
                    if (! hex4 (low) || low < 0xdc00 || low > 0xdfff)
                        return false;
                    // Joins a surrogate pair: d83d and de00 give 3d * 400 + 200 + 10000 = 1f600,
                    // all in hexadecimal.
                    value = (value - 0xd800) * 0x400 + (low - 0xdc00) + 0x10000;
                }
                appendUtf8 (out, value);
                break;
            }
            default: return false;
        }
    }
    return false;
}

// Expects at to stand on a minus sign or a digit, as readObject() has checked.
bool JsonObjectReader::readNumber (JsonMember& out)
{
    bool negative = false;
    if (text[at] == '-')
    {
        negative = true;
        ++at;
    }
    if (at >= text.size() || ! isDigit (text[at]))
        return false;
    int64_t value = 0;
    bool outOfRange = false;
    if (text[at] == '0')
    {
        ++at;
        // JSON allows no digit after a leading zero, so "01" fails while "0", "-0" and "0.5" pass.
        if (at < text.size() && isDigit (text[at]))
            return false;
    }
    else
    {
        while (at < text.size() && isDigit (text[at]))
        {
            if (! outOfRange)
            {
                value = value * 10 + (text[at] - '0');
                // Beyond the limit the value is pinned and no longer multiplied, but the digits
                // are still consumed, since a fraction or exponent may follow and make this a
                // number whose value is not kept.
                if (value > maxInteger)
                    outOfRange = true, value = maxInteger;
            }
            ++at;
        }
    }
    // A fraction and an exponent each need at least one digit.
    const auto skipDigits = [this]
    {
        const size_t start = at;
        while (at < text.size() && isDigit (text[at]))
            ++at;
        return at > start;
    };
    bool other = false;
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        if (! skipDigits())
            return false;
        other = true;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
    {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (! skipDigits())
            return false;
        other = true;
    }
    // Tested before the range, so a large number with a fraction or exponent is still valid JSON
    // here. Its value is dropped: "1.0" does not count as the integer 1, for instance for the
    // schema.
    if (other)
    {
        out.kind = jsonOtherNumber;
        return true;
    }
    if (outOfRange)
        return false;
    out.kind = jsonInteger;
    out.number = negative ? -value : value;
    return true;
}

ServerAnswer parseServerAnswer (std::string_view body)
{
    // Stays a failure until every required member has passed; the fields are filled only after the
    // last test, so no half-read answer gets out.
    ServerAnswer a;
    if (body.find ('\0') != std::string_view::npos)
        return a;
    std::vector<JsonMember> members;
    JsonObjectReader reader;
    if (! reader.readObject (body, members))
        return a;
    const auto find = [&] (std::string_view name) -> const JsonMember*
    {
        for (const auto& m : members)
            if (m.name == name)
                return &m;
        return nullptr;
    };
    const auto* schema = find ("schema");
    if (schema == nullptr || schema->kind != jsonInteger || schema->number != 1)
        return a;
    const auto* latest = find ("latest");
    bool leadingZero = false;
    // isThreeParts() has to run before leadingZero is read, because it sets it. No v prefix is
    // removed here, so "v1.2.3" is refused, as is "1.02.3".
    if (latest == nullptr || latest->kind != jsonString || ! isThreeParts (latest->text, &leadingZero) || leadingZero)
        return a;
    const Version v = parseVersion (latest->text);
    if (v.major == 0 && v.minor == 0 && v.patch == 0)
        return a;
    const auto* outdated = find ("outdated");
    if (outdated == nullptr || outdated->kind != jsonBoolean)
        return a;
    const auto* notes = find ("notes");
    // Notes may be absent or null, but any other kind fails the answer. A url of the wrong kind is
    // merely ignored, and resultFromServer() then falls back to the release page.
    if (notes != nullptr && notes->kind != jsonString && notes->kind != jsonNull)
        return a;
    const auto* url = find ("url");

    a.ok = true;
    a.latest = latest->text;
    a.outdated = outdated->flag;
    if (url != nullptr && url->kind == jsonString)
        a.url = url->text;
    if (notes != nullptr && notes->kind == jsonString)
        a.notes = notes->text;
    return a;
}

std::string cleanNotes (std::string_view notes)
{
    std::string out;
    int produced = 0;
    // The limit counts characters kept, not bytes, so one of four bytes counts once and dropped
    // ones not at all. Ill-formed UTF-8 ends the text at that point.
    for (size_t i = 0; i < notes.size() && produced < 1000;)
    {
        const size_t n = utf8SequenceAt (notes, i);
        if (n == 0)
            break;
        uint32_t cp = decodeUtf8 (notes, i, n);
        i += n;
        // Done before the control characters are filtered, so a tab still separates words; a
        // Windows line end becomes a space and a line break.
        if (cp == '\t' || cp == '\r')
            cp = ' ';
        // Removes control characters except the line break, and invisible or direction-changing
        // ones that could hide or reorder the displayed text.
        const bool dropped = (cp < 0x20 && cp != '\n') || (cp >= 0x7f && cp <= 0x9f) || cp == 0x61c || cp == 0x200b
                             || cp == 0x200e || cp == 0x200f || cp == 0x2028 || cp == 0x2029
                             || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff
                             || (cp >= 0xe0000 && cp <= 0xe007f);
        if (dropped)
            continue;
        appendUtf8 (out, cp);
        ++produced;
    }
    // Blanks at both ends are cut after the limit was applied, so they count towards the 1000.
    // Text of nothing but blanks gives an empty string.
    const size_t first = out.find_first_not_of (" \n");
    if (first == std::string::npos)
        return {};
    const size_t last = out.find_last_not_of (" \n");
    return out.substr (first, last - first + 1);
}
} // namespace velmora::appkit
