#pragma once
// The frame history of one document ("Hist"): it knows which world objects
// carry per-frame state, keeps the current and the last computed frame,
// moves every object to a chosen frame, erases the frames when the model
// changes, writes the world description the engine reads, moves the engine's
// results into the objects' own histories and back, and saves its state with
// the document. It is the document's engine world, and it drives runs:
// threaded (StartRun, on the run thread of RunThreadControl) or synchronous
// (RunTo).
//
// The frames themselves live in the objects: every object with state keeps
// its own per-frame records and answers the history's frame operations.
//
// Visiting order of the tracked objects: meters, bodies, coords and
// constraints, the most recently added first, then every other object in the
// order it came.
//
// Frame record (one per frame in the result buffer, native doubles):
//   per body, by ascending id: 13 values: position x, y, z; orientation
//     quaternion w, x, y, z; linear velocity x, y, z; angular velocity x, y, z
//   per coord, by ascending id: 7 values: world position, world quaternion
//   per state object, by ascending id: its state values
//
// Records: 200209 maintain-history flag; 200119 (0, last frame, current
// frame); 200121 the state of the last frame (written only); 200203 skip
// count.

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ObservableList.h"
#include "core/TPlacedArray.h"
#include "core/TSortedArray.h"
#include "document/run/TEngineWorld.h"
#include "model/RunServices.h"

class CRunControlHandler;
class TMassBody;

class KHistory : public TEngineWorld, public RunHistoryServices {
public:
    // Records.
    static constexpr long kMaintainRecord = 200209;
    static constexpr long kFramesRecord = 200119;
    static constexpr long kLastStateRecord = 200121;
    static constexpr long kSkipRecord = 200203;

    // Doubles per body and per coord in a frame record.
    static constexpr long kBodyValues = 13;
    static constexpr long kCoordValues = 7;
    // Engine positions beyond this (or not numbers) are replaced by
    // kFarPosition with their sign.
    static constexpr double kPositionLimit = 1e306;
    static constexpr double kFarPosition = 1e10;

    // Empty: current and last frame -1, skip 1, maintain history on. Throws
    // CVException 100 when no engine world can be had.
    KHistory();
    // Stops its run first; then the engine world goes.
    ~KHistory() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;

    // --- Frames
    long GetCurrentFrame() override { return currentFrame_; }
    long GetLastFrame() const { return lastFrame_; }
    // Shows a frame: every tracked object restores it, then "dFRM" (and
    // "nFRM" when it is the last frame). With maintain history off every
    // frame is frame 0; with it on, the current frame changes nothing.
    void GoToFrame(long frame);
    // Discards every frame (unless frames are being restored or erasing is
    // locked): stops the run, marks the document modified, and makes the
    // engine load the world again. While frames are held the frames stay
    // until the last hold ends.
    void EraseHistory() override;
    bool GetMaintainHistory() const { return maintainHistory_; }
    // The number of the frame the objects show: the current frame, or with
    // maintain history off (where the newest state is stored as frame 0)
    // the number of the newest frame computed. -1 for an empty history.
    long GetShownFrameNumber() const {
        return maintainHistory_ || currentFrame_ < 0 ? currentFrame_ : reachedFrame_;
    }
    // A different value is stored and erases the history.
    void SetMaintainHistory(bool maintain);
    long GetSkipCount() const { return skipCount_.load(); }
    // Below 1 counts as 1.
    void SetSkipCount(long skip);
    bool SetEraseLock(bool locked) override;
    FrameHold HoldFrames() override;
    void ReleaseFrames(const FrameHold& hold, bool reverted, bool showHeldFrame) override;
    // Whether the frames are to go once the holds end.
    bool IsEraseHeld() const { return eraseHeld_; }
    // The current frame times the frame time of the engine settings.
    double GetCurrentTime();
    // The engine must write and read the world again before its next frame.
    void ClearLoadFlags();
    bool IsWorldLoaded() const { return worldLoaded_; }
    // Moves the computed frame from the result buffer into the objects
    // (stored as frame 0 with maintain history off). Nothing without a
    // loaded world.
    void RecordFrame(long frame);
    // Repaints the document's first 3D view at once for a frame; false when
    // the document shows none.
    bool RepaintViewNow();

    // --- Runs
    bool IsRunning() const;
    bool IsRunningForward() const;
    bool IsRunningBackward() const;
    // A threaded run towards the target (below 0: frame 0); nothing when the
    // target is the current frame. Stops any other run first, in any
    // document. Announces "sTRT".
    void StartRun(long target);
    // Unless running forward, a run without end.
    void Run();
    // The engine world's one frame.
    using TEngineWorld::Run;
    // When this history runs: stops it (announcing "sTOP").
    void StopRun() override;
    // Stops the run, then shows frame 0 when there are frames.
    void Reset() override;
    void ToggleRun();
    // A synchronous run on the calling thread; with show every frame passed
    // is shown, else only the target at the end. False when the engine
    // failed (after asking the user, with show), and without maintain
    // history for a frame before the newest, which is kept no more.
    bool RunTo(long target, bool show);

    // --- Run messages (user-interface thread; see HandleRunMessage)
    int OnRunSyncRequest();
    int OnRunFrameComputed(bool release);
    int OnRunErrorOccurred();
    int OnRunCompleted();
    // Idle processing: releases the run thread after the last frame message
    // was handled and everything it caused was drawn.
    static void ResumePendingRun();
    // The run of this history has ended (RunThreadControl::Stop).
    void OnRunStopped();

    // --- Run parameters
    void SetRunParameters(const void* table) override { TEngineWorld::SetRunParameters(table); }

    // --- Engine world
    void Load() override;
    void WriteWorld(TObjectStreamWriter& writer, long& frameSize) override;
    void ResizeBuffer(long frameSize) override;

    // --- World object and group
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    // Also makes the run-control commands of the new world's document.
    void SetSubject(TWorldObject* world) override;
    void OnObjectAdded(TWorldObject* object) override;
    void OnChildRemoved(TWorldObject* child) override;
    void OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) override;
    // An object leaving the world leaves the history too.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    // --- For tests and the exports
    const ObservableList& GetTrackedObjects() const { return tracked_; }
    const TSortedObjectArray& GetBodies() const { return bodies_; }
    const TSortedObjectArray& GetCoords() const { return coords_; }
    const TSortedObjectArray& GetMeters() const { return meters_; }
    const TIndexedArray<TWorldObject*>& GetConstraints() const { return constraints_; }
    CRunControlHandler* GetRunControlHandler() const { return runControlHandler_.get(); }

private:
    struct StateObject {
        TWorldObject* object;
        long count;  // its state values when the world was written
    };

    // A run asked for while frames are held after the world changed: the
    // frames go first.
    void EraseHeldFrames();
    // Fills the record of the last frame from the objects' stored states,
    // so that the engine goes on from there.
    void SeedEngineState();
    // After a stop: an engine that counted a frame the history never
    // recorded is made to load and seed again.
    void KeepEngineInStep();
    // The engine's description no longer matches the objects: the run stops
    // and the next one loads again.
    void InvalidateEngineWorld();
    void MarkModified();
    void AnnounceNotice(FourCC tag);
    void WriteLastState(ObjectStreamWriter* writer);
    // The values of a state object for one frame, counted as written.
    long StoreState(const StateObject& state, long frame, const double* values);
    long LoadState(const StateObject& state, long frame, double* values);
    // True when the object was one of stateObjects_.
    bool ForgetStateObject(TWorldObject* object);
    void CloseStateGaps();
    void IndexStateObjects();

    std::atomic<long> skipCount_{1};
    bool restoring_ = false;
    long currentFrame_ = -1;
    long lastFrame_ = -1;
    // Without maintain history: the number of the newest frame computed.
    long reachedFrame_ = -1;
    ObservableList tracked_{false};
    TSortedObjectArray meters_{TSortedObjectArray::kByIdentifier};
    TSortedObjectArray bodies_{TSortedObjectArray::kByIdentifier};
    TSortedObjectArray coords_{TSortedObjectArray::kByIdentifier};
    TPlacedArray<TWorldObject> constraints_{6};
    std::vector<StateObject> stateObjects_;
    // Where each object of stateObjects_ stands; an object that leaves is
    // cleared from its place (a gap), and the gaps close before the list is
    // next walked.
    std::unordered_map<const TWorldObject*, size_t> statePlaces_;
    bool stateGaps_ = false;
    bool worldLoaded_ = false;
    bool bufferSized_ = false;
    bool eraseLock_ = false;
    // Open frame holds, and whether an erase was asked for during them.
    int frameHolds_ = 0;
    bool eraseHeld_ = false;
    bool maintainHistory_ = true;
    // How the frame record was laid out by the last WriteWorld.
    long writtenBodies_ = 0;
    long writtenCoords_ = 0;
    long writtenFrameSize_ = 0;
    std::vector<double> scratch_;
    std::unique_ptr<CRunControlHandler> runControlHandler_;
};
