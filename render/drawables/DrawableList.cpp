#include "render/drawables/DrawableList.h"

#include <typeinfo>

#include "render/drawables/TGLDrawable.h"

DrawableList::DrawableList(DrawableListOwner* owner) : TPlacedArray<TGLDrawable, Observable>(6), owner_(owner) {}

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

long DrawableList::IndexOf(const Observable* drawable) const { return IndexOfKey(drawable); }

void DrawableList::InsertAt(TGLDrawable* const& drawable, long index) {
    TGLDrawable* const added = drawable;  // the reference may point into the storage
    TPlacedArray::InsertAt(added, index);
    if (!added) return;
    if (!added->list_) added->list_ = this;
    if (added->list_ == this) ++added->listPlaces_;
}

void DrawableList::RemoveAt(long index) {
    TGLDrawable* const leaving = index >= 1 && index <= GetCount() ? (*this)[index] : nullptr;
    TPlacedArray::RemoveAt(index);
    if (!leaving) return;
    if (leaving->list_ == this && --leaving->listPlaces_ <= 0) {
        leaving->list_ = nullptr;
        leaving->listPlaces_ = 0;
    }
}

void DrawableList::OnObjectDeleted(Observable* object, bool flag) {
    if (long index = IndexOf(object)) {
        TGLDrawable* drawable = (*this)[index];
        if (owner_) owner_->OnDrawableRemoving(drawable);
        // The owner may have changed the list meanwhile.
        while ((index = IndexOf(object)) != 0) RemoveAt(index);
    }
    Observable::OnObjectDeleted(object, flag);
}

TGLDrawable* DrawableList::ListedSender(const ChangeNotice& notice, Observable* sender) {
    // A drawable's own request names the drawable, which keeps the list that
    // holds it: no look-up in the list's table, whose lines a drag's
    // thousands of requests would otherwise fetch one by one.
    if (notice.GetSubject() == sender && typeid(notice) == typeid(TRedrawNotice)) {
        TGLDrawable* drawable = static_cast<const TRedrawNotice&>(notice).GetDrawable();
        if (drawable->list_ == this) return drawable;
    }
    return ElementOf(sender);
}

void DrawableList::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (tag == TGLDrawable::kRedrawNotice && owner_) {
        if (TGLDrawable* drawable = ListedSender(notice, sender)) owner_->OnDrawableChanged(drawable);
    }
    Observable::Notify(tag, notice, sender);
}
