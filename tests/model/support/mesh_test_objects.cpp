/*
 * Builds triangle surfaces, turns them into binary or ASCII STL bytes and writes bytes to files in
 * a temporary folder. The shapes are put together mainly from quadrilaterals, and the order of the
 * corners decides which way a facet faces. Triangle::Normal follows that same order unless a
 * normal was set, so both writers give normals that match the corners by default.
 */
#include "support/mesh_test_objects.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace mesh_test {

namespace {

// Shifting instead of copying memory makes the byte order independent of the machine: 12 becomes
// 0C 00 00 00.
void PutLittle32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The file holds 32-bit floats, so a value such as 0.1 is rounded to the nearest float. Compare
// what is read back with a tolerance.
void PutFloat(Bytes& out, double v) {
    const auto f = static_cast<float>(v);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutLittle32(out, u);
}

void PutVector(Bytes& out, const Vector3& v) {
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}

}  // namespace

// A set normal is returned as it is, without scaling, so a test can write one that disagrees with
// the corners. The computed one needs a triangle with area: (0,0,0), (1,0,0), (0,1,0) gives (0, 0,
// 1), while corners on one line give length 0 to divide by.
Vector3 Triangle::Normal() const {
    if (normal) return *normal;
    Vector3 n = (b - a).Cross(c - a);
    return n * (1.0 / n.Length());
}

Bytes BinaryStl(const std::vector<Triangle>& triangles, const std::string& header, std::optional<uint32_t> count) {
    Bytes out(header.begin(), header.end());
    // Also cuts a longer header, so the count starts at byte 80 in either case.
    out.resize(80, 0);
    // A given count changes just this number; the facets written stay the same. Each facet takes
    // 50 bytes, so the 12 triangles of a box make 84 + 600 = 684 bytes whatever the count says.
    PutLittle32(out, count.value_or(static_cast<uint32_t>(triangles.size())));
    for (const Triangle& t : triangles) {
        PutVector(out, t.Normal());
        PutVector(out, t.a);
        PutVector(out, t.b);
        PutVector(out, t.c);
        // Low byte first, like the other numbers: 0x1234 is written 34 12.
        out.push_back(static_cast<unsigned char>(t.attribute & 0xFF));
        out.push_back(static_cast<unsigned char>(t.attribute >> 8));
    }
    return out;
}

Bytes AsciiStl(const std::vector<Triangle>& triangles) {
    std::ostringstream text;
    text << "solid part\n";
    // The stream's default precision is six significant digits, so 1/3 becomes 0.333333 and the
    // text can differ slightly from the binary form.
    auto put = [&](const Vector3& v) { text << v.x << ' ' << v.y << ' ' << v.z << '\n'; };
    for (const Triangle& t : triangles) {
        text << "  facet normal ";
        put(t.Normal());
        text << "    outer loop\n";
        for (const Vector3* v : {&t.a, &t.b, &t.c}) {
            text << "      vertex ";
            put(*v);
        }
        text << "    endloop\n  endfacet\n";
    }
    text << "endsolid part\n";
    const std::string s = text.str();
    return Bytes(s.begin(), s.end());
}

// Cuts along the diagonal from p to r; both halves keep the turning sense of the four corners.
void AddQuad(std::vector<Triangle>& out, const Vector3& p, const Vector3& q, const Vector3& r, const Vector3& s) {
    out.push_back({p, q, r, {}, 0});
    out.push_back({p, r, s, {}, 0});
}

std::vector<Triangle> Box(const Vector3& lo, const Vector3& hi) {
    // The bits of i pick the corner: 1 for x, 2 for y, 4 for z. So at(5) is (hi.x, lo.y, hi.z).
    // The faces turn outward when lo is below hi in each coordinate.
    auto at = [&](int i) { return Vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
    std::vector<Triangle> out;
    AddQuad(out, at(0), at(2), at(3), at(1));  // z = lo, seen from below
    AddQuad(out, at(4), at(5), at(7), at(6));  // z = hi
    AddQuad(out, at(0), at(1), at(5), at(4));  // y = lo
    AddQuad(out, at(2), at(6), at(7), at(3));  // y = hi
    AddQuad(out, at(0), at(4), at(6), at(2));  // x = lo
    AddQuad(out, at(1), at(3), at(7), at(5));  // x = hi
    return out;
}

std::vector<Triangle> Tube(double outer, double inner, double h, int n) {
    std::vector<Triangle> out;
    auto rim = [&](double r, int i, double z) {
        const double t = 2 * std::numbers::pi * i / n;
        return Vector3(r * std::cos(t), r * std::sin(t), z);
    };
    for (int i = 0; i < n; ++i) {
        // In the last step j equals n, a full turn, so the seam meets the first corners to within
        // rounding, not necessarily bit for bit. Each step adds 8 triangles: n = 6 gives 48.
        const int j = i + 1;
        AddQuad(out, rim(outer, i, 0), rim(outer, j, 0), rim(outer, j, h), rim(outer, i, h));  // outer wall
        // Runs from j to i, against the outer wall, so that it faces the axis.
        AddQuad(out, rim(inner, j, 0), rim(inner, i, 0), rim(inner, i, h), rim(inner, j, h));  // inner wall
        AddQuad(out, rim(inner, i, h), rim(outer, i, h), rim(outer, j, h), rim(inner, j, h));  // top ring
        AddQuad(out, rim(inner, j, 0), rim(outer, j, 0), rim(outer, i, 0), rim(inner, i, 0));  // bottom ring
    }
    return out;
}

std::vector<Triangle> LPrism() {
    // Counter-clockwise seen from above; the fan and the walls below rely on this order. Index 3
    // is the inner corner.
    const double outline[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    auto top = [&](int i) { return Vector3(outline[i][0], outline[i][1], 0.5); };
    auto bottom = [&](int i) { return Vector3(outline[i][0], outline[i][1], -0.5); };
    std::vector<Triangle> out;
    // The caps as a fan from the inner corner (1, 1), which sees every other
    // corner.
    for (int i : {4, 5, 0, 1}) {
        // The four steps give the corners 3-4-5, 3-5-0, 3-0-1 and 3-1-2. Starting at 2 or 3 would
        // use corner 3 twice and give an empty triangle.
        const int j = (i + 1) % 6;
        out.push_back({top(3), top(i), top(j), {}, 0});
        // The last two corners are swapped so that the lower cap faces down.
        out.push_back({bottom(3), bottom(j), bottom(i), {}, 0});
    }
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        AddQuad(out, bottom(i), bottom(j), top(j), top(i));
    }
    return out;
}

std::vector<Triangle> Cup(double a, double h, double t, bool rim) {
    // The pocket needs t smaller than both a and h. With a = 2 and t = 0.5 the inner half width is
    // 1.5.
    const double b = a - t;  // inner half width
    std::vector<Triangle> out;
    auto o = [&](double x, double y, double z) { return Vector3(x * a, y * a, z); };
    auto in = [&](double x, double y, double z) { return Vector3(x * b, y * b, z); };
    // Outer bottom and walls.
    AddQuad(out, o(-1, -1, 0), o(-1, 1, 0), o(1, 1, 0), o(1, -1, 0));
    // The first corner is repeated at the end, so k + 1 needs no wrapping.
    const double corners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    for (int k = 0; k < 4; ++k) {
        const double* p = corners[k];
        const double* q = corners[k + 1];
        AddQuad(out, o(p[0], p[1], 0), o(q[0], q[1], 0), o(q[0], q[1], h), o(p[0], p[1], h));
        // Inner walls face the pocket.
        AddQuad(out, in(q[0], q[1], t), in(p[0], p[1], t), in(p[0], p[1], h), in(q[0], q[1], h));
        // With the rim the cup has 28 triangles, without it 20.
        if (rim) AddQuad(out, o(p[0], p[1], h), o(q[0], q[1], h), in(q[0], q[1], h), in(p[0], p[1], h));
    }
    // The pocket's floor.
    AddQuad(out, in(-1, -1, t), in(1, -1, t), in(1, 1, t), in(-1, 1, t));
    return out;
}

TempFolder::TempFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-mesh-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // destructor; the folder may then stay behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = Path(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    // Empty input still leaves an empty file, because opening has already created or truncated it.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

}  // namespace mesh_test
