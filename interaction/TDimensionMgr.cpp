#include "interaction/TDimensionMgr.h"

#include <algorithm>
#include <cmath>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/CoreClasses.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/Vector3.h"
#include "document/run/TEngineSettings.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TJointBase.h"
#include "model/TWorld.h"

namespace dimension_mgr_cpp {

// How many parents stand above the object.
int DepthOf(const T3DObject* object) {
    int depth = 0;
    for (const T3DObject* p = object ? object->GetParent() : nullptr; p; p = p->GetParent()) ++depth;
    return depth;
}

// The solver works to this fraction of the coordinates (as DCMFixedNode::IsAt):
// a coordinate it changed by less was not moved, only rounded.
constexpr double kRounding = 1e-12;

// The solved frame, with each origin coordinate that the solve left within
// rounding of where the body is kept exactly as it is: a linkage dragged
// in its plane keeps the height the user gave it, not 0 plus the solver's
// rounding.
CoordinateFrame KeepUnmovedCoordinates(CoordinateFrame solved, const CoordinateFrame& current) {
    Vector3& origin = solved.GetOrigin();
    const Vector3& was = current.GetOrigin();
    const double rounding = kRounding * (1.0 + origin.Length());
    for (int i = 0; i < 3; ++i)
        if (std::fabs(origin[i] - was[i]) <= rounding) origin[i] = was[i];
    return solved;
}

}  // namespace dimension_mgr_cpp

// Rebuilt for every drag: nothing of it belongs in a document.
TDimensionMgr::TDimensionMgr() : TGroup(true, false), solver_(std::make_unique<TConstraintSolver>()) {}

TDimensionMgr::~TDimensionMgr() { ClearModel(); }

TDimensionMgr* TDimensionMgr::Of(TWorld& world) { return dynamic_cast<TDimensionMgr*>(world.GetObjectByTag(kTag)); }

const ClassTagEntry& TDimensionMgr::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kTag));
    return entry;
}

void TDimensionMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kTag); }

// --- Model

DCMFixedNode* TDimensionMgr::MakeBodyNode(TBodyBase* body) {
    if (DCMFixedNode* existing = FindBodyNode(body)) return existing;
    bodyNodes_.push_back(std::make_unique<DCMFixedNode>(body, *this));
    bodyMap_[body] = bodyNodes_.back().get();
    return bodyNodes_.back().get();
}

int TDimensionMgr::GetGroundSet() {
    if (groundSet_ < 0) groundSet_ = solver_->GetCore().AddSet(solver::RigidPose(), true);
    return groundSet_;
}

DCMFrameNodes* TDimensionMgr::MakeFrameNodes(T3DObject* coord) {
    if (DCMFrameNodes* existing = FindFrameNodes(coord)) return existing;
    const DCMFixedNode* carrier = FindCarrierNode(coord);
    // A coord on no body of the model stays where it is.
    const int set = carrier ? carrier->GetNode() : GetGroundSet();
    frameNodes_.push_back(std::make_unique<DCMFrameNodes>(coord, set, *this));
    frameMap_[coord] = frameNodes_.back().get();
    return frameNodes_.back().get();
}

bool TDimensionMgr::IsFoldable(TConstraint* joint) {
    // Joined and holding: a split or open rigid joint must be closed by the
    // solver, not taken as closed.
    if (!joint || joint->GetAttachmentCount() < 2 || !dynamic_cast<TJointBase*>(joint->GetElement())) return false;
    if ((joint->GetFreeDofMask() & dof_mask::kAll) != 0) return false;
    return joint->IsActive() && joint->IsConditionMet();
}

void TDimensionMgr::Fold(TConstraint* joint) {
    DCMFixedNode* root = nullptr;
    bool grounded = false;
    for (long k = 1; k <= joint->GetAttachmentCount(); ++k) {
        DCMFixedNode* node = FindCarrierNode(joint->GetAttachment(k));
        if (!node) {
            grounded = true;
        } else if (!root) {
            root = node->GetRoot();
        } else {
            root->Merge(node);
        }
    }
    // Held to the ground, wherever the ground stands in the joint's list.
    if (root && grounded) root->SetFixed(true);
}

void TDimensionMgr::BuildModel(std::vector<TConstraint*>& joints, const std::vector<TBodyBase*>& bodies) {
    for (TBodyBase* body : bodies)
        if (body) MakeBodyNode(body);
    for (auto it = joints.begin(); it != joints.end();) {
        if (IsFoldable(*it)) {
            Fold(*it);
            it = joints.erase(it);
        } else {
            ++it;
        }
    }
    for (TConstraint* joint : joints) {
        if (!joint || FindDimensionSet(joint) || joint->GetAttachmentCount() < 2 ||
            !dynamic_cast<TJointBase*>(joint->GetElement()))
            continue;
        dimensions_.push_back(std::make_unique<TSolverDimensionSet>(joint, *this));
        dimensionMap_[joint] = dimensions_.back().get();
    }
    SetResolution();
}

void TDimensionMgr::ClearModel() {
    dimensions_.clear();
    dimensionMap_.clear();
    frameNodes_.clear();
    frameMap_.clear();
    bodyNodes_.clear();
    bodyMap_.clear();
    solver_->GetCore().Clear();
    groundSet_ = -1;
    ++generation_;
}

void TDimensionMgr::SetResolution() {
    double assemblyError = TEngineSettings::kDefaultAssemblyError;
    double orientationError = 0.1 * TEngineSettings::kDefaultOrientationError;
    if (EngineSettingsServices* settings = FindEngineSettings(dynamic_cast<TWorld*>(GetWorld()))) {
        // A tolerance of zero (or worse) could never be met.
        if (settings->GetAssemblyError() > 0.0) assemblyError = settings->GetAssemblyError();
        if (settings->GetScaledOrientationError() > 0.0) orientationError = settings->GetScaledOrientationError();
    }
    const double a = 0.1 * assemblyError;
    const double b = (a / orientationError) * 0.1;
    solver_->SetResolution(a, b);
}

// --- Steps

int TDimensionMgr::Evaluate() { return solver_->Evaluate(); }

void TDimensionMgr::Reset() {
    for (const auto& node : bodyNodes_) node->ReadFromWorld();
    for (const auto& node : frameNodes_) node->ReadFromWorld();
}

void TDimensionMgr::UndoEvaluation() {
    solver_->UndoEvaluation();
    Reset();
}

int TDimensionMgr::TransformAndEvaluate(DCMGeometryNode* node, const double target[3], const double direction[3],
                                        bool keep) {
    const int grab = node ? node->GetNode() : -1;
    const int mode = keep ? TConstraintSolver::kHardMode : solvingMode_;
    return solver_->TransformAndEvaluate(grab, target, direction, mode);
}

void TDimensionMgr::ApplyResults() {
    // Parents before children: a parent's move carries its children, and a
    // child it has carried to its solved frame (a body folded onto its
    // parent) is not moved again.
    std::vector<std::pair<int, DCMFixedNode*>> order;
    for (const auto& node : bodyNodes_)
        if (node->GetBody()) order.emplace_back(dimension_mgr_cpp::DepthOf(node->GetBody()), node.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, node] : order) {
        TBodyBase* body = node->GetBody();
        const CoordinateFrame current = body->GetWorldFrame();
        if (!node->IsAt(current))
            body->SetWorldFrame(dimension_mgr_cpp::KeepUnmovedCoordinates(node->GetSolvedFrame(), current));
    }
}

bool TDimensionMgr::CollectUnsolved(std::vector<TWorldObject*>& out) const {
    bool any = false;
    for (const auto& set : dimensions_) {
        // A joint that has gone away is nobody's concern any more.
        TWorldObject* object = set->GetObject();
        if (!object || !set->IsUnsolved(false)) continue;
        out.push_back(object);
        any = true;
    }
    return any;
}

// --- Lookups

DCMFrameNodes* TDimensionMgr::FindFrameNodes(const TWorldObject* object) const {
    const auto it = frameMap_.find(object);
    return it != frameMap_.end() && it->second->GetObject() == object ? it->second : nullptr;
}

DCMFixedNode* TDimensionMgr::FindBodyNode(const TWorldObject* body, bool* fixed) const {
    const auto it = bodyMap_.find(body);
    DCMFixedNode* node = it != bodyMap_.end() && it->second->GetObject() == body ? it->second : nullptr;
    if (fixed) *fixed = node && node->IsFixed();
    return node;
}

DCMFixedNode* TDimensionMgr::FindCarrierNode(const T3DObject* object) const {
    for (const T3DObject* p = object ? object->GetParent() : nullptr; p; p = p->GetParent())
        if (DCMFixedNode* node = FindBodyNode(p)) return node;
    return nullptr;
}

TSolverDimensionSet* TDimensionMgr::FindDimensionSet(const TWorldObject* joint) const {
    const auto it = dimensionMap_.find(joint);
    return it != dimensionMap_.end() && it->second->GetObject() == joint ? it->second : nullptr;
}
