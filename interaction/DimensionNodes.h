#pragma once
// The pieces of the dimension manager's model, each standing for one world
// object in the solver:
// - DCMFixedNode: a body as a rigid set, fixed while the body is anchored;
//   bodies held together by closed rigid joints are merged into one group.
// - DCMFrameNodes: a coord's frame, riding on the set of its nearest
//   ancestor body that has a node (on the fixed ground set when none has).
// - DCMGeometryNode: the grab point of a drag on a body's set.
// - TSolverDimensionSet: a joint as one relation per further coord, locking
//   what the joint locks; hard while the joint is joined, soft while split.
// - DCMGeometry: the placement a node reads from the world and the one the
//   solver gives back.
//
// Every node watches its object (and the manager): an object that goes away
// while the model is built is forgotten, never touched again.

#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Observable.h"
#include "core/Vector3.h"
#include "interaction/solver/RigidPose.h"

class T3DObject;
class TBodyBase;
class TConstraint;
class TConstraintSolver;
class TDimensionMgr;
class TWorldObject;

class ObjectRef : public Observable {
public:
    ObjectRef(TWorldObject* object, TDimensionMgr& manager);
    ~ObjectRef() override;

    // Null once the object has gone away.
    TWorldObject* GetObject() const { return object_; }
    // Null once the manager has gone away.
    TDimensionMgr* GetManager() const { return manager_; }
    TConstraintSolver* GetSolver() const;

    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    TWorldObject* object_;
    TDimensionMgr* manager_;
};

// A placement of a world object as the solver sees it.
class DCMGeometry {
public:
    DCMGeometry() = default;
    explicit DCMGeometry(const CoordinateFrame& frame) : pose_(FromFrame(frame)) {}

    const solver::RigidPose& GetPose() const { return pose_; }
    void SetPose(const solver::RigidPose& pose) { pose_ = pose; }
    CoordinateFrame GetFrame() const;
    // The world frame of the object, read again.
    void ReadFrom(const T3DObject& object);

private:
    static solver::RigidPose FromFrame(const CoordinateFrame& frame);

    solver::RigidPose pose_;
};

class DCMFixedNode : public ObjectRef {
public:
    // A rigid set at the body's world frame, fixed when the body is anchored.
    DCMFixedNode(TBodyBase* body, TDimensionMgr& manager);
    ~DCMFixedNode() override;

    TBodyBase* GetBody() const;
    int GetNode() const { return node_; }
    const DCMGeometry& GetGeometry() const { return geometry_; }

    bool IsFixed() const { return fixed_; }
    // A new value fixes or frees the set.
    void SetFixed(bool fixed);
    // Fixed itself or merged into a group with a fixed member.
    bool IsHeld() const;

    bool IsMerged() const { return merged_; }
    DCMFixedNode* GetRoot() const { return root_; }
    const std::vector<DCMFixedNode*>& GetMergedNodes() const { return mergedNodes_; }
    // Merges the node's group into this node's group (nothing when they are
    // one group already).
    void Merge(DCMFixedNode* node);

    // The body's world frame, read again into the set.
    void ReadFromWorld();
    // The solved placement of the body.
    CoordinateFrame GetSolvedFrame() const;
    // The frame is the solved placement, but for rounding.
    bool IsAt(const CoordinateFrame& frame) const;

private:
    DCMGeometry geometry_;
    int node_ = -1;
    bool fixed_ = false;
    bool merged_ = false;
    DCMFixedNode* root_;
    std::vector<DCMFixedNode*> mergedNodes_;
};

class DCMFrameNodes : public ObjectRef {
public:
    // The object's world frame as a frame of the solver, on the set given.
    DCMFrameNodes(T3DObject* object, int set, TDimensionMgr& manager);
    ~DCMFrameNodes() override;

    int GetFrame() const { return frame_; }
    int GetSet() const { return set_; }
    // Puts the frame onto another set where it stands now.
    void MoveToSet(int set);
    // The object's world frame, read again.
    void ReadFromWorld();
    // A relation on the frame does not hold.
    bool IsUnsolved() const;

private:
    int frame_ = -1;
    int set_ = -1;
};

class DCMGeometryNode : public ObjectRef {
public:
    // The grab point at the world point, on the set of the body's node; not
    // joined (GetNode -1) when the body has none.
    DCMGeometryNode(TDimensionMgr& manager, T3DObject* body, const Vector3& worldPoint);
    ~DCMGeometryNode() override;

    // The solver's grab point, or -1; one of a model that has been cleared
    // since counts as none.
    int GetNode() const;
    bool IsJoined() const { return GetNode() >= 0; }

private:
    int node_ = -1;
    long generation_ = 0;
};

class TSolverDimensionSet : public ObjectRef {
public:
    // The relations of the joint between its first coord and each further
    // one, with the frames made or found; hard when the joint is joined.
    TSolverDimensionSet(TConstraint* joint, TDimensionMgr& manager);
    // Removes the relations, last first.
    ~TSolverDimensionSet() override;

    // The solver's locked mask of a constraint's free-freedom mask.
    static unsigned LockedFreedoms(long freeDofMask);

    TConstraint* GetConstraint() const;
    const std::vector<int>& GetRelations() const { return relations_; }
    bool IsHard() const { return hard_; }
    // A relation does not hold; with `withFrames` also a relation of either
    // frame.
    bool IsUnsolved(bool withFrames) const;

private:
    std::vector<int> relations_;
    std::vector<int> frames_;
    bool hard_ = true;
};
