#pragma once
// The per-document dimension manager ("DcMm"): while a constraint-keeping
// drag or an assembly runs, it mirrors the bodies, coords and joints
// involved as a model of our geometric solver. Bodies become rigid sets
// (fixed when anchored), coords frames on them, joints relations between
// their coords' frames; joints that already hold a body rigidly to another
// fold the two into one set. A drag step pulls a grab point towards the
// pointer, and the solved poses are written back to the bodies.
//
// The model is built at the start of the drag and cleared at its end; the
// manager is never written with the document.

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/TGroup.h"
#include "interaction/DimensionNodes.h"
#include "interaction/TConstraintSolver.h"

class TBodyBase;
class TConstraint;
class TWorld;

class TDimensionMgr : public TGroup {
public:
    static constexpr FourCC kTag{"DcMm"};

    TDimensionMgr();
    ~TDimensionMgr() override;

    // The world's manager, made when missing.
    static TDimensionMgr* Of(TWorld& world);

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    TConstraintSolver& GetSolver() { return *solver_; }
    int GetSolvingMode() const { return solvingMode_; }
    void SetSolvingMode(int mode) { solvingMode_ = mode; }

    // A node for every body; the joints that hold two bodies (or a body and
    // the ground) rigidly and are closed fold them into one group and leave
    // the joint list; every other joint gets its relations. Then the
    // resolution.
    void BuildModel(std::vector<TConstraint*>& joints, const std::vector<TBodyBase*>& bodies);
    // Deletes the dimension sets, the frame nodes and the body nodes.
    void ClearModel();
    bool IsBuilt() const { return !bodyNodes_.empty() || !frameNodes_.empty(); }
    // Grows with every ClearModel: tells nodes of an earlier model apart.
    long GetGeneration() const { return generation_; }

    // Closes every relation; 0 on success.
    int Evaluate();
    // The poses as the world has them now.
    void Reset();
    // Drops the last step's solution: the next one starts from the world.
    void UndoEvaluation();
    // Pulls the grab node onto the line through target along direction:
    // with keep set it must reach it (solving mode 0), otherwise with the
    // stored solving mode. 0 when the step succeeded.
    int TransformAndEvaluate(DCMGeometryNode* node, const double target[3], const double direction[3], bool keep);
    // Gives every moved body its solved frame, parents before children.
    void ApplyResults();
    // Adds the constraint of every dimension set that does not hold; true
    // when there was one.
    bool CollectUnsolved(std::vector<TWorldObject*>& out) const;
    // From the world's engine settings (their defaults without any): a =
    // 0.1 x the assembly error, b = (a / the scaled orientation error) x 0.1.
    void SetResolution();

    // --- Lookups
    DCMFrameNodes* FindFrameNodes(const TWorldObject* object) const;
    // The coord's frame nodes, made when missing.
    DCMFrameNodes* MakeFrameNodes(T3DObject* coord);
    DCMFixedNode* FindBodyNode(const TWorldObject* body, bool* fixed = nullptr) const;
    // The node of the object's nearest ancestor body that has one.
    DCMFixedNode* FindCarrierNode(const T3DObject* object) const;
    TSolverDimensionSet* FindDimensionSet(const TWorldObject* joint) const;
    const std::vector<std::unique_ptr<DCMFixedNode>>& GetBodyNodes() const { return bodyNodes_; }
    const std::vector<std::unique_ptr<TSolverDimensionSet>>& GetDimensionSets() const { return dimensions_; }
    // The fixed set of the ground's frames, made when missing.
    int GetGroundSet();

private:
    // A closed joint that locks every freedom between its coords.
    static bool IsFoldable(TConstraint* joint);
    void Fold(TConstraint* joint);
    DCMFixedNode* MakeBodyNode(TBodyBase* body);

    std::vector<std::unique_ptr<DCMFrameNodes>> frameNodes_;
    std::unordered_map<const TWorldObject*, DCMFrameNodes*> frameMap_;
    std::vector<std::unique_ptr<DCMFixedNode>> bodyNodes_;
    std::unordered_map<const TWorldObject*, DCMFixedNode*> bodyMap_;
    std::vector<std::unique_ptr<TSolverDimensionSet>> dimensions_;
    std::unordered_map<const TWorldObject*, TSolverDimensionSet*> dimensionMap_;
    std::unique_ptr<TConstraintSolver> solver_;
    int solvingMode_ = TConstraintSolver::kSoftMode;
    int groundSet_ = -1;
    long generation_ = 0;
};
