#pragma once
// What the world model needs of the interaction library, which sits above it:
// the world's space manager ("SMgr") with its marker size, grid snapping and
// world extents. The interaction library's space manager implements the
// interface and registers its factory under "SMgr"; until then (and in
// worlds without one) the callers here fall back to the defaults below.

class TBoundingBox;
class TWorld;
class TWorldObject;

class SpaceManagerServices {
public:
    virtual ~SpaceManagerServices() = default;

    // The size of markers, symbols and new objects: a fixed size, or 0.05
    // times a size derived from the world's extent.
    virtual double GetSymbolSize() = 0;
    // The snap-to-grid switch.
    virtual bool IsSnapOn() = 0;
    // Rounds the value to the grid spacing and answers true; with
    // onlyIfSnapOn and snapping off, answers false and leaves it.
    virtual bool SnapValue(double* value, bool onlyIfSnapOn) = 0;
    // When enabled, sets real attribute 1265 through the attribute chain to
    // the largest side of the grid-snapped world-extents box.
    virtual void PublishWorldExtentSize() = 0;
    // The workspace extent in base units.
    virtual void GetWorkspaceExtent(TBoundingBox& out) = 0;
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
