/*
 * Makes blankApplication the JUCE application that runs when the program starts.
 */
#include "app/blankApplication.h"

START_JUCE_APPLICATION (blankApplication)
