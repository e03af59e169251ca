#pragma once
// The point-body joiner ("PtBd"): the per-document manager behind Attach
// Coord to Body and Detach Coord from Body. It follows the selection and
// keeps the selected coords (in selection order) and the only selected body,
// and says when each of the two commands can be given.
//
// The coords and the body are worked out again only when somebody next asks
// for them after the selection changed: Select All over thousands of objects
// costs it one flag per notice.
//
// It writes nothing but its class tag and the group's records.

#include <cstdint>
#include <memory>

#include "core/TGroup.h"
#include "document/EditActionPartners.h"
#include "model/SelectionFollower.h"
#include "resources/CommandIds.h"

class CAttachCoordHandler;
class ObservableList;

class TPointBodyJoiner : public TGroup, public PointBodyJoinerServices {
public:
    static constexpr FourCC kTag{"PtBd"};
    static constexpr unsigned kAttachCommand = cmd::kAttachCoord;
    static constexpr unsigned kDetachCommand = cmd::kDetachCoord;

    TPointBodyJoiner();
    // Stops following the selection and the coords; the handler ends first.
    ~TPointBodyJoiner() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // --- PointBodyJoinerServices
    const ObservableList& GetCoords() override;
    TBodyBase* GetBody() override;

    // Attach: exactly one coord and one body selected, the coord not on that
    // body. Detach: exactly one coord, on the selected body, or on any body
    // while no body is selected. Any other command: false.
    bool IsCommandEnabled(unsigned commandId);

    CAttachCoordHandler* GetCommandHandler() const { return handler_.get(); }

    // --- World object
    // Follows the world's selection (made when missing) and makes the
    // Attach and Detach commands.
    void SetSubject(TWorldObject* world) override;
    // Additions to and removals from the selection, and a listed coord
    // moving to another body ("Body", relayed by the coords list), make what
    // it keeps stale.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    void FollowSelection(TWorld* world);
    void StopFollowingSelection();
    void SetBody(TBodyBase* body);
    void Recompute();
    void Update();

    SelectionFollower selection_;
    TBodyBase* body_ = nullptr;
    // Announcing, so that a listed coord's "Body" reaches the joiner.
    std::unique_ptr<ObservableList> coords_;
    bool stale_ = true;
    std::unique_ptr<CAttachCoordHandler> handler_;
};
