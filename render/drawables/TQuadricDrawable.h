#pragma once
// An object drawable that draws with one GLU quadric, made with the
// drawable and kept for its life. The default style draws silhouettes
// without normals in wire frame, and filled smooth surfaces otherwise
// (and in every selection pass).

#include <GL/glu.h>

#include "render/drawables/TObjectDrawable.h"

// An owned GLU quadric. Quadrics are plain client memory, not GL objects,
// so neither making nor freeing one needs a current context.
class QuadricHandle {
public:
    QuadricHandle();  // throws std::bad_alloc
    ~QuadricHandle();
    QuadricHandle(const QuadricHandle&) = delete;
    QuadricHandle& operator=(const QuadricHandle&) = delete;
    GLUquadric* Get() const { return quadric_; }

private:
    GLUquadric* quadric_;
};

class TQuadricDrawable : public TObjectDrawable {
public:
    // Throws std::bad_alloc when GLU can make no quadric.
    TQuadricDrawable(const GLContextProvider* context, T3DObject* body);

    // Style, a zero normal, then the shape.
    void DrawGeometry(const RenderRequest& request) override;
    virtual void SetQuadricStyle(GLUquadric* quadric, const RenderRequest& request);
    virtual void DrawQuadric(GLUquadric* quadric, const RenderRequest& request) = 0;

protected:
    GLUquadric* GetQuadric() const { return quadric_.Get(); }

private:
    QuadricHandle quadric_;
};
