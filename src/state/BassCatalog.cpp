/*
 * Builds the bass catalog: the cabinets with their drivers, horns and ports, the mics on offer,
 * the picker's grouping, the display limits and the help text. Small helpers expand symmetric
 * layouts into driver lists, and `bassRow` packs one cabinet into a `Catalog::CabRow`. `buildBass`
 * puts the whole together once, and `bassCatalog` hands out that single constant copy.
 */
#include "state/Catalog.h"

#include <optional>

namespace ravik
{
namespace
{
// Follows the shared opening from `combHelpText`, so it continues the [comb] section and keeps to
// that format: a line starting with # would be hidden, and a [key] line would open another
// section. The 3 dB in the text is the same figure as `pitRedDb` and `combTopRedDb` below, so
// change them together.
const char* const bassHelpOwn =
    "On a bass cab the notches land in the low mids and mids, from a few hundred Hz to a couple of kHz. That is where a\n"
    "bass is actually heard in a mix: its growl and the definition of each note. So the tone turns hollow, and some notes\n"
    "speak less than others.\n"
    "\n"
    "That is why Tessaly treats a comb on a bass cabinet as a fault. The response line turns red wherever the two mics cancel\n"
    "by 3 dB or more. FIND BEST POSITION moves mic B to where the pair cancels least. Every factory preset keeps its pair\n"
    "within about 3 dB across the whole range. ALIGN, on by default, lines the two mics up in time, which moves the first\n"
    "notches up above about 3 kHz.\n";

using Place = std::pair<float, float>;
using Places = std::vector<Place>;

// (±a, b): the left speaker first.
Places pairAt (float a, float b) { return {{-a, b}, {a, b}}; }

// (±a, ±b): top row first, left before right.
Places quadAt (float a, float b) { return {{-a, b}, {a, b}, {-a, -b}, {a, -b}}; }

// Two drivers per height, left before right, in the order the heights are given. `rows (0.145f,
// {0.19f, -0.1f})` yields (-0.145, 0.19), (0.145, 0.19), (-0.145, -0.1), (0.145, -0.1). Unlike
// `quadAt`, the heights need not be symmetric about the centre.
Places rows (float a, std::initializer_list<float> ys)
{
    Places p;
    for (float y : ys)
    {
        p.push_back ({-a, y});
        p.push_back ({a, y});
    }
    return p;
}

// Positions count from the centre of the front, on the same scale as `radius`, which
// `nominalInches` reads as metres. `hornOn` is stored even for a cabinet without a horn, such as
// 2x10-classic-tall, so it means something only together with `hasHorn`.
Catalog::CabRow bassRow (const char* id, int style, float width, float height, Places drivers, float radius,
                         std::optional<Place> horn, std::optional<Place> port, const char* mic, bool hornOn)
{
    Catalog::CabRow row;
    row.id = id;
    row.style = style;
    row.width = width;
    row.height = height;
    row.drivers = std::move (drivers);
    row.driverRadius = radius;
    // Without a horn, `hornX` and `hornY` keep their defaults, so a reader has to test `hasHorn`
    // first; the port below works alike.
    if (horn)
    {
        row.hasHorn = true;
        row.hornX = horn->first;
        row.hornY = horn->second;
    }
    if (port)
    {
        row.hasPort = true;
        row.portX = port->first;
        row.portY = port->second;
    }
    row.mic = mic;
    row.hornOn = hornOn;
    return row;
}

Catalog buildBass()
{
    const std::optional<Place> none;
    Catalog c;
    // A cabinet's index is its place in this list, so inserting a row renumbers those after it.
    // Ids must be unique, because `cabIndex` stops at the first match. The displayed size comes
    // from the drivers and not the id: 8x8-round has four rows of two at radius 0.085, which
    // `cabSizeLabel` turns into 8x8.
    c.cabs = {
        bassRow ("1x15-classic", 0, 0.61f, 0.56f, {{0.0f, 0.02f}}, 0.165f, Place {0.22f, 0.2f}, Place {0.0f, -0.22f}, "re20", false),
        bassRow ("2x10-classic-tall", 0, 0.33f, 0.61f, {{0.0f, 0.14f}, {0.0f, -0.14f}}, 0.105f, none, none, "md421", true),
        bassRow ("2x10-classic", 0, 0.61f, 0.46f, {{-0.14f, 0.0f}, {0.14f, 0.0f}}, 0.105f, Place {0.0f, 0.16f}, none, "md421", true),
        bassRow ("4x10-classic", 0, 0.61f, 0.66f, quadAt (0.145f, 0.145f), 0.105f, Place {0.0f, 0.0f}, none, "md421", true),
        bassRow ("4x10-classic-tall", 0, 0.61f, 0.76f, rows (0.145f, {0.19f, -0.1f}), 0.105f, Place {0.0f, 0.045f}, Place {0.0f, -0.31f}, "md421", true),
        bassRow ("6x10-classic", 0, 0.61f, 1.02f, rows (0.145f, {0.32f, 0.03f, -0.26f}), 0.105f, Place {0.0f, 0.175f}, Place {0.0f, -0.45f}, "md421", true),
        bassRow ("8x10-classic", 0, 0.66f, 1.22f, rows (0.15f, {0.42f, 0.14f, -0.14f, -0.42f}), 0.105f, Place {0.0f, 0.565f}, none, "re20", false),
        bassRow ("1x12-round", 1, 0.52f, 0.4f, {{-0.09f, 0.0f}}, 0.13f, Place {0.17f, 0.08f}, Place {0.17f, -0.12f}, "md421", true),
        bassRow ("1x15-round", 1, 0.56f, 0.58f, {{0.0f, -0.04f}}, 0.165f, Place {0.18f, 0.19f}, Place {0.0f, -0.25f}, "d112", true),
        bassRow ("2x10-round", 1, 0.56f, 0.42f, pairAt (0.135f, -0.02f), 0.105f, Place {0.0f, 0.13f}, Place {0.0f, -0.17f}, "md421", true),
        bassRow ("2x12-round", 1, 0.63f, 0.48f, pairAt (0.155f, -0.02f), 0.13f, Place {0.0f, 0.16f}, Place {0.0f, -0.19f}, "md421", true),
        bassRow ("4x10-round", 1, 0.58f, 0.66f, rows (0.14f, {0.145f, -0.145f}), 0.105f, Place {0.0f, 0.0f}, Place {0.0f, -0.3f}, "md421", true),
        bassRow ("8x8-round", 1, 0.56f, 0.98f, rows (0.13f, {0.33f, 0.11f, -0.11f, -0.33f}), 0.085f, Place {0.0f, 0.0f}, Place {0.0f, -0.45f}, "md421", true),
        bassRow ("1x15-plain", 2, 0.6f, 0.66f, {{0.0f, 0.03f}}, 0.165f, none, none, "d112", true),
        bassRow ("2x10-plain", 2, 0.6f, 0.4f, pairAt (0.14f, 0.0f), 0.105f, none, none, "md421", true),
        bassRow ("4x10-plain", 2, 0.64f, 0.64f, quadAt (0.15f, 0.15f), 0.105f, none, none, "md421", true),
        bassRow ("8x10-plain", 2, 0.64f, 1.24f, rows (0.15f, {0.43f, 0.145f, -0.145f, -0.43f}), 0.105f, none, none, "re20", true),
        bassRow ("4x10-neo", 3, 0.59f, 0.6f, rows (0.14f, {0.16f, -0.1f}), 0.105f, Place {0.0f, 0.03f}, Place {0.0f, -0.265f}, "md421", true),
        bassRow ("2x10-neo", 3, 0.59f, 0.475f, pairAt (0.14f, -0.03f), 0.105f, Place {0.0f, 0.16f}, Place {0.0f, -0.2f}, "md421", true),
        bassRow ("1x15-neo", 3, 0.59f, 0.65f, {{0.0f, -0.04f}}, 0.165f, Place {0.0f, 0.23f}, none, "d112", true),
        bassRow ("4x6-neo", 3, 0.4f, 0.4f, rows (0.09f, {0.07f, -0.11f}), 0.06f, Place {0.0f, 0.165f}, none, "md421", true),
        bassRow ("2x12-neo", 3, 0.72f, 0.39f, pairAt (0.17f, -0.01f), 0.13f, Place {0.0f, 0.14f}, none, "md421", true),
        bassRow ("1x12-light", 4, 0.49f, 0.39f, {{-0.06f, -0.01f}}, 0.13f, Place {0.17f, 0.1f}, Place {0.17f, -0.13f}, "md421", true),
        bassRow ("1x15-light", 4, 0.49f, 0.49f, {{0.0f, -0.03f}}, 0.165f, Place {0.17f, 0.19f}, Place {-0.17f, -0.21f}, "d112", true),
        bassRow ("2x10-light", 4, 0.49f, 0.53f, {{-0.11f, 0.12f}, {0.11f, -0.11f}}, 0.105f, Place {0.13f, 0.17f}, Place {-0.13f, -0.2f}, "md421", true),
        bassRow ("2x12-light", 4, 0.5f, 0.72f, {{0.0f, 0.13f}, {0.0f, -0.19f}}, 0.13f, Place {0.0f, 0.31f}, Place {0.17f, -0.3f}, "md421", true),
        bassRow ("4x10-light", 4, 0.56f, 0.58f, rows (0.13f, {0.15f, -0.11f}), 0.105f, Place {0.0f, 0.02f}, Place {0.0f, -0.26f}, "md421", true),
        bassRow ("2x15-light", 4, 0.49f, 0.87f, {{0.0f, 0.2f}, {0.0f, -0.16f}}, 0.165f, Place {0.0f, 0.4f}, Place {0.0f, -0.38f}, "d112", true),
    };
    // These ids must be spelled exactly as in `cabs`, since lookups compare whole strings.
    c.pickerRows = {{"1x15-classic", "1x12-round"}, {"8x10-classic"}, {"4x10-classic", "2x10-round"},
                    {"6x10-classic", "2x12-round"}, {"2x15-light", "4x6-neo"}, {"8x8-round"}};
    c.micIds = {"md421", "sm57", "re20", "d112", "u87", "u47", "ribbon"};
    // Runs parallel to `micIds`, seven entries each: a mic added to one list needs its label at
    // the same place in the other.
    c.micLabels = {"MD421", "SM57", "RE20", "D112", "U87", "U47", "RIBB"};
    // `defaultBackForBox` reads this list and not the port data: a cabinet that is in none of the
    // back lists starts as ported, whether or not its row has a port.
    c.closedBacks = {"2x10-classic-tall", "4x10-classic", "8x10-classic", "1x15-plain", "2x10-plain", "4x10-plain", "8x10-plain"};
    c.hasWall = false;
    // One limit in two units, 30 cm and 0.3 m; change both together.
    c.distanceMaxCm = 30.0f;
    c.distanceMaxM = 0.3f;
    c.pitRedDb = 3.0f;
    c.combTopRedDb = 3.0f;
    c.title = "BASS CAB";
    // `c.help` is a bare pointer, so the text has to outlive the catalog. This static is finished
    // before the one in `bassCatalog`, and is therefore destroyed after it.
    static const std::string help = combHelpText (bassHelpOwn);
    c.help = help.c_str();
    c.hasFred = false;
    return c;
}
} // namespace

const Catalog& bassCatalog()
{
    // Built on the first call; C++ runs the initialisation of a local static once, even if several
    // threads arrive together.
    static const Catalog c = buildBass();
    return c;
}
} // namespace ravik
