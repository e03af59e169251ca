#pragma once
// A shown view of a world of bodies, seen from +z by an orthographic camera
// at (0, 0, 10) whose window is `isoZoom` units high, on white. The world
// has a test space manager; the view's group builds the drawables. Bodies
// are added by kind, in their colour, centred where asked.

#include <QImage>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/ColorRGB.h"
#include "core/Vector3.h"
#include "model/TWorld.h"
#include "support/test_gl_view.h"
#include "support/test_space_manager.h"

class TBoxBody;
class TCylinderBody;
class TMassBody;
class TMeshBody;
class TPolygonBody;
class TSphereBody;

// Colours whose channels are whole steps of 1/255, so unlit pixels can be
// compared exactly.
inline const ColorRGB kRed(0.8, 0.2, 0.2);
inline const ColorRGB kGreen(0.2, 0.8, 0.2);
inline const ColorRGB kBlue(0.2, 0.2, 0.8);
inline const ColorRGB kMagenta(0.8, 0.2, 0.8);
inline const ColorRGB kCyan(0.2, 0.8, 0.8);

// Registers the classes, and removes the test's STL folder at the end.
class BodyScene {
public:
    BodyScene(int width, int height, double isoZoom);
    ~BodyScene();

    TWorld& World() { return *world_; }
    TestSpaceManager& Space() { return *space_; }
    TestGLView& View() { return shown_->View(); }
    ShownView& Shown() { return *shown_; }
    QImage Grab() { return shown_->Grab(); }

    // Client pixel (column, row) that shows a world point of the z = 0
    // plane: the pixel whose area holds it.
    int Column(double x) const;
    int Row(double y) const;
    double PixelsPerUnit() const { return height_ / isoZoom_; }

    TBoxBody* AddBox(const Vector3& size, const Vector3& at, const ColorRGB& color);
    TSphereBody* AddSphere(double radius, const Vector3& at, const ColorRGB& color);
    TCylinderBody* AddCylinder(double radius, double height, const Vector3& at, const ColorRGB& color);
    // An L extruded `depth` along z from z = 0: the corners (0, 0), (2, 0),
    // (2, 1), (1, 1), (1, 2), (0, 2) moved by `at`; the notch is the unit
    // square at (1, 1) to (2, 2).
    TPolygonBody* AddL(const Vector3& at, double depth, const ColorRGB& color);
    // A cube mesh read from a binary STL file written for it.
    TMeshBody* AddCubeMesh(double side, const Vector3& at, const ColorRGB& color);

    // The view's drawable of an object (the first listed), as a type.
    template <class T>
    T* DrawableOf(TWorldObject* object) {
        DrawableList& list = View().GetDrawables();
        for (long i = 1; i <= list.GetCount(); ++i)
            if (list[i]->GetObject() == object) return dynamic_cast<T*>(list[i]);
        return nullptr;
    }

private:
    void Place(TMassBody* body, const Vector3& at, const ColorRGB& color);

    int width_;
    int height_;
    double isoZoom_;
    std::filesystem::path folder_;
    std::unique_ptr<TWorld> world_;
    TestSpaceManager* space_ = nullptr;
    std::unique_ptr<ShownView> shown_;
};

// --- Pixels
bool IsWhite(Rgb p);
bool IsExactly(Rgb p, const ColorRGB& color);
// The colour's hue, lit from the front: every channel the colour has at
// 0.8 is bright (above 150) and above every channel it has at 0.2 by more
// than 80. Unlit (inward normals) the bright channels stay below 100.
bool HasLitHue(Rgb p, const ColorRGB& color);
// Some pixel within `radius` of (x, y) is exactly the colour.
bool ExactNear(const QImage& image, int x, int y, const ColorRGB& color, int radius = 1);
// Every pixel within `radius` of (x, y) is white.
bool WhiteAround(const QImage& image, int x, int y, int radius = 1);
