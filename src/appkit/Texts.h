#pragma once

// The application kit's own texts in the user's display language. The English text is
// the key: a text the table does not know, or any text in English, comes back unchanged.

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <span>
#include <string_view>

namespace velmora::appkit
{
struct Placeholder
{
    std::string_view key;
    juce::String value;
};

// The translation of `text` for the display language (worked out once per process).
juce::String translate (const char* text);
// The same for a given language code; what the one-argument form uses.
juce::String translate (const char* text, std::string_view language);

// Puts values into braced names such as "{version}"; a braced name without a value stays.
juce::String fillPlaceholders (const juce::String& text, std::initializer_list<Placeholder> placeholders);

// The display language: the first two-letter code of the POSIX locale variables
// (LC_ALL, LC_MESSAGES, LANG, in that order of precedence) when it is one of the table's
// languages, else "en". JUCE on Linux names languages in English ("German-Germany"),
// which would always fall back to English.
juce::String displayLanguage();
// The rule itself, for a language tag such as "de_DE.UTF-8", "pt-BR" or "zh-Hans".
juce::String languageFromTag (const juce::String& tag);

// Every English source text of the table, in message order (message 4 is the GitHub
// privacy note, whose English wording is `githubPrivacyNote`).
extern const char* const githubPrivacyNote;
std::span<const char* const> sourceTexts();
} // namespace velmora::appkit
