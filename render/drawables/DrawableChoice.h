#pragma once
// How the drawable builders (a view's group and an off-screen GL context
// object) choose what to make for an object entering the world: by kind
// tests, in a fixed order, the first that matches deciding. Both builders
// use the same order so a model looks alike wherever it is drawn.

class GLContextProvider;
class TGLDrawable;
class TMassBody;
class TWorldObject;

enum class DrawableKind {
    kCoord,       // "Poit"
    kBody,        // "Mass"
    kForce,       // "Cnst" (not "GlCn") and "forc"
    kTorque,      // "Cnst" (not "GlCn") and "torq"
    kConstraint,  // any other "Cnst" that is not "GlCn"
    kNone,        // everything else, global settings such as gravity included
};

DrawableKind ClassifyForDrawables(const TWorldObject* object);

// The shape drawable of a body, by its kind: cylinder, sphere, extruded
// polygon, or the general body drawable for every other kind.
TGLDrawable* MakeShapeDrawable(const GLContextProvider* context, TMassBody* body);
