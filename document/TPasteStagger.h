#pragma once
// Moves repeated pastes of one copy aside so that they do not land on top of
// each other ("Stag", one per document, made by the first Copy or Cut and
// written with the document). A copy or cut stamps its stream with a new
// clipboard id; a paste that reads the stamp compares it with the id this
// document last made or pasted: a new id starts the count again. After a
// Copy the first paste lands one step aside, the next two steps, and so on;
// after a Cut the first paste lands in place.
//
// The step is worked out at the first offset paste from the box around the
// pasted objects, across the narrower of x and y, one grid spacing wider,
// snapped to the grid; offsets are taken in the edit plane's axes.

#include <cstdint>
#include <memory>

#include "core/ObservableList.h"
#include "core/TGroup.h"
#include "core/Vector3.h"
#include "resources/CommandIds.h"

class TPasteStagger : public TGroup {
public:
    static constexpr FourCC kStaggerTag{"Stag"};

    // Records: the stagger's state with the document; the stamp of a copy
    // and of a cut.
    static constexpr long kStateRecord = 200112;
    static constexpr long kCopyStampRecord = 200113;
    static constexpr long kCutStampRecord = 200114;
    static constexpr long kCopyPurpose = cmd::kCopy;
    static constexpr long kCutPurpose = cmd::kCut;

    TPasteStagger();
    ~TPasteStagger() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // --- Stream
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    // The stamps change the stagger itself: it makes (or pastes) that copy.
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    // 200112, then the group's records.
    void WriteRecords(ObjectStreamWriter* writer) override;
    // For Copy the stamp 200113, for Cut 200114 (answering true).
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;

    // --- Pasting
    // A paste begins: no stamp read yet.
    void BeginPaste();
    // The 3D objects of the list take part in the paste.
    void CollectPastedObjects(const ObjectArray& objects);
    // When the pasted stream carried a stamp, moves the pasted objects.
    void EndPaste();
    // Raises the count and moves the top-level pasted objects count steps
    // across the edit plane (deriving the step first when the count was 0 or
    // less); the pasted objects are forgotten.
    void OffsetPastedObjects();

    int32_t GetClipboardId() const { return clipboardId_; }
    int32_t GetPasteCount() const { return pasteCount_; }
    const Vector3& GetStep() const { return step_; }
    bool IsPending() const { return pending_; }
    const ObservableList& GetPastedObjects() const { return *pasted_; }
    // Stamp and count as they were before a copy that did not reach the
    // clipboard.
    void RestoreStamp(int32_t clipboardId, int32_t pasteCount);

private:
    void DeriveStep();
    void ReadStamp(ObjectStreamReader* reader, int32_t countForNewId);
    // A clipboard id no other stagger of this process gives at the same tick.
    int32_t NewClipboardId() const;

    int32_t clipboardId_ = 0;
    Vector3 step_;
    int32_t pasteCount_ = 0;
    bool pending_ = false;
    std::unique_ptr<ObservableList> pasted_;
    // Tells this stagger's stamps from those of other documents' staggers.
    uint32_t serial_;
};
