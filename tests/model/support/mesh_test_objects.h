#pragma once
// Triangle surfaces for the mesh tests, written as binary STL byte by byte
// from the file layout (80-byte header, little-endian 32-bit count, then per
// facet normal, three vertices and a 16-bit attribute word), and a
// temporary folder to put the files in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Vector3.h"

namespace mesh_test {

using Bytes = std::vector<unsigned char>;

struct Triangle {
    Vector3 a, b, c;
    // Unit normal of a, b, c turning counter-clockwise, unless set.
    std::optional<Vector3> normal;
    uint16_t attribute = 0;
    Vector3 Normal() const;
};

// Binary STL of the triangles; the header text is padded with zeros to 80
// bytes; `count` replaces the true facet count.
Bytes BinaryStl(const std::vector<Triangle>& triangles, const std::string& header = "binary",
                std::optional<uint32_t> count = {});
// The same facets as an ASCII STL.
Bytes AsciiStl(const std::vector<Triangle>& triangles);

// Each quadrilateral (corners counter-clockwise seen from outside) as two
// triangles.
void AddQuad(std::vector<Triangle>& out, const Vector3& p, const Vector3& q, const Vector3& r, const Vector3& s);
// The box [lo, hi] as 12 triangles turning counter-clockwise seen from
// outside.
std::vector<Triangle> Box(const Vector3& lo, const Vector3& hi);
// A tube about z from z = 0 to h between two n-gons of circumradius outer and
// inner, closed at both ends by flat rings.
std::vector<Triangle> Tube(double outer, double inner, double h, int n);
// The L of arms [0, 2] x [0, 1] and [0, 1] x [1, 3], from z = -0.5 to 0.5.
std::vector<Triangle> LPrism();
// A square cup on z = 0 (outer half width a, height h, walls and floor t
// thick): closed when `rim`, else its top ring is left out and the outer
// and inner walls end in open edges.
std::vector<Triangle> Cup(double a, double h, double t, bool rim);

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Writes the bytes to a file of that name in the folder; its path.
    std::string Write(const std::string& name, const Bytes& bytes) const;
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace mesh_test
