#pragma once
// What the engine's other modules may see of sys: the composed frame, through which input reads
// the cursor. Input reads its devices through the platform (sys/platform.h); everything else of
// the sys module stays behind its own headers.
#include "tarngl/sys/layout.h"

// The latest frame put on the window (zero before the first).
tarngl_composition _tarngl_sys_composition();
