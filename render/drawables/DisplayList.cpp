/*
 * Tracks which context holds the list and whether it is still good; when Prepare answers kCompile
 * it has left glNewList open, and Draw must end it before calling the list.
 */
#include "render/drawables/DisplayList.h"

#include <GL/gl.h>

namespace {
// Touched on the user-interface thread only.
long gTotalCompiles = 0;
int gForcedFailures = 0;
}  // namespace

long DisplayList::GetTotalCompileCount() { return gTotalCompiles; }

void DisplayList::FailNextAllocations(int count) { gForcedFailures = count > 0 ? count : 0; }

DisplayList::Step DisplayList::Prepare() {
    const gl::ContextHandle current = owner_ ? owner_->GetGLRC() : nullptr;
    if (name_ != 0 && compiledIn_ != current) {
        // Compiled in a context the owner no longer has: gone with it.
        name_ = 0;
        stale_ = false;
    }
    if (name_ != 0 && !stale_) return Step::kCall;
    if (name_ != 0) {
        glDeleteLists(name_, 1);
        name_ = 0;
        stale_ = false;
    }
    // Name 0 is also what glGenLists returns on failure, so forced failures take the same kDirect
    // path.
    GLuint name = 0;
    if (gForcedFailures > 0)
        --gForcedFailures;
    else
        name = glGenLists(1);
    if (name == 0) return Step::kDirect;
    name_ = name;
    compiledIn_ = current;
    ++compiles_;
    ++gTotalCompiles;
    glNewList(name_, GL_COMPILE);
    return Step::kCompile;
}

void DisplayList::EndCompile() { glEndList(); }

void DisplayList::AbandonCompile() {
    // The open list must be ended even when the geometry threw, or later GL calls would go on
    // being recorded.
    glEndList();
    glDeleteLists(name_, 1);
    name_ = 0;
}

void DisplayList::Call() const { glCallList(name_); }

void DisplayList::Free() {
    if (name_ == 0) return;
    const GLuint name = name_;
    name_ = 0;
    stale_ = false;
    // In another context the same number could name a different list.
    if (!owner_ || compiledIn_ == nullptr || owner_->GetGLRC() != compiledIn_) return;
    GLContextGuard guard(*owner_);
    glDeleteLists(name, 1);
}
