#include "Owner.h"

// The notice's text passed where a tag is taken, beside the same text passed
// as a string.
void Poke(Owner& owner) {
    owner.Log("Ntce");
    owner.Announce("Ntce");
}
