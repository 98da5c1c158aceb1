/*
 * Defines the platform's entry point, through which JUCE creates and runs the application object.
 */
#include "app/Application.h"

START_JUCE_APPLICATION(ravik::app::Application)
