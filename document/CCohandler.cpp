/*
 * Ties a command handler to its owner's life and to a document's command routing. Construction
 * joins both; the owner's deletion notice or the destructor leaves them. A count of running
 * commands delays self-deletion until the outermost one has returned.
 */
#include "document/CCohandler.h"

#include "core/CVException.h"
#include "core/TWorldObject.h"
#include "document/C3DDoc.h"
#include "model/TWorld.h"

CCohandler::CCohandler(TWorldObject* owner, Lifetime lifetime, TWorldObject* world)
    : owner_(owner), lifetime_(lifetime) {
    ThrowIfNull(owner);
    owner_->AddObserver(this, false);
    // A null world, or one that is not a TWorld, falls back to the owner's world.
    TWorld* ownerWorld = dynamic_cast<TWorld*>(world);
    if (!ownerWorld) ownerWorld = GetWorldOf(owner);
    document_ = ownerWorld ? ownerWorld->GetDocument() : nullptr;
    if (document_) document_->AddCommandHandler(this);
}

CCohandler::~CCohandler() {
    LeaveDocument();
    if (owner_) owner_->RemoveObserver(this, false);
}

const ui::CommandTable& CCohandler::ClassCommandTable() {
    static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(), std::vector<ui::CommandEntry>{});
    return table;
}

bool CCohandler::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    ++busy_;
    bool handled;
    try {
        handled = ui::CommandTarget::OnCmdMsg(id, code, state, probe);
    } catch (...) {
        if (--busy_ == 0 && deletePending_) Destroy();
        throw;
    }
    // The owner went during the command: the handler goes now that the
    // command no longer runs in it. Nothing of it may be touched after.
    if (--busy_ == 0 && deletePending_) Destroy();
    return handled;
}

void CCohandler::OnObjectDeleted(Observable* object, bool flag) {
    if (owner_ && object == static_cast<Observable*>(owner_)) {
        // Cleared first so the destructor won't call RemoveObserver on an owner that is going.
        owner_ = nullptr;
        LeaveDocument();
        if (lifetime_ == Lifetime::OwnedByOwner) return;
        if (busy_ > 0) {
            deletePending_ = true;
            return;
        }
        flag = true;
    }
    Observable::OnObjectDeleted(object, flag);
}

void CCohandler::LeaveDocument() {
    if (!document_) return;
    C3DDoc* document = document_;
    // Clearing the pointer makes a second call, such as the destructor's, do nothing.
    document_ = nullptr;
    document->RemoveCommandHandler(this);
}
