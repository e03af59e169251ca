#pragma once
// Large binary STL files for the import benchmarks: UV spheres written facet
// by facet into a temporary folder of their own.

#include <string>

// A UV sphere of unit radius: `stacks` rings from pole to pole, `slices`
// points around each; 2 slices (stacks - 1) triangles turning counter-
// clockwise seen from outside, every point shared by its neighbours. With
// `seam`, the triangles of the upper half take the equator's points raised
// by that much. Throws std::runtime_error when the file cannot be written.
void WriteSphereStl(const std::string& path, int slices, int stacks, float seam);

// A new folder under the system's temporary folder, removed with everything
// in it when the object goes.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& prefix);
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
