#pragma once
// A coord: a named attachment point to which constraints, forces and joints
// attach. It is a 3D object whose parent is the body it sits on (none: the
// ground), so it moves with the body and keeps its relative place when the
// body is resized. It reports the velocity of its point, sums the loads of
// the constraints attached to it, and carries a track setting and a vector
// display.

#include <string>

#include "model/T3DObject.h"
#include "resources/CommandIds.h"

class TBodyBase;
class TTrackAttribute;
struct TVelocity;

class TCoord : public T3DObject {
public:
    // Announced when the coord moves to another body.
    static constexpr FourCC kBodyNotice{"Body"};
    // The body reference (documents, edit snapshots; read back keeping the
    // local frame).
    static constexpr long kBodyRecord = 100000;
    // The frame relative to the body as origin + quaternion (engine
    // descriptions only).
    static constexpr long kBodyFrameRecord = 50000;
    // The body reference again (engine descriptions only).
    static constexpr long kBodyReferenceRecord = 50001;
    // Purpose codes of WriteExtraRecords for which the coord writes its
    // engine records.
    static constexpr long kAssemblyPurpose = cmd::kJoin;

    static const ColorRGB kCoordDefaultColor;

    // Unattached, with the coord colour, a track item and (when the
    // renderer offers one) a vector display.
    TCoord();

    const ClassTagEntry& GetClassEntry() const override;

    // Hangs the coord on the body (null: the ground) keeping the world
    // placement or the local frame; "Body" is announced when the body
    // changes.
    void SetBody(TBodyBase* body, bool keepWorld);
    TBodyBase* GetBody() const { return body_; }
    TTrackAttribute* GetTrackAttribute() const { return track_; }
    // The first attachment of a user constraint that is not point-to-point.
    bool IsBaseCoord() const;

    // The velocity of the point: zero on the ground; on a body, the body's
    // velocity carried to the point, linear in world axes and angular in the
    // coord's own axes.
    void GetVelocity(TVelocity& out) const;
    // The item that shows the coord's vectors; null without a renderer.
    TDocItem* GetVectorDisplay() const { return vectors_; }
    // The loads of the user constraints in a frame, in the reference's
    // coordinates (null: the world). The first attachment of a constraint
    // with several receives the reaction (negated load); a constraint with
    // one attachment gives its load in this coord's axes. True when any user
    // keeps loads.
    bool SumConstraintLoads(long frame, double force[3], double torque[3], const T3DObject* reference) const;

    // --- 3D object
    void OnParentChanged(T3DObject* oldParent, T3DObject* newParent) override;
    // Also "engX": the engine's description is out of date.
    void NotifyMoved() override;

    // --- World object
    void OnObjectDeleted(Observable* object, bool flag) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    void OnObjectLeaving(TWorldObject* object, EditRecorder* action) override;
    // Record 100000, then the 3D object's records.
    void WriteRecords(ObjectStreamWriter* writer) override;
    // For the engine (1031) and the assembly (cmd::kJoin): 50001, 50000, 100000,
    // then the root's extra records.
    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override;
    void GetDescription(std::string& out) const override;
    void GetKindName(std::string& out) const override;
    // "coord[id]".
    void GetBaseName(std::string& out) const override;
    bool IsModelObject() const override { return true; }

    // --- Attributes: the unit references "UMom", "UPos", "URot", "UVel",
    // "UVRt" (each the number 1 in its dimension).
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;

private:
    TBodyBase* body_ = nullptr;
    TTrackAttribute* track_ = nullptr;    // an item of the coord
    TDocItem* vectors_ = nullptr;         // an item of the coord, or null
};

