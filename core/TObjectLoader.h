#pragma once
// Runs a whole load of a tagged object stream into a target object (the
// world): chooses the reader by the stream's first four bytes ("FzzX" the
// binary form, anything else the text form), reads, lets the loaded objects
// complete themselves and join the target, and enters them into an undoable
// action so that undo removes them.
//
// A load either succeeds as a whole or leaves the target as it was: when
// reading or finishing fails, every object the load made is destroyed, none is
// added to the target or to the action, and the exception passes on.

#include "core/FourCC.h"
#include "core/TObjectStreamReader.h"

class Observable;
class TByteStream;
class EditRecorder;
class TWorldObject;

class TObjectLoader {
public:
    TObjectLoader(TWorldObject* target, bool merge);
    virtual ~TObjectLoader() = default;
    TObjectLoader(const TObjectLoader&) = delete;
    TObjectLoader& operator=(const TObjectLoader&) = delete;

    // Loads whatever the loader stands for.
    virtual void Load(EditRecorder* action) = 0;

    // Reads the whole stream into the target; the stream is closed afterwards,
    // also when the load fails. With an undoable action every loaded object is
    // entered as absent before and whole after.
    void LoadStream(TByteStream* stream, EditRecorder* action);

    // Blocks whose class tag the filter claims are skipped.
    void SetTagFilter(StreamTagFilter filter) { tagFilter_ = filter; }
    // An observer that hears the reader's notices during a load ("Done" once
    // the loaded objects are in the target), and its end.
    void SetReaderObserver(Observable* observer) { readerObserver_ = observer; }

    TWorldObject* GetTarget() const { return target_; }
    bool GetMergeFlag() const { return merge_; }
    // The objects the last load marked (record 667), or null.
    TWorldObject* GetFirstMarkedObject() const { return marked_[0]; }
    TWorldObject* GetSecondMarkedObject() const { return marked_[1]; }

private:
    StreamTagFilter tagFilter_ = nullptr;
    TWorldObject* target_;
    TWorldObject* marked_[2] = {nullptr, nullptr};
    bool merge_;
    Observable* readerObserver_ = nullptr;
};
