#include "interaction/TPointBodyJoiner.h"

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/ObservableList.h"
#include "core/Tags.h"
#include "interaction/CAttachCoordHandler.h"
#include "model/DocumentServices.h"
#include "model/TBodyBase.h"
#include "model/TCoord.h"
#include "model/TWorld.h"

TPointBodyJoiner::TPointBodyJoiner() : TGroup(true, true), coords_(std::make_unique<ObservableList>(true)) {
    coords_->AddObserver(this, true);
}

TPointBodyJoiner::~TPointBodyJoiner() {
    handler_.reset();
    StopFollowingSelection();
    SetBody(nullptr);
    coords_->RemoveObserver(this, true);
    coords_.reset();
}

std::unique_ptr<TaggedObject> TPointBodyJoiner::CreateObject() { return std::make_unique<TPointBodyJoiner>(); }

const ClassTagEntry& TPointBodyJoiner::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kTag));
    return entry;
}

void TPointBodyJoiner::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kTag); }

// --- What the selection holds

void TPointBodyJoiner::SetBody(TBodyBase* body) {
    if (body == body_) return;
    // Watched so that a body destroyed before the next look is not read.
    if (body_) body_->RemoveObserver(this, false);
    body_ = body;
    if (body_) body_->AddObserver(this, false);
}

void TPointBodyJoiner::Recompute() {
    // From the last one down: nothing moves up in the list.
    for (long i = coords_->GetCount(); i >= 1; --i) coords_->RemoveAt(i);
    SetBody(nullptr);
    ObservableList* selection = selection_.List();
    if (!selection) return;
    int bodies = 0;
    TBodyBase* body = nullptr;
    for (long i = 1; i <= selection->GetCount(); ++i) {
        TWorldObject* object = (*selection)[i];
        if (!object) continue;
        if (object->IsKindOfTag(tags::kMass)) {
            // A second body leaves none chosen.
            body = ++bodies == 1 ? dynamic_cast<TBodyBase*>(object) : nullptr;
        } else if (object->IsKindOfTag(tags::kCoord)) {
            coords_->Add(object);
        }
    }
    SetBody(body);
}

void TPointBodyJoiner::Update() {
    if (!stale_) return;
    Recompute();
    stale_ = false;
}

const ObservableList& TPointBodyJoiner::GetCoords() {
    Update();
    return *coords_;
}

TBodyBase* TPointBodyJoiner::GetBody() {
    Update();
    return body_;
}

bool TPointBodyJoiner::IsCommandEnabled(unsigned commandId) {
    if (commandId != kAttachCommand && commandId != kDetachCommand) return false;
    Update();
    if (coords_->GetCount() != 1) return false;
    auto* coord = dynamic_cast<TCoord*>((*coords_)[1]);
    if (!coord) return false;
    TBodyBase* on = coord->GetBody();
    if (!body_) return commandId == kDetachCommand && on != nullptr;
    return commandId == kAttachCommand ? on != body_ : on == body_;
}

// --- Selection

void TPointBodyJoiner::FollowSelection(TWorld* world) {
    StopFollowingSelection();
    if (selection_.Follow(world, this)) stale_ = true;
}

void TPointBodyJoiner::StopFollowingSelection() {
    selection_.Stop(this);
    stale_ = true;
}

void TPointBodyJoiner::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    FollowSelection(dynamic_cast<TWorld*>(world));
    handler_.reset();
    if (world) handler_ = std::make_unique<CAttachCoordHandler>(this, world);
}

void TPointBodyJoiner::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // A list's own changes come with the list as sender; the notices it
    // passes on from its elements (a drag's "Move" among them) come with the
    // element as sender, and only a listed coord's "Body" matters here. The
    // coords list's own "Ladd" and "LRem" are the joiner's doing.
    if (selection_.IsList(sender)) {
        if (tag == ObservableList::kAddNotice || tag == ObservableList::kRemoveNotice) stale_ = true;
    } else if (tag == TCoord::kBodyNotice && sender && coords_->FindObservable(sender)) {
        stale_ = true;
    }
    TGroup::Notify(tag, notice, sender);
}

void TPointBodyJoiner::OnObjectDeleted(Observable* object, bool flag) {
    if (selection_.Forget(object, this)) {
        StopFollowingSelection();
        for (long i = coords_->GetCount(); i >= 1; --i) coords_->RemoveAt(i);
        SetBody(nullptr);
    }
    if (body_ && object == static_cast<Observable*>(body_)) body_ = nullptr;
    TGroup::OnObjectDeleted(object, flag);
}
