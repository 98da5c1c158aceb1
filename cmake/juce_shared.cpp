// The JUCE module sources are compiled into this library through its PRIVATE link
// to the juce:: module targets; this file only gives the library a translation unit.
#include <juce_core/juce_core.h>
