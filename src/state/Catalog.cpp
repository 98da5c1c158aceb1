/*
 * Answers questions about cabinets, backs, voicings and mics from the catalog that is current on
 * the calling thread, and sums up a state as a line of text. A `CatalogScope` makes a catalog
 * current for its lifetime; without one, `catalog` falls back to the bass catalog. Cabinet numbers
 * are positions in the current catalog, so an index found under one scope must not be used under
 * another.
 */
#include "state/Catalog.h"

#include <algorithm>

namespace ravik
{
namespace
{
// Per thread, so a scope opened on one thread does not change what another sees. The pointer is
// borrowed: the catalog must outlive the scope.
thread_local const Catalog* current = nullptr;

bool contains (const std::vector<std::string>& list, const std::string& id)
{
    return positionIn (list, id) >= 0;
}

// The limits lie between the radii of neighbouring sizes, so slightly different drivers share a
// label: 0.105 gives 10, 0.13 gives 12 and 0.165 gives 15. Anything larger is also 15.
int nominalInches (float radiusM)
{
    if (radiusM > 0.15f)
        return 15;
    if (radiusM > 0.12f)
        return 12;
    if (radiusM > 0.095f)
        return 10;
    if (radiusM > 0.07f)
        return 8;
    return 6;
}

const char* backWord (int back)
{
    static const char* const words[] = {"CLOSED", "PORTED", "OPEN", "HALF"};
    return back >= 0 && back < 4 ? words[back] : nullptr;
}
} // namespace

int positionIn (const std::vector<std::string>& list, const std::string& id)
{
    auto it = std::find (list.begin(), list.end(), id);
    return it == list.end() ? -1 : static_cast<int> (it - list.begin());
}

// `ownParagraphs` must not be null. The shared part ends with a blank line, so the caller's text
// starts a new paragraph.
std::string combHelpText (const char* ownParagraphs)
{
    return std::string ("# Panel help, one section per help spot: a line [key] opens the spot's section.\n"
                        "# Lines starting with # are notes and are never shown.\n"
                        "# A blank line starts a new paragraph; the lines of one paragraph are joined.\n"
                        "\n"
                        "[comb]\n"
                        "When two mics hear one speaker from different distances, their signals arrive a fraction "
                        "of a millisecond apart.\n"
                        "Where they meet out of phase they cancel, leaving a row of notches: a comb.\n"
                        "\n")
           + ownParagraphs;
}

const Catalog& catalog()
{
    if (current != nullptr)
        return *current;
    static const Catalog* const fallback = &bassCatalog();
    return *fallback;
}

// A null catalog leaves the current one in force, so a nested scope can be opened without knowing
// whether there is anything to switch to.
CatalogScope::CatalogScope (const Catalog* c) noexcept : previous (current)
{
    if (c != nullptr)
        current = c;
}

CatalogScope::~CatalogScope()
{
    // Scopes must end in the reverse order of their creation, or an older catalog would come back
    // too early.
    current = previous;
}

const Catalog::CabRow* cabRow (int cab)
{
    const auto& rows = catalog().cabs;
    if (cab < 0 || static_cast<size_t> (cab) >= rows.size())
        return nullptr;
    return &rows[static_cast<size_t> (cab)];
}

int cabIndex (const std::string& box)
{
    const auto& rows = catalog().cabs;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == box)
            return static_cast<int> (i);
    return -1;
}

std::string cabSizeLabel (int cab)
{
    const auto* row = cabRow (cab);
    if (row == nullptr)
        return {};
    return std::to_string (row->drivers.size()) + "x" + std::to_string (nominalInches (row->driverRadius));
}

int defaultBackForBox (const std::string& box)
{
    const auto& c = catalog();
    if (contains (c.closedBacks, box))
        return backClosed;
    if (contains (c.openBacks, box))
        return backOpen;
    if (contains (c.halfBacks, box))
        return backHalf;
    // Also the answer for a name that no list knows, whereas `defaultBackForCab` gives `backOwn`
    // for an unknown index.
    return backPorted;
}

int defaultBackForCab (int cab)
{
    const auto* row = cabRow (cab);
    return row == nullptr ? backOwn : defaultBackForBox (row->id);
}

int defaultVoicingOf (int cab)
{
    const auto* row = cabRow (cab);
    return row == nullptr ? -1 : positionIn (catalog().voicingIds, row->voicing);
}

// With an empty `backOrder` there are three choices and a position is itself the back code, so
// HALF, code 3, is left out.
int backChoiceCount()
{
    const auto& order = catalog().backOrder;
    return order.empty() ? 3 : static_cast<int> (order.size());
}

int backChoiceAt (int position)
{
    const auto& order = catalog().backOrder;
    if (position < 0 || position >= backChoiceCount())
        return backOwn;
    return order.empty() ? position : order[static_cast<size_t> (position)];
}

bool isKnownMic (const State::Mic& mic)
{
    return mic.model.empty() || contains (catalog().micIds, mic.model);
}

// An empty model stands for the cabinet's own mic. The label is the id in capitals, not an entry
// of `micLabels`: ribbon becomes RIBBON.
std::string micLabel (int cab, const State::Mic& mic)
{
    if (! mic.model.empty())
        return ui::upper (mic.model);
    const auto* row = cabRow (cab);
    return row == nullptr ? std::string() : ui::upper (row->mic);
}

// Names what departs from the cabinet's defaults. A 4x10-classic with back 2, mic A without a
// model and mic B set to u87 starts with "4x10 OPEN" and ends with "MD421+U87". An unknown box is
// shown by its raw name.
std::string describeState (const State& state)
{
    const auto& c = catalog();
    const int m = cabIndex (state.box);
    std::string text;
    if (m < 0)
    {
        text = state.box;
    }
    else
    {
        text = cabSizeLabel (m);
        if (state.back >= 0 && state.back != defaultBackForCab (m))
            if (const char* word = backWord (state.back))
                text += std::string (" ") + word;

        const int v = positionIn (c.voicingIds, state.speaker);
        if (v >= 0 && v != defaultVoicingOf (m) && static_cast<size_t> (v) < c.voicingLabels.size())
            text += " " + c.voicingLabels[static_cast<size_t> (v)];
        if (state.wall)
            text += " WALL";
        if (! state.cone.empty())
            text += " " + ui::upper (state.cone);
        const int r = positionIn (c.rooms, state.room);
        if (r >= 0 && static_cast<size_t> (r) < c.roomLabels.size())
            text += " " + c.roomLabels[static_cast<size_t> (r)];
    }

    // The two bytes are a middle dot in UTF-8. It is added even when both mics are off.
    text += " \xC2\xB7 ";
    if (state.micA.on)
        text += micLabel (m, state.micA);
    if (state.micA.on && state.micB.on)
        text += "+";
    if (state.micB.on)
        text += micLabel (m, state.micB);
    return text;
}

namespace ui
{
// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 characters pass through
// intact.
std::string upper (std::string text)
{
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char> (ch - 'a' + 'A');
    return text;
}
} // namespace ui
} // namespace ravik
