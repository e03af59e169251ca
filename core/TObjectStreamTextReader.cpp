#include "core/TObjectStreamTextReader.h"

#include <algorithm>
#include <cstring>

#include "core/ColorRGB.h"
#include "core/MemoryBlock.h"
#include "core/NumberFormat.h"
#include "core/TByteStream.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"

namespace {

bool IsDelimiter(char c) {
    switch (c) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case ',':
        case ';':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}

}  // namespace

TObjectStreamTextReader::TObjectStreamTextReader(TByteStream* stream, TWorldObject* context)
    : TObjectTableReader(stream, context) {}

// --- Tokens

void TObjectStreamTextReader::SkipDelimiters() {
    if (rawMode_) return;
    TByteStream& stream = *GetStream();
    enum class State { outside, blockComment, lineComment } state = State::outside;
    StreamCharIterator it(stream);
    while (it.Next()) {
        const char c = it.Current();
        const char next = it.Following();
        switch (state) {
            case State::outside:
                if (IsDelimiter(c)) break;
                if (c == '/' && (next == '*' || next == '/')) {
                    it.Next();
                    state = next == '*' ? State::blockComment : State::lineComment;
                    break;
                }
                // The walk stops on the first character of a token.
                stream.SetPosition(it.GetPosition() - 1);
                return;
            case State::blockComment:
                if (c == '*' && next == '/') {
                    it.Next();
                    state = State::outside;
                }
                break;
            case State::lineComment:
                if (c == '\r' || c == '\n') state = State::outside;
                break;
        }
    }
    // The iterator left the stream at the end of the data.
}

void TObjectStreamTextReader::ReadToken(std::string& out, bool* quoted) {
    CheckFileError(rawMode_);
    SkipDelimiters();
    TByteStream& stream = *GetStream();
    char c = 0;
    stream.Read(1, &c);
    if (inRecord_) ++tokensRead_;
    const bool isQuoted = c == '"';
    if (quoted) *quoted = isQuoted;
    out.clear();
    if (!isQuoted) {
        out.push_back(c);
        while (!stream.AtEnd()) {
            stream.Read(1, &c);
            if (IsDelimiter(c)) break;
            out.push_back(c);
        }
        return;
    }
    while (!stream.AtEnd()) {
        stream.Read(1, &c);
        if (c == '"') break;
        if (c == '\\') {
            if (stream.AtEnd()) break;
            stream.Read(1, &c);
        }
        out.push_back(c);
    }
}

// --- Header, records and the stream's end

void TObjectStreamTextReader::ResetState() {
    TObjectTableReader::ResetState();
    rawMode_ = false;
    magicPending_ = true;
    inRecord_ = false;
    recordRaw_ = false;
    recordCount_ = 0;
    tokensRead_ = 0;
    rawStart_ = 0;
}

long TObjectStreamTextReader::ParseNumberFormat(const std::string& /*name*/) { return kNumberFormatIE64; }

bool TObjectStreamTextReader::StreamAtEnd() {
    SkipDelimiters();
    return GetStream()->AtEnd();
}

bool TObjectStreamTextReader::NextRecord() {
    inRecord_ = false;
    CheckFileError(StreamAtEnd());
    const long kind = DoReadLong();
    if (kind == -1) return false;
    // Where the binary form has the body's length, the text has the raw flag;
    // a negative one is damage there as well.
    const long raw = DoReadLong();
    CheckFileError(raw < 0);
    recordRaw_ = raw != 0;
    recordCount_ = DoReadLong();
    CheckFileError(recordCount_ < 0);
    TByteStream& stream = *GetStream();
    if (recordRaw_) {
        SkipDelimiters();
        rawMode_ = true;
        rawStart_ = stream.GetPosition();
        CheckFileError(recordCount_ > stream.GetLength() - rawStart_);
    } else {
        // Each token takes a byte and a delimiter at least: a count the data
        // left cannot hold is damage, before any reader sizes memory by it.
        CheckFileError(recordCount_ > (stream.GetLength() - stream.GetPosition() + 1) / 2);
    }
    // Only a raw body's length in bytes is known before it is read.
    SetCurrentRecord(kind, recordRaw_ ? recordCount_ : 0);
    tokensRead_ = 0;
    inRecord_ = true;
    return true;
}

void TObjectStreamTextReader::EndRawBody() {
    TByteStream& stream = *GetStream();
    const long end = rawStart_ + recordCount_;
    const long position = stream.GetPosition();
    CheckFileError(position > end);
    rawMode_ = false;
    // Reading up to the end (rather than jumping there) reports a count
    // that runs past the data.
    if (position < end) stream.Read(end - position, nullptr);
}

void TObjectStreamTextReader::SkipRecord() {
    if (!inRecord_) return;
    if (recordRaw_) {
        EndRawBody();
    } else {
        CheckFileError(tokensRead_ > recordCount_);
        std::string token;
        while (tokensRead_ < recordCount_) ReadToken(token, nullptr);
    }
    // The body is over: what follows belongs to the next record.
    inRecord_ = false;
}

void TObjectStreamTextReader::FinishRecord() {
    // A body read short is passed over so that the next record is found; one
    // read past its count has taken tokens of what follows.
    SkipRecord();
}

void TObjectStreamTextReader::SkipRecordBody(long* start, long* length) {
    TByteStream& stream = *GetStream();
    *start = stream.GetPosition();
    SkipRecord();
    SkipDelimiters();
    *length = stream.GetPosition() - *start;
}

// --- Values

long TObjectStreamTextReader::DoReadLong() {
    std::string token;
    ReadToken(token, nullptr);
    return TextToInt(token);
}

void TObjectStreamTextReader::DoReadString(std::string& out) { ReadToken(out, nullptr); }

double TObjectStreamTextReader::ReadReal() {
    std::string token;
    ReadToken(token, nullptr);
    double value = 0.0;
    CheckFileError(!ParseNumber(token, &value));
    return value;
}

void TObjectStreamTextReader::ReadFormula(TFormulaField& field) {
    std::string token;
    bool quoted = false;
    ReadToken(token, &quoted);
    if (quoted) {
        if (!token.empty() && token[0] == '`') ConvertLegacyFormula(token);
        field.SetFormula(token);
        return;
    }
    double value = 0.0;
    CheckFileError(!ParseNumber(token, &value));
    field.SetValue(value);
}

void TObjectStreamTextReader::ReadTagValue(FourCC& tag) {
    char bytes[4] = {0, 0, 0, 0};
    if (magicPending_) {
        // The magic is four raw bytes; a shorter text is simply not of this
        // type.
        magicPending_ = false;
        TByteStream& stream = *GetStream();
        const long available = std::max(0L, stream.GetLength() - stream.GetPosition());
        stream.Read(std::min(4L, available), bytes);
    } else {
        std::string token;
        ReadToken(token, nullptr);
        std::memcpy(bytes, token.data(), std::min<size_t>(4, token.size()));
    }
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    tag = FourCC(value);
}

void TObjectStreamTextReader::ReadBlock(MemoryBlock* block) {
    rawMode_ = false;
    const long size = ReadLong();
    CheckFileError(size < 0);
    SkipDelimiters();
    rawMode_ = true;
    TByteStream& stream = *GetStream();
    CheckFileError(stream.AtEnd());
    char mark = 0;
    stream.Read(1, &mark);
    CheckFileError(mark != '>');
    // Bounded by the data before any memory is taken for it.
    CheckFileError(size > stream.GetLength() - stream.GetPosition());
    if (block) {
        SetMemoryHandleSize(block, size);
        stream.Read(size, block->Data());
    } else {
        stream.Read(size, nullptr);
    }
    rawMode_ = false;
}

void TObjectStreamTextReader::ReadColor16(ColorRGB& color) {
    const long red = ReadLong();
    const long green = ReadLong();
    const long blue = ReadLong();
    color.SetFrom16Bit(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue));
}

uint64_t TObjectStreamTextReader::ReadRaw64() {
    const auto high = static_cast<uint32_t>(ReadLong());
    const auto low = static_cast<uint32_t>(ReadLong());
    return (static_cast<uint64_t>(high) << 32) | low;
}

char TObjectStreamTextReader::ReadChar() {
    std::string token;
    ReadToken(token, nullptr);
    return token.size() < 2 ? '\0' : token[1];
}
