#pragma once
// What the document's concrete edit actions need of managers that live in
// the layers above: the point-body joiner and the body builder (interaction)
// and the camera manager (rendering). Those managers implement these next to
// their world-object base; the actions reach them through the world, or are
// handed them by the command that makes them.

#include "core/FourCC.h"

class CoordinateFrame;
class ObservableList;
class TBodyBase;
class TCoord;
class TWorld;

// The coords and the single body the selection holds, for attaching coords
// to a body and detaching them.
class PointBodyJoinerServices {
public:
    virtual ~PointBodyJoinerServices() = default;
    // The selected coords, in selection order (1-based).
    virtual const ObservableList& GetCoords() = 0;
    // The only selected body; null when there is none or more than one.
    virtual TBodyBase* GetBody() = 0;
};

// The two coords a connecting body is built between.
class BodyBuilderServices {
public:
    virtual ~BodyBuilderServices() = default;
    // End 1 or 2; null for any other value and while the selection is not
    // exactly two distinct coords.
    virtual TCoord* GetEnd(int which) = 0;
    // Sets the frame's rotation so that its z axis points along the
    // direction (the identity for a zero direction); the origin is kept.
    virtual void RotationFromDirection(const double direction[3], CoordinateFrame& frame) = 0;
};

// The world's camera manager ("CMgr").
class CameraManagerServices {
public:
    virtual ~CameraManagerServices() = default;
    // View All on the world's first camera; false when there is none.
    virtual bool ResetFirstCameraView() = 0;
    // The first camera's current view becomes its home; false without one.
    virtual bool RehomeFirstCamera() = 0;
    // View All on every camera of the world.
    virtual void ApplyViewCommandToAll() = 0;
    // Every camera records the view it shows now in its view history.
    virtual void UpdateAllCameras() = 0;
};

// The world's camera manager, or null; nothing is created.
CameraManagerServices* FindCameraManager(TWorld* world);

// The world of the manager behind a partner interface; null for none.
TWorld* GetPartnerWorld(PointBodyJoinerServices* joiner);
TWorld* GetPartnerWorld(BodyBuilderServices* builder);
