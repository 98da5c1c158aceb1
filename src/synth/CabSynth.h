#pragma once

// The public surface of the cabinet synthesis: other subsystems include only this.
#include "synth/Cab.h"
#include "synth/Curves.h"
#include "synth/Dip.h"
#include "synth/Eq.h"
#include "synth/Noise.h"
#include "synth/Pair.h"
#include "synth/PairRenderer.h"
#include "synth/Render.h"
#include "synth/Response.h"
#include "synth/Room.h"
#include "synth/Search.h"
#include "synth/Spectral.h"
#include "synth/State.h"
#include "synth/Table.h"
#include "synth/Wav.h"
