#include "Owner.h"

static const FourCC kOtherAttribute(1031u);
bool Owner::Is(FourCC tag) const { return tag == kTag || tag == FourCC("Abcd"); }
