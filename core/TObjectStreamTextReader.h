#pragma once
// Reads the text form of the tagged object stream, which is written by hand
// (the document templates) and never by the program. The object and record
// logic is the table reader's; only the values come from tokens instead of
// big-endian bytes.
//
// Text form: the four bytes "FZZX", then tokens. Between tokens NUL, TAB, LF,
// CR, space, ',', ';', '{' and '}' are delimiters, and comments ("/* ... */",
// "// ..." to the line end) may stand wherever a delimiter may. A token is
// either unquoted (up to the next delimiter) or quoted (up to the next double
// quote, a backslash taking the next character literally).
//
// After the magic come the header tokens (kind, version, number format,
// platform, four empty strings), then the object blocks as in the binary form
// (id, class tags, the blank tag "    ", records, -1) and a final -1. A record
// is its kind, a raw flag and a count: with raw flag 0 the body is count
// value tokens, with raw flag 1 it is count bytes starting at the first
// character after the delimiters that follow the count.
//
// Damage is reported as 1928 (a number token that is not a number, a token
// inside a raw body, a missing ">" before a block's bytes, a negative count or
// size, a body that reads more than its count, a record header at the end of
// the text); magic, kind and version errors are the binary reader's 1930 and
// 1929. An unterminated comment or quoted token ends at the end of the text.

#include <cstdint>
#include <string>

#include "core/TObjectStreamReader.h"

class TObjectStreamTextReader : public TObjectTableReader {
public:
    TObjectStreamTextReader(TByteStream* stream, TWorldObject* context);

    // The next token; quoted tells whether it was written in double quotes.
    // Inside a raw body this is a file error.
    void ReadToken(std::string& out, bool* quoted);
    // Passes delimiters and comments; does nothing inside a raw body.
    void SkipDelimiters();

    // --- Values: every value is read from tokens.
    double ReadReal() override;
    // A quoted token is formula text, an unquoted one a number.
    void ReadFormula(TFormulaField& field) override;
    void ReadTagValue(FourCC& tag) override;
    // Its size, the character ">", then that many raw bytes.
    void ReadBlock(MemoryBlock* block) override;
    // Three integer tokens red, green, blue, in units of 1/65536.
    void ReadColor16(ColorRGB& color) override;
    // Two integer tokens, the high word first.
    uint64_t ReadRaw64() override;
    // The token's second character ('c' gives c), 0 for a shorter token.
    char ReadChar() override;
    // Passes over what remains of the current record's tokens or bytes.
    void SkipRecord() override;

    // The current record's raw flag and count (tokens or bytes).
    bool IsRawRecord() const { return recordRaw_; }
    long GetRecordCount() const { return recordCount_; }
    bool InRawMode() const { return rawMode_; }

protected:
    // The number format token is ignored: reals are always read from text.
    long ParseNumberFormat(const std::string& name) override;
    void GetMagic(FourCC* out) const override { *out = kTextStreamMagic; }
    bool NextRecord() override;
    void FinishRecord() override;
    void ResetState() override;
    bool StreamAtEnd() override;
    void SkipRecordBody(long* start, long* length) override;
    long DoReadLong() override;
    void DoReadString(std::string& out) override;

private:
    // Ends a raw body at its stated end.
    void EndRawBody();

    bool rawMode_ = false;
    // The header's first tag is the magic, read as four raw bytes.
    bool magicPending_ = false;
    bool inRecord_ = false;
    bool recordRaw_ = false;
    long recordCount_ = 0;
    long tokensRead_ = 0;
    long rawStart_ = 0;
};
