#pragma once
// A constraint joins two or more coords and carries one engine element, the
// object that tells the physics engine what the connection does (a joint, a
// spring, a rope ...). What it joins is its ordered list of coords (the first
// is the reference); what it is, is its type code. It keeps the engine terms
// its element produces, its colour, its shown flag, its force and torque per
// frame, and an active flag with an optional activation formula.
//
// A constraint that loses one of its coords (other than while they are being
// replaced) destroys itself; the destruction waits until the operation that
// removed the coord has returned.

#include <memory>
#include <string>

#include "core/ColorRGB.h"
#include "core/ObservableList.h"
#include "core/ReferenceFormula.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "model/EngineTerm.h"
#include "model/T3DObject.h"
#include "model/TCoord.h"
#include "resources/CommandIds.h"

class ColorHistory;
class CoordinateFrame;
class ForceTorqueRecord;
class TBodyBase;
class TPowerLawElement;

// "AttA": the attachment list changed; either coord may be null.
class AttachmentChangeNotice : public ChangeNotice {
public:
    AttachmentChangeNotice(Observable* subject, TCoord* added, TCoord* removed)
        : ChangeNotice(subject, tags::kAttachmentsChanged), added_(added), removed_(removed) {}
    TCoord* GetAdded() const { return added_; }
    TCoord* GetRemoved() const { return removed_; }

private:
    TCoord* added_;
    TCoord* removed_;
};

class TConstraint : public TWorldObject, public AttachmentUser {
public:
    // "long": the constraint type.
    static constexpr FourCC kTypeAttribute{1312u};
    // Announced when the goal of a drive or an assembly changes.
    static constexpr FourCC kGoalNotice{"goal"};
    // "real": x, y and z of the place of the first and of the second
    // attachment (its coord's position, read and written through the coord).
    static constexpr FourCC kFirstAttachmentAxes[3] = {FourCC("At1X"), FourCC("At1Y"), FourCC("At1Z")};
    static constexpr FourCC kSecondAttachmentAxes[3] = {FourCC("At2X"), FourCC("At2Y"), FourCC("At2Z")};
    // Records.
    static constexpr long kEngineClassRecord = 1311;
    static constexpr long kTermsRecord = 100001;
    static constexpr long kAttachmentsRecord = 100002;
    static constexpr long kElementRecord = 100004;
    static constexpr long kTypeRecord = 100007;
    static constexpr long kConstantTermsRecord = 100008;
    static constexpr long kActivationRecord = 100010;
    static constexpr long kOwnerActiveRecord = 100015;
    static constexpr long kActiveRecord = 100115;
    // Purpose codes of WriteExtraRecords besides the engine description.
    static constexpr long kAssemblyPurpose = cmd::kJoin;
    static constexpr long kCopyPurpose = cmd::kCopy;
    static constexpr long kCutPurpose = cmd::kCut;

    static const ColorRGB kDefaultColor;

    // The parts, then the element the code stands for (none for code 0).
    explicit TConstraint(long typeCode = 0, bool withVisibility = true);
    // Lets go of every coord and deletes the element and the terms.
    ~TConstraint() override;

    const ClassTagEntry& GetClassEntry() const override;

    // --- Attachments
    const ObservableList& GetAttachments() const;
    long GetAttachmentCount() const override;
    // The coord at a 1-based index, null outside 1..count.
    TCoord* GetAttachment(long index) const override;
    // The body under the coord at the index; null for a missing coord or one
    // on the ground.
    TBodyBase* GetAttachedBody(long index) const;
    // Appends the coord and becomes one of its users; announces "AttA".
    void AddAttachment(TCoord* coord);
    // Stops using the coord and drops it from the list; announces "AttA".
    // Losing a coord destroys the constraint once this call is over: the
    // caller must not touch the constraint afterwards.
    void RemoveAttachment(TCoord* coord);
    // Puts the new coord in the old one's place without destroying anything;
    // announces "AttA" with (new, old).
    void ReplaceAttachment(TCoord* oldCoord, TCoord* newCoord);
    bool IsReplacing() const { return replacing_; }

    // --- Kind
    long GetTypeCode() const { return typeCode_; }
    void GetTypeName(std::string& out) const;
    bool IsPointToPoint() const override;
    static bool IsPointToPointCode(long code);
    long GetFreeDofMask() const;

    // --- Element and terms
    TPowerLawElement* GetElement() const { return element_.get(); }
    // Replaces the element (null: none); the constraint owns it. The new
    // element's Hook3 runs once it is installed.
    void SetElement(std::unique_ptr<TPowerLawElement> element);
    void DeleteElement();
    // The terms no longer match the element; the engine hears of it.
    void Refresh();
    void CollectTerms();
    void CollectConstantTerms();
    const EngineTermList& GetTerms() const { return terms_; }
    const EngineTermList& GetConstantTerms() const { return extraTerms_; }
    bool AreTermsCurrent() const { return termsCurrent_; }
    long GetRequiredAttachmentCount() const;
    // "engX", then "goal".
    void AnnounceEngineChange();

    // --- Activation
    ReferenceFormula& GetActivationField() { return activation_; }
    const ReferenceFormula& GetActivationField() const { return activation_; }

    // --- Geometry and display
    // The length of a rope, rod or separator element; 0 for other kinds.
    double GetLinkLength() const;
    // The length of the path through the coords in order (the distance for
    // two coords); 0 with fewer than two.
    double GetTotalLength() const;
    void GetColor(ColorRGB& out) const;
    ColorHistory* GetColorHistory() const { return color_; }
    double GetSymbolSize() const;
    bool IsShown();
    ForceTorqueRecord* GetLoadHistory() const { return loadHistory_; }

    // --- AttachmentUser
    // The loads of the frame; false when the frame holds none or the element
    // does not count its loads.
    bool GetLoadsAt(long frame, Vector3& force, Vector3& torque) override;

    // --- World object
    // Losing a coord destroys the constraint; a coord's "Move" is passed on.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    void OnObjectLeaving(TWorldObject* object, EditRecorder* action) override;
    // Nothing without element; else 100115, 100007, 100002, 100010, then the
    // root's records.
    void WriteRecords(ObjectStreamWriter* writer) override;
    // Engine description (1031), assembly (cmd::kJoin), copy and cut
    // (cmd::kCopy/cmd::kCut).
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;
    using TWorldObject::GetDescription;
    // With `withState`, a split constraint says so.
    void GetDescription(std::string& out, bool withState) const;
    void GetKindName(std::string& out) const override;
    // "constraint[id]".
    void GetBaseName(std::string& out) const override;
    bool IsModelObject() const override { return true; }

    // --- Own virtual operations
    virtual bool IsActive() const { return active_; }
    virtual bool HasActivationCondition() const;
    // Whether a condition can switch the constraint on and off (its element
    // is a joint or a bushing).
    virtual bool SupportsActivation() const { return HasActivationCondition(); }
    // The "Always active" choice (attribute 1368); always true for a
    // constraint that cannot be switched.
    virtual bool IsAlwaysActive() const;
    virtual void GetElementFrame(CoordinateFrame& out, long word);
    virtual void ElementHook1();
    virtual void ElementHook2();
    virtual void ElementHook3();
    void UpdateActive(bool force) override;
    virtual bool IsConditionMet();
    virtual void SetActive(bool active);
    virtual void FillTerms();

    // --- Attributes
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override;
    bool SetStringAttr(FourCC attribute, const std::string& value) override;

protected:
    // The engine terms name the constraint by its identifier.
    void OnIdChanged(int32_t oldId, int32_t newId) override;
    // Stores a new code and installs the element made for it.
    void ChangeTypeCode(long code);

private:
    class AttachmentList;
    friend class AttachmentList;

    // Runs an operation that may take a coord off the list; a destruction it
    // causes is carried out when the outermost such operation is over.
    template <class F>
    void WithDeferredDestruction(F&& operation);
    void BeginHold() { ++holdDepth_; }
    // May destroy the constraint: nothing may touch it afterwards.
    void EndHold();
    // Takes every coord off without announcing (destruction, reloading).
    void DetachAll();
    void WriteTermList(ObjectStreamWriter* writer, const EngineTermList& terms);
    void WriteElementTag(ObjectStreamWriter* writer);
    void ReadElementTags(ObjectStreamReader* reader);
    bool GetFreedomBox(FourCC attribute, bool* value, bool* editable);
    bool SetFreedomBox(FourCC attribute, bool value);
    TCoord* CoordForAttribute(FourCC attribute, int* which) const;

    std::unique_ptr<AttachmentList> attachments_;
    ForceTorqueRecord* loadHistory_ = nullptr;  // items of the constraint, deleted with it
    EngineTermList terms_;
    EngineTermList extraTerms_;
    ColorHistory* color_ = nullptr;
    std::unique_ptr<TPowerLawElement> element_;  // also an item of the constraint
    long typeCode_ = 0;
    bool active_ = true;
    ReferenceFormula activation_;
    bool termsCurrent_ = false;
    bool replacing_ = false;
    int holdDepth_ = 0;
    bool destroyPending_ = false;
};
