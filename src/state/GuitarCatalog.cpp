/*
 * Builds the guitar catalogue once, on the first call of guitarCatalog(), and hands out the same
 * read-only object from then on. A row helper fills in what the guitar cabinets share, and the
 * builder adds the lists that refer to those rows by id. Ids are plain strings matched by
 * spelling, so a renamed cabinet has to change in the rows, the chooser columns and the back lists
 * together.
 */
#include "state/Catalog.h"

namespace ravik
{
namespace
{
const char* const guitarHelpOwn =
    "On a guitar cab a comb does two different things. Below about 2 kHz it hurts: palm mutes and chugs go thin and loose.\n"
    "Higher up it is a classic tone tool. Engineers nudge the second mic so the pair notches out fizz or adds a phase colour\n"
    "that EQ can't quite copy.\n"
    "\n"
    "Tessaly follows that split on a guitar cabinet. Below 2 kHz the pair may cancel by at most 3 dB. From 2 to 12 kHz it may\n"
    "cancel by up to 6 dB before the response line turns red. FIND BEST POSITION judges by the same rule, and ALIGN, on by\n"
    "default, lines the two mics up in time. Some metal, modern metal and hard rock presets keep a light comb in the top on\n"
    "purpose.\n";

Catalog::CabRow guitarRow (const char* id, float width, float height,
                           std::vector<std::pair<float, float>> drivers, float radius, const char* voicing)
{
    Catalog::CabRow row;
    row.id = id;
    row.width = width;
    row.height = height;
    row.drivers = std::move (drivers);
    row.driverRadius = radius;
    row.mic = "sm57";
    row.voicing = voicing;
    return row;
}

Catalog buildGuitar()
{
    Catalog c;
    c.cabs = {
        guitarRow ("4x12-closed", 0.76f, 0.76f, {{-0.185f, 0.185f}, {0.185f, 0.185f}, {-0.185f, -0.185f}, {0.185f, -0.185f}}, 0.125f, "mid"),
        guitarRow ("2x12-vertical", 0.545f, 0.7f, {{0.0f, 0.165f}, {0.0f, -0.165f}}, 0.125f, "dark"),
        guitarRow ("2x12-open", 0.7f, 0.5f, {{-0.17f, 0.0f}, {0.17f, 0.0f}}, 0.125f, "bright"),
        guitarRow ("1x12-open", 0.6f, 0.48f, {{0.0f, -0.02f}}, 0.125f, "dark"),
        guitarRow ("4x10-open", 0.62f, 0.62f, {{-0.145f, 0.145f}, {0.145f, 0.145f}, {-0.145f, -0.145f}, {0.145f, -0.145f}}, 0.105f, "snap"),
        guitarRow ("2x10-open", 0.6f, 0.46f, {{-0.14f, 0.0f}, {0.14f, 0.0f}}, 0.105f, "snap"),
        guitarRow ("1x10-open", 0.46f, 0.4f, {{0.0f, 0.0f}}, 0.105f, "snap"),
    };
    // Each of the seven cabinets appears in exactly one column, and in exactly one of the three
    // back lists below.
    c.pickerRows = {{"4x12-closed"}, {"2x12-vertical", "1x10-open"}, {"2x12-open", "2x10-open"}, {"4x10-open", "1x12-open"}};
    c.micIds = {"sm57", "e906", "md421", "re20", "u87", "ribbon"};
    // Paired with micIds by position, so both lists must keep the same order and length.
    c.micLabels = {"SM57", "E906", "MD421", "RE20", "U87", "RIBB"};
    c.closedBacks = {"4x12-closed"};
    c.openBacks = {"2x12-open", "1x12-open", "4x10-open", "2x10-open", "1x10-open"};
    c.voicingIds = {"mid", "bright", "dark", "scoop", "flat", "snap"};
    c.voicingLabels = {"MID", "BRIGHT", "DARK", "SCOOP", "FLAT", "SNAP"};
    c.halfBacks = {"2x12-vertical"};
    c.backOrder = {backClosed, backHalf, backOpen, backPorted};
    c.hasWall = true;
    c.cone = "paper";
    c.distanceMaxCm = 30.0f;
    c.distanceMaxM = 0.3f;
    c.pitRedDb = 7.0f;
    // The help text quotes this 6 dB limit to the user.
    c.combTopRedDb = 6.0f;
    c.title = "GUITAR CAB";
    // Static because c.help is a bare pointer into this string and must stay valid after the
    // function returns.
    static const std::string help = combHelpText (guitarHelpOwn);
    c.help = help.c_str();
    c.hasFred = true;
    return c;
}
} // namespace

const Catalog& guitarCatalog()
{
    static const Catalog c = buildGuitar();
    return c;
}
} // namespace ravik
