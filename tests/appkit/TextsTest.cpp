// The kit's translations and placeholders, and the build-stamp texts.
#include "appkit/BuildStamp.h"
#include "appkit/Texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <set>

using namespace velmora::appkit;

TEST (Texts, LanguageFromTag)
{
    // The language is the part before "-" or "_", trimmed and in lower case: "UK_UA" gives "uk". A
    // tag with no supported language falls back to "en", as "zh-Hans" and "POSIX" do.
    const struct
    {
        const char* tag;
        const char* language;
    } cases[] = {{"de_DE.UTF-8", "de"}, {"pt-BR", "pt"}, {"pt_BR", "pt"}, {" fr ", "fr"}, {"zh-Hans", "en"},
                 {"", "en"},           {"C", "en"},      {"POSIX", "en"}, {"UK_UA", "uk"}, {"tr", "tr"}};
    for (const auto& c : cases)
        EXPECT_EQ (languageFromTag (c.tag), c.language) << c.tag;
}

TEST (Texts, TranslateAndFill)
{
    EXPECT_EQ (translate ("Check for updates", "de"), juce::String::fromUTF8 ("Nach Updates suchen"));
    EXPECT_EQ (translate ("Close", "ru"), juce::String::fromUTF8 ("Закрыть"));
    // Keys match exactly, including case and trailing spaces. A text without a match comes back
    // unchanged, so a wrong key shows up as English instead of failing.
    EXPECT_EQ (translate ("close", "de"), "close");
    EXPECT_EQ (translate ("Close ", "de"), "Close ");
    EXPECT_EQ (translate ("Close", "en"), "Close");
    EXPECT_EQ (translate (nullptr, "de"), "");

    const auto text = translate ("Update available: v{version}, download", "fr");
    EXPECT_EQ (fillPlaceholders (text, {{"version", "0.7.0"}}),
               juce::String::fromUTF8 ("Mise à jour disponible : v0.7.0, télécharger"));
    // A name without a value and a brace without its partner stay as they are. Inserted values
    // aren't searched again, so "{site}" can stand for itself, and of two values for one name the
    // last is used.
    EXPECT_EQ (fillPlaceholders ("{a} {b} {", {{"a", "1"}}), "1 {b} {");
    EXPECT_EQ (fillPlaceholders ("x{}y", {{"a", "1"}}), "x{}y");
    EXPECT_EQ (fillPlaceholders ("{site}", {{"site", "{site}"}}), "{site}");
    EXPECT_EQ (fillPlaceholders ("{k}", {{"k", "first"}, {"k", "last"}}), "last");
}

// Every text is translated in every language, with the same braced names.
TEST (Texts, EveryLanguageHasEveryMessage)
{
    const std::regex braces ("\\{[a-z]+\\}");
    for (const char* language : {"de", "uk", "ru", "cs", "es", "fr", "it", "pl", "pt", "ro", "tr"})
        for (const char* source : sourceTexts())
        {
            const auto translated = translate (source, language);
            // translate() returns its source when it finds no entry, so equality means a missing
            // translation. As a consequence, a translation spelled exactly like the English text
            // fails here too.
            EXPECT_NE (translated, juce::String::fromUTF8 (source)) << language << ": " << source;
            std::set<std::string> a, b;
            const std::string s = source, t = translated.toStdString();
            for (auto it = std::sregex_iterator (s.begin(), s.end(), braces); it != std::sregex_iterator(); ++it)
                a.insert (it->str());
            for (auto it = std::sregex_iterator (t.begin(), t.end(), braces); it != std::sregex_iterator(); ++it)
                b.insert (it->str());
            // Comparing sets lets a translation move or repeat a placeholder, but not drop, rename
            // or add one.
            EXPECT_EQ (a, b) << language << ": " << source;
        }
}

// Every literal the program hands to translate is a key of the table.
TEST (Texts, EveryTranslatedLiteralIsAKey)
{
    const std::set<std::string> keys (sourceTexts().begin(), sourceTexts().end());
    // Matches calls whose first argument is a literal directly after the bracket; calls that pass
    // a variable are passed over. The text is captured as written in the source, with escapes such
    // as \n left undecoded, and is compared with the keys in that form.
    const std::regex call ("translate ?\\(\"((?:[^\"\\\\]|\\\\.)*)\"");
    int found = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (TESSALY_SOURCE_DIR).getChildFile ("src"), true,
                                                            "*.cpp;*.h"))
    {
        // Kept in a named string because the regex iterators and their matches point into it.
        const std::string text = entry.getFile().loadFileAsString().toStdString();
        for (auto it = std::sregex_iterator (text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
        {
            ++found;
            EXPECT_EQ (keys.count ((*it)[1].str()), 1u) << entry.getFile().getFileName() << ": " << (*it)[1].str();
        }
    }
    // Without this, a wrong source directory or a pattern that matches nothing would let the test
    // pass.
    EXPECT_GT (found, 0);
}

TEST (BuildStampTexts, Versions)
{
    // The display form puts a lower-case "v" before a version that starts with a digit. The
    // release form also cuts from the first "-" or "+", so "0.6.3-4-gabc" becomes "v0.6.3".
    const struct
    {
        const char* text;
        const char* display;
        const char* release;
    } cases[] = {{"0.6.3", "v0.6.3", "v0.6.3"},
                 {"V0.6.3", "v0.6.3", "v0.6.3"},
                 {"0.6.3-4-gabc", "v0.6.3-4-gabc", "v0.6.3"},
                 {"1.2", "v1.2", "v1.2"},
                 {"dev", "dev", "dev"},
                 {"0.6.3+build.5", "v0.6.3+build.5", "v0.6.3"},
                 {"  ", "", ""}};
    for (const auto& c : cases)
    {
        EXPECT_EQ (displayVersion (c.text), c.display) << c.text;
        EXPECT_EQ (releaseVersion (c.text), c.release) << c.text;
    }

    // In the first row the version ends at the first "-", the count 12 isn't kept, and both marks
    // are joined as "local+dirty" whatever their order in the text. With no version in front, as
    // in "-gabc", the commit stays empty as well.
    const struct
    {
        const char* text;
        BuildStamp expected;
    } stamps[] = {{"v0.6.3-12-gabc1234-dirty (local)", {"v0.6.3", "local+dirty", "gabc1234", ""}},
                  {"1.0.0", {"1.0.0", "", "", ""}},
                  {"-gabc", {"", "", "", ""}},
                  {"v1.2.3-DIRTY", {"v1.2.3", "dirty", "", ""}},
                  {"v1.2.3-4-gdeadbee-dirty", {"v1.2.3", "dirty", "gdeadbee", ""}},
                  {"v1.0 (local)", {"v1.0", "local", "", ""}}};
    for (const auto& c : stamps)
    {
        const auto s = parseBuildStamp (c.text);
        EXPECT_EQ (s.version, c.expected.version) << c.text;
        EXPECT_EQ (s.state, c.expected.state) << c.text;
        EXPECT_EQ (s.commit, c.expected.commit) << c.text;
        EXPECT_TRUE (s.time.isEmpty());
    }
}

namespace
{
// Runs `body` with the process's time zone set to `zone`.
template <typename Body>
void inZone (const char* zone, Body body)
{
    // The old value is copied because setenv() may invalidate the pointer that getenv() returned.
    // The pointer is used later only to tell an unset variable from an empty one, which mean
    // different things when restored.
    const char* old = std::getenv ("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv ("TZ", zone, 1);
    // Makes the C library read TZ again; the same is needed after the old value is put back.
    tzset();
    body();
    if (old != nullptr)
        setenv ("TZ", saved.c_str(), 1);
    else
        unsetenv ("TZ");
    tzset();
}
} // namespace

TEST (BuildStampTexts, BuildTimeInLocalTime)
{
    // Stamps are UTC, written as year, month, day, hour, minute and second. POSIX zone strings
    // count westwards, so "IST-5:30" is UTC+5:30 and 08:37 becomes 14:07; 5 March is before the
    // CET rule's change to summer time. A number that isn't a valid date and time comes back as
    // its digits: month 13, hour 24, or 29 February in 2025 and 2100, though not in 2000.
    const struct
    {
        const char* zone;
        juce::int64 stamp;
        const char* text;
    } cases[] = {
        {"UTC0", 20260305083700, "2026-03-05 08:37 (UTC)"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 20260305083700, "2026-03-05 09:37 (UTC+1)"},
        {"IST-5:30", 20260305083700, "2026-03-05 14:07 (UTC+5:30)"},
        {"BRT3", 20260305083700, "2026-03-05 05:37 (UTC-3)"},
        {"UTC0", 20240229000000, "2024-02-29 00:00 (UTC)"},
        {"UTC0", 20250229000000, "20250229000000"},
        {"UTC0", 2026030508370, "2026030508370"},
        {"UTC0", 0, "0"},
        {"UTC0", -5, "-5"},
        {"UTC0", 20261301000000, "20261301000000"},
        {"UTC0", 20260101246000, "20260101246000"},
        {"UTC0", 21000229000000, "21000229000000"},
        {"UTC0", 20000229120000, "2000-02-29 12:00 (UTC)"},
    };
    for (const auto& c : cases)
        inZone (c.zone, [&] { EXPECT_EQ (buildTimeText (c.stamp), c.text) << c.zone << " " << c.stamp; });
}
