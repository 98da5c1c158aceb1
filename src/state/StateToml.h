#pragma once

// A setting as TOML text: the one interchange form of a State (preset files, compare
// registers, plug-in state, the IR file's settings chunk). Equal States give byte-identical
// texts, so callers compare texts to tell whether a setting changed.

#include "synth/State.h"
#include "toml/Toml.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravik
{
// The text of a State; empty when a value cannot be written (a NaN or infinite decimal
// field, or one too large to scale).
std::string stateToToml (const State& state);

// The State of a text; empty when the text is not a document, a known key has the wrong kind
// or is out of range, "ravik" is not 1, or "box" is missing or empty. Unknown keys (a preset
// file's "name" and "style") are ignored. Numbers are rounded to the digits they are
// written with, so every State read writes a text that reads back as the same State.
std::optional<State> stateFromToml (std::string_view text);

// One finding of the reader.
struct StateIssue
{
    enum Kind : int
    {
        missing = 0,
        wrongKind = 1,
        outOfRange = 2,
        unrecognised = 3,
    };

    int kind = missing;
    bool tolerated = false; // only unrecognised keys, when the reading mode tolerates them
    std::string path;       // dotted, each part bare or quoted as the TOML writer writes keys
    velmora::toml::Position position; // of the value; of the key if unrecognised; of the table if missing
};

// What the reader fills in, beside the State: the values that are mapped or snapped after
// reading (the back text, the horn level as an integer, the slopes before snapping).
struct StateFields
{
    State state;
    std::string back = "own";
    std::int64_t hornDb = 0;
    std::int64_t highPassSlope = 12;
    std::int64_t lowPassSlope = 12;
};

std::vector<StateIssue> readStateDocument (const velmora::toml::Table& root, StateFields& fields,
                                           bool tolerateUnrecognised);

// on, model (when set, or always with emptyModelToo), x, y, distance, angle.
velmora::toml::Table micToToml (const State::Mic& mic, bool emptyModelToo = false);

// x with `digits` fraction digits (1..9), rounded half away from zero; an invalid decimal for
// NaN, infinities, values too large and digit counts out of range. A value that rounds to zero
// is a plain zero whatever its sign, so equal States give equal texts.
velmora::toml::Decimal toDecimal (double x, int digits);
} // namespace ravik
