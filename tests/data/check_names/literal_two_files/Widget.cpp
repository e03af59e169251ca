/*
 * Compares a given tag with one built from the letters Wdgt.
 */
#include "core/FourCC.h"

bool IsWidget(FourCC tag) { return tag == FourCC{"Wdgt"}; }
