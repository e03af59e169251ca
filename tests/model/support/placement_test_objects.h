#pragma once
// Stand-ins for the placement tests: a body with a settable box and velocity,
// a constraint with attachments and loads, a space manager that counts what
// it is asked, an edit action that records what objects put into it, and a
// global constant.

#include <string>
#include <utility>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/EditRecorder.h"
#include "core/TGroup.h"
#include "model/InteractionServices.h"
#include "model/TBodyBase.h"
#include "model/TGlobalConstant.h"
#include "support/space_manager_defaults.h"

namespace placement_test {

inline constexpr FourCC kBodyTag("tPBd");        // under "Mass"
inline constexpr FourCC kConstraintTag("tPCn");  // under "Cnst"

// Registers the model's classes, the placement classes and the stand-ins
// (idempotent). The space manager stand-in is not attached here.
void RegisterPlacementTestClasses();
// Makes the stand-in space manager the class behind "SMgr" for its life;
// then the factory before it comes back.
class StandInSpaceManagerClass {
public:
    StandInSpaceManagerClass();
    ~StandInSpaceManagerClass();
    StandInSpaceManagerClass(const StandInSpaceManagerClass&) = delete;
    StandInSpaceManagerClass& operator=(const StandInSpaceManagerClass&) = delete;

private:
    ClassFactory previous_ = nullptr;
};

class StandInBody : public TBodyBase {
public:
    StandInBody();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void GetBoundingBox(TBoundingBox& out) const override { out = box; }
    void GetVelocity(TVelocity& out) const override { out = velocity; }

    // Takes the new box and announces "Siz3" with the old and the new one.
    void Resize(const TBoundingBox& newBox);

    TBoundingBox box;
    TVelocity velocity;
};

class StandInConstraint : public TWorldObject, public AttachmentUser {
public:
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // Appends the object and records this constraint as its user.
    void Attach(T3DObject* object);

    void UpdateActive(bool force) override { updates.push_back(force); }
    bool IsPointToPoint() const override { return pointToPoint; }
    long GetAttachmentCount() const override { return static_cast<long>(attachments.size()); }
    T3DObject* GetAttachment(long index) const override {
        return index >= 1 && index <= GetAttachmentCount() ? attachments[static_cast<size_t>(index - 1)] : nullptr;
    }
    bool GetLoadsAt(long frame, Vector3& f, Vector3& t) override;

    void OnObjectLeaving(TWorldObject* object, EditRecorder* action) override {
        leaving.push_back(object);
        TWorldObject::OnObjectLeaving(object, action);
    }

    std::vector<T3DObject*> attachments;
    bool pointToPoint = false;
    bool hasLoads = true;
    long loadFrame = 0;  // the only frame with loads
    Vector3 force;
    Vector3 torque;
    std::vector<bool> updates;
    std::vector<TWorldObject*> leaving;
};

class StandInSpaceManager : public TGroup, public DefaultSpaceServices {
public:
    StandInSpaceManager() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    double GetSymbolSize() override { return symbolSize; }
    bool IsSnapOn() override { return true; }
    bool SnapValue(double* /*value*/, bool /*onlyIfSnapOn*/) override { return true; }
    void PublishWorldExtentSize() override { ++publishCount; }
    void GetWorkspaceExtent(TBoundingBox& out) override { out.SetZero(); }

    double symbolSize = 0.25;
    int publishCount = 0;
};

// Records what objects put into it.
class RecordingAction : public EditRecorder {
public:
    RecordingAction() : EditRecorder(0) { SetUndoable(true); }
    void AddWholeObject(TWorldObject* object, bool absentBefore, bool absentAfter) override {
        whole.push_back({object, absentBefore, absentAfter});
    }
    void AddChange(TWorldObject* object, long recordKind) override { changes.emplace_back(object, recordKind); }

    struct Whole {
        TWorldObject* object;
        bool absentBefore;
        bool absentAfter;
    };
    std::vector<Whole> whole;
    std::vector<std::pair<TWorldObject*, long>> changes;
};

class StandInGravity : public TGlobalConstant {
public:
    StandInGravity() : TGlobalConstant(FourCC("Grav")) {}
};

// Tells every observer of the object that it leaves the document in the
// action, as the delete command does.
void AnnounceLeaving(TWorldObject* object, EditRecorder* action);

// A box from (x0, y0, z0) to (x1, y1, z1).
TBoundingBox Box(double x0, double y0, double z0, double x1, double y1, double z1);

}  // namespace placement_test
