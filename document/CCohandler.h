#pragma once
// The base of the command handlers that a document's features bring: a
// command target with its own table of command and update entries, bound to
// the world object that made it (its owner) and registered with the owner's
// document, which offers it every command before its own.
//
// A handler lives as long as its owner. Most delete themselves when the owner
// goes (a deletion asked for during one of the handler's own commands waits
// until that command has returned). Handlers that an owner keeps itself
// (those made through the model's handler factories, held in a
// std::unique_ptr<CommandSource>) are deleted by their owner alone; they only
// leave the document's routing when the owner goes.
//
// A subclass:
//
//     class CGravityHandler : public CCohandler {
//     public:
//         explicit CGravityHandler(TGravity* gravity) : CCohandler(gravity) {}
//         static const ui::CommandTable& ClassCommandTable();
//         const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
//     private:
//         void OnGravity();
//         void OnUpdateGravity(ui::CmdUI& state);
//     };
//
//     const ui::CommandTable& CGravityHandler::ClassCommandTable() {
//         static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
//             ui::Command(32880, &CGravityHandler::OnGravity),
//             ui::Update(32880, &CGravityHandler::OnUpdateGravity),
//         });
//         return table;
//     }

#include "core/CommandSource.h"
#include "core/Observable.h"
#include "platform/CommandTarget.h"

class C3DDoc;
class TWorldObject;

class CCohandler : public ui::CommandTarget, public CommandSource, public virtual Observable {
public:
    enum class Lifetime {
        FollowsOwner,  // deletes itself when its owner goes
        OwnedByOwner,  // the owner deletes it
    };

    // Watches the owner (which must be given) and joins the routing of the
    // document of `world` (the owner's world when null); a world without a
    // document leaves the handler without one.
    explicit CCohandler(TWorldObject* owner, Lifetime lifetime = Lifetime::FollowsOwner,
                        TWorldObject* world = nullptr);
    // Leaves the document's routing and stops watching the owner.
    ~CCohandler() override;

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
    // The table's handling; a deletion asked for meanwhile runs afterwards.
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;

    // The owner going away takes the handler out of the routing at once and
    // deletes it (or lets the owner do so).
    void OnObjectDeleted(Observable* object, bool flag) override;

    C3DDoc* GetDocument() const { return document_; }
    TWorldObject* GetOwner() const { return owner_; }
    Lifetime GetLifetime() const { return lifetime_; }

private:
    void LeaveDocument();

    C3DDoc* document_ = nullptr;
    TWorldObject* owner_;
    Lifetime lifetime_;
    int busy_ = 0;
    bool deletePending_ = false;
};
