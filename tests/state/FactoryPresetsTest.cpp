/*
 * Compares the built-in presets with a table written out by hand, one row for each preset. A row
 * is turned into an expected State, the preset is looked up by name, and its text is checked three
 * ways: parsed back to a State, compared byte for byte with what the writer produces for the
 * expected State, and compared with the embedded resource named after the row's file. Changing a
 * preset therefore means changing its file and its row together, and changing the writer's format
 * means rewriting the preset files.
 */
#include "state/Presets.h"
#include "state/Resources.h"
#include "state/StateToml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace
{

using Mic = ravik::State::Mic;
using Eq = ravik::State::Eq;

// One expected preset. The rows fill it by position, so the order of the members is part of the
// table's format: two neighbours of the same type, such as shift and blend, could be swapped here
// and the table would still compile with the values exchanged.
struct Row
{
    // The preset is found by name, while file serves solely to work out the resource that must
    // hold its text. The two are spelled independently: "top12-12-4x12-black-tide.toml" goes with
    // "TOP 12: 4x12 BLACK TIDE", so neither can be derived from the other by a simple change of
    // case.
    const char *file, *style, *name, *box;
    // The back the preset sets, which need not suit the name of the box: METAL: 2x12 FANG puts
    // backClosed on "2x12-open".
    int back;
    // An empty cone, as in BLUES: 2x10 HARP, is a value like the others: it is copied into the
    // expected State and the preset must read back as empty too.
    const char *speaker, *cone;
    bool wall;
    // Both microphones are given in full even when the second is off. Rows with a single
    // microphone carry {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, and these values go into the
    // expected State just as those of a microphone that is on.
    Mic a, b;
    // ROCK: 1x10 GIANT, for example, has a shift of -0.500 and a blend of 0.150.
    double shift, blend;
    // True in the rows with one exception, TOP 12: 4x12 STEEL, so that row is the one that would
    // notice a preset whose align is lost and read as true.
    bool align;
    // No value means that the preset has the equaliser of a default State, not that the comparison
    // leaves it out. The forty classic rows and TOP 12: 4x12 MARBLE are of this kind; the other
    // eleven give one in full, down to its three groups of numbers.
    std::optional<Eq> eq;
};

// Every factory preset as it must read. The first forty are the catalogue's classic
// settings; the "Top 12" are our own designs.
// clang-format off
const Row rows[] = {
    {"blues-09-1x10-shack.toml", "Blues", "BLUES: 1x10 SHACK", "1x10-open", ravik::backOpen, "snap", "paper", false, {true, "sm57", 0.300, 0.000, 0.020, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"blues-07-1x12-gravel.toml", "Blues", "BLUES: 1x12 GRAVEL", "1x12-open", ravik::backHalf, "dark", "paper", false, {true, "re20", 0.400, 0.000, 0.030, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"blues-02-1x12-soul.toml", "Blues", "BLUES: 1x12 SOUL", "1x12-open", ravik::backOpen, "flat", "paper", false, {true, "re20", 0.300, 0.000, 0.040, 0.0}, {true, "u87", -0.400, 0.000, 0.200, 0.0}, 0.000, 0.400, true, std::nullopt},
    {"blues-04-2x10-harp.toml", "Blues", "BLUES: 2x10 HARP", "2x10-open", ravik::backOpen, "snap", "", false, {true, "sm57", 0.100, 0.000, 0.015, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"blues-01-2x12-delta.toml", "Blues", "BLUES: 2x12 DELTA", "2x12-vertical", ravik::backHalf, "dark", "paper", false, {true, "md421", 0.200, 0.300, 0.048, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"blues-05-2x12-mojo.toml", "Blues", "BLUES: 2x12 MOJO", "2x12-open", ravik::backClosed, "dark", "paper", false, {true, "md421", 0.200, 0.150, 0.030, 0.0}, {true, "ribbon", -0.300, 0.000, 0.120, 0.0}, 0.000, 0.400, true, std::nullopt},
    {"blues-08-2x12-slide.toml", "Blues", "BLUES: 2x12 SLIDE", "2x12-open", ravik::backOpen, "bright", "paper", false, {true, "sm57", 0.050, 0.300, 0.018, 0.0}, {true, "ribbon", 0.900, -0.350, 0.180, 0.0}, -0.200, 0.350, true, std::nullopt},
    {"blues-06-4x10-juke.toml", "Blues", "BLUES: 4x10 JUKE", "4x10-open", ravik::backOpen, "snap", "paper", false, {true, "re20", 0.600, -0.300, 0.050, 0.0}, {true, "ribbon", 0.900, 0.425, 0.149, 0.0}, 0.000, 0.400, true, std::nullopt},
    {"blues-03-4x12-burn.toml", "Blues", "BLUES: 4x12 BURN", "4x12-closed", ravik::backClosed, "mid", "paper", false, {true, "sm57", 0.450, -0.300, 0.032, 0.0}, {true, "ribbon", 0.900, 0.275, 0.064, 0.0}, 0.000, 0.500, true, std::nullopt},
    {"blues-10-4x12-texas.toml", "Blues", "BLUES: 4x12 TEXAS", "4x12-closed", ravik::backClosed, "dark", "", false, {true, "sm57", 0.300, -0.300, 0.020, 35.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"metal-09-2x12-fang.toml", "Metal", "METAL: 2x12 FANG", "2x12-open", ravik::backClosed, "mid", "paper", false, {true, "sm57", 0.250, 0.000, 0.020, 0.0}, {true, "sm57", 0.250, 0.000, 0.020, 45.0}, 0.000, 0.500, true, std::nullopt},
    {"metal-08-2x12-havoc.toml", "Metal", "METAL: 2x12 HAVOC", "2x12-vertical", ravik::backClosed, "scoop", "paper", false, {true, "sm57", 0.250, 0.000, 0.020, 0.0}, {true, "sm57", 0.250, 0.000, 0.020, 45.0}, 0.000, 0.500, true, std::nullopt},
    {"metal-10-2x12-helix.toml", "Metal", "METAL: 2x12 HELIX", "2x12-vertical", ravik::backClosed, "dark", "paper", false, {true, "md421", 0.500, -0.300, 0.015, 0.0}, {true, "ribbon", -0.675, 0.350, 0.150, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"metal-07-2x12-quake.toml", "Metal", "METAL: 2x12 QUAKE", "2x12-open", ravik::backPorted, "scoop", "paper", false, {true, "md421", 0.500, -0.150, 0.030, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"metal-03-4x12-anvil.toml", "Metal", "METAL: 4x12 ANVIL", "4x12-closed", ravik::backClosed, "scoop", "", false, {true, "sm57", 0.200, 0.000, 0.015, 0.0}, {true, "u87", -0.400, 0.000, 0.200, 0.0}, -0.025, 0.300, true, std::nullopt},
    {"metal-01-4x12-forge.toml", "Metal", "METAL: 4x12 FORGE", "4x12-closed", ravik::backClosed, "mid", "paper", false, {true, "md421", 0.450, -0.300, 0.032, 0.0}, {true, "ribbon", 0.750, 0.350, 0.054, 0.0}, 0.000, 0.250, true, std::nullopt},
    {"metal-05-4x12-prism.toml", "Metal", "METAL: 4x12 PRISM", "4x12-closed", ravik::backClosed, "scoop", "", false, {true, "e906", 0.500, 0.000, 0.015, 35.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"metal-06-4x12-shadow.toml", "Metal", "METAL: 4x12 SHADOW", "4x12-closed", ravik::backClosed, "dark", "paper", false, {true, "sm57", 0.250, 0.000, 0.020, 0.0}, {true, "sm57", 0.250, 0.000, 0.020, 45.0}, 0.000, 0.500, true, std::nullopt},
    {"metal-04-4x12-spike.toml", "Metal", "METAL: 4x12 SPIKE", "4x12-closed", ravik::backClosed, "bright", "paper", false, {true, "sm57", 0.250, 0.000, 0.020, 0.0}, {true, "sm57", 0.250, 0.000, 0.020, 45.0}, 0.000, 0.500, true, std::nullopt},
    {"metal-02-4x12-venom.toml", "Metal", "METAL: 4x12 VENOM", "4x12-closed", ravik::backClosed, "scoop", "paper", false, {true, "sm57", 0.250, 0.000, 0.020, 0.0}, {true, "sm57", 0.250, 0.000, 0.020, 45.0}, 0.000, 0.500, true, std::nullopt},
    {"punk-04-1x12-basement.toml", "Punk", "PUNK: 1x12 BASEMENT", "1x12-open", ravik::backOpen, "mid", "paper", true, {true, "md421", 0.600, 0.000, 0.020, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"punk-09-1x12-fanzine.toml", "Punk", "PUNK: 1x12 FANZINE", "1x12-open", ravik::backOpen, "bright", "paper", false, {true, "sm57", 0.500, -0.150, 0.032, 0.0}, {true, "u87", -0.675, 0.275, 0.137, 0.0}, 0.000, 0.650, true, std::nullopt},
    {"punk-06-2x10-diy.toml", "Punk", "PUNK: 2x10 DIY", "2x10-open", ravik::backOpen, "snap", "paper", false, {true, "sm57", 0.500, 0.000, 0.020, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"punk-10-2x12-garage.toml", "Punk", "PUNK: 2x12 GARAGE", "2x12-open", ravik::backOpen, "scoop", "paper", false, {true, "sm57", 0.400, 0.000, 0.025, 0.0}, {true, "u87", -0.975, -0.350, 0.300, 0.0}, -0.425, 0.150, true, std::nullopt},
    {"punk-03-2x12-mosh.toml", "Punk", "PUNK: 2x12 MOSH", "2x12-vertical", ravik::backClosed, "scoop", "paper", false, {true, "md421", 0.600, -0.150, 0.050, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"punk-05-2x12-spark.toml", "Punk", "PUNK: 2x12 SPARK", "2x12-open", ravik::backHalf, "bright", "paper", false, {true, "e906", 0.550, 0.300, 0.018, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"punk-07-2x12-squat.toml", "Punk", "PUNK: 2x12 SQUAT", "2x12-vertical", ravik::backHalf, "mid", "paper", false, {true, "sm57", 0.250, 0.000, 0.020, 0.0}, {true, "sm57", 0.250, 0.000, 0.020, 45.0}, 0.000, 0.500, true, std::nullopt},
    {"punk-01-4x10-pogo.toml", "Punk", "PUNK: 4x10 POGO", "4x10-open", ravik::backOpen, "snap", "", false, {true, "md421", -0.900, 0.300, 0.010, 0.0}, {true, "sm57", 0.900, -0.425, 0.020, 0.0}, 0.000, 0.400, true, std::nullopt},
    {"punk-08-4x12-riot.toml", "Punk", "PUNK: 4x12 RIOT", "4x12-closed", ravik::backClosed, "scoop", "paper", false, {true, "md421", 0.500, -0.150, 0.030, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"punk-02-4x12-sneer.toml", "Punk", "PUNK: 4x12 SNEER", "4x12-closed", ravik::backHalf, "bright", "", false, {true, "sm57", 0.450, 0.300, 0.012, 0.0}, {true, "e906", 0.900, -0.425, 0.043, 0.0}, -0.275, 0.250, true, std::nullopt},
    {"rock-07-1x10-giant.toml", "Rock", "ROCK: 1x10 GIANT", "1x10-open", ravik::backOpen, "snap", "paper", false, {true, "sm57", 0.200, -0.150, 0.030, 0.0}, {true, "u87", 0.900, 0.425, 0.300, 0.0}, -0.500, 0.150, true, std::nullopt},
    {"rock-08-1x12-kick.toml", "Rock", "ROCK: 1x12 KICK", "1x12-open", ravik::backClosed, "mid", "paper", false, {true, "md421", 0.600, 0.000, 0.020, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"rock-05-2x10-bark.toml", "Rock", "ROCK: 2x10 BARK", "2x10-open", ravik::backOpen, "snap", "", false, {true, "md421", 0.400, 0.000, 0.030, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"rock-10-2x12-blaze.toml", "Rock", "ROCK: 2x12 BLAZE", "2x12-open", ravik::backOpen, "bright", "paper", false, {true, "sm57", 0.250, 0.000, 0.020, 0.0}, {true, "sm57", 0.250, 0.000, 0.020, 45.0}, 0.000, 0.500, true, std::nullopt},
    {"rock-01-2x12-invasion.toml", "Rock", "ROCK: 2x12 INVASION", "2x12-open", ravik::backOpen, "dark", "paper", false, {true, "md421", 0.400, 0.000, 0.030, 0.0}, {true, "u87", -0.300, 0.075, 0.202, 15.0}, 0.000, 0.450, true, std::nullopt},
    {"rock-04-2x12-snarl.toml", "Rock", "ROCK: 2x12 SNARL", "2x12-vertical", ravik::backHalf, "scoop", "paper", false, {true, "e906", 0.600, -0.150, 0.050, 0.0}, {true, "ribbon", -0.525, -0.275, 0.090, 0.0}, -0.050, 0.350, true, std::nullopt},
    {"rock-09-2x12-tower.toml", "Rock", "ROCK: 2x12 TOWER", "2x12-vertical", ravik::backHalf, "dark", "paper", false, {true, "sm57", 0.250, 0.000, 0.020, 0.0}, {true, "sm57", 0.250, 0.000, 0.020, 45.0}, 0.000, 0.500, true, std::nullopt},
    {"rock-03-4x10-haymaker.toml", "Rock", "ROCK: 4x10 HAYMAKER", "4x10-open", ravik::backClosed, "mid", "", false, {true, "sm57", 0.450, -0.150, 0.020, 0.0}, {true, "e906", -0.400, 0.300, 0.025, 0.0}, -0.050, 0.350, true, std::nullopt},
    {"rock-02-4x12-grit.toml", "Rock", "ROCK: 4x12 GRIT", "4x12-closed", ravik::backHalf, "mid", "paper", false, {true, "sm57", 0.450, -0.300, 0.032, 0.0}, {true, "md421", 0.675, 0.350, 0.020, 0.0}, 0.000, 0.200, true, std::nullopt},
    {"rock-06-4x12-shine.toml", "Rock", "ROCK: 4x12 SHINE", "4x12-closed", ravik::backClosed, "bright", "paper", false, {true, "e906", 0.450, 0.300, 0.018, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, std::nullopt},
    {"top12-01-4x12-crown.toml", "Top 12", "TOP 12: 4x12 CROWN", "4x12-closed", ravik::backClosed, "mid", "paper", false, {true, "sm57", 0.300, -0.150, 0.025, 0.0}, {true, "ribbon", 0.900, 0.275, 0.080, 0.0}, 0.000, 0.350, true, Eq{true, 80.0, 9000.0, 24, 12, {{{120.0, 1.0, 0.80}, {700.0, -1.5, 1.20}, {3200.0, 1.5, 1.00}}}}},
    {"top12-02-4x12-thunder.toml", "Top 12", "TOP 12: 4x12 THUNDER", "4x12-closed", ravik::backClosed, "scoop", "paper", true, {true, "md421", 0.400, 0.000, 0.020, 0.0}, {true, "sm57", 0.400, 0.000, 0.020, 45.0}, 0.000, 0.450, true, Eq{true, 90.0, 8000.0, 24, 24, {{{100.0, 2.0, 0.70}, {650.0, -3.0, 1.40}, {2800.0, 1.0, 1.20}}}}},
    {"top12-03-4x12-velvet.toml", "Top 12", "TOP 12: 4x12 VELVET", "4x12-closed", ravik::backClosed, "dark", "paper", false, {true, "re20", 0.500, 0.000, 0.040, 0.0}, {true, "u87", -0.400, 0.000, 0.250, 0.0}, -0.100, 0.300, true, Eq{true, 70.0, 7500.0, 12, 12, {{{180.0, 1.0, 0.90}, {1200.0, -1.0, 1.00}, {4500.0, -2.0, 0.80}}}}},
    {"top12-04-4x12-titan.toml", "Top 12", "TOP 12: 4x12 TITAN", "4x12-closed", ravik::backHalf, "mid", "paper", false, {true, "sm57", 0.250, 0.000, 0.015, 10.0}, {true, "md421", 0.700, 0.300, 0.030, 0.0}, 0.000, 0.400, true, Eq{true, 100.0, 10000.0, 48, 12, {{{90.0, 1.5, 0.70}, {500.0, -2.0, 1.00}, {3800.0, 2.0, 1.50}}}}},
    {"top12-05-4x12-smoke.toml", "Top 12", "TOP 12: 4x12 SMOKE", "4x12-closed", ravik::backClosed, "bright", "paper", false, {true, "e906", 0.600, -0.150, 0.030, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, Eq{true, 60.0, 6500.0, 12, 24, {{{150.0, 1.0, 1.00}, {900.0, -1.0, 0.80}, {3000.0, -3.0, 1.20}}}}},
    {"top12-06-2x12-halo.toml", "Top 12", "TOP 12: 2x12 HALO", "2x12-vertical", ravik::backOpen, "bright", "paper", true, {true, "sm57", 0.200, 0.300, 0.020, 0.0}, {true, "u87", -0.500, 0.000, 0.300, 0.0}, -0.300, 0.350, true, Eq{true, 70.0, 11000.0, 12, 12, {{{200.0, -1.0, 1.00}, {1000.0, 0.5, 0.70}, {5000.0, 1.5, 0.90}}}}},
    {"top12-07-1x12-ember.toml", "Top 12", "TOP 12: 1x12 EMBER", "1x12-open", ravik::backOpen, "flat", "paper", false, {true, "re20", 0.350, 0.000, 0.030, 0.0}, {true, "ribbon", -0.400, 0.000, 0.150, 0.0}, 0.000, 0.450, true, Eq{true, 60.0, 9000.0, 12, 12, {{{140.0, 1.0, 0.80}, {600.0, -1.0, 1.00}, {2500.0, 1.0, 1.00}}}}},
    {"top12-08-1x10-glass.toml", "Top 12", "TOP 12: 1x10 GLASS", "1x10-open", ravik::backOpen, "snap", "paper", false, {true, "sm57", 0.300, -0.150, 0.020, 0.0}, {false, "ribbon", 0.400, 0.000, 0.100, 0.0}, 0.000, 0.350, true, Eq{true, 90.0, 12000.0, 24, 12, {{{300.0, -1.5, 1.00}, {1500.0, 1.0, 0.90}, {6000.0, 2.0, 0.70}}}}},
    {"top12-09-4x12-steel.toml", "Top 12", "TOP 12: 4x12 STEEL", "4x12-closed", ravik::backClosed, "scoop", "paper", false, {true, "sm57", 0.250, 0.000, 0.020, 0.0}, {true, "e906", 0.250, 0.000, 0.020, 35.0}, 0.000, 0.500, false, Eq{true, 110.0, 8500.0, 24, 24, {{{110.0, 2.5, 0.90}, {800.0, -4.0, 1.60}, {3300.0, 1.5, 1.20}}}}},
    {"top12-10-4x12-storm.toml", "Top 12", "TOP 12: 4x12 STORM", "4x12-closed", ravik::backPorted, "mid", "paper", true, {true, "md421", 0.500, -0.300, 0.035, 0.0}, {true, "ribbon", 0.900, 0.425, 0.120, 0.0}, 0.000, 0.300, true, Eq{true, 75.0, 9500.0, 12, 12, {{{130.0, 1.0, 0.80}, {450.0, -1.5, 1.00}, {2200.0, 1.0, 1.10}}}}},
    {"top12-11-4x12-marble.toml", "Top 12", "TOP 12: 4x12 MARBLE", "4x12-closed", ravik::backClosed, "dark", "paper", false, {true, "sm57", 0.450, -0.300, 0.032, 0.0}, {true, "ribbon", 0.900, 0.275, 0.064, 0.0}, 0.000, 0.500, true, std::nullopt},
    {"top12-12-4x12-black-tide.toml", "Top 12", "TOP 12: 4x12 BLACK TIDE", "4x12-closed", ravik::backClosed, "scoop", "paper", true, {true, "e906", 0.500, 0.000, 0.015, 20.0}, {true, "md421", -0.400, 0.300, 0.040, 0.0}, -0.050, 0.400, true, Eq{true, 85.0, 7800.0, 24, 24, {{{95.0, 2.0, 0.80}, {720.0, -2.5, 1.30}, {2600.0, 2.0, 1.00}}}}},
};
// clang-format on

std::string crlf(const std::string& text)
{
    // Copies the text and puts a carriage return before each line feed: "a\nb\n" becomes
    // "a\r\nb\r\n", and an empty text stays empty. The input must have bare line feeds, because an
    // existing "\r\n" would come out as "\r\r\n".
    std::string out;
    for (char c : text)
    {
        // The carriage return has to be added before the character itself is, or the pair would
        // come out reversed.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

// Runs through the table and ties each row to one preset and one resource. Checks that later lines
// depend on are assertions and end the test at once; plain differences in value are expectations,
// so one run can report several of them, each with the name of its row.
TEST(FactoryPresets, EveryPresetHoldsItsSettingInTheWritersForm)
{
    const auto& presets = ravik::app::factoryPresets();
    // The names in the table are all different, and each is looked up below. With equal counts, a
    // preset that has no row can't slip through: it would take the place of a row's preset, and
    // that row would then not be found.
    ASSERT_EQ(std::size(rows), presets.size());
    for (const auto& row : rows)
    {
        // Starts from a default State, so a member that isn't assigned below is expected to have
        // its default in each preset. A new member of State needs a column in the table only once
        // some preset departs from that default.
        ravik::State expected;
        expected.box = row.box;
        expected.back = row.back;
        expected.speaker = row.speaker;
        expected.cone = row.cone;
        expected.wall = row.wall;
        // No factory preset uses the horn or the inversion, so these three values are fixed here
        // instead of filling columns of the table.
        expected.horn = false;
        expected.hornDb = 0.0;
        expected.micA = row.a;
        expected.micB = row.b;
        expected.shift = row.shift;
        expected.blend = row.blend;
        expected.align = row.align;
        expected.invert = false;
        // Without an equaliser in the row, the one the default State was built with stays and is
        // what the preset must match.
        if (row.eq)
            expected.eq = *row.eq;

        // The search goes by name, so the table need not follow the order in which the program
        // lists its presets.
        const auto found = std::find_if(presets.begin(), presets.end(),
                                        [&](const auto& p) { return p.name == juce::String(row.name); });
        // The iterator is dereferenced from here on, which is not allowed for the end position; a
        // missing name must stop the test.
        ASSERT_NE(found, presets.end()) << row.name;
        // The style is a member of the preset beside its text, so it is compared by itself; the
        // style line inside the text is covered by the comparison of the whole text below.
        EXPECT_EQ(found->style, juce::String(row.style)) << row.name;

        const auto text = found->text.toStdString();
        // The text is parsed as it stands, with its name and style lines in front and its carriage
        // returns, so the reader has to cope with both.
        const auto read = ravik::stateFromToml(text);
        ASSERT_TRUE(read.has_value()) << row.name;
        // This compares values and would accept a text that is laid out differently, for instance
        // with other spacing; the next check is the one that fixes the layout.
        EXPECT_TRUE(*read == expected) << row.name;
        // Builds the whole file anew: a name line, a style line, then the writer's output for the
        // expected State. For ROCK: 1x12 KICK it begins with name = "ROCK: 1x12 KICK" and style =
        // "Rock". The conversion is applied to the joined text, so the two header lines get the
        // same line ends as the rest, and the writer itself has to produce bare line feeds.
        EXPECT_EQ(text, crlf("name = \"" + std::string(row.name) + "\"\nstyle = \"" + row.style + "\"\n" +
                             ravik::stateToToml(expected)))
            << row.name;

        // The preset comes from the file of its name.
        std::string resource = row.file;
        // Resource names have no hyphens and an underscore for the dot: "blues-09-1x10-shack.toml"
        // first becomes "blues091x10shack.toml" and then "blues091x10shack_toml". Removing the
        // hyphens moves the later characters forward, and erase cuts off what is left over at the
        // end.
        resource.erase(std::remove(resource.begin(), resource.end(), '-'), resource.end());
        // The file names in the table each contain a dot. A row without one would make rfind
        // return npos, and the assignment would write outside the string.
        resource[resource.rfind('.')] = '_';
        int size = 0;
        // The call sets size as well as returning the data, and the pointer has to be checked
        // before a string is built from it.
        const char* data = ravik::embeddedResource(resource.c_str(), size);
        ASSERT_NE(data, nullptr) << row.file;
        // The length is passed explicitly, so the comparison covers the resource to its last byte
        // and doesn't depend on a terminating zero. Equality with the preset's text shows that the
        // preset was read from the file the row names, not from another one with a similar
        // setting.
        EXPECT_EQ(std::string(data, static_cast<size_t>(size)), text) << row.file;
    }
}
