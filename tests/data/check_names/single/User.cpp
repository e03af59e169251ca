#include <string>

#include "Owner.h"

static const FourCC kOtherAttribute(1031u);
// A four-letter word that is no tag: a string, a table of texts, a function
// that takes a string, all with the tag's text.
static const char* const kWords[] = {"Abcd", "Efgh"};
std::string Label() { return std::string("Abcd") + kWords[1]; }
void Log(const std::string& text);
// A literal written in one file only, twice.
bool IsOther(FourCC tag) { return tag == FourCC("Efgh") || tag == FourCC{"Efgh"}; }
bool Owner::Is(FourCC tag) const {
    Log("Abcd");
    return tag == kTag;
}
