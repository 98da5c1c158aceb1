// A preset text is accepted only when it reads and names what the current catalogue has.
#include "state/Catalog.h"
#include "state/PresetText.h"
#include "state/StateToml.h"

#include <gtest/gtest.h>

TEST (PresetText, AcceptsOnlyWhatTheCatalogueKnows)
{
    // Stays in scope for the whole test, so the text is written and read back under the same
    // catalogue.
    const ravik::CatalogScope guitar (&ravik::guitarCatalog());
    const auto text = ravik::stateToToml (ravik::defaultPresetState());
    ASSERT_FALSE (text.empty());
    // Replaces the first match in a copy of the default text. If the match is gone the check fails
    // by name, rather than leaving an unchanged text to confuse the case.
    const auto with = [&] (const std::string& from, const std::string& to)
    {
        auto t = text;
        const auto at = t.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace (at, from.size(), to);
    };
    const struct
    {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"default", text, true},
        {"unknown cabinet", with ("4x12-closed", "8x10-fridge"), false},
        {"unknown microphone", with ("\"ribbon\"", "\"c414\""), false},
        {"not TOML", "box = ", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ravik::stateFromPresetText (c.text).has_value(), c.accepted) << c.name;
    // Acceptance alone is not enough: the state read back must equal the one written.
    EXPECT_EQ (ravik::stateFromPresetText (text), ravik::defaultPresetState());
}
