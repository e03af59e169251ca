#pragma once
// The body builder ("mkbd"): the per-document manager behind Create
// Connecting Body. It follows the selection and keeps the two coords a
// connecting body would run between: exactly two distinct coords selected
// and nothing else, end 1 being the one selected first. The ends are worked
// out again only when they are next asked for after the selection changed,
// so selecting thousands of objects costs it nothing.
//
// It writes nothing but its class tag and the group's records.

#include <memory>

#include "core/TGroup.h"
#include "document/EditActionPartners.h"
#include "model/SelectionFollower.h"

class CConnectingBodyHandler;
class ObservableList;

class TBodyBldr : public TGroup, public BodyBuilderServices {
public:
    // The body builder's class tag.
    static constexpr FourCC kBodyBuilderTag{"mkbd"};
    // Ends whose squared distance lies below this coincide.
    static constexpr double kCoincidentSquared = 1e-10;

    TBodyBldr();
    // Stops following the selection; the command handler ends first.
    ~TBodyBldr() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // --- BodyBuilderServices
    // End 1 or 2; null for any other value.
    TCoord* GetEnd(int which) override;
    // Turns the frame so that its z axis points along the direction: Euler
    // angles (0, 0, b) with b the plane angle of (x, y) less a quarter turn,
    // then a turn of -acos(z) about x. A zero direction gives the identity.
    // The origin stays.
    void RotationFromDirection(const double direction[3], CoordinateFrame& frame) override;

    bool HasTwoEnds();
    // Both ends set and their world origins closer than 1e-5.
    bool AreEndsCoincident();

    CConnectingBodyHandler* GetCommandHandler() const { return handler_.get(); }

    // --- World object
    // Follows the world's selection (made when missing) and makes the
    // Create Connecting Body command.
    void SetSubject(TWorldObject* world) override;
    // Additions to and removals from the selection make the ends stale.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    void FollowSelection(TWorld* world);
    void StopFollowingSelection();
    void RecomputeEnds();
    void UpdateEnds();

    SelectionFollower selection_;
    TCoord* ends_[2] = {nullptr, nullptr};
    bool stale_ = true;
    std::unique_ptr<CConnectingBodyHandler> handler_;
};
