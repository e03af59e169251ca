/*
 * Builds a small world of bodies, shows it in an orthographic view and judges the pixels that come
 * back. The constructor makes the world before the view, because the view is attached to it; the
 * Add functions then put bodies into that world under ids the world gives out. Column and Row turn
 * world coordinates into the pixel to look at in a grabbed frame, using the same zoom the view was
 * given. The pixel tests at the end keep no state and work from the image and colour alone.
 */
#include "support/body_scene.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include <stdlib.h>

#include "model/ModelClasses.h"
#include "model/TBoxBody.h"
#include "model/TCylinderBody.h"
#include "model/TMeshBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "render/RenderClasses.h"
#include "support/gl_application.h"

namespace {

CoordinateFrame FrameAt(const Vector3& at) {
    const double origin[3] = {at.x, at.y, at.z};
    return CoordinateFrame(origin);
}

// Copies the float's bytes in the machine's own order, which matches STL's little-endian numbers
// on a little-endian host.
void PutFloat(std::string& out, double value) {
    const float f = static_cast<float>(value);
    char bytes[4];
    std::memcpy(bytes, &f, 4);
    out.append(bytes, 4);
}

// A binary STL file of a cube centred on the origin, facets counter-clockwise
// seen from outside, each with its unit normal.
void WriteCubeStl(const std::filesystem::path& path, double side) {
    const double h = side / 2;
    const double faces[6][4][3] = {
        {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},      // +z
        {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}},  // -z
        {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},      // +x
        {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},  // -x
        {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}},      // +y
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},  // -y
    };
    // The 80-byte header stays zero. With the 4-byte count and 12 facets of 50 bytes each, the
    // file comes to 684 bytes.
    std::string out(80, '\0');
    const uint32_t count = 12;
    char countBytes[4];
    std::memcpy(countBytes, &count, 4);
    out.append(countBytes, 4);
    // Splits a quad along the diagonal from corner 0 to corner 2; both halves keep the quad's
    // winding.
    const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& quad : faces) {
        for (const auto& triangle : halves) {
            const Vector3 a(quad[triangle[0]]), b(quad[triangle[1]]), c(quad[triangle[2]]);
            // The winding makes this product point outwards. For the +z face of a cube of side 2
            // the edges (2, 0, 0) and (2, 2, 0) give (0, 0, 4), scaled to (0, 0, 1). A side of
            // zero would have no length to divide by.
            Vector3 normal = (b - a).Cross(c - a);
            normal *= 1.0 / normal.Length();
            for (int axis = 0; axis < 3; ++axis) PutFloat(out, normal[axis]);
            for (int k = 0; k < 3; ++k)
                for (int axis = 0; axis < 3; ++axis) PutFloat(out, quad[triangle[k]][axis]);
            // The facet's attribute count, zero here, which fills its record up to 50 bytes.
            out.append(2, '\0');
        }
    }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
}

}  // namespace

BodyScene::BodyScene(int width, int height, double isoZoom)
    : width_(width), height_(height), isoZoom_(isoZoom), world_(std::make_unique<TWorld>()) {
    RegisterRenderClasses();
    RegisterModelClasses();
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-scene-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the pattern is worth keeping only on
    // success. Otherwise folder_ stays empty and the destructor has nothing to remove.
    if (mkdtemp(pattern.data())) folder_ = pattern;
    space_ = new TestSpaceManager;
    world_->AddChild(space_);

    auto view = std::make_unique<TestGLView>();
    view->SetCameraFrame(FrameAt(Vector3(0, 0, 10)));
    view->SetPerspective(false);
    view->SetIsoZoom(isoZoom);
    view->SetBackgroundColor(ColorRGB(1.0, 1.0, 1.0));
    view->SetShadingMode(1);
    view->AttachWorld(world_.get());
    // The local pointer is empty after this move, so the view is set up above, before the window
    // is first shown.
    shown_ = std::make_unique<ShownView>(width, height, std::move(view));
}

BodyScene::~BodyScene() {
    // The view holds a plain pointer to the world, so it goes first.
    shown_.reset();
    world_.reset();
    if (!folder_.empty()) {
        std::error_code ignored;
        // The error code form reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(folder_, ignored);
    }
}

// x = 0 lies at half the width. With a 200 x 200 window and a zoom of 10, a unit is 20 pixels and
// x = 1.52 gives column 130. Rounding down rather than towards zero keeps a point just left of the
// window at -1 instead of in column 0.
int BodyScene::Column(double x) const {
    return static_cast<int>(std::floor(width_ / 2.0 + x * PixelsPerUnit()));
}

// Rows count downwards, hence the minus. In the same window y = 1 falls on the edge above row 80
// and gives that row.
int BodyScene::Row(double y) const { return static_cast<int>(std::floor(height_ / 2.0 - y * PixelsPerUnit())); }

// Callers set the shape first and add the body to the world afterwards, so it enters the world
// complete.
void BodyScene::Place(TMassBody* body, const Vector3& at, const ColorRGB& color) {
    body->SetId(world_->NewObjectId());
    body->SetWorldFrame(FrameAt(at));
    body->SetColor(color);
}

TBoxBody* BodyScene::AddBox(const Vector3& size, const Vector3& at, const ColorRGB& color) {
    auto* box = new TBoxBody;
    const double dimensions[3] = {size.x, size.y, size.z};
    box->SetDimensions(dimensions);
    Place(box, at, color);
    world_->AddChild(box);
    return box;
}

TSphereBody* BodyScene::AddSphere(double radius, const Vector3& at, const ColorRGB& color) {
    auto* sphere = new TSphereBody;
    sphere->SetRadius(radius);
    Place(sphere, at, color);
    world_->AddChild(sphere);
    return sphere;
}

TCylinderBody* BodyScene::AddCylinder(double radius, double height, const Vector3& at, const ColorRGB& color) {
    auto* cylinder = new TCylinderBody;
    cylinder->SetRadiusAndHeight(radius, height);
    Place(cylinder, at, color);
    world_->AddChild(cylinder);
    return cylinder;
}

// Goes through the outline steps in order: points, depth, finish. Place is not used, because the
// position is already in the points, and the body joins the world before its outline exists.
TPolygonBody* BodyScene::AddL(const Vector3& at, double depth, const ColorRGB& color) {
    auto* l = new TPolygonBody;
    l->SetId(world_->NewObjectId());
    l->SetColor(color);
    world_->AddChild(l);
    const CoordinateFrame sketch;
    const double anchor[3] = {at.x, at.y, at.z};
    const double corners[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (const auto& corner : corners) {
        const double pointer[3] = {at.x + corner[0], at.y + corner[1], at.z};
        l->AddOutlinePoint(sketch, anchor, pointer);
    }
    l->RemoveOutlinePoints(1);
    const double top[3] = {at.x, at.y, at.z + depth};
    l->DragDepth(sketch, anchor, top);
    l->FinishOutline();
    return l;
}

TMeshBody* BodyScene::AddCubeMesh(double side, const Vector3& at, const ColorRGB& color) {
    // This id only keeps the file names apart; Place takes another one for the mesh itself.
    const std::filesystem::path path = folder_ / ("cube" + std::to_string(world_->NewObjectId()) + ".stl");
    // The file is closed when this returns, so the reader below finds all of it on disk.
    WriteCubeStl(path, side);
    auto* mesh = new TMeshBody;
    mesh->ReadStlFile(path.string(), false, false);
    Place(mesh, at, color);
    world_->AddChild(mesh);
    return mesh;
}

// --- Pixels

bool IsWhite(Rgb p) { return p.r == 255 && p.g == 255 && p.b == 255; }

// Allows one step of rounding per channel: 0.8 becomes 204, so 203 to 205 pass.
bool IsExactly(Rgb p, const ColorRGB& color) {
    auto channel = [](double c) { return static_cast<int>(std::lround(c * 255.0)); };
    return std::abs(p.r - channel(color.r)) <= 1 && std::abs(p.g - channel(color.g)) <= 1 &&
           std::abs(p.b - channel(color.b)) <= 1;
}

// Compares the weakest wanted channel with the strongest unwanted one. For kRed, (200, 60, 50)
// passes with a gap of 140, while (160, 90, 50) fails with 70.
bool HasLitHue(Rgb p, const ColorRGB& color) {
    const int values[3] = {p.r, p.g, p.b};
    const double wanted[3] = {color.r, color.g, color.b};
    int brightLow = 255, dimHigh = 0;
    for (int i = 0; i < 3; ++i) {
        if (wanted[i] > 0.5)
            brightLow = std::min(brightLow, values[i]);
        else
            dimHigh = std::max(dimHigh, values[i]);
    }
    return brightLow > 150 && brightLow - dimHigh > 80;
}

// Searches a square of 2 * radius + 1 pixels a side. Pixels off the image are skipped, so a square
// wholly outside finds nothing and gives false.
bool ExactNear(const QImage& image, int x, int y, const ColorRGB& color, int radius) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
            if (IsExactly(PixelAt(image, px, py), color)) return true;
        }
    return false;
}

// Skips pixels off the image as well, but here a square wholly outside gives true, since nothing
// in it contradicts white.
bool WhiteAround(const QImage& image, int x, int y, int radius) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
            if (!IsWhite(PixelAt(image, px, py))) return false;
        }
    return true;
}
