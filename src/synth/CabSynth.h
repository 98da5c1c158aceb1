#pragma once

// The public surface of the cabinet synthesis: other subsystems include only this.
#include "synth/Curves.h"
#include "synth/Eq.h"
#include "synth/Spectral.h"
#include "synth/State.h"
