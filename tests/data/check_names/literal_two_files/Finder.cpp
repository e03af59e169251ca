/*
 * Looks an object up in a world by its four-letter tag.
 */
#include "core/FourCC.h"

class World {
public:
    void* Find(FourCC tag);
};

void* FindWidget(World& world) { return world.Find(FourCC("Wdgt")); }
