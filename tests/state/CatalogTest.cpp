/*
 * Checks the guitar and bass catalogues and the lookups that read whichever catalogue is current.
 * A CatalogScope makes a catalogue current on its own thread and puts the previous one back when
 * it ends; with none installed the bass catalogue answers. The lookups take no catalogue argument,
 * so a scope must stand before they are called, and the same box or index can give different
 * answers under another one.
 */
#include "state/Catalog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace ravik
{
namespace
{
TEST (Catalog, CurrentCatalogueFollowsScopes)
{
    EXPECT_EQ (&catalog(), &bassCatalog());
    {
        CatalogScope outer (&guitarCatalog());
        EXPECT_EQ (&catalog(), &guitarCatalog());
        try
        {
            // The exception destroys this scope during unwinding, before the handler is entered,
            // so the outer guitar scope must be current again after the catch.
            CatalogScope inner (&bassCatalog());
            EXPECT_EQ (&catalog(), &bassCatalog());
            throw std::runtime_error ("leave");
        }
        catch (const std::runtime_error&)
        {
        }
        EXPECT_EQ (&catalog(), &guitarCatalog());
        {
            // A null catalogue leaves the current one in place, both while the scope lives and
            // after it ends.
            CatalogScope keep (nullptr);
            EXPECT_EQ (&catalog(), &guitarCatalog());
        }
        EXPECT_EQ (&catalog(), &guitarCatalog());

        // Another thread starts with nothing installed.
        const Catalog* seen = nullptr;
        // The join makes the write to seen visible here. Guitar is still installed on this thread,
        // so bass as the answer shows that an installation doesn't reach other threads.
        std::thread ([&] { seen = &catalog(); }).join();
        EXPECT_EQ (seen, &bassCatalog());
    }
    EXPECT_EQ (&catalog(), &bassCatalog());
}

// Every id the catalogue refers to must name one of its own rows or microphones.
TEST (Catalog, CataloguesAreConsistent)
{
    for (const Catalog* c : {&guitarCatalog(), &bassCatalog()})
    {
        SCOPED_TRACE (c->title);
        // cabIndex, isKnownMic and defaultVoicingOf search the current catalogue, so without this
        // scope the guitar rows would be checked against the bass ones.
        CatalogScope scope (c);
        EXPECT_EQ (c->micIds.size(), c->micLabels.size());
        EXPECT_EQ (c->voicingIds.size(), c->voicingLabels.size());
        EXPECT_EQ (c->rooms.size(), c->roomLabels.size());
        for (const auto* list : {&c->closedBacks, &c->openBacks, &c->halfBacks})
            for (const auto& id : *list)
                EXPECT_GE (cabIndex (id), 0) << id;
        for (const auto& column : c->pickerRows)
            for (const auto& id : column)
                EXPECT_GE (cabIndex (id), 0) << id;
        for (const auto& row : c->cabs)
        {
            EXPECT_TRUE (isKnownMic ({true, row.mic})) << row.id;
            // A row may leave its voicing empty; a named one must be found, which -1 would deny.
            if (! row.voicing.empty())
            {
                EXPECT_GE (defaultVoicingOf (cabIndex (row.id)), 0) << row.id;
            }
        }
    }
    // Other tests here lean on these sizes: with seven guitar rows, 7 is the first index past the
    // end.
    EXPECT_EQ (guitarCatalog().cabs.size(), 7u);
    EXPECT_EQ (bassCatalog().cabs.size(), 28u);
}

TEST (Catalog, HelpTextsOpenWithNotesThenTheCombSection)
{
    for (const Catalog* c : {&guitarCatalog(), &bassCatalog()})
    {
        const std::string help = c->help;
        // Searching backwards from position 0 can match at the very start and nowhere else.
        EXPECT_EQ (help.rfind ("# ", 0), 0u);
        EXPECT_NE (help.find ("\n\n[comb]\nWhen two mics hear one speaker"), std::string::npos);
        EXPECT_NE (help.find ("a row of notches: a comb.\n\n"), std::string::npos);
    }
    // Each string spans the joint between two paragraphs, so a lost or doubled blank line fails.
    EXPECT_NE (std::string (guitarCatalog().help).find ("that EQ can't quite copy.\n\nTessaly follows"), std::string::npos);
    EXPECT_NE (std::string (bassCatalog().help).find ("speak less than others.\n\nThat is why"), std::string::npos);
}

TEST (Catalog, Lookups)
{
    struct Case
    {
        const char* name;
        const Catalog* catalogue;
        std::string box;
        int index;
        std::string size;
        int back;
    };
    // An id that isn't found gives index -1, an empty size and a ported back. Ids are compared
    // with case, so 4X12-closed isn't found.
    const Case cases[] = {
        {"4x12 guitar", &guitarCatalog(), "4x12-closed", 0, "4x12", backClosed},
        {"4x12 unknown to bass", &bassCatalog(), "4x12-closed", -1, "", backPorted},
        {"empty id", &guitarCatalog(), "", -1, "", backPorted},
        {"case matters", &guitarCatalog(), "4X12-closed", -1, "", backPorted},
        {"half back", &guitarCatalog(), "2x12-vertical", 1, "2x12", backHalf},
        {"open back", &guitarCatalog(), "2x10-open", 5, "2x10", backOpen},
        {"ten inch", &guitarCatalog(), "1x10-open", 6, "1x10", backOpen},
        {"eight inch", &bassCatalog(), "8x8-round", 12, "8x8", backPorted},
        {"six inch", &bassCatalog(), "4x6-neo", 20, "4x6", backPorted},
        {"radius 0.15 is twelve", &bassCatalog(), "1x15-classic", 0, "1x15", backPorted},
        {"bass closed", &bassCatalog(), "2x10-classic-tall", 1, "2x10", backClosed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CatalogScope scope (c.catalogue);
        EXPECT_EQ (cabIndex (c.box), c.index);
        EXPECT_EQ (cabSizeLabel (c.index), c.size);
        EXPECT_EQ (defaultBackForBox (c.box), c.back);
    }

    // The nominal size tests are strict: exactly 0.15 m is a 12-inch speaker.
    Catalog exact;
    // The catalogue is declared before its scope and so outlives it; in the other order the
    // current catalogue would be a destroyed object for a moment.
    exact.cabs.push_back ({"edge", 0, 0.5f, 0.5f, {{0.0f, 0.0f}}, 0.15f});
    CatalogScope scope (&exact);
    EXPECT_EQ (cabSizeLabel (0), "1x12");
}

TEST (Catalog, IndexOutsideTheRowsIsNoCabinet)
{
    CatalogScope scope (&guitarCatalog());
    // -1 is what cabIndex answers for an unknown box, and 7 is one past the last guitar row.
    for (int cab : {-1, 7, 1000, -1000})
    {
        SCOPED_TRACE (cab);
        EXPECT_EQ (cabRow (cab), nullptr);
        EXPECT_EQ (cabSizeLabel (cab), "");
        EXPECT_EQ (defaultBackForCab (cab), backOwn);
        EXPECT_EQ (defaultVoicingOf (cab), -1);
        // An empty model means the cabinet's own microphone, which needs a cabinet; a named model
        // gets its label without one.
        EXPECT_EQ (micLabel (cab, {true, ""}), "");
        EXPECT_EQ (micLabel (cab, {true, "u87"}), "U87");
    }
}

TEST (Catalog, BackChoicesVoicingsAndMicrophones)
{
    {
        CatalogScope scope (&guitarCatalog());
        EXPECT_EQ (backChoiceCount(), 4);
        EXPECT_EQ (backChoiceAt (1), backHalf);
        EXPECT_EQ (backChoiceAt (3), backPorted);
        // The four choices sit at 0 to 3, so 4 is past the end and falls back to backOwn.
        EXPECT_EQ (backChoiceAt (4), backOwn);
        EXPECT_EQ (defaultVoicingOf (0), 0);
        EXPECT_EQ (defaultVoicingOf (4), 5);
        EXPECT_TRUE (isKnownMic ({true, ""}));
        EXPECT_TRUE (isKnownMic ({true, "e906"}));
        EXPECT_FALSE (isKnownMic ({true, "d112"}));
        EXPECT_EQ (micLabel (0, {true, ""}), "SM57");
        EXPECT_EQ (micLabel (0, {true, "ribbon"}), "RIBBON");
    }
    CatalogScope scope (&bassCatalog());
    EXPECT_EQ (backChoiceCount(), 3);
    EXPECT_EQ (backChoiceAt (2), backOpen);
    EXPECT_EQ (defaultVoicingOf (0), -1);
    EXPECT_TRUE (isKnownMic ({true, "d112"}));
    EXPECT_EQ (micLabel (8, {true, ""}), "D112");
}

TEST (Catalog, DescribeState)
{
    auto variant = [] {
        State s = defaultPresetState();
        s.back = backOpen;
        s.speaker = "dark";
        s.wall = true;
        s.cone = "paper";
        s.micB.on = true;
        return s;
    };
    // For a box outside the catalogue the text keeps the raw id and the microphone, and the back,
    // wall and cone set here don't appear.
    auto withBox = [] (std::string box) {
        State s = defaultPresetState();
        s.box = std::move (box);
        s.back = backOpen;
        s.wall = true;
        s.cone = "paper";
        return s;
    };
    // With both microphones off the text still ends in the separator and its space.
    auto ownEverything = [] {
        State s = defaultPresetState();
        s.box = "2x12-vertical";
        s.back = backHalf; // its own kind adds nothing
        s.speaker = "dark"; // its own voicing
        s.micA.model = "";
        s.micA.on = false;
        s.micB.on = false;
        return s;
    };
    struct Case
    {
        const char* name;
        State state;
        std::string text;
    };
    // The bytes C2 B7 are the middle dot in UTF-8. Upper-casing touches ASCII letters alone: in
    // the last case d and j change while the two-byte accented letters stay as they were.
    const Case cases[] = {
        {"default preset", defaultPresetState(), "4x12 \xC2\xB7 SM57"},
        {"everything set", variant(), "4x12 OPEN DARK WALL PAPER \xC2\xB7 SM57+RIBBON"},
        {"unknown box", withBox ("custom-box"), "custom-box \xC2\xB7 SM57"},
        {"own back and voicing, no mics", ownEverything(), "2x12 \xC2\xB7 "},
        {"utf-8 cone untouched", [] { State s = defaultPresetState(); s.cone = "d\xC3\xA9j\xC3\xA0"; return s; }(),
         "4x12 D\xC3\xA9J\xC3\xA0 \xC2\xB7 SM57"},
    };
    CatalogScope scope (&guitarCatalog());
    for (const auto& c : cases)
        EXPECT_EQ (describeState (c.state), c.text) << c.name;
}
} // namespace
} // namespace ravik
