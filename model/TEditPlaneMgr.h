#pragma once
// The document's edit plane ("plan"): the coordinate system in which the
// user sketches, snaps and sees the grid. The manager owns the plane, a 3D
// object that hangs on whatever it is attached to (a body, a body face, a
// coord, or nothing: the world), follows the selection to offer attachment
// targets, drives the "Coordinate System" dialog through its attributes, and
// can make an attachment permanent by re-expressing the whole model in the
// plane's frame. It exists only while a document is open and is never
// written.

#include <memory>

#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "core/TGroup.h"
#include "core/Tags.h"
#include "model/SelectionFollower.h"
#include "resources/CommandIds.h"

class T3DObject;
class TWorld;

// "Xwld": the whole model was moved by this transform (the plane's inverse
// world frame), which cannot be undone.
class WorldTransformNotice : public ChangeNotice {
public:
    WorldTransformNotice(Observable* subject, const CoordinateFrame& transform)
        : ChangeNotice(subject, tags::kWorldTransformed), transform_(transform) {}
    const CoordinateFrame& GetTransform() const { return transform_; }

private:
    CoordinateFrame transform_;
};

class TEditPlaneMgr : public TGroup {
public:
    static constexpr FourCC kEditPlaneTag{"plan"};

    // Command codes the command handler asks about.
    static constexpr unsigned kAttachCode = 1065;            // "Attach &Coordinate System..."
    static constexpr unsigned kResetCode = 1066;             // "&Reset Coordinate System"
    static constexpr unsigned kAttachToSelectionCode = 1067;  // "Attach to &Selection"
    // The command and dialog of the attachment dialog action.
    static constexpr unsigned kAttachCommand = cmd::kAttachCoordSystem;
    static constexpr unsigned kAttachDialog = 1316;
    // Plane modes of the grids: on a body face, anywhere else.
    static constexpr long kGridOnFace = 2;
    static constexpr long kGridOffFace = 3;
    // String of the question before a permanent transformation.
    static constexpr unsigned kMakePermanentMessage = 1910;

    TEditPlaneMgr();
    // Stops following the selection and its references and destroys the
    // plane; grids hanging on it stay where they are in the world.
    ~TEditPlaneMgr() override;

    // The registry factory for "plan".
    static std::unique_ptr<TaggedObject> CreateObject();

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // The plane (made when the manager gets its world), or null.
    T3DObject* GetPlaneObject() const { return plane_; }
    // What the plane is attached to; null: the world.
    T3DObject* GetReference() const { return reference_; }
    // The reference when it is a body, else null.
    T3DObject* GetReferenceBody() const { return referenceBody_; }
    bool IsAttached() const { return reference_ != nullptr; }
    // The single selected coord or body, and the single selected body.
    T3DObject* GetCandidateObject() const { return candidateObject_; }
    T3DObject* GetCandidateBody() const { return candidateBody_; }
    // The grids of the document, told of the plane's mode.
    const ObservableList& GetGrids() const { return grids_; }
    CommandSource* GetCommandHandler() const { return handler_.get(); }

    // Attaches the plane to the object (null: the world) keeping its local
    // frame and announces "Reff" when the reference changes; in every case
    // the plane then sits at the reference's origin.
    void SetReference(T3DObject* object);
    // Every grid takes plane mode 2 (on a face) or 3.
    void UpdateGrids(bool onFace);
    // Attaches to the candidate: a selected coord, or a selected body, on the
    // face of its box that the picked object (when given) lies toward.
    void AttachTo(T3DObject* picked);
    bool IsCommandEnabled(unsigned code) const;
    // kAttachCode: the attachment dialog action, neither undoable nor
    // modifying; kResetCode: detaches the plane and returns a plain action
    // on the world that does not modify it either.
    std::unique_ptr<EditRecorder> CreateCommandAction(unsigned code) override;
    // Moves every body and coord by the plane's inverse world frame, so that
    // the plane becomes the world frame, detaches the plane and announces
    // "Xwld". Cannot be undone.
    void MakePermanent();

    // --- Group
    void SetSubject(TWorldObject* world) override;
    // Selection changes arrive from the selection list.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    // Grids entering the document are collected.
    void OnObjectAdded(TWorldObject* object) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

    // --- Attributes of the "Coordinate System" dialog
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetLinkAttr(FourCC attribute, TWorldObject** value, bool* editable) override;
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override;
    bool GetDoAttr(FourCC attribute) override;
    bool SetDoAttr(FourCC attribute) override;

private:
    void OnSelectionChanged();
    void SetCandidates(T3DObject* object, T3DObject* body);
    void FollowSelection(TWorld* world);
    void StopFollowingSelection();
    // The candidate object, or the reference when there is none.
    T3DObject* Target() const;
    bool IsPlaneAtOrigin() const;
    // The frame of a box face of the candidate body, on the face.
    CoordinateFrame FaceFrame(int face) const;
    void PlaceOnFace(int face);
    // Attaches to the target, or re-centres on it when attached already.
    void AttachToTarget();
    void SetPlaneLocalFrame(const CoordinateFrame& frame);
    void AnnounceReference();

    T3DObject* plane_ = nullptr;            // a child of this manager, owned
    T3DObject* reference_ = nullptr;        // observed
    T3DObject* referenceBody_ = nullptr;
    T3DObject* candidateObject_ = nullptr;  // observed
    T3DObject* candidateBody_ = nullptr;    // observed
    SelectionFollower selection_;
    ObservableList grids_{false};
    std::unique_ptr<CommandSource> handler_;
};
