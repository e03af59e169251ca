#pragma once
// What the world model and the layers that draw it need of the interaction
// library, which sits above them: the world's space manager ("SMgr") with its
// marker size, grid snapping, world extents, clipping planes, view fitting
// and the scales and colours of the motion vectors. The interaction
// library's space manager implements the interface and registers its factory
// under "SMgr"; until then (and in worlds without one) the callers here fall
// back to the defaults below.

#include "core/FourCC.h"

class ColorRGB;
class CoordinateFrame;
class TBoundingBox;
class TWorld;
class TWorldObject;
template <class T>
class TIndexedArray;

class SpaceManagerServices {
public:
    // Announced when the grid spacing, the snap or the world size changes.
    static constexpr FourCC kGridNotice{"Grid"};

    virtual ~SpaceManagerServices() = default;

    // The extent of the workspace grid, a length.
    virtual double GetWorldSize() = 0;
    // The step of grid snapping.
    virtual double GetGridSpacing() = 0;
    // The size of markers, symbols and new objects: a fixed size, or 0.05
    // times the world size.
    virtual double GetSymbolSize() = 0;
    // The snap-to-grid switch.
    virtual bool IsSnapOn() = 0;
    // Rounds the value to the grid spacing and answers true; with
    // onlyIfSnapOn and snapping off, answers false and leaves it.
    virtual bool SnapValue(double* value, bool onlyIfSnapOn) = 0;
    // SnapValue on x, y and z in turn.
    virtual void SnapPoint(double p[3], bool onlyIfSnapOn) = 0;

    // The viewer's near and far clipping distances, both above 0.
    virtual double GetFrontClip() = 0;
    virtual double GetBackClip() = 0;

    // The box around the world's objects is worked out again when next
    // asked for; with announce, "ClpP", "Spce" and "Grid" are announced.
    virtual void InvalidateSpace(bool announce) = 0;
    // When the world holds objects, sets real attribute 1265 through the
    // attribute chain to the largest side of the grid-snapped box around them.
    virtual void PublishWorldExtentSize() = 0;
    // The box the ground is sized from, in base units.
    virtual void GetWorkspaceExtent(TBoundingBox& out) = 0;

    // Camera placement that shows every object: looking along the direction
    // code (0 +x, 1 -x, 2 -y, 3 +y, 4 +z, 5 -z) from that side, or along the
    // given camera's own -z axis. `angle` is the lens angle; `extent` receives
    // the size the view must take in.
    virtual void FitStandardView(int direction, double angle, CoordinateFrame& frame, double& extent) = 0;
    virtual void FitViewAlongAxis(const CoordinateFrame& camera, double angle, CoordinateFrame& frame,
                                  double& extent) = 0;
    // The same for a picture `aspect` times as wide as it is high: `extent`
    // is the picture's height. By default as for a square picture.
    virtual void FitViewAlongAxisForAspect(const CoordinateFrame& camera, double angle, double /*aspect*/,
                                           CoordinateFrame& frame, double& extent) {
        FitViewAlongAxis(camera, angle, frame, extent);
    }

    // Drawn length per unit of each motion quantity, and its colour.
    virtual double GetVelocityScale() = 0;
    virtual double GetAccelerationScale() = 0;
    virtual double GetForceScale() = 0;
    virtual double GetRotVelocityScale() = 0;
    virtual double GetRotAccelerationScale() = 0;
    virtual double GetTorqueScale() = 0;
    virtual const ColorRGB& GetVelocityColor() = 0;
    virtual const ColorRGB& GetAccelerationColor() = 0;
    virtual const ColorRGB& GetForceColor() = 0;
    virtual const ColorRGB& GetRotVelocityColor() = 0;
    virtual const ColorRGB& GetRotAccelerationColor() = 0;
    virtual const ColorRGB& GetTorqueColor() = 0;
};

// The marker size used where a world has no space manager.
inline constexpr double kDefaultSymbolSize = 1.0;

// The world's space manager, or null; nothing is created.
SpaceManagerServices* FindSpaceManager(TWorld* world);
// The world's space manager, created when missing; null when the world is
// null or no space-manager class can be made (the interaction library is not
// linked in).
SpaceManagerServices* GetSpaceManager(TWorld* world);
// GetSymbolSize of the space manager of the object's world (the object may
// be the world itself), made when missing; kDefaultSymbolSize without one.
double GetWorldSymbolSize(const TWorldObject* object);

// The box around the bounding spheres of the listed 3D objects (centred on
// the origin of the world frame, radius the largest extent); objects without
// a place in space are passed over. Reset when none has one.
void ComputeObjectsBox(const TIndexedArray<TWorldObject*>& objects, TBoundingBox& out);
