#pragma once
// Create Connecting Body (cmd::kCreateConnectingBody): a cylinder between the two coords the body
// builder keeps, running from end 1 to end 2, one tenth of its length in
// radius. A free end coord moves onto the cylinder's end face; an end on a
// body stays, and a new coord on the end face is joined to it by a new
// spherical joint. Everything is one undo step.

#include "document/TEditAction.h"
#include "resources/CommandIds.h"

class BodyBuilderServices;
class TConstraint;
class TCoord;
class TCylinderBody;

namespace create_body_codes {
// The two ends lie at the same place.
inline constexpr int32_t kEndsCoincide = -25302;
}  // namespace create_body_codes

class TCreateBodyAction : public TEditAction {
public:
    static constexpr unsigned kCommand = cmd::kCreateConnectingBody;

    // The world is the builder's.
    TCreateBodyAction(unsigned commandId, BodyBuilderServices* builder);

    // Refuses ends that are missing (-108) or coincide (-25302) before
    // anything is made; then makes the cylinder and, for each end on a body,
    // a coord and a joint, all recorded as created, and records the
    // placement of each free end.
    void Do() override;
    // Sizes and places the cylinder, puts the coords on its end faces and
    // joins each new coord to its end.
    void Apply() override;

    TCylinderBody* GetBody() const { return body_; }
    TCoord* GetCoord(int end) const { return end == 1 || end == 2 ? coords_[end - 1] : nullptr; }
    TConstraint* GetJoint(int end) const { return end == 1 || end == 2 ? joints_[end - 1] : nullptr; }

private:
    BodyBuilderServices* builder_;
    TCylinderBody* body_ = nullptr;
    TCoord* coords_[2] = {nullptr, nullptr};
    TCoord* ends_[2] = {nullptr, nullptr};
    TConstraint* joints_[2] = {nullptr, nullptr};
};
