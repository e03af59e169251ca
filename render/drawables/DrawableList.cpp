#include "render/drawables/DrawableList.h"

#include "render/drawables/TGLDrawable.h"

namespace {
}  // namespace

DrawableList::DrawableList(DrawableListOwner* owner) : TIndexedArray<TGLDrawable*>(6), owner_(owner) {}

DrawableList::~DrawableList() {
    // The owner is going away with the list: nobody is left to tell.
    owner_ = nullptr;
    DestroyAll();
}

void DrawableList::Append(TGLDrawable* drawable) {
    if (!drawable) return;
    Add(drawable);
    drawable->AddObserver(this, true);
}

void DrawableList::DestroyAll() {
    while (GetCount() > 0) {
        const long count = GetCount();
        TGLDrawable* drawable = (*this)[count];
        drawable->Destroy();
        // A drawable whose deletion could only be remembered (it is busy
        // telling its own observers) must still leave, or this never ends.
        if (GetCount() == count && (*this)[count] == drawable) {
            drawable->RemoveObserver(this, true);
            RemoveAt(count);
        }
    }
}

TGLDrawable* DrawableList::FindByPickName(uint32_t name) const {
    for (long i = 1; i <= GetCount(); ++i) {
        TGLDrawable* drawable = (*this)[i];
        if (drawable && drawable->GetPickName() == name) return drawable;
    }
    return nullptr;
}

long DrawableList::IndexOf(const Observable* drawable) const {
    if (!members_.Contains(drawable)) return 0;
    for (long i = GetCount(); i >= 1; --i)
        if (static_cast<const Observable*>((*this)[i]) == drawable) return i;
    return 0;
}

void DrawableList::InsertAt(TGLDrawable* const& drawable, long index) {
    TGLDrawable* const added = drawable;
    TIndexedArray<TGLDrawable*>::InsertAt(drawable, index);
    if (added) *members_.Insert(added, added) = added;
}

void DrawableList::RemoveAt(long index) {
    TGLDrawable* const leaving = index >= 1 && index <= GetCount() ? (*this)[index] : nullptr;
    TIndexedArray<TGLDrawable*>::RemoveAt(index);
    if (leaving) members_.Erase(leaving);
}

void DrawableList::OnObjectDeleted(Observable* object, bool flag) {
    if (long index = IndexOf(object)) {
        TGLDrawable* drawable = (*this)[index];
        if (owner_) owner_->OnDrawableRemoving(drawable);
        // The owner may have changed the list meanwhile.
        if ((index = IndexOf(object)) != 0) RemoveAt(index);
    }
    Observable::OnObjectDeleted(object, flag);
}

void DrawableList::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (tag == TGLDrawable::kRedrawNotice && owner_) {
        if (TGLDrawable* const* found = members_.Find(sender)) owner_->OnDrawableChanged(*found);
    }
    Observable::Notify(tag, notice, sender);
}
