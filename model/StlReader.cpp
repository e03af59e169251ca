#include "model/StlReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/CVException.h"
#include "core/FileLayer.h"

namespace {

// Facets are read this many at a time.
constexpr size_t kFacetsPerRead = 8192;
constexpr size_t kCountOffset = 80;

uint32_t Little32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

float LittleFloat(const unsigned char* p) { return std::bit_cast<float>(Little32(p)); }

[[noreturn]] void Refuse(uint32_t facet) { ThrowCVException(StlReader::kNotReadable, static_cast<int32_t>(facet)); }

}  // namespace

// Where the bytes come from: a file or memory.
class StlReader::Source {
public:
    virtual ~Source() = default;
    virtual uint64_t Size() = 0;
    // Reads up to count bytes; fewer only at the end.
    virtual size_t Read(unsigned char* out, size_t count) = 0;
};

class StlReader::FileSource : public Source {
public:
    explicit FileSource(const std::string& path) : file_(path, DiskFile::Mode::Read) {}
    uint64_t Size() override { return static_cast<uint64_t>(file_.GetLength()); }
    size_t Read(unsigned char* out, size_t count) override {
        return static_cast<size_t>(file_.Read(out, static_cast<int64_t>(count)));
    }

private:
    DiskFile file_;
};

class StlReader::MemorySource : public Source {
public:
    MemorySource(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() override { return size_; }
    size_t Read(unsigned char* out, size_t count) override {
        const size_t n = std::min(count, size_ - at_);
        if (n) std::memcpy(out, data_ + at_, n);
        at_ += n;
        return n;
    }

private:
    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
};

StlReader::StlReader(const std::string& path) : source_(std::make_unique<FileSource>(path)) {
    ReadHeader(source_->Size());
}

StlReader::StlReader(const unsigned char* data, size_t size)
    : source_(std::make_unique<MemorySource>(data, size)) {
    ReadHeader(size);
}

StlReader::~StlReader() = default;

void StlReader::ReadHeader(uint64_t size) {
    unsigned char header[kHeaderBytes];
    if (size < kHeaderBytes || source_->Read(header, kHeaderBytes) != kHeaderBytes) Refuse(0);
    count_ = Little32(header + kCountOffset);
    // Every facet the count announces must be in the data before any is
    // read; a file without facets would be an empty, massless body.
    if (count_ == 0) Refuse(0);
    const uint64_t facetsInData = (size - kHeaderBytes) / kFacetBytes;
    if (count_ > facetsInData) Refuse(static_cast<uint32_t>(facetsInData) + 1);
    buffer_ = std::make_unique<unsigned char[]>(std::min<size_t>(count_, kFacetsPerRead) * kFacetBytes);
}

void StlReader::Fill() {
    const size_t left = count_ - read_;
    const size_t want = std::min(left, kFacetsPerRead) * kFacetBytes;
    buffered_ = source_->Read(buffer_.get(), want);
    at_ = 0;
    // The size was checked; a file that shrank since is refused all the same.
    if (buffered_ < kFacetBytes) Refuse(read_ + 1);
}

bool StlReader::Next(StlFacet& out) {
    if (read_ >= count_) return false;
    if (buffered_ - at_ < kFacetBytes) Fill();
    const unsigned char* p = buffer_.get() + at_;
    at_ += kFacetBytes;
    const uint32_t number = ++read_;
    float squared = 0.0f;
    for (int k = 0; k < 3; ++k) {
        out.normal[k] = LittleFloat(p + 4 * k);
        squared += out.normal[k] * out.normal[k];
    }
    // Also refuses a NaN or infinite normal.
    if (!(squared >= 0.9f && squared <= 1.1f)) Refuse(number);
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k) {
            const float x = LittleFloat(p + 12 + 12 * v + 4 * k);
            if (!std::isfinite(x)) Refuse(number);
            out.vertex[v][k] = x;
        }
    out.attribute = static_cast<uint16_t>(p[48] | p[49] << 8);
    if (out.attribute != 0) Refuse(number);
    return true;
}
