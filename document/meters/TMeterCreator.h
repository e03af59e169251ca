#pragma once
// The meter creator ("mtrC"), one per document: turns a Measure command and
// the current selection into a new meter with a title and up to five output
// columns whose formulas come from text templates. Its command handler
// enables the Measure commands from the selection and commits the action
// that makes the meter.

#include <memory>
#include <string>

#include "core/TGroup.h"
#include "resources/CommandIds.h"

// Meter kinds: what the meter of a Measure command reads. The kind travels
// from the command to the action and the creator, and keys the title and
// column templates. The four impulse meters take their commands' ids as their
// kinds; the last four kinds have templates but no command and no title.
namespace meter_kind {
enum : int {
    kTime = 5000,
    kPosition = 5010,
    kVelocity = 5011,
    kAcceleration = 5012,
    kLinearMomentum = 5013,
    kOrientation = 5115,
    kAngularVelocity = 5116,
    kAngularAcceleration = 5117,
    kTension = 5050,
    kLength = 5051,
    kForceOnBaseCoord = 5113,
    kTorqueOnBaseCoord = 5114,
    kContactForce = 5030,
    kFrictionForce = 5031,
    kImpulsiveForceOnBaseCoord = cmd::kMeasureImpulsiveForceOnBaseCoord,
    kImpulsiveTorqueOnBaseCoord = cmd::kMeasureImpulsiveTorqueOnBaseCoord,
    kContactImpulse = cmd::kMeasureContactImpulse,
    kImpulsiveConstraintForce = cmd::kMeasureConstraintImpulsiveForce,
    kAngularMomentum = 5014,
    kKineticEnergy = 5021,
    kPotentialEnergy = 5022,
    kKineticEnergySecond = 5023,
};
}  // namespace meter_kind

class CMeasureHandler;
class TConstraint;

class TMeterCreator : public TGroup {
public:
    // The meter creator's class tag.
    static constexpr FourCC kCreatorTag{"mtrC"};

    // Subject kinds: what a meter measures.
    enum Subject {
        kNoSubject = 0,
        kBody = 1,
        kCoord = 2,
        kTwoBodies = 3,
        kConstraint = 4,
        kForceElement = 5,
        kTorqueElement = 6,
    };

    // Output template columns: y1, y2, y3 (x, y, z) and y4 (magnitude).
    static constexpr int kMaskY1 = 2;
    static constexpr int kMaskY2 = 4;
    static constexpr int kMaskY3 = 8;
    static constexpr int kMaskY4 = 16;
    static constexpr int kMaskXYZ = kMaskY1 | kMaskY2 | kMaskY3;

    // The boolean attribute that makes a constraint's loads measurable.
    static constexpr uint32_t kMeasurableAttribute = 1225;

    TMeterCreator();
    ~TMeterCreator() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    // Binds to the world and makes the Measure command handler.
    void SetSubject(TWorldObject* world) override;

    // The meter kind of a Measure command; 0 for other ids.
    static int KindOfCommand(unsigned commandId);

    // Whether the selection allows a meter of the kind.
    bool CanMeasure(int kind);
    // Makes a meter of the kind for the selection, names it, adds it to the
    // world, fills its columns and has the main window tile the document
    // windows with the meter windows on the right; the meter, or null
    // without a world.
    TWorldObject* CreateMeter(int kind);

    // The title row's line expanded with the objects; empty without a row.
    static void GetMeterTitle(int subject, int kind, std::string& title, TWorldObject* first,
                              TWorldObject* second);
    // Replaces "@1".."@8" in one pass from left to right; a replacement is
    // never scanned again. "@1"/"@2" the objects' names, "@3" the component
    // letter (x, y, z for 2, 3, 4; nothing else), "@4" the first object's
    // constraint type name, "@5"/"@6" the names of its first and second
    // attached coords, "@7"/"@8" the objects' identifiers.
    static void ExpandTemplate(std::string& text, int component, TWorldObject* first, TWorldObject* second);
    // The first template row of the subject and kind that fills a column of
    // the mask: its formula template and its label line.
    static bool FindTemplate(int subject, int kind, int mask, std::string& formula, std::string& label);

    // --- Selection, in selection order
    // 'Mass' objects, counted up to 3.
    int GetSelectedBodyCount();
    // Exactly one constraint (force and torque elements included); whether
    // it is a two-point one.
    TConstraint* GetSingleConstraint(bool* twoPoint = nullptr);
    TConstraint* GetSingleForceElement();
    TConstraint* GetSingleTorqueElement();
    TWorldObject* GetSingleCoord();
    // Exactly one constraint, and that one neither two-point nor a force or
    // torque element.
    TConstraint* GetSingleJoint();
    // The subject kind a meter of the kind would measure now.
    int GetSubjectKind(int kind);

    CMeasureHandler* GetHandler() const { return handler_.get(); }

private:
    // The selected objects of the tag's kind, up to `limit`.
    int CountSelected(FourCC tag, int limit, TWorldObject** first = nullptr, TWorldObject** second = nullptr);

    std::unique_ptr<CMeasureHandler> handler_;
};
