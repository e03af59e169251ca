#pragma once
// The engine element of every joint-like constraint: rigid, revolute and
// spherical joints, each also on a slot, and (through subclasses) motors,
// rotational spring-dampers and bushings. For the six relative freedoms
// between the constraint's first coord and each further coord it keeps a
// lower and an upper limit, taken from the constraint's free-freedom mask,
// hands the engine one term per locked or bounded freedom, and tests, clamps
// or corrects the relative frames of the coords so that the joint holds
// while the user drags or assembles.
//
// Freedoms 0, 1, 2 are translations along x, y, z and 3, 4, 5 rotations
// about x, y, z, all in the frame of the first coord. A limit pair of 0.0 and
// 0.0 locks a freedom; -infinity and +infinity leave it free.

#include <string>

#include "core/Observable.h"
#include "model/TPowerLawElement.h"

class ObservableList;
class TCoord;
class TWorld;
class Vector3;

// The world's engine settings ("KEng") as the joints need them: the
// tolerances within which a joint counts as holding. The document library's
// settings object implements it.
class EngineSettingsServices {
public:
    // The settings object's class tag.
    static constexpr FourCC kSettingsTag{"KEng"};

    virtual ~EngineSettingsServices() = default;
    // The assembly error, a length.
    virtual double GetAssemblyError() = 0;
    // A tenth of the orientation configuration error, in radians.
    virtual double GetScaledOrientationError() = 0;
};

// The world's engine settings, or null; nothing is created.
EngineSettingsServices* FindEngineSettings(TWorld* world);

class TJointBase : public TPowerLawElement {
public:
    // Records answered for whoever asks for them.
    static constexpr long kJointKindRecord = 100005;
    static constexpr long kLockedGroupsRecord = 100006;
    // The class tag of the plain joint element.
    static constexpr FourCC kJointElementTag{"Jont"};
    // "long": the joint kind.
    static constexpr FourCC kJointKindAttribute{"Joit"};
    // The kind of a joint not yet attached: revolute about z.
    static constexpr long kDefaultJointKind = 2004;
    static constexpr int kFreedomCount = 6;

    TJointBase();
    ~TJointBase() override;

    const ClassTagEntry& GetClassEntry() const override;

    // --- Kind and limits
    long GetJointKind() const { return jointKind_; }
    // A different kind locks every freedom, frees the ones the kind's bits
    // name and marks the owner's terms stale; the same kind does nothing.
    void SetJointKind(long kind);
    // Locks every freedom, then frees the ones the owner's mask names.
    void ResetLimitsFromFreedoms();
    double GetLowerLimit(int freedom) const { return lower_[freedom]; }
    double GetUpperLimit(int freedom) const { return upper_[freedom]; }
    // Pulls a frame (a coord's placement relative to the first coord) back
    // within the limits, allowing the engine settings' tolerances; true when
    // it changed the frame.
    bool ClampFrameToLimits(CoordinateFrame& frame);
    // Whether the rotation's rows lie within the angle of the unit axes the
    // owner's locked rotations require.
    bool IsOrientationWithinTolerance(const CoordinateFrame& frame, double tolerance) const;
    // The angle between the unit axis `a` and `b` is below the tolerance.
    static bool AxisAngleBelow(const Vector3& a, const Vector3& b, double tolerance);
    // The owner is one of the point-to-point kinds.
    virtual bool IsPointToPointOwner() const;

    // --- Element
    // Hangs the joint on the owner, follows the owner's coord list and takes
    // the owner's code as the joint kind.
    void AttachTo(TConstraint* owner) override;
    // One position term per locked freedom (and per finite limit).
    void CollectEngineTerms(EngineTermList& terms) override;
    // The locks as above and a zero velocity term per free freedom.
    void CollectConstantTerms(EngineTermList& terms) override;
    bool HasActivationCondition() const override { return true; }
    // Every further coord sits within the limits.
    bool IsConditionMet() override;
    // Moves the bodies of the further coords so that the joint holds.
    void Hook1() override;
    // Moves the further coords themselves so that the joint holds.
    void Hook2() override;
    void Hook3() override {}
    // The correction that brings coord `index` within the limits; the
    // identity when it is within them or the index names no coord.
    void GetFrame(CoordinateFrame& out, long index) override;
    void GetAttachmentFrame(short index, CoordinateFrame& out) override;
    // Coord `index`'s frame relative to the first coord, clamped; false (and
    // the identity) when the index names no coord.
    bool GetConstrainedFrame(long index, CoordinateFrame& out) override;
    // The joint's name by the owner's free freedoms.
    void GetKindName(std::string& out) const override;

    // --- Item: records 100005, 100006 and the limits (100113).
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;

    // --- Attributes: "Joit".
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;

protected:
    long GetOwnerMask() const;
    // Coord `index` of the owner (1-based); null outside the list.
    TCoord* GetCoord(long index) const;
    long GetCoordCount() const;
    // The kind's bits as limits, without telling the owner.
    void ApplyJointKind(long kind);

private:
    // Watches the owner's coord list: a coord taken off splits the joint.
    class ListWatcher : public Observable {
    public:
        explicit ListWatcher(TJointBase& joint) : joint_(joint) {}
        void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
        void OnObjectDeleted(Observable* object, bool flag) override;

    private:
        TJointBase& joint_;
    };

    void Watch(const ObservableList* list);
    void LockAll();
    void Free(int freedom);
    bool ClampValue(double& value, int freedom, double tolerance) const;
    void AppendLimitTerms(EngineTermList& terms, int freedom) const;

    ListWatcher watcher_;
    const ObservableList* attachments_ = nullptr;
    double lower_[kFreedomCount];
    double upper_[kFreedomCount];
    long jointKind_ = kDefaultJointKind;
};
