// A small writer of the engine's world description: big-endian numbers, padded
// strings, tagged object blocks. Only what the bench scenes need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One record body under construction.
class Record {
public:
    Record& Long(int32_t v);
    Record& Real(double v);
    Record& Reals(std::initializer_list<double> vs) {
        for (double v : vs) Real(v);
        return *this;
    }
    Record& String(const std::string& s);
    Record& Tag(const char* t);
    // Formula fields: a flag, then a text or a number ("Pd3D" streams: 0 = text).
    Record& Text(const std::string& s) { return Long(0).String(s); }
    Record& Number(double v) { return Long(1).Real(v); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class DescriptionWriter {
public:
    DescriptionWriter();
    DescriptionWriter& Begin(int32_t id, std::initializer_list<const char*> tags);
    DescriptionWriter& Add(int32_t kind, const Record& body);
    DescriptionWriter& End();
    std::vector<uint8_t> Finish();

private:
    void Long(int32_t v);
    void Tag(const char* t);
    void String(const std::string& s);
    std::vector<uint8_t> out_;
};

}  // namespace bench
