#pragma once
// The drawables of a view or an off-screen context, in drawing order. The
// list owns its drawables and observes each: a drawable's "GLGL" is passed to
// the owner as a redraw request, and a drawable that destroys itself (its
// object went away) is first reported to the owner and then leaves the list.
// Walks through the list use live iterators (DrawableIterator), so a drawable
// may go away while the list is being drawn.

#include <cstdint>

#include "core/Observable.h"
#include "core/TIndexedArray.h"
#include "core/TPlacedArray.h"

class TGLDrawable;

class DrawableListOwner {
public:
    virtual ~DrawableListOwner() = default;
    // A listed drawable asked for a redraw.
    virtual void OnDrawableChanged(TGLDrawable* drawable) = 0;
    // A listed drawable is being destroyed; it leaves the list after this.
    virtual void OnDrawableRemoving(TGLDrawable* drawable) = 0;
};

class DrawableList : public TPlacedArray<TGLDrawable, Observable>, public virtual Observable {
public:
    explicit DrawableList(DrawableListOwner* owner);
    // Destroys the drawables still listed.
    ~DrawableList() override;

    // Takes ownership and observes the drawable.
    void Append(TGLDrawable* drawable);
    // Destroys every listed drawable, last first; each is told of its
    // deletion and leaves the list through OnObjectDeleted.
    void DestroyAll();
    // The first drawable with that selection name, or null.
    TGLDrawable* FindByPickName(uint32_t name) const;
    // The 1-based index of the drawable, 0 when it is not listed; no walk.
    long IndexOf(const Observable* drawable) const;

    // Drawables come and go only through these; the list knows them by
    // their Observable part as well, so that a drawable's notice (every
    // object moved in a drag sends some) finds it without a walk. A
    // drawable held at two places is listed until both are gone.
    void InsertAt(TGLDrawable* const& drawable, long index) override;
    void RemoveAt(long index) override;

    // A destroyed drawable leaves every place it held.
    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

private:
    // The listed drawable that sent a redraw request, or null.
    TGLDrawable* ListedSender(const ChangeNotice& notice, Observable* sender);

    DrawableListOwner* owner_;
};

using DrawableIterator = TIndexedArrayIterator<TGLDrawable*>;
