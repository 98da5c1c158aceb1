// Pure parts of the update check: versions, the strict JSON reader, server and GitHub
// answers, note cleaning, link checks.
#include "appkit/UpdateChecker.h"

#include <gtest/gtest.h>

#include <random>

using namespace velmora::appkit;

namespace
{
// The server's host decides which download links are accepted, and the product page is the link
// used when an answer has none or has one that is refused.
UpdateChecker::Config serverConfig()
{
    auto c = UpdateChecker::configFor ("0.6.3");
    c.serverBase = "https://releases.example.org";
    c.productPage = "https://example.org/tessaly";
    return c;
}

// Without a prefix the tests read a single latest release; with one they read a list and pick out
// the tags that carry the prefix.
UpdateChecker::Config githubConfig (juce::String prefix = {})
{
    UpdateChecker::Config c;
    c.appName = "guitar tessaly";
    c.currentVersion = "0.6.3";
    c.ownerRepo = "halvorn/tessaly";
    c.tagPrefix = prefix;
    return c;
}
} // namespace

TEST (UpdateVersions, ParseStrictAndNewer)
{
    struct Parse
    {
        const char* text;
        Version expected;
    };
    // The parser is lenient about shape: one leading "v" is skipped, missing or empty parts count
    // as 0, and whatever follows the third part is ignored. A part of seven digits makes the whole
    // text count as no version.
    for (const auto& c : std::initializer_list<Parse> {{"", {}},
                                                       {"v", {}},
                                                       {"V", {}},
                                                       {"1", {1, 0, 0}},
                                                       {"1.2", {1, 2, 0}},
                                                       {"1.2.3-beta", {1, 2, 3}},
                                                       {"1.2.3.4", {1, 2, 3}},
                                                       {"1..3", {1, 0, 3}},
                                                       {"1.2.1234567", {}},
                                                       {"v0.6.4", {0, 6, 4}}})
    {
        const Version v = parseVersion (c.text);
        EXPECT_EQ (std::tie (v.major, v.minor, v.patch), std::tie (c.expected.major, c.expected.minor, c.expected.patch))
            << c.text;
    }

    struct Newer
    {
        const char* current;
        const char* candidate;
        bool newer;
    };
    // The candidate has to be a full three-part version, so "1.2" isn't offered although
    // parseVersion() reads it as 1.2.0. The current version is read leniently, and "dev" or an
    // empty text ranks below 0.0.1. Parts compare as numbers, which puts 0.10.0 after 0.6.3.
    for (const auto& c : std::initializer_list<Newer> {{"0.6.3", "0.6.4", true},
                                                       {"0.6.3", "v0.6.4", true},
                                                       {"0.6.3", "0.6.3", false},
                                                       {"0.6.3", "0.0.0", false},
                                                       {"0.6.3", "1.2", false},
                                                       {"0.6.3", "1234567.0.0", false},
                                                       {"0.6.3", "0.10.0", true},
                                                       {"", "0.0.1", true},
                                                       {"dev", "0.1.0", true},
                                                       {"", "0.0.0", false},
                                                       {"0.6.3", "vv0.7.0", false}})
        EXPECT_EQ (isNewerVersion (c.current, c.candidate), c.newer) << c.current << " -> " << c.candidate;
    EXPECT_EQ (versionText ("v01.2"), "1.2.0");
}

TEST (UpdateAnswers, JsonStringsAndNumbers)
{
    struct Case
    {
        const char* name;
        std::string body;
        bool ok;
        std::string text;
    };
    // Raw string literals leave the backslashes for the reader to decode. The surrogate pair must
    // be joined into one character, U+1F3B8, which takes four bytes in UTF-8. The refused rows
    // include bytes that look like UTF-8 but aren't valid: a slash spelled in two bytes and a
    // surrogate encoded directly.
    const Case strings[] = {
        {"plain", R"({"a":"x y"})", true, "x y"},
        {"escapes", R"({"a":"\"\/\\\b\f\n\r\t"})", true, "\"/\\\b\f\n\r\t"},
        {"surrogate pair", R"({"a":"\ud83c\udfb8"})", true, "\xf0\x9f\x8e\xb8"},
        {"raw utf-8", "{\"a\":\"\xc3\xa9\"}", true, "\xc3\xa9"},
        {"low surrogate alone", R"({"a":"\udc00"})", false, ""},
        {"escaped zero", R"({"a":"\u0000"})", false, ""},
        {"raw tab", "{\"a\":\"a\tb\"}", false, ""},
        {"bad escape", R"({"a":"\x"})", false, ""},
        {"overlong", "{\"a\":\"\xc0\xaf\"}", false, ""},
        {"encoded surrogate", "{\"a\":\"\xed\xa0\x80\"}", false, ""},
        {"cut sequence", "{\"a\":\"\xe2\x82", false, ""},
        {"unterminated", R"({"a":"abc)", false, ""},
    };
    for (const auto& c : strings)
    {
        std::vector<JsonMember> members;
        JsonObjectReader reader;
        EXPECT_EQ (reader.readObject (c.body, members), c.ok) << c.name;
        // The members are looked at only after a successful read; what a failed read leaves in the
        // vector isn't checked.
        if (c.ok)
            EXPECT_EQ (members.at (0).text, c.text) << c.name;
    }

    struct Number
    {
        const char* body;
        bool ok;
        int kind;
        int64_t value;
    };
    // Integers are accepted up to 2^53 - 1, the range in which a double still holds each integer
    // exactly. One more is refused as an integer, yet the same digits with a fraction are read as
    // jsonOtherNumber, whose number stays 0. Kind and value in the refused rows are fillers and
    // aren't compared.
    for (const auto& c : std::initializer_list<Number> {{R"({"n":9007199254740991})", true, jsonInteger, 9007199254740991},
                                                        {R"({"n":9007199254740992})", false, 0, 0},
                                                        {R"({"n":9007199254740992.5})", true, jsonOtherNumber, 0},
                                                        {R"({"n":-0})", true, jsonInteger, 0},
                                                        {R"({"n":-12})", true, jsonInteger, -12},
                                                        {R"({"n":1e5})", true, jsonOtherNumber, 0},
                                                        {R"({"n":01})", false, 0, 0},
                                                        {R"({"n":1.})", false, 0, 0},
                                                        {R"({"n":-})", false, 0, 0}})
    {
        std::vector<JsonMember> members;
        JsonObjectReader reader;
        // Stops the test on a mismatch, before members[0] could be read from an empty vector.
        ASSERT_EQ (reader.readObject (c.body, members), c.ok) << c.body;
        if (c.ok)
        {
            EXPECT_EQ (members[0].kind, c.kind) << c.body;
            EXPECT_EQ (members[0].number, c.value) << c.body;
        }
    }
}

TEST (UpdateAnswers, ServerAnswers)
{
    const UpdateChecker checker (serverConfig());
    const auto r = checker.resultFromServer (R"({"schema":1,"latest":"0.7.0","outdated":true})");
    EXPECT_TRUE (r.ok);
    EXPECT_TRUE (r.newer);
    EXPECT_EQ (r.version, "0.7.0");
    // The answer carries no link, so the configured product page takes its place.
    EXPECT_EQ (r.url, "https://example.org/tessaly");
    EXPECT_TRUE (r.notes.isEmpty());

    // Left without its closing brace so that members can be added. Three plus thirty make 33, and
    // the table row adds the brace, so the number of members is the only thing wrong with that
    // answer.
    std::string many = R"({"schema":1,"latest":"0.7.0","outdated":true)";
    for (int i = 0; i < 30; ++i)
        many += ",\"k" + std::to_string (i) + "\":0";
    // Each body is the accepted answer above with a single defect. The schema has to be the
    // integer 1, so 1.0 and "1" fail, and the version must have exactly three parts without a "v"
    // or leading zeros. Adding '\0' to a std::string puts a real zero byte after the closing
    // brace.
    const struct
    {
        const char* name;
        std::string body;
    } rejected[] = {
        {"duplicate key", R"({"schema":1,"schema":1,"latest":"0.7.0","outdated":true})"},
        {"33 members", many + "}"},
        {"trailing comma", R"({"schema":1,"latest":"0.7.0","outdated":true,})"},
        {"nested object", R"({"schema":1,"latest":"0.7.0","outdated":true,"x":{}})"},
        {"nested array", R"({"schema":1,"latest":"0.7.0","outdated":true,"x":[]})"},
        {"text after", R"({"schema":1,"latest":"0.7.0","outdated":true} x)"},
        {"NUL byte", std::string (R"({"schema":1,"latest":"0.7.0","outdated":true})") + '\0'},
        {"schema 1.0", R"({"schema":1.0,"latest":"0.7.0","outdated":true})"},
        {"schema text", R"({"schema":"1","latest":"0.7.0","outdated":true})"},
        {"schema 2", R"({"schema":2,"latest":"0.7.0","outdated":true})"},
        {"latest with v", R"({"schema":1,"latest":"v0.7.0","outdated":true})"},
        {"latest 07", R"({"schema":1,"latest":"0.07.0","outdated":true})"},
        {"latest 0.0.0", R"({"schema":1,"latest":"0.0.0","outdated":true})"},
        {"latest four parts", R"({"schema":1,"latest":"0.7.0.1","outdated":true})"},
        {"outdated 1", R"({"schema":1,"latest":"0.7.0","outdated":1})"},
        {"notes number", R"({"schema":1,"latest":"0.7.0","outdated":true,"notes":3})"},
    };
    for (const auto& c : rejected)
        EXPECT_FALSE (checker.resultFromServer (c.body).ok) << c.name;
    EXPECT_TRUE (checker.resultFromServer (R"({"schema":1,"latest":"0.7.0","outdated":false,"notes":null})").ok);

    // A link is kept only if it uses https and its host equals the server's, ignoring case. Hosts
    // that merely begin with the right name are refused, and so are a port, a user part before "@"
    // and characters such as spaces or "$". A refused link doesn't spoil the answer: the product
    // page is given instead.
    const struct
    {
        const char* url;
        bool kept;
    } urls[] = {
        {"https://releases.example.org/download/0.7.0", true},
        {"https://RELEASES.EXAMPLE.ORG/download", true},
        {"https://releases.example.org", true},
        {"https://releases.example.org?x=1", true},
        {"https://other.example.org/download", false},
        {"https://releases.example.orgx/download", false},
        {"https://releases.example.org.evil.net/", false},
        {"https://releases.example.org:8443/", false},
        {"https://releases.example.org@evil.net/", false},
        {"http://releases.example.org/download", false},
        {"https://releases.example.org/a b", false},
        {"https://releases.example.org/<script>", false},
        {"https://releases.example.org/$(reboot)", false},
    };
    for (const auto& c : urls)
    {
        const std::string body = std::string (R"({"schema":1,"latest":"0.7.0","outdated":true,"url":")") + c.url + "\"}";
        EXPECT_EQ (checker.resultFromServer (body).url, c.kept ? juce::String (c.url) : "https://example.org/tessaly")
            << c.url;
    }
    // Host and characters are acceptable here, so it is the length of more than 2100 characters
    // that gets the link refused.
    const std::string longUrl = "https://releases.example.org/" + std::string (2100, 'a');
    EXPECT_EQ (checker.resultFromServer (R"({"schema":1,"latest":"0.7.0","outdated":true,"url":")" + longUrl + "\"}").url,
               "https://example.org/tessaly");
}

TEST (UpdateAnswers, CleanNotes)
{
    // Notes are cut to 1000 characters, trimmed at both ends and freed of control and invisible
    // characters. A tab becomes a space, a line feed inside the text stays, and an invalid byte
    // ends the text there. Some literals are split so that a following letter such as "e" or "c"
    // isn't read as part of the hex escape.
    EXPECT_EQ (cleanNotes (std::string (1500, 'a')), std::string (1000, 'a'));
    EXPECT_EQ (cleanNotes ("fix\xe2\x80\xae" "ed\xe2\x80\x8b!"), "fixed!"); // right-to-left override, zero-width space
    EXPECT_EQ (cleanNotes ("  word\r\n"), "word");
    EXPECT_EQ (cleanNotes ("a\tb\x01" "c\nd"), "a bc\nd");
    EXPECT_EQ (cleanNotes ("ok\xff" "lost"), "ok");
}

TEST (UpdateAnswers, GithubReleases)
{
    const UpdateChecker list (githubConfig ("app-"));
    // Of the five entries 2.0.0 lacks the prefix, 3.0.0 is a draft and 4.0.0 a prerelease. That
    // leaves 1.9.9 and 1.10.0, and the latter wins because parts compare as numbers; its tag also
    // shows that spaces around a tag are trimmed.
    const juce::String releases = R"([{"tag_name":"app-1.9.9","html_url":"https://github.com/halvorn/tessaly/releases/tag/app-1.9.9"},
        {"tag_name":" app-1.10.0 ","name":"Ten","html_url":"https://github.com/halvorn/tessaly/releases/tag/app-1.10.0"},
        {"tag_name":"2.0.0"},{"tag_name":"app-3.0.0","draft":true},{"tag_name":"app-4.0.0","prerelease":true}])";
    auto r = list.resultFromReleases (releases, true);
    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.version, "1.10.0");
    EXPECT_EQ (r.notes, "Ten");
    EXPECT_EQ (r.url, "https://github.com/halvorn/tessaly/releases/tag/app-1.10.0");
    // The prefix is removed before the version is read, so a "V" may follow it.
    EXPECT_TRUE (list.resultFromReleases (juce::String (releases).replace ("app-1.10.0", "app-V1.10.0"), true).ok);
    // In list mode the answer must be an array; a single release object is refused even when its
    // tag fits.
    EXPECT_FALSE (list.resultFromReleases (R"({"tag_name":"app-1.0.0"})", true).ok);

    const UpdateChecker latest (githubConfig());
    r = latest.resultFromReleases (R"({"tag_name":"V1.2.3","html_url":"https://github.com/x/y/releases/1"})", false);
    EXPECT_EQ (r.version, "1.2.3");
    EXPECT_TRUE (r.newer);
    // With no prefix configured, a tag that starts with other text isn't searched for a version.
    EXPECT_FALSE (latest.resultFromReleases (R"({"tag_name":"release-1.2.3"})", false).ok);

    // A page from the network is opened only when it is GitHub's, over https, plain.
    const char* const foreign[] = {"https://evil.example/releases", "http://github.com/x", "https://github.com/x;rm -rf",
                                   "javascript:alert(1)", "https://github.com.evil.example/"};
    // A foreign link costs only the link: the version is still used, and the page is built from
    // the configured repository.
    for (const char* url : foreign)
    {
        const auto text = juce::String (R"({"tag_name":"1.2.3","html_url":")") + url + "\"}";
        EXPECT_EQ (latest.resultFromReleases (text, false).url, "https://github.com/halvorn/tessaly/releases/latest")
            << url;
    }
    // With a prefix the page is the whole list of releases, not the latest one as in the loop
    // above.
    EXPECT_EQ (list.releasePage(), "https://github.com/halvorn/tessaly/releases");
}

TEST (UpdateAnswers, LinkChecks)
{
    // Percent escapes, queries and fragments are accepted. Quotes, backticks, semicolons and line
    // breaks are refused, as they could take on a meaning of their own if the link reached a
    // shell.
    const struct
    {
        const char* url;
        bool safe;
    } links[] = {
        {"https://example.org/a?b=c&d=e#f", true},
        {"https://example.org/%20", true},
        {"http://example.org/", false},
        {"https://", false},
        {"https://example.org/`id`", false},
        {"https://example.org/a'b", false},
        {"https://example.org/a;b", false},
        {"https://example.org/a\nb", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : links)
        EXPECT_EQ (isSafeLink (c.url), c.safe) << c.url;
    // This calls the real openLink(), so the link has to be one that it refuses; otherwise running
    // the tests would try to open it.
    EXPECT_FALSE (openLink ("https://example.org/$(touch /tmp/x)"));
}

namespace
{
// A well-formed UTF-8 text with no control character other than LF, as the panel shows notes.
bool isCleanText (const std::string& s)
{
    // Validity is checked on the raw bytes first, because decoding could hide a broken sequence
    // from the checks below.
    if (! juce::CharPointer_UTF8::isValidString (s.data(), static_cast<int> (s.size())))
        return false;
    const juce::String decoded = juce::String::fromUTF8 (s.data(), static_cast<int> (s.size()));
    // Runs over decoded characters, not bytes, so the range 0x7f to 0x9f means DEL and the C1
    // controls and doesn't hit the continuation bytes of ordinary letters.
    for (const auto c : decoded)
        if ((c < 0x20 && c != '\n') || (c >= 0x7f && c <= 0x9f))
            return false;
    // The limit counts characters, so a text of 1000 accented letters passes although it has more
    // bytes.
    return decoded.length() <= 1000;
}
} // namespace

// Answers come from the network: damaged ones of every kind give a result that keeps the
// promises the panel relies on (a strict version, a link it may open, clean notes).
TEST (UpdateAnswers, DamagedAnswersKeepTheirPromises)
{
    const UpdateChecker server (serverConfig());
    const UpdateChecker latest (githubConfig());
    const UpdateChecker list (githubConfig ("app-"));
    // One well-formed answer for each way of reading: server, latest release and release list.
    // Each damaged body still goes to all three readers, so they also meet answers of the wrong
    // shape.
    const std::string seeds[] = {
        R"({"schema":1,"latest":"0.7.0","outdated":true,"url":"https://releases.example.org/d?x=1","notes":"A\u00e9\ud83c\udfb8 new\n"})",
        R"({"tag_name":"v1.2.3","html_url":"https://github.com/halvorn/tessaly/releases/1","name":"One"})",
        R"([{"tag_name":"app-1.10.0","draft":false},{"tag_name":"app-2.0.0","prerelease":true},{"tag_name":"x"}])",
    };
    // Weighted towards JSON punctuation, escapes, digits and pieces of UTF-8 sequences, so that
    // edits often hit places the readers have to decide on. The draw below uses the size minus one
    // to leave out the literal's closing NUL.
    const char alphabet[] = "{}[]\":,\\u0123456789abcdefnrtlsv.-+eE \t\n\x01\x7f\xc2\xa0\xe2\x80\xae\xed\xa0\x80\xf4\x90\xff";
    // The seed is fixed and mt19937 gives the same numbers everywhere, so a failing round can be
    // repeated.
    std::mt19937 random (20261221);
    int read[3] = {}; // answers still read, so the promises below are really exercised
    for (int round = 0; round < 20000; ++round)
    {
        std::string body = seeds[static_cast<size_t> (round) % std::size (seeds)];
        // One to six edits: few enough that some answers can still be read, which the counts at
        // the end require.
        const int edits = 1 + static_cast<int> (random() % 6);
        for (int e = 0; e < edits && ! body.empty(); ++e)
        {
            // The position may equal the size, which inserting and cutting allow; erasing and
            // overwriting check for it. An erase of up to 8 bytes that runs past the end is
            // shortened by std::string.
            const size_t at = random() % (body.size() + 1);
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            switch (random() % 4)
            {
                case 0: body.insert (at, 1, c); break;
                case 1: if (at < body.size()) body.erase (at, 1 + random() % 8); break;
                case 2: if (at < body.size()) body[at] = c; break;
                default: body.resize (at); break;
            }
        }
        // Adds the damaged body to the message of a failure in this round, since the body exists
        // nowhere else.
        SCOPED_TRACE (body);

        const auto fromServer = server.resultFromServer (body);
        if (fromServer.ok)
        {
            ++read[0];
            EXPECT_TRUE (isStrictVersion (fromServer.version.toStdString()));
            // The fallback page comes from the configuration and may lie on another host, so it is
            // compared as a whole; other links must pass the check against the server's host.
            EXPECT_TRUE (fromServer.url == server.releasePage() || isSafeLink (fromServer.url, server.serverHost()));
            EXPECT_TRUE (isCleanText (fromServer.notes.toStdString()));
        }
        // The raw body also serves as a note text, whether or not it could be read as an answer,
        // so cleanNotes() meets broken UTF-8 and control bytes directly.
        EXPECT_TRUE (isCleanText (cleanNotes (body)));

        const juce::String text = juce::String::fromUTF8 (body.data(), static_cast<int> (body.size()));
        for (const UpdateChecker* checker : {&latest, &list})
        {
            // The second argument selects list mode and has to match the checker, since only
            // `list` is configured with a prefix.
            const auto r = checker->resultFromReleases (text, checker == &list);
            if (! r.ok)
                continue;
            ++read[checker == &list ? 2 : 1];
            EXPECT_TRUE (isStrictVersion (r.version.toStdString()));
            EXPECT_TRUE (r.url == checker->releasePage() || isSafeLink (r.url, UpdateHosts::githubWeb));
        }
    }
    for (const int n : read)
        EXPECT_GT (n, 0);
}
