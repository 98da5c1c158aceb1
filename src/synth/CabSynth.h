#pragma once

// The public surface of the cabinet synthesis: other subsystems include only this.
#include "synth/Cab.h"
#include "synth/Pair.h"
#include "synth/State.h"
#include "synth/Table.h"
