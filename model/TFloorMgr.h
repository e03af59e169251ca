#pragma once
// The world's ground ("tile"): one anchored box body named "Ground", laid
// under the workspace with its top at z = 0. The manager toggles it on and
// off, keeps track of it across saving and loading, and takes it along when
// it goes.

#include <memory>

#include "core/TGroup.h"

class TBoxBody;

class TFloorMgr : public TGroup {
public:
    // The manager's class tag.
    static constexpr FourCC kFloorManagerTag{"tile"};
    // The floor reference.
    static constexpr long kFloorRecord = 100004;
    // The ground toggle command and the ground's name.
    static constexpr unsigned kToggleCommand = 9073;
    static constexpr unsigned kGroundName = 1814;

    TFloorMgr();
    // Destroys the ground.
    ~TFloorMgr() override;

    // The registry factory for "tile".
    static std::unique_ptr<TaggedObject> CreateObject();

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    TBoxBody* GetFloor() const { return floor_; }
    // *out tells whether there is a ground; always answers true.
    virtual bool HasFloor(bool* out) const;
    // Destroys the ground when there is one; otherwise lays a new one under
    // the space manager's workspace (nothing without a space manager or with
    // an empty workspace).
    void ToggleFloor();
    // The ground as read from a document; an object that is not a box leaves
    // the floor as it is.
    void SetFloorReference(TWorldObject* object);

    CommandSource* GetCommandHandler() const { return handler_.get(); }
    // kToggleCommand: the ground toggle action.
    std::unique_ptr<EditRecorder> CreateCommandAction(unsigned commandId) override;

    // --- World object
    void OnObjectDeleted(Observable* object, bool flag) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    // The floor reference, then the group's records.
    void WriteRecords(ObjectStreamWriter* writer) override;
    void SetSubject(TWorldObject* world) override;

private:
    void SetFloor(TBoxBody* floor);

    TBoxBody* floor_ = nullptr;  // observed
    std::unique_ptr<CommandSource> handler_;
};
