#pragma once

// The public surface of the cabinet synthesis: other subsystems include only this.
#include "synth/Spectral.h"
#include "synth/State.h"
