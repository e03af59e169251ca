/*
 * Ties a drawable to one world object and holds what all drawables share: the pick name counter
 * and the transparent alpha. The object's colour, visibility and selection notices come in through
 * Notify and leave as redraw notices to the drawable's own observers. The pick box and rotation
 * methods are defaults that do nothing until a subclass overrides them.
 */
#include "render/drawables/TGLDrawable.h"

#include <GL/gl.h>

#include "core/TWorldObject.h"
#include "core/Tags.h"

namespace {
// Touched on the user-interface thread only.
uint32_t gNextPickName = 1;
// A value set here stays for all drawables until the next SetMaterialAlpha, so a pass that lowers
// it must set it back.
float gMaterialAlpha = 1.0f;

}  // namespace

TGLDrawable::TGLDrawable(const GLContextProvider* context, TWorldObject* object)
    : pickName_(gNextPickName++), context_(context) {
    if (object) {
        object->AddObserver(this, true);
        object_ = object;
    }
}

TGLDrawable::~TGLDrawable() {
    if (TWorldObject* object = object_) {
        // Cleared before unsubscribing, so a call that comes back during the removal no longer
        // finds an object.
        object_ = nullptr;
        object->RemoveObserver(this, true);
    }
}

void TGLDrawable::OnObjectDeleted(Observable* object, bool flag) {
    if (object_ && object == static_cast<Observable*>(object_)) {
        object_ = nullptr;
        // Forced to true for the own object, whatever the caller passed, so that the base call
        // deletes this drawable; nothing may touch members after that call.
        flag = true;
    }
    Observable::OnObjectDeleted(object, flag);
}

void TGLDrawable::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (object_ && sender == static_cast<Observable*>(object_) &&
        (tag == tags::kColorChanged || tag == tags::kVisi || tag == tags::kSelectionChanged))
        AnnounceChange();
    Observable::Notify(tag, notice, sender);
}

void TGLDrawable::RotateObject(double /*angle*/) {}

bool TGLDrawable::IsOpaque(const RenderRequest& /*request*/) { return true; }

void TGLDrawable::DrawPickBox(const RenderRequest& /*request*/) {}

bool TGLDrawable::UsesPickBox(const Vector3& /*eyePosition*/) { return false; }

void TGLDrawable::ApplyMaterial(const RenderRequest& request, ColorRGB color) {
    const float alpha = IsOpaque(request) ? 1.0f : gMaterialAlpha;
    const GLfloat rgba[4] = {static_cast<GLfloat>(color.r), static_cast<GLfloat>(color.g),
                             static_cast<GLfloat>(color.b), alpha};
    // The plain colour counts while lighting is off and the material while it is on, so both are
    // set to the same values.
    glColor4fv(rgba);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, rgba);
    if (!request.IsWireFrame()) {
        static const GLfloat specular[4] = {0.7f, 0.7f, 0.7f, 1.0f};
        glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
        glMaterialf(GL_FRONT, GL_SHININESS, 127.0f);
    }
}

void TGLDrawable::PushPickName() const { glPushName(pickName_); }

TRedrawNotice::TRedrawNotice(TGLDrawable* drawable) : ChangeNotice(drawable, TGLDrawable::kRedrawNotice), drawable_(drawable) {}

void TGLDrawable::AnnounceChange() { NotifyObservers(TRedrawNotice(this)); }

float TGLDrawable::GetMaterialAlpha() { return gMaterialAlpha; }

void TGLDrawable::SetMaterialAlpha(float alpha) { gMaterialAlpha = alpha; }

uint32_t TGLDrawable::PeekNextPickName() { return gNextPickName; }
