/*
 * Builds a byte stream in memory, high byte first. A Record is filled apart from the stream so
 * that Add can write its length ahead of it. After the constructor's header come blocks, each
 * opened by Begin, filled by Add and closed by End; Finish ends the stream.
 */
#include "DescriptionWriter.h"

#include <cstring>

namespace bench {

namespace {
void Big(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}
// The count leaves out the pad byte, which keeps the total even: "abc" becomes 00 03 61 62 63 00.
void PutString(std::vector<uint8_t>& out, const std::string& s) {
    Big(out, s.size(), 2);
    for (char c : s) out.push_back(uint8_t(c));
    if (s.size() & 1) out.push_back(0);
}
void PutTag(std::vector<uint8_t>& out, const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i]));
}
}  // namespace

Record& Record::Long(int32_t v) {
    Big(bytes_, uint32_t(v), 4);
    return *this;
}
Record& Record::Real(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    Big(bytes_, u, 8);
    return *this;
}
Record& Record::String(const std::string& s) {
    PutString(bytes_, s);
    return *this;
}
Record& Record::Tag(const char* t) {
    PutTag(bytes_, t);
    return *this;
}

DescriptionWriter::DescriptionWriter() {
    Tag("FzzX");
    for (const char* s : {"Pd3D", "3", "IE64", "Wind", "", "", "", ""}) String(s);
}
void DescriptionWriter::Long(int32_t v) { Big(out_, uint32_t(v), 4); }
void DescriptionWriter::Tag(const char* t) { PutTag(out_, t); }
void DescriptionWriter::String(const std::string& s) { PutString(out_, s); }

DescriptionWriter& DescriptionWriter::Begin(int32_t id, std::initializer_list<const char*> tags) {
    Long(id);
    for (const char* t : tags) Tag(t);
    Tag("    ");
    return *this;
}
DescriptionWriter& DescriptionWriter::Add(int32_t kind, const Record& body) {
    Long(kind);
    Long(int32_t(body.bytes().size()));
    for (uint8_t c : body.bytes()) out_.push_back(c);
    return *this;
}
DescriptionWriter& DescriptionWriter::End() {
    // Stands where the next record's kind would, so no record may use -1.
    Long(-1);
    return *this;
}
std::vector<uint8_t> DescriptionWriter::Finish() {
    // Takes the place of a next block's id; a second call would append another.
    Long(-1);
    return out_;
}

}  // namespace bench
