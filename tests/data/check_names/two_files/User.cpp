/*
 * Keeps a constant, private to this source, built from the letters Abcd.
 */
#include "Owner.h"

namespace {
const FourCC kOwnerTag("Abcd");
}  // namespace
