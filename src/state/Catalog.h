#pragma once

#include "synth/State.h"

#include <string>
#include <utility>
#include <vector>

namespace ravik
{
// The vocabulary of the cabinet panel: which cabinets can be chosen and how they look from
// the front, which microphones and voicings exist and how they are labelled. The synthesis
// never reads it; it only has to agree with the cabinet data text on the ids. A catalogue
// is built once and shared read-only.
struct Catalog
{
    struct CabRow
    {
        std::string id;
        int style = 0;       // picture style of the bass rows; 0 for every guitar row
        float width = 0.0f;  // front, metres
        float height = 0.0f; // front, metres
        std::vector<std::pair<float, float>> drivers; // speaker centres, metres from the front's centre, y up
        float driverRadius = 0.0f;
        bool hasHorn = false;
        float hornX = 0.0f, hornY = 0.0f;
        bool hasPort = false;
        float portX = 0.0f, portY = 0.0f;
        std::string mic;     // the cabinet's own microphone, used where a State::Mic has no model
        bool hornOn = false; // the horn switch a fresh choice of this cabinet starts with
        std::string voicing; // the cabinet's own voicing id; empty without voicings
    };

    std::vector<CabRow> cabs;
    std::vector<std::vector<std::string>> pickerRows; // one chooser column per list
    std::vector<std::string> micIds;
    std::vector<std::string> micLabels;
    std::vector<std::string> closedBacks;
    std::vector<std::string> openBacks;
    std::vector<std::string> voicingIds;
    std::vector<std::string> voicingLabels;
    std::vector<std::string> halfBacks;
    std::vector<int> backOrder; // BackKind values in the order shown; empty: 0, 1, 2
    bool hasWall = false;
    std::string cone; // the cone variant the cone switch writes; empty: no switch
    float distanceMaxCm = 30.0f;
    float distanceMaxM = 0.3f;
    std::vector<std::string> rooms;
    std::vector<std::string> roomLabels;
    float pitRedDb = 0.0f;
    float combTopRedDb = 0.0f;
    std::string title;
    const char* help = "";
    bool hasFred = false;
};

const Catalog& guitarCatalog();
const Catalog& bassCatalog();

// The calling thread's current catalogue; the bass catalogue when none is installed.
const Catalog& catalog();

// Installs a catalogue on the calling thread for its lifetime and puts the previous one back
// afterwards. Given no catalogue it leaves the current one in place, so a panel that has not
// been handed one yet keeps whatever its caller installed.
class CatalogScope
{
public:
    explicit CatalogScope (const Catalog* c) noexcept;
    ~CatalogScope();
    CatalogScope (const CatalogScope&) = delete;
    CatalogScope& operator= (const CatalogScope&) = delete;

private:
    const Catalog* previous;
};

// Position of an id in one of a catalogue's lists, -1 when it is not there.
int positionIn (const std::vector<std::string>& list, const std::string& id);

// A help text in the catalogues' format: the format notes, then the [comb] section opening
// with the paragraph both catalogues share, then `ownParagraphs` (each line ending in "\n").
std::string combHelpText (const char* ownParagraphs);

// Lookups on the current catalogue. An index outside `cabs` is "no cabinet": it gives the
// same answer as -1 rather than a row.
const Catalog::CabRow* cabRow (int cab);
int cabIndex (const std::string& box);
std::string cabSizeLabel (int cab);
int defaultBackForBox (const std::string& box);
int defaultBackForCab (int cab); // backOwn for no cabinet
int defaultVoicingOf (int cab);
int backChoiceCount();
int backChoiceAt (int position);
bool isKnownMic (const State::Mic& mic);
std::string micLabel (int cab, const State::Mic& mic);
std::string describeState (const State& state);

namespace ui
{
// ASCII upper case; every other byte, UTF-8 sequences included, stays as it is.
std::string upper (std::string text);
} // namespace ui
} // namespace ravik
