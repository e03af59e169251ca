#pragma once
// The trail a body, or a coord on a body, leaves over the stored frames of a
// run: a line strip through its positions at the frames of a window that
// follows the current frame (TrackWindow). Tracks are switched on per object
// by its track length; they take no part in picking.
//
// The positions come from the tracked body's stored frames, so the track
// listens to that body: "FrAm" moves the window, "hIst" (frames stored or
// erased) trims it, "Trak" redraws. The view's "TrkX" empties it.
//
// While the window moves every frame (a run), the strip is drawn directly:
// compiling a list that is used once is pure cost. Once the window stays put
// the strip is compiled and replayed. The colour is set outside the list, so
// a colour change only redraws.

#include "core/CoordinateFrame.h"
#include "render/drawables/DisplayList.h"
#include "render/drawables/TGLDrawable.h"
#include "render/drawables/TrackWindow.h"

class T3DObject;
class TCoord;
class TMassBody;

class TTrackDrawable : public TGLDrawable {
public:
    ~TTrackDrawable() override;

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void Draw(const RenderRequest& request) override;

    virtual bool HasTrack() const = 0;
    virtual long GetTrackLength() const = 0;
    // Turns the tracked body's stored frame into the tracked point's frame.
    virtual void PositionFrame(CoordinateFrame& frame) const = 0;
    virtual void DrawTrack(const RenderRequest& request);

    TMassBody* GetTrackedBody() const { return trackedBody_; }
    const TrackWindow& GetWindow() const { return window_; }
    const DisplayList& GetList() const { return list_; }

protected:
    // `eraseSource` (may be null) announces "TrkX" to erase the track.
    TTrackDrawable(const GLContextProvider* context, T3DObject* owner, TMassBody* trackedBody,
                   Observable* eraseSource);
    // Follows another body (null: nothing to track).
    void SetTrackedBody(TMassBody* body);
    // The strip must be drawn anew.
    void Invalidate();

private:
    void EmitVertices() const;

    T3DObject* owner_;
    TMassBody* trackedBody_ = nullptr;
    Observable* eraseSource_ = nullptr;
    TrackWindow window_;
    DisplayList list_;
    // The window changed since the strip was last drawn.
    bool moving_ = true;
};

class TBodyTrackDrawable : public TTrackDrawable {
public:
    TBodyTrackDrawable(const GLContextProvider* context, TMassBody* body, Observable* eraseSource);

    bool HasTrack() const override;
    long GetTrackLength() const override;
    void PositionFrame(CoordinateFrame& frame) const override;

private:
    TMassBody* body_;
};

class TCoordTrackDrawable : public TTrackDrawable {
public:
    TCoordTrackDrawable(const GLContextProvider* context, TCoord* coord, Observable* eraseSource);

    void OnObjectDeleted(Observable* object, bool flag) override;
    // A coord moved onto another body tracks that body; its own "Trak"
    // redraws.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    bool HasTrack() const override;
    long GetTrackLength() const override;
    void PositionFrame(CoordinateFrame& frame) const override;

private:
    TCoord* coord_;
};
