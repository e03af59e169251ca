#include "document/run/KHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/CoreClasses.h"
#include "core/CoordinateFrame.h"
#include "core/FlagScope.h"
#include "core/Interruption.h"
#include "core/Quaternion.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "document/C3DDoc.h"
#include "document/DocumentWindows.h"
#include "document/run/CRunControlHandler.h"
#include "document/run/RunThreadControl.h"
#include "document/run/TEngineSettings.h"
#include "model/BodyFrameRecord.h"
#include "model/RunServices.h"
#include "model/T3DObject.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TJointBase.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "platform/Guard.h"

namespace {

// The first slot holding exactly this object (not merely an equal key), or 0.
long IndexOfObject(const TIndexedArray<TWorldObject*>& array, const TWorldObject* object) {
    for (long i = 1; i <= array.GetCount(); ++i)
        if (array[i] == object) return i;
    return 0;
}

// The same in an array kept in order of identifier, which holds objects of
// the `kind` only: the slots of the object's identifier are found by binary
// search. Should the object be of the kind and not be found so (the array
// is out of order), the array is walked.
long IndexOfObject(const TSortedObjectArray& array, const TWorldObject* object, FourCC kind) {
    TWorldObject* key = const_cast<TWorldObject*>(object);
    if (long at = array.Find(key)) {
        const int32_t id = object->GetId();
        while (at > 1 && array[at - 1]->GetId() == id) --at;
        for (; at <= array.GetCount() && array[at]->GetId() == id; ++at)
            if (array[at] == object) return at;
    }
    if (!object->IsKindOfTag(kind)) return 0;
    return IndexOfObject(static_cast<const TIndexedArray<TWorldObject*>&>(array), object);
}

bool RemoveObject(TSortedObjectArray& array, const TWorldObject* object, FourCC kind) {
    const long at = IndexOfObject(array, object, kind);
    if (at) array.RemoveAt(at);
    return at != 0;
}

double ClampPosition(double value) {
    if (std::isnan(value) || value > KHistory::kPositionLimit) return KHistory::kFarPosition;
    if (value < -KHistory::kPositionLimit) return -KHistory::kFarPosition;
    return value;
}

Quaternion QuaternionOf(const CoordinateFrame& frame) {
    Matrix34 m;
    frame.GetOrientation().GetMatrix34(m);
    return Quaternion(m);
}

// Position, quaternion and (when given) velocity as a frame record lays
// them out.
double* PutFrame(double* at, const CoordinateFrame& frame) {
    const Vector3& origin = frame.GetOrigin();
    const Quaternion q = QuaternionOf(frame);
    const double values[7] = {origin.x, origin.y, origin.z, q.W(), q.X(), q.Y(), q.Z()};
    std::copy(values, values + 7, at);
    return at + 7;
}

double* PutVelocity(double* at, const TVelocity& velocity) {
    const double values[6] = {velocity.linear.x,  velocity.linear.y,  velocity.linear.z,
                              velocity.angular.x, velocity.angular.y, velocity.angular.z};
    std::copy(values, values + 6, at);
    return at + 6;
}

// The body's place and velocity at a frame: the stored ones, or the present
// ones when the frame was not recorded for it.
void BodyStateAt(TMassBody& body, long frame, CoordinateFrame& place, TVelocity& velocity) {
    if (const BodyFrameRecord* record = body.GetFrameRecord(frame)) {
        place = record->frame;
        velocity = record->velocity;
    } else {
        place = body.GetWorldFrame();
        body.GetVelocity(velocity);
    }
}

// A synchronous run stops only when a script driving the program is
// interrupted (Ctrl+C, its own signal handler): the engine then abandons the
// frame it computes, and the frames before it stay.
void SynchronousProgressCallback(pd_long* stop, double*, double*, double*) {
    if (stop) *stop = interruption::Requested() ? 1 : 0;
}

}  // namespace

KHistory::KHistory() : TEngineWorld(true, true) {}

KHistory::~KHistory() { StopRun(); }

std::unique_ptr<TaggedObject> KHistory::CreateObject() { return std::make_unique<KHistory>(); }

const ClassTagEntry& KHistory::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(RunHistoryServices::kHistoryTag));
    return entry;
}

void KHistory::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(RunHistoryServices::kHistoryTag); }

// --- Frames

void KHistory::GoToFrame(long frame) {
    if (!maintainHistory_ && frame > 0) frame = 0;
    if (frame == currentFrame_ && maintainHistory_) return;
    {
        // Restoring frames must not erase them.
        FlagScope restoring(restoring_);
        currentFrame_ = frame;
        TIndexedArrayIterator<TWorldObject*> it(&tracked_);
        while (it.Next())
            if (TWorldObject* object = *it.Current()) object->RestoreFrame(frame);
    }
    AnnounceNotice(tags::kFrameShown);
    // Someone hearing "dFRM" may have moved on to another frame (a run
    // control resetting the run): that frame has been announced already.
    if (lastFrame_ == frame && currentFrame_ == frame) AnnounceNotice(tags::kNewestFrameShown);
}

void KHistory::EraseHistory() {
    if (restoring_ || eraseLock_) return;
    if (frameHolds_ > 0) {
        StopRun();
        ClearLoadFlags();
        eraseHeld_ = true;
        return;
    }
    StopRun();
    MarkModified();
    ClearLoadFlags();
    reachedFrame_ = -1;
    if (lastFrame_ < 0) return;
    currentFrame_ = -1;
    lastFrame_ = -1;
    TIndexedArrayIterator<TWorldObject*> it(&tracked_);
    while (it.Next())
        if (TWorldObject* object = *it.Current()) object->EraseHistoryAfter(-1);
}

RunHistoryServices::FrameHold KHistory::HoldFrames() {
    ++frameHolds_;
    return FrameHold{currentFrame_, eraseHeld_};
}

void KHistory::ReleaseFrames(const FrameHold& hold, bool reverted, bool showHeldFrame) {
    if (frameHolds_ > 0) --frameHolds_;
    if (reverted) eraseHeld_ = hold.requested;
    if (frameHolds_ == 0 && std::exchange(eraseHeld_, false)) EraseHistory();
    // An outer hold decides what is shown once it ends; frames that went
    // cannot be shown.
    if (showHeldFrame && frameHolds_ == 0 && lastFrame_ >= 0 && hold.frame <= lastFrame_) GoToFrame(hold.frame);
}

void KHistory::EraseHeldFrames() {
    if (!eraseHeld_) return;
    // The world has changed under a hold that is still open: what a run
    // would replay or go on from is no longer this world's.
    eraseHeld_ = false;
    const int holds = std::exchange(frameHolds_, 0);
    EraseHistory();
    frameHolds_ = holds;
}

void KHistory::SetMaintainHistory(bool maintain) {
    if (maintain == maintainHistory_) return;
    maintainHistory_ = maintain;
    EraseHistory();
}

void KHistory::SetSkipCount(long skip) { skipCount_.store(std::max(1L, skip)); }

bool KHistory::SetEraseLock(bool locked) {
    const bool previous = eraseLock_;
    eraseLock_ = locked;
    return previous;
}

double KHistory::GetCurrentTime() {
    double frameTime = TEngineSettings::kDefaultAnimationStep;
    if (TWorld* world = GetWorldOf(this))
        if (auto* settings = dynamic_cast<TEngineSettings*>(world->FindObjectByTag(EngineSettingsServices::kSettingsTag)))
            frameTime = settings->GetFrameTime();
    return static_cast<double>(GetShownFrameNumber()) * frameTime;
}

void KHistory::ClearLoadFlags() {
    worldLoaded_ = false;
    bufferSized_ = false;
}

void KHistory::RecordFrame(long frame) {
    if (!worldLoaded_) return;
    const uint8_t* record = GetFrameRecord(frame);
    // Only what the last WriteWorld laid out is read, never past it.
    if (!record || GetFrameRecordSize() < writtenFrameSize_) return;
    scratch_.resize(static_cast<size_t>(writtenFrameSize_ / 8));
    if (writtenFrameSize_ > 0) std::memcpy(scratch_.data(), record, static_cast<size_t>(writtenFrameSize_));
    const long stored = (!maintainHistory_ && frame > 0) ? 0 : frame;

    const double* at = scratch_.data();
    for (long i = 1; i <= writtenBodies_; ++i, at += kBodyValues) {
        auto* body = dynamic_cast<TMassBody*>(bodies_[i]);
        if (!body) continue;
        const double position[3] = {ClampPosition(at[0]), ClampPosition(at[1]), ClampPosition(at[2])};
        const CoordinateFrame place(Quaternion(at[3], Vector3(at[4], at[5], at[6])), position);
        body->StoreFrameMotion(stored, place, TVelocity(at[7], at[8], at[9], at[10], at[11], at[12]));
    }
    // A coord's world frame follows its body: its values are not needed.
    at += kCoordValues * writtenCoords_;
    CloseStateGaps();
    for (const StateObject& state : stateObjects_) {
        StoreState(state, stored, at);
        at += state.count;
    }
    lastFrame_ = std::max(lastFrame_, stored);
    if (!maintainHistory_) reachedFrame_ = frame;
    MarkModified();
}

long KHistory::StoreState(const StateObject& state, long frame, const double* values) {
    // An object whose count grew since the world was written reads zeros for
    // the values the engine did not compute.
    const long now = state.object->GetStateValueCount();
    if (now <= state.count) return state.object->StoreFrameState(frame, values);
    std::vector<double> padded(values, values + state.count);
    padded.resize(static_cast<size_t>(now), 0.0);
    return state.object->StoreFrameState(frame, padded.data());
}

long KHistory::LoadState(const StateObject& state, long frame, double* values) {
    const long now = state.object->GetStateValueCount();
    if (now <= state.count) return state.object->LoadFrameState(frame, values);
    std::vector<double> all(static_cast<size_t>(now), 0.0);
    const long written = state.object->LoadFrameState(frame, all.data());
    std::copy(all.begin(), all.begin() + state.count, values);
    return written;
}

bool KHistory::RepaintViewNow() {
    TWorld* world = GetWorldOf(this);
    C3DDoc* document = world ? world->GetDocument() : nullptr;
    if (!document) return false;
    for (DocumentView* view : document->GetViews())
        if (view && view->RepaintFrameNow()) return true;
    return false;
}

void KHistory::MarkModified() {
    TWorld* world = GetWorldOf(this);
    if (C3DDoc* document = world ? world->GetDocument() : nullptr) document->SetModifiedFlag(true);
}

void KHistory::AnnounceNotice(FourCC tag) { AnnounceChange(nullptr, tag); }

// --- Runs

bool KHistory::IsRunning() const { return RunThreadControl::Global().GetRunningHistory() == this; }

bool KHistory::IsRunningForward() const {
    const RunThreadControl& control = RunThreadControl::Global();
    return IsRunning() && control.GetRunFrame() < control.GetTargetFrame();
}

bool KHistory::IsRunningBackward() const {
    const RunThreadControl& control = RunThreadControl::Global();
    return IsRunning() && control.GetTargetFrame() < control.GetRunFrame();
}

void KHistory::StartRun(long target) {
    EraseHeldFrames();
    target = std::max(0L, target);
    // Without maintain history only the newest frame is kept, and the state
    // the run started from is gone: there is no going back.
    if (target == GetShownFrameNumber() || (!maintainHistory_ && target < GetShownFrameNumber())) return;
    RunThreadControl& control = RunThreadControl::Global();
    if (KHistory* other = control.GetRunningHistory()) other->StopRun();
    // Someone hearing of that stop started a run of their own: it stays.
    if (control.GetRunningHistory() || control.HasThread()) return;
    const ui::TargetId window = GetRunMessageTarget();
    if (!window || !ui::Loop::Current()) return;
    KeepEngineInStep();
    if (maintainHistory_)
        control.SetRequest(this, target, currentFrame_, lastFrame_, window);
    else
        control.SetRequest(this, target, GetShownFrameNumber(), GetShownFrameNumber(), window);
    control.Start();
    AnnounceNotice(tags::kRunStarted);
}

void KHistory::Run() {
    if (!IsRunningForward()) StartRun(1000000);
}

void KHistory::StopRun() {
    if (IsRunning()) RunThreadControl::Global().Stop();
}

void KHistory::Reset() {
    StopRun();
    if (lastFrame_ >= 0) GoToFrame(0);
}

void KHistory::ToggleRun() {
    if (IsRunning())
        StopRun();
    else
        Run();
}

bool KHistory::RunTo(long target, bool show) {
    EraseHeldFrames();
    target = std::max(0L, target);
    if (KHistory* other = RunThreadControl::Global().GetRunningHistory()) other->StopRun();
    KeepEngineInStep();
    // Without maintain history only the newest frame is kept, and the state
    // the run started from is gone: there is no going back.
    if (!maintainHistory_ && target < GetShownFrameNumber()) return false;
    long f = GetShownFrameNumber();
    // Counted here, not read back from the history: with maintain history
    // off every frame is stored as frame 0.
    long computed = maintainHistory_ ? lastFrame_ : f;
    const long skip = GetSkipCount();
    while (f != target) {
        if (interruption::Requested()) return false;
        if (computed < target && f == computed) {
            if (!worldLoaded_) Load();
            terrors errors{};
            ClearErrorRecord(errors);
            if (!TEngineWorld::Run(&SynchronousProgressCallback, errors, show)) {
                // An engine that answered a question may have counted a frame
                // that is not recorded.
                ClearLoadFlags();
                return false;
            }
            try {
                RecordFrame(computed + 1);
            } catch (...) {
                // A frame that could not be recorded whole (memory ran out)
                // leaves no part of it behind, and the engine, which counted
                // it, starts again from the history at the next run.
                ClearLoadFlags();
                TIndexedArrayIterator<TWorldObject*> it(&tracked_);
                while (it.Next())
                    if (TWorldObject* object = *it.Current()) object->EraseHistoryAfter(lastFrame_);
                throw;
            }
            ++computed;
            f = computed;
        } else if (f < target) {
            f = std::min({f + skip, target, computed});
        } else {
            f = std::max(f - skip, target);
        }
        if (show) GoToFrame(f);
    }
    if (!show) GoToFrame(target);
    return true;
}

int KHistory::OnRunSyncRequest() {
    if (!IsRunning()) return 1;
    try {
        Load();
    } catch (...) {
        ui::ReportCurrentException();
        StopRun();
        return 1;
    }
    RunThreadControl::Global().Signal();
    return 1;
}

int KHistory::OnRunFrameComputed(bool release) {
    RunThreadControl& control = RunThreadControl::Global();
    if (!IsRunning()) return 0;
    const uint64_t run = control.GetRunGeneration();
    const long frame = control.GetRunFrame();
    int handled = 0;
    if (currentFrame_ != frame) {
        try {
            if (lastFrame_ < frame) RecordFrame(frame);
            GoToFrame(frame);
        } catch (...) {
            ui::ReportCurrentException();
            StopRun();
            return 1;
        }
        handled = 1;
    }
    // A frame shown already is released too, or the run thread would wait
    // for ever. A run started while the frame was shown is not this one.
    if (release && control.GetRunGeneration() == run && IsRunning()) control.SetReleasePending();
    return handled;
}

int KHistory::OnRunErrorOccurred() {
    if (!IsRunning()) return 1;
    RunThreadControl& control = RunThreadControl::Global();
    bool goOn = false;
    try {
        terrors& errors = control.GetErrorRecord();
        goOn = HandleEngineError(errors.result, errors);
    } catch (...) {
        ui::ReportCurrentException();
    }
    if (goOn) {
        control.Signal();
        return 1;
    }
    // The engine counted the frame it asked about; the history did not.
    ClearLoadFlags();
    StopRun();
    return 1;
}

int KHistory::OnRunCompleted() {
    StopRun();
    return 1;
}

void KHistory::ResumePendingRun() { RunThreadControl::Global().ResumePendingRun(); }

void KHistory::OnRunStopped() {
    KeepEngineInStep();
    AnnounceNotice(tags::kRunStopped);
}

void KHistory::KeepEngineInStep() {
    if (worldLoaded_ && maintainHistory_ && GetFrameCount() != lastFrame_ + 1) ClearLoadFlags();
}

void KHistory::InvalidateEngineWorld() {
    StopRun();
    ClearLoadFlags();
}

// --- Engine world

void KHistory::Load() {
    worldLoaded_ = false;
    TEngineWorld::Load();
    worldLoaded_ = true;
    if (lastFrame_ >= 0 && GetFrameCount() == 0) {
        SeedEngineState();
        SetFrameCount(static_cast<int32_t>((maintainHistory_ ? lastFrame_ : reachedFrame_) + 1));
    }
}

void KHistory::WriteWorld(TObjectStreamWriter& writer, long& frameSize) {
    stateObjects_.clear();
    statePlaces_.clear();
    stateGaps_ = false;
    frameSize = 0;
    const auto describe = [&](TWorldObject* object) {
        // The engine computes state values only for the objects it was given.
        if (!writer.WriteObjectFor(object, kEngineDescriptionPurpose)) return;
        const long count = object->GetStateValueCount();
        if (count > 0) {
            stateObjects_.push_back({object, count});
            frameSize += 8 * count;
        }
    };
    for (long i = 1; i <= bodies_.GetCount(); ++i) {
        describe(bodies_[i]);
        frameSize += 8 * kBodyValues;
    }
    for (long i = 1; i <= coords_.GetCount(); ++i) {
        describe(coords_[i]);
        frameSize += 8 * kCoordValues;
    }
    if (TWorld* world = GetWorldOf(this)) {
        TIndexedArrayIterator<TWorldObject*> it(const_cast<ObservableList*>(&world->GetChildren()));
        while (it.Next()) {
            TWorldObject* child = *it.Current();
            if (!child || child->IsKindOfTag(tags::kMass) || child->IsKindOfTag(tags::kCoord)) continue;
            if (auto* constraint = dynamic_cast<TConstraint*>(child))
                if (dynamic_cast<TJointBase*>(constraint->GetElement()) && !constraint->IsActive()) continue;
            describe(child);
        }
    }
    std::stable_sort(stateObjects_.begin(), stateObjects_.end(), [](const StateObject& a, const StateObject& b) {
        return a.object->GetId() < b.object->GetId();
    });
    stateGaps_ = false;
    IndexStateObjects();
    writtenBodies_ = bodies_.GetCount();
    writtenCoords_ = coords_.GetCount();
    writtenFrameSize_ = frameSize;
}

void KHistory::ResizeBuffer(long frameSize) {
    if (bufferSized_) return;
    TEngineWorld::ResizeBuffer(frameSize);
    bufferSized_ = true;
}

void KHistory::SeedEngineState() {
    uint8_t* record = GetFrameRecord(lastFrame_);
    if (!record || GetFrameRecordSize() < writtenFrameSize_) return;
    std::vector<double> values(static_cast<size_t>(writtenFrameSize_ / 8), 0.0);
    double* at = values.data();
    for (long i = 1; i <= writtenBodies_; ++i) {
        if (auto* body = dynamic_cast<TMassBody*>(bodies_[i])) {
            CoordinateFrame place;
            TVelocity velocity;
            BodyStateAt(*body, lastFrame_, place, velocity);
            PutVelocity(PutFrame(at, place), velocity);
        }
        at += kBodyValues;
    }
    for (long i = 1; i <= writtenCoords_; ++i) {
        auto* coord = dynamic_cast<TCoord*>(coords_[i]);
        if (coord) {
            CoordinateFrame place = coord->GetWorldFrame();
            // On a body, the coord sits where the body was at that frame.
            if (auto* body = dynamic_cast<TMassBody*>(coord->GetBody()))
                if (const BodyFrameRecord* stored = body->GetFrameRecord(lastFrame_))
                    place = stored->frame * coord->GetFrameRelativeTo(body);
            PutFrame(at, place);
        }
        at += kCoordValues;
    }
    CloseStateGaps();
    for (const StateObject& state : stateObjects_) {
        LoadState(state, lastFrame_, at);
        at += state.count;
    }
    if (!values.empty()) std::memcpy(record, values.data(), values.size() * sizeof(double));
}

// --- Records

bool KHistory::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kMaintainRecord:
            maintainHistory_ = reader->ReadBool();
            return true;
        case kFramesRecord: {
            reader->ReadLong();
            lastFrame_ = std::max(-1L, reader->ReadLong());
            reachedFrame_ = lastFrame_;
            const long current = std::clamp(reader->ReadLong(), -1L, lastFrame_);
            GoToFrame(current);
            return true;
        }
        case kSkipRecord:
            SetSkipCount(reader->ReadLong());
            return true;
        default:
            return TEngineWorld::ReadRecord(kind, reader);
    }
}

bool KHistory::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kMaintainRecord:
            writer->WriteBool(maintainHistory_);
            return true;
        case kFramesRecord:
            writer->WriteLong(0);
            writer->WriteLong(lastFrame_);
            writer->WriteLong(currentFrame_);
            return true;
        case kLastStateRecord:
            WriteLastState(writer);
            return true;
        case kSkipRecord:
            writer->WriteLong(GetSkipCount());
            return true;
        default:
            return TEngineWorld::WriteRecord(kind, writer);
    }
}

void KHistory::WriteRecords(ObjectStreamWriter* writer) {
    for (long kind : {kMaintainRecord, kFramesRecord, kLastStateRecord, kSkipRecord})
        writer->WriteRecord(this, kind, 0);
    TEngineWorld::WriteRecords(writer);
}

void KHistory::WriteLastState(ObjectStreamWriter* writer) {
    writer->WriteLong(lastFrame_);
    if (lastFrame_ < 0) {
        writer->WriteLong(0);
        return;
    }
    std::vector<double> values;
    for (long i = 1; i <= bodies_.GetCount(); ++i) {
        auto* body = dynamic_cast<TMassBody*>(bodies_[i]);
        if (!body) continue;
        CoordinateFrame place;
        TVelocity velocity;
        BodyStateAt(*body, lastFrame_, place, velocity);
        const size_t at = values.size();
        values.resize(at + kBodyValues);
        PutVelocity(PutFrame(values.data() + at, place), velocity);
    }
    for (long i = 1; i <= coords_.GetCount(); ++i) {
        auto* coord = dynamic_cast<TCoord*>(coords_[i]);
        if (!coord) continue;
        const size_t at = values.size();
        values.resize(at + kCoordValues);
        PutFrame(values.data() + at, coord->GetWorldFrame());
    }
    for (long i = 1; i <= meters_.GetCount(); ++i) {
        TWorldObject* meter = meters_[i];
        const long columns = meter->GetStateValueCount();
        if (columns <= 0) continue;
        const size_t at = values.size();
        values.resize(at + static_cast<size_t>(columns), 0.0);
        meter->LoadFrameState(lastFrame_, values.data() + at);
    }
    writer->WriteLong(static_cast<long>(values.size()));
    for (double value : values) writer->WriteReal(value);
}

void KHistory::SetSubject(TWorldObject* world) {
    TEngineWorld::SetSubject(world);
    runControlHandler_.reset();
    if (world) runControlHandler_ = std::make_unique<CRunControlHandler>(this, world);
}

// --- Tracking

void KHistory::OnObjectAdded(TWorldObject* object) {
    TEngineWorld::OnObjectAdded(object);
    if (!object || object == this || tracked_.FindObservable(object)) return;
    TIndexedArray<TWorldObject*>* typed = nullptr;
    if (object->IsKindOfTag(tags::kmetr))
        typed = &meters_;
    else if (object->IsKindOfTag(tags::kMass))
        typed = &bodies_;
    else if (object->IsKindOfTag(tags::kCoord))
        typed = &coords_;
    else if (object->IsKindOfTag(tags::kCnst))
        typed = &constraints_;

    if (typed) {
        EraseHistory();
        tracked_.InsertAt(object, 1);
        AddChild(object);
        typed->Add(object);
        // Also while erasing is locked: the description has another object.
        InvalidateEngineWorld();
    } else if (object->GetClassTag() == EngineSettingsServices::kSettingsTag) {
        AddChild(object);
        tracked_.Add(object);
    } else if (object->IsKindOfTag(tags::kGlobalConstant)) {
        EraseHistory();
        AddChild(object);
        tracked_.Add(object);
    } else {
        if (object->GetStateValueCount() != 0) AddChild(object);
        tracked_.Add(object);
    }
    if (currentFrame_ >= 0) {
        FlagScope restoring(restoring_);
        object->RestoreFrame(currentFrame_);
    }
}

void KHistory::OnChildRemoved(TWorldObject* child) {
    bool typed = RemoveObject(meters_, child, tags::kmetr) || RemoveObject(bodies_, child, tags::kMass) ||
                 RemoveObject(coords_, child, tags::kCoord);
    if (!typed) {
        if (const long at = constraints_.Find(child)) {
            constraints_.RemoveAt(at);
            typed = true;
        }
    }
    if (const long at = tracked_.FindObservable(child)) tracked_.RemoveAt(at);
    const bool stateful = ForgetStateObject(child);
    if (typed) EraseHistory();
    if (typed || stateful) InvalidateEngineWorld();
    TEngineWorld::OnChildRemoved(child);
}

bool KHistory::ForgetStateObject(TWorldObject* object) {
    // Taken out of its place at once; the list closes up before it is next
    // walked (many objects leave at once).
    auto place = statePlaces_.find(object);
    if (place == statePlaces_.end()) return false;
    stateObjects_[place->second].object = nullptr;
    statePlaces_.erase(place);
    stateGaps_ = true;
    return true;
}

void KHistory::CloseStateGaps() {
    if (!stateGaps_) return;
    stateGaps_ = false;
    std::erase_if(stateObjects_, [](const StateObject& s) { return s.object == nullptr; });
    IndexStateObjects();
}

void KHistory::IndexStateObjects() {
    statePlaces_.clear();
    for (size_t i = 0; i < stateObjects_.size(); ++i) statePlaces_.emplace(stateObjects_[i].object, i);
}

void KHistory::OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) {
    if (tag == tags::kEngineChange || tag == tags::kMove || tag == SizeChangeNotice::kTag) {
        EraseHistory();
    } else if (tag == TWorldObject::kIdNotice) {
        // The description lists objects by identifier.
        InvalidateEngineWorld();
        meters_.Sort();
        bodies_.Sort();
        coords_.Sort();
    }
    TEngineWorld::OnChildChanged(tag, notice, child);
}

void KHistory::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    TWorld* world = GetWorldOf(this);
    if (tag == tags::kChildRemoved && world && sender == static_cast<Observable*>(world)) {
        if (const auto* removed = dynamic_cast<const TObjectNotice*>(&notice)) {
            TWorldObject* object = removed->GetObject();
            if (object && object != this) {
                if (HasChild(object))
                    RemoveChild(object);
                else if (const long at = tracked_.FindObservable(object))
                    tracked_.RemoveAt(at);
            }
        }
    }
    TEngineWorld::Notify(tag, notice, sender);
}
