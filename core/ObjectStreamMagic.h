#pragma once
// The first four bytes of a document's object stream, by which a loader
// chooses the reader and the reader checks its stream: "FzzX" for the binary
// form (TObjectStreamWriter writes it, TObjectTableReader reads it), "FZZX"
// for the text form (TObjectStreamTextReader).

#include "core/FourCC.h"

inline constexpr FourCC kBinaryStreamMagic("FzzX");
inline constexpr FourCC kTextStreamMagic("FZZX");
