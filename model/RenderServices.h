#pragma once
// What the world model needs of the rendering library, which sits above it:
// the vector displays hung on bodies and coords, the grid's plane mode, and
// the switch that mesh edges follow. The rendering library installs its
// implementation at start-up; until then (and in tests without rendering)
// bodies and coords simply get no vector display.

class TDocItem;
class TWorldObject;

class RenderServices {
public:
    virtual ~RenderServices() = default;

    // A document item that shows the body's velocity, acceleration, force,
    // rotational velocity, rotational acceleration and torque vectors. The
    // item attaches itself to the body and is deleted with the body's item
    // chain; null when the renderer has none to offer.
    virtual TDocItem* CreateBodyVectorDisplay(TWorldObject* body) = 0;
    // The force, torque and velocity arrows of a coord, attached the same way.
    virtual TDocItem* CreatePointVectorDisplay(TWorldObject* coord) = 0;
};

// A grid that can be told which plane it lies in: 2 when the reference lies on
// a body face, 3 otherwise (0 and 1 are the grid's own modes). The renderer's
// grid object implements it; the edit-plane manager talks to it through this.
class GridPlaneControl {
public:
    virtual ~GridPlaneControl() = default;
    // Stores the mode and rebuilds the grid (Update).
    virtual void SetPlaneMode(long mode) = 0;
    // Rebuilds the grid's frame from its plane mode and redraws it.
    virtual void Update() = 0;
};

// The installed services, or null. The caller keeps ownership; installing
// null removes them.
void SetRenderServices(RenderServices* services);
RenderServices* GetRenderServices();

// The installed services' items, or null when none are installed.
TDocItem* CreateBodyVectorDisplay(TWorldObject* body);
TDocItem* CreatePointVectorDisplay(TWorldObject* coord);

// Whether flat mesh faces show the edges between their triangles; off at
// start, flipped by the view's "Show Planar Edges" command.
bool GetShowPlanarEdges();
void SetShowPlanarEdges(bool show);
