/*
 * Writes a unit sphere as binary STL, band by band from the north pole to the south, and manages
 * the temporary folder such files go into. Points are computed anew for each facet, so neighbours
 * meet only because equal indices give equal floats.
 */
#include "SphereStl.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace sphere_stl_cpp {
namespace {

struct Point {
    float x, y, z;
};

// Lowest byte first, as binary STL requires, whatever the machine's own order.
void Put32(FILE* f, uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void PutFloat(FILE* f, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Put32(f, u);
}

// The normal is the cross product of two edges, so the order a, b, c decides its side. A facet
// without area would divide by zero.
void PutFacet(FILE* f, const Point& a, const Point& b, const Point& c) {
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    for (double n : {nx / length, ny / length, nz / length}) PutFloat(f, static_cast<float>(n));
    for (const Point* p : {&a, &b, &c})
        for (float v : {p->x, p->y, p->z}) PutFloat(f, v);
    const unsigned char attribute[2] = {0, 0};
    std::fwrite(attribute, 1, 2, f);
}

}  // namespace
}  // namespace sphere_stl_cpp

void WriteSphereStl(const std::string& path, int slices, int stacks, float seam) {
    using sphere_stl_cpp::Point;
    constexpr double kPi = std::numbers::pi;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::vector<unsigned char> header(80, 0);
    std::memcpy(header.data(), "bench sphere", 12);
    std::fwrite(header.data(), 1, header.size(), f);
    // Pole bands have one triangle per slice, the others two: 4 slices and 3 stacks give 4 + 8 + 4
    // = 16.
    sphere_stl_cpp::Put32(f, static_cast<uint32_t>(2 * slices * (stacks - 1)));
    auto at = [&](int i, int j, bool upper) {
        if (i == 0) return Point{0, 0, 1};
        if (i == stacks) return Point{0, 0, -1};
        // The modulo makes the last column repeat the first one exactly, closing the sphere.
        const double theta = kPi * i / stacks, phi = 2 * kPi * (j % slices) / slices;
        Point p{static_cast<float>(std::sin(theta) * std::cos(phi)), static_cast<float>(std::sin(theta) * std::sin(phi)),
                static_cast<float>(std::cos(theta))};
        // Needs an even number of stacks; with an odd one no ring lies on the equator.
        if (upper && 2 * i == stacks) p.z += seam;
        return p;
    };
    for (int i = 0; i < stacks; ++i) {
        const bool upper = 2 * i < stacks;
        for (int j = 0; j < slices; ++j) {
            const Point a = at(i, j, upper), b = at(i + 1, j, upper), c = at(i + 1, j + 1, upper),
                        d = at(i, j + 1, upper);
            // In the last band b and c are both the pole, in the first a and d, so the empty
            // triangle is left out.
            if (i != stacks - 1) sphere_stl_cpp::PutFacet(f, a, b, c);
            if (i != 0) sphere_stl_cpp::PutFacet(f, a, c, d);
        }
    }
    // Read before fclose, which ends f and may itself fail while flushing.
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) throw std::runtime_error("cannot write " + path);
}

BenchFolder::BenchFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

BenchFolder::~BenchFolder() {
    // The error code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
