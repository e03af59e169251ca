#pragma once
// CAD links: persistent objects that tie a body, a coord or a constraint of
// the document to the part or mate of a CAD model it came from. The merge of
// an updated model finds a link by its CAD identifier, updates the linked
// object from the newly read one, and keeps the link when the user deletes
// the object in the program (null object, deleted flag set, the object's
// description kept for the lists), so that a later merge neither brings it
// back unasked nor loses track of it.
//
// A link stores the CAD model's own values (colour, and for bodies anchored
// flag, mass and transparency) as they were at the last merge: a value
// reaches the document only when it changed in the CAD model since then, so
// what the user changed in the program is kept.
//
// CadModelInfo ("CADi") travels in exported model files and names the CAD
// system that wrote them; the program only reads it.

#include <cstdint>
#include <memory>
#include <string>

#include "core/ColorRGB.h"
#include "core/TWorldObject.h"
#include "document/dialogs/CCadLinkListDialog.h"

class T3DObject;
class TConstraint;
class TCoord;
class TMassBody;
class TMeshBody;

namespace cad_records {
inline constexpr long kAnchored = 200225;             // anchored flag
inline constexpr long kMassAndTransparency = 200231;  // mass, transparency
inline constexpr long kIdentifier = 200224;           // CAD identifier, linked object
inline constexpr long kColor = 10008;                 // red, green, blue
inline constexpr long kDisplayName = 200228;
inline constexpr long kDeleted = 200232;
inline constexpr long kSystemKind = 200222;  // CadModelInfo
}  // namespace cad_records

namespace cad_tags {
inline constexpr FourCC kLink{"CADl"};
inline constexpr FourCC kConstraintLink{"CADn"};
inline constexpr FourCC kCoordLink{"CADo"};
inline constexpr FourCC kBodyLink{"CADp"};
inline constexpr FourCC kModelInfo{"CADi"};
}  // namespace cad_tags

class CadLink : public TWorldObject, public CadLinkListEntry {
public:
    // Announced when the linked object changes (set, cleared, deleted).
    static constexpr FourCC kLinkNotice{"CADk"};
    // The colour attribute of 3D objects and constraints.
    static constexpr FourCC kColorAttribute{1038u};

    // Observes the object (when given) and takes its colour.
    explicit CadLink(TWorldObject* object = nullptr, std::string identifier = std::string());
    ~CadLink() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;

    const std::string& GetIdentifier() const { return identifier_; }
    const ColorRGB& GetColor() const { return color_; }
    TWorldObject* GetLinkedObject() const { return linked_; }
    // Stops observing the old object and observes the new one; a non-null
    // object clears the deleted flag. Announces kLinkNotice.
    virtual void SetLinkedObject(TWorldObject* object);
    // The CAD model's colour of the same object, newly read: taken, and given
    // to the linked object, only when it differs from the stored one.
    void UpdateColour(TWorldObject* fromModel);

    // --- CadLinkListEntry
    bool IsDeleted() const override { return deleted_; }
    void SetDeleted(bool deleted) override { deleted_ = deleted; }
    // The linked object's description, else the stored display name.
    std::string GetDisplayName() const override;

    // --- World object
    void OnObjectDeleted(Observable* object, bool flag) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;
    // Undo and redo of the linked object's deletion bring the link's
    // identifier record back with it.
    void OnObjectLeaving(TWorldObject* object, EditRecorder* action) override;
    // Only the link's own records: the object it stands for carries the name.
    void WriteRecords(ObjectStreamWriter* writer) override;

protected:
    // The typed pointer of a subclass follows the linked object.
    virtual void OnLinkedObjectChanged() {}

private:
    std::string identifier_;
    ColorRGB color_;
    TWorldObject* linked_ = nullptr;  // observed
    bool deleted_ = false;
    std::string displayName_;
};

class CadConstraintLink : public CadLink {
public:
    explicit CadConstraintLink(TConstraint* constraint = nullptr, std::string identifier = std::string());

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    TConstraint* GetConstraint() const { return constraint_; }
    // The linked constraint re-evaluates whether it is joined, switching it
    // on where it can.
    void Refresh();

protected:
    void OnLinkedObjectChanged() override;

private:
    TConstraint* constraint_ = nullptr;
};

// A link to a 3D object; not made by itself.
class CadObjectLink : public CadLink {
public:
    explicit CadObjectLink(T3DObject* object = nullptr, std::string identifier = std::string());

    T3DObject* GetObject3D() const { return object_; }
    // The colour (when changed in the model), then the newly read object's
    // world frame, which is always taken.
    void UpdateFrom(T3DObject* fromModel);

protected:
    void OnLinkedObjectChanged() override;

private:
    T3DObject* object_ = nullptr;
};

class CadCoordLink : public CadObjectLink {
public:
    explicit CadCoordLink(TCoord* coord = nullptr, std::string identifier = std::string());

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
};

// A link to a body with mass; not made by itself.
class CadMassLink : public CadObjectLink {
public:
    explicit CadMassLink(TMassBody* body = nullptr, std::string identifier = std::string());

    TMassBody* GetBody() const { return body_; }
    bool GetStoredAnchored() const { return anchored_; }
    double GetStoredMass() const { return mass_; }
    long GetStoredTransparency() const { return transparency_; }
    // Colour and world frame, then mass, moments of inertia, anchored flag
    // and transparency, each only when the model changed it.
    void UpdateFrom(TMassBody* fromModel);

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

protected:
    void OnLinkedObjectChanged() override;

private:
    TMassBody* body_ = nullptr;
    bool anchored_ = false;
    double mass_ = 1.0;
    long transparency_ = 0;
};

class CadBodyLink : public CadMassLink {
public:
    explicit CadBodyLink(TMeshBody* body = nullptr, std::string identifier = std::string());

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    TMeshBody* GetMeshBody() const { return mesh_; }
    // The mass link's update, then the linked body takes the new mesh.
    void UpdateFrom(TMeshBody* fromModel);

protected:
    void OnLinkedObjectChanged() override;

private:
    TMeshBody* mesh_ = nullptr;
};

// Which CAD system exported a model file: an index into the names of string
// 1919 (0 none, 1 "CAD", 2 "Mechanical Desktop", 3 "Pro/E", 4 "SolidWorks",
// 5 "Solid Edge"). Read only: it writes no record of its own.
class CadModelInfo : public TWorldObject {
public:
    static constexpr uint32_t kCadSystemNames = 1919;

    CadModelInfo() = default;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;

    int32_t GetKind() const { return kind_; }
    void SetKind(int32_t kind) { kind_ = kind; }

private:
    int32_t kind_ = 1;
};
