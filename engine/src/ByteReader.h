// Bounds-checked big-endian reader over a byte range it does not own.
// Every read reports failure instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace pdeng {

class ByteReader {
public:
    // Reads little-endian values from data, size bytes; nothing is copied.
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The bytes left, the position, and whether it is at the end.
    size_t Remaining() const { return size_ - pos_; }
    size_t Position() const { return pos_; }
    bool AtEnd() const { return pos_ >= size_; }

    // Each reader takes one value and moves on; false, with the position unchanged, when
    // too few bytes remain.
    bool I32(int32_t& out) {
        if (Remaining() < 4) return false;
        uint32_t v = (uint32_t(data_[pos_]) << 24) | (uint32_t(data_[pos_ + 1]) << 16) |
                     (uint32_t(data_[pos_ + 2]) << 8) | uint32_t(data_[pos_ + 3]);
        pos_ += 4;
        out = static_cast<int32_t>(v);
        return true;
    }
    bool I16(uint16_t& out) {
        if (Remaining() < 2) return false;
        out = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    bool F64(double& out) {
        if (Remaining() < 8) return false;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | data_[pos_ + i];
        pos_ += 8;
        std::memcpy(&out, &v, 8);
        return true;
    }
    bool F32(double& out) {
        if (Remaining() < 4) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | data_[pos_ + i];
        pos_ += 4;
        float f;
        std::memcpy(&f, &v, 4);
        out = f;
        return true;
    }
    // Four raw bytes, first character in the high byte.
    bool Tag(uint32_t& out) {
        int32_t v;
        if (!I32(v)) return false;
        out = static_cast<uint32_t>(v);
        return true;
    }
    // 16-bit length, the bytes, one pad byte after an odd length.
    bool String(std::string& out) {
        uint16_t n;
        if (!I16(n)) return false;
        size_t total = size_t(n) + (n & 1u);
        if (Remaining() < total) return false;
        out.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += total;
        return true;
    }
    // Moves past n bytes; false when fewer remain.
    bool Skip(size_t n) {
        if (Remaining() < n) return false;
        pos_ += n;
        return true;
    }
    // The bytes at the position.
    const uint8_t* Here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A four-character record tag as the number read from the file.
constexpr uint32_t MakeTag(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

}  // namespace pdeng
