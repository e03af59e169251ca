#pragma once
// Symbols for what has no geometry of its own, all sized from the world's
// symbol size S so they keep their size relative to the model:
// - a coord: a 12-sided disk of radius S/2 with a stalk along its z axis
//   (wire frame and shaded modes only);
// - a force: a four-sided arrow behind its coord, pointing along the load;
//   a torque: a rod with a half-ring band and an arrowhead around it; each
//   a ball while the load is exactly zero;
// - in the kinematic mode, a free body as segments: cylinders from its
//   origin to its joint coords.
//
// Load symbols keep their shape in a display list for the render pass,
// rebuilt when the load turns zero or non-zero, on "BRep", "LKsl" and "goal"
// of the element and on "Grid" of the space manager; a change of the load's
// size or direction only moves it. Selection passes draw directly.

#include <GL/glu.h>

#include "render/drawables/DisplayList.h"
#include "render/drawables/TQuadricDrawable.h"

class TCoord;
class TLoadConstraint;
class TMassBody;

class TCoordSymbolDrawable : public TQuadricDrawable {
public:
    TCoordSymbolDrawable(const GLContextProvider* context, TCoord* coord);

    void DrawGeometry(const RenderRequest& request) override;
    void SetQuadricStyle(GLUquadric* quadric, const RenderRequest& request) override;
    void DrawQuadric(GLUquadric* quadric, const RenderRequest& request) override;
    void DrawPickBox(const RenderRequest& request) override;
    bool UsesPickBox(const Vector3& eyePosition) override;

private:
    TCoord* coord_;
};

class TForceSymbolDrawable : public TGLDrawable {
public:
    ~TForceSymbolDrawable() override;

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void Draw(const RenderRequest& request) override;

    virtual bool IsSmoothShaded() const = 0;
    // The symbol at the attachment, its z axis along the load.
    virtual void DrawSymbol(const RenderRequest& request) = 0;

    const DisplayList& GetList() const { return list_; }

protected:
    TForceSymbolDrawable(const GLContextProvider* context, TLoadConstraint* load);
    TLoadConstraint* GetLoad() const { return load_; }
    bool IsZeroLoad() const { return zeroLoad_; }

private:
    DisplayList list_;
    TWorldObject* spaceManager_ = nullptr;
    bool zeroLoad_ = true;
    TLoadConstraint* load_;
};

class TForceArrowDrawable : public TForceSymbolDrawable {
public:
    TForceArrowDrawable(const GLContextProvider* context, TLoadConstraint* force);
    // The last instance going lets go of the shared quadric; the next draw
    // makes it again.
    ~TForceArrowDrawable() override;

    bool IsSmoothShaded() const override { return IsZeroLoad(); }
    void DrawSymbol(const RenderRequest& request) override;

    static bool HasSharedQuadric();
};

class TTorqueSymbolDrawable : public TForceSymbolDrawable {
public:
    TTorqueSymbolDrawable(const GLContextProvider* context, TLoadConstraint* torque);
    ~TTorqueSymbolDrawable() override;

    bool IsSmoothShaded() const override { return true; }
    void DrawSymbol(const RenderRequest& request) override;

    static bool HasSharedQuadric();
};

class TSegmentDisplay : public TQuadricDrawable {
public:
    TSegmentDisplay(const GLContextProvider* context, TMassBody* body);

    void OnObjectDeleted(Observable* object, bool flag) override;
    // Only in the kinematic mode, and only for a free body with children.
    void Draw(const RenderRequest& request) override;
    void DrawGeometry(const RenderRequest& request) override;
    void DrawQuadric(GLUquadric* quadric, const RenderRequest& request) override;

    double GetSegmentDiameter() const { return segmentDiameter_; }

private:
    double segmentDiameter_ = 0.0;
    TMassBody* body_;
};

// A body is free unless it is anchored or a chain of active rigid joints
// ties it to an anchored body or to the ground.
bool IsFreeBody(const TMassBody* body);
