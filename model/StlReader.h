#pragma once
// Reads binary STL: an 80-byte header (which may begin "solid", as many
// binary files do), a 32-bit facet count, then per facet a normal and three
// vertices as 32-bit floats and a 16-bit attribute word, all little-endian.
//
// Everything is checked before it is used: the count must be at least one
// and its facets must fit in the data; each facet's normal must be a unit
// vector (squared length 0.9 .. 1.1 in single precision), every number
// finite and the attribute word 0. A refusal is CVException 1932 with the
// 1-based number of the facet at fault as its extra value (0 for the header
// and the count); a file that cannot be opened is the file layer's
// FileException. A text (ASCII) STL fails these checks like any other file
// that is not binary STL.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct StlFacet {
    float normal[3];
    float vertex[3][3];
    uint16_t attribute;
};

class StlReader {
public:
    static constexpr int32_t kNotReadable = 1932;
    static constexpr size_t kHeaderBytes = 84;
    static constexpr size_t kFacetBytes = 50;

    // Opens the file and checks its header and count.
    explicit StlReader(const std::string& path);
    // Reads from memory that outlives the reader (the same checks).
    StlReader(const unsigned char* data, size_t size);
    ~StlReader();
    StlReader(const StlReader&) = delete;
    StlReader& operator=(const StlReader&) = delete;

    uint32_t GetFacetCount() const { return count_; }
    // The next facet, checked; false after the last.
    bool Next(StlFacet& out);

private:
    class Source;
    class FileSource;
    class MemorySource;

    void ReadHeader(uint64_t size);
    // Makes at least one facet's bytes available in the buffer.
    void Fill();

    std::unique_ptr<Source> source_;
    uint32_t count_ = 0;
    uint32_t read_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    size_t buffered_ = 0;
    size_t at_ = 0;
};
