/*
 * Defines two separate constants that hold the same tag, Move.
 */
#include "core/FourCC.h"

const FourCC kMoved("Move"), kMoveNotice("Move");
