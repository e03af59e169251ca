#pragma once
// The read-outs of a gesture in the coordinate pane (1899) of the main
// window: where a dragged object is, how big a sketched body has become, a
// sphere's radius, an object's angles. Each mouse tool makes the provider it
// needs; the provider formats its three values in the display units of the
// object's world and writes the pane through the main window.

#include <cstdint>
#include <string>

#include "core/TDimensionCode.h"
#include "core/Vector3.h"

class MainWindow;
class T3DObject;
class TPlaneObject;
class TWorldObject;
class UnitSystemItem;

class StatusPaneProvider {
public:
    // The coordinate pane.
    static constexpr int kPaneId = 1899;
    // Format strings.
    static constexpr uint32_t kXyzFormat = 1829;       // "X=%s\tY=%s\tZ=%s\t"
    static constexpr uint32_t kRotationFormat = 1830;  // "Rx=%s\tRy=%s\tRz=%s\t"
    static constexpr uint32_t kRadiusFormat = 1831;    // "Radius=%s"
    static constexpr short kDigits = 8;

    virtual ~StatusPaneProvider() = default;

    virtual void ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) = 0;
    // The three values in the world's display units (at most 8 digits) in the
    // format string. The validity flags are not consulted.
    virtual std::string FormatText();
    virtual uint32_t FormatStringId() const { return kXyzFormat; }
    // Length for indexes 0 to 2, dimensionless otherwise.
    virtual TDimensionCode DimensionCode(int index) const;
    virtual int Hook(long /*argument*/) { return 0; }

    // Writes the provider's text to the coordinate pane; a null window is
    // ignored.
    static void UpdatePane(MainWindow* window, StatusPaneProvider& provider);
    static void ClearPane(MainWindow* window);

    TWorldObject* GetObject() const { return object_; }
    UnitSystemItem* GetUnits() const { return units_; }

protected:
    // Binds the object and takes the unit system of its world (none when the
    // object, its world or the unit system is missing).
    void Bind(TWorldObject* object);

private:
    TWorldObject* object_ = nullptr;
    UnitSystemItem* units_ = nullptr;
};

// Reports on one 3D object, bound with SetObject.
class ObjectStatusPane : public StatusPaneProvider {
public:
    void SetObject(TWorldObject* object) { Bind(object); }
};

// Drag tools: the dragged object's position, the origin of its local frame
// when it has a parent, else of the frame the tool's plane gives for it.
class DragStatusPane : public ObjectStatusPane {
public:
    explicit DragStatusPane(TPlaneObject* plane = nullptr) : plane_(plane) {}
    void SetPlane(TPlaneObject* plane) { plane_ = plane; }
    void ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) override;

private:
    TPlaneObject* plane_;
};

// Body sketching: the extents of the object's bounding box while the
// sketch's flag is on.
class SketchStatusPane : public StatusPaneProvider {
public:
    SketchStatusPane() = default;
    void SetObject(TWorldObject* object) { Bind(object); }
    void SetFlag(bool on) { flag_ = on; }
    void ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) override;

private:
    bool flag_ = true;
};

// Sphere sketching: the radius.
class SingleValueStatusPane : public StatusPaneProvider {
public:
    void SetObject(TWorldObject* object) { Bind(object); }
    void ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) override;
    uint32_t FormatStringId() const override { return kRadiusFormat; }
};

// The rotate tool: the angles of the object's local orientation.
class RotationStatusPane : public ObjectStatusPane {
public:
    void ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) override;
    uint32_t FormatStringId() const override { return kRotationFormat; }
    TDimensionCode DimensionCode(int index) const override;
};

// The pointer over a 3D view: a world point (where the pointer meets the
// edit plane), in the units of the bound object's world.
class PointerStatusPane : public ObjectStatusPane {
public:
    void SetPoint(const Vector3& point) { point_ = point; }
    void ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) override;

private:
    Vector3 point_;
};

// The selection tool: an empty pane.
class BlankStatusPane : public StatusPaneProvider {
public:
    void ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) override;
    std::string FormatText() override { return std::string(); }
};
