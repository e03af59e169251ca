// Command routing through the document: the features' handlers in the order
// they were made, then the document's own commands (Save, Save As, Close);
// handlers that come and go, also in the middle of a command; handlers that
// their owners keep.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/TWorldObject.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/CCohandler.h"
#include "model/RunServices.h"
#include "model/TGravity.h"
#include "platform/CommandTarget.h"
#include "platform/FilePicker.h"
#include "support/document_fixture.h"

namespace document_routing_test_cpp {
namespace {

namespace {

// A command no feature of the document maps.
constexpr uint32_t kTestCommand = 40001;

// A world object that owns nothing itself; its handler watches it.
class Owner : public TWorldObject {
public:
    Owner() { SetPersistent(false); }
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("_CV_")); }
};

// Logs its name for the test command, and says so in the Save item's text.
class NamedHandler : public CCohandler {
public:
    NamedHandler(TWorldObject* owner, std::string name, std::vector<std::string>& log,
                 Lifetime lifetime = Lifetime::FollowsOwner)
        : CCohandler(owner, lifetime), name_(std::move(name)), log_(log) {
        ++alive;
    }
    ~NamedHandler() override { --alive; }

    static const ui::CommandTable& ClassCommandTable() {
        static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
            ui::Command(kTestCommand, &NamedHandler::OnTest),
            ui::Update(C3DDoc::kFileSave, &NamedHandler::OnUpdateSave),
        });
        return table;
    }
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // What the command does besides logging.
    std::function<void()> during;
    static inline int alive = 0;

private:
    void OnTest() {
        log_.push_back(name_);
        if (during) during();
        // Still here after whatever the command did to the owner.
        log_.push_back(name_ + " done");
    }
    void OnUpdateSave(ui::CmdUI& state) {
        state.Enable(false);
        state.SetText(name_);
    }

    std::string name_;
    std::vector<std::string>& log_;
};

// An owner that keeps its handler, as the managers that get theirs from the
// model's handler factories do.
class KeepingOwner : public Owner {
public:
    std::unique_ptr<CommandSource> handler;
};

class DocumentRoutingTest : public doc_test::DocumentTest {
protected:
    void SetUp() override {
        NamedHandler::alive = 0;
        doc_ = docTemplate_.OpenDocumentFile("");
        ASSERT_NE(doc_, nullptr);
        // The handlers the document's own managers made.
        base_ = doc_->GetCommandHandlers().GetCount();
    }
    void TearDown() override { ui::SetFilePicker(previousPicker_); }

    Owner* AddOwner() {
        auto* owner = new Owner();
        doc_->GetWorld().AddChild(owner);
        return owner;
    }
    NamedHandler* AddHandler(const std::string& name, Owner** ownerOut = nullptr) {
        Owner* owner = AddOwner();
        if (ownerOut) *ownerOut = owner;
        return new NamedHandler(owner, name, log_);
    }
    ui::CmdUI SaveState() {
        ui::CmdUI state(C3DDoc::kFileSave);
        ui::UpdateCommandState(*doc_, state);
        return state;
    }

    C3DDocTemplate docTemplate_;
    C3DDoc* doc_ = nullptr;
    long base_ = 0;
    std::vector<std::string> log_;
    ui::ScriptedFilePicker picker_;
    ui::FilePicker* previousPicker_ = ui::SetFilePicker(&picker_);
};

TEST_F(DocumentRoutingTest, TheFirstHandlerMadeAnswersAndItsOwnersEndPassesTheCommandOn) {
    // A new document offers Save, changed or not.
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_TRUE(SaveState().IsEnabled());

    Owner* firstOwner = nullptr;
    Owner* secondOwner = nullptr;
    NamedHandler* first = AddHandler("first", &firstOwner);
    AddHandler("second", &secondOwner);
    EXPECT_EQ(first->GetDocument(), doc_);
    EXPECT_EQ(doc_->GetCommandHandlers().GetCount(), base_ + 2);

    EXPECT_TRUE(ui::RouteCommand(*doc_, kTestCommand));
    EXPECT_EQ(log_, (std::vector<std::string>{"first", "first done"}));
    EXPECT_EQ(SaveState().text, "first");
    EXPECT_FALSE(SaveState().IsEnabled());

    firstOwner->Destroy();
    EXPECT_EQ(NamedHandler::alive, 1);
    EXPECT_EQ(doc_->GetCommandHandlers().GetCount(), base_ + 1);
    log_.clear();
    EXPECT_TRUE(ui::RouteCommand(*doc_, kTestCommand));
    EXPECT_EQ(log_, (std::vector<std::string>{"second", "second done"}));
    EXPECT_EQ(SaveState().text, "second");

    // With no handler left the document's own table answers.
    secondOwner->Destroy();
    EXPECT_EQ(NamedHandler::alive, 0);
    EXPECT_EQ(doc_->GetCommandHandlers().GetCount(), base_);
    EXPECT_FALSE(ui::RouteCommand(*doc_, kTestCommand));
    EXPECT_TRUE(SaveState().IsEnabled());
    EXPECT_FALSE(SaveState().text.has_value());

    // Nobody maps this id: not handled, and its item is disabled. Save As
    // and Close are enabled because the document maps them.
    ui::CmdUI unmapped(40000);
    EXPECT_FALSE(ui::UpdateCommandState(*doc_, unmapped));
    EXPECT_FALSE(unmapped.IsEnabled());
    EXPECT_FALSE(ui::RouteCommand(*doc_, 40000));
    for (uint32_t id : {C3DDoc::kFileSaveAs, C3DDoc::kFileClose, C3DDoc::kWindowNew}) {
        ui::CmdUI state(id);
        ui::UpdateCommandState(*doc_, state);
        EXPECT_TRUE(state.IsEnabled()) << id;
    }
}

TEST_F(DocumentRoutingTest, HandlersMayComeAndGoDuringACommand) {
    Owner* firstOwner = nullptr;
    Owner* secondOwner = nullptr;
    NamedHandler* first = AddHandler("first", &firstOwner);
    AddHandler("second", &secondOwner);
    // The first handler's command ends the second's owner and makes a third.
    first->during = [&] {
        secondOwner->Destroy();
        AddHandler("third");
    };
    EXPECT_TRUE(ui::RouteCommand(*doc_, kTestCommand));
    EXPECT_EQ(log_, (std::vector<std::string>{"first", "first done"}));
    EXPECT_EQ(NamedHandler::alive, 2);
    EXPECT_EQ(doc_->GetCommandHandlers().GetCount(), base_ + 2);

    // Its next command ends its own owner: the handler leaves the routing at
    // once but lives until the command has returned.
    int aliveDuring = -1;
    long listedDuring = -1;
    first->during = [&] {
        firstOwner->Destroy();
        aliveDuring = NamedHandler::alive;
        listedDuring = doc_->GetCommandHandlers().GetCount();
    };
    log_.clear();
    EXPECT_TRUE(ui::RouteCommand(*doc_, kTestCommand));
    EXPECT_EQ(log_, (std::vector<std::string>{"first", "first done"}));
    EXPECT_EQ(aliveDuring, 2);
    EXPECT_EQ(listedDuring, base_ + 1);
    EXPECT_EQ(NamedHandler::alive, 1);

    log_.clear();
    EXPECT_TRUE(ui::RouteCommand(*doc_, kTestCommand));
    EXPECT_EQ(log_, (std::vector<std::string>{"third", "third done"}));
}

TEST_F(DocumentRoutingTest, HandlersTheirOwnersKeepAreDeletedByTheOwnerAlone) {
    auto* owner = new KeepingOwner();
    doc_->GetWorld().AddChild(owner);
    owner->handler = std::make_unique<NamedHandler>(owner, "kept", log_, CCohandler::Lifetime::OwnedByOwner);
    EXPECT_TRUE(ui::RouteCommand(*doc_, kTestCommand));
    EXPECT_EQ(log_.front(), "kept");
    owner->Destroy();
    EXPECT_EQ(NamedHandler::alive, 0);
    EXPECT_EQ(doc_->GetCommandHandlers().GetCount(), base_);
}

// The gravity manager of every new document gets its handler from the
// model's factory; the document's end takes both away, each once.
class KeptGravityHandlerFactory : public FeatureHandlerFactory {
public:
    explicit KeptGravityHandlerFactory(std::vector<std::string>& log) : log_(log) {}
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override {
        EXPECT_NE(world, nullptr);
        return std::make_unique<NamedHandler>(&owner, "gravity", log_, CCohandler::Lifetime::OwnedByOwner);
    }

private:
    std::vector<std::string>& log_;
};

TEST_F(DocumentRoutingTest, DocumentsEndWithTheirManagersHandlersAndLooseHandlers) {
    KeptGravityHandlerFactory factory(log_);
    SetGravityHandlerFactory(&factory);
    C3DDoc* doc = docTemplate_.OpenDocumentFile("");
    SetGravityHandlerFactory(nullptr);
    ASSERT_NE(doc, nullptr);
    auto* gravity = dynamic_cast<TGravity*>(doc->GetWorld().FindObjectByTag(FourCC("Grav")));
    ASSERT_NE(gravity, nullptr);
    EXPECT_NE(dynamic_cast<NamedHandler*>(gravity->GetCommandHandler()), nullptr);
    auto* loose = new Owner();
    doc->GetWorld().AddChild(loose);
    new NamedHandler(loose, "loose", log_);
    EXPECT_EQ(NamedHandler::alive, 2);

    EXPECT_TRUE(ui::RouteCommand(*doc, kTestCommand));
    EXPECT_EQ(log_.front(), "gravity");
    docTemplate_.RemoveDocument(doc);
    EXPECT_EQ(NamedHandler::alive, 0);
}

TEST_F(DocumentRoutingTest, SaveAsksForANameWhenTheDocumentHasNone) {
    const std::string chosen = folder_.File("first");
    picker_.Answer(chosen);
    doc_->SetModifiedFlag(true);
    EXPECT_TRUE(ui::RouteCommand(*doc_, C3DDoc::kFileSave));
    ASSERT_EQ(picker_.requests.size(), 1u);
    const ui::FileRequest& request = picker_.requests[0];
    EXPECT_EQ(request.mode, ui::FileRequest::Mode::Save);
    EXPECT_EQ(request.title, "Save As");
    EXPECT_EQ(request.filter, "Pendula 3D Document (*.pd3)|*.pd3|All Files (*.*)|*.*||");
    EXPECT_EQ(request.defaultExtension, ".pd3");
    EXPECT_EQ(request.initialName, "Untitled1.pd3");
    EXPECT_TRUE(request.promptOverwrite);
    EXPECT_EQ(doc_->GetPathName(), chosen + ".pd3");
    EXPECT_EQ(doc_->GetTitle(), "first.pd3");
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_TRUE(std::filesystem::exists(chosen + ".pd3"));

    // Save goes to the file without asking; Save As asks, starting from the
    // file's path, and a cancelled picker changes nothing.
    doc_->SetModifiedFlag(true);
    EXPECT_TRUE(ui::RouteCommand(*doc_, C3DDoc::kFileSave));
    EXPECT_EQ(picker_.requests.size(), 1u);
    EXPECT_FALSE(doc_->IsModified());
    doc_->SetModifiedFlag(true);
    picker_.Answer(std::nullopt);
    EXPECT_TRUE(ui::RouteCommand(*doc_, C3DDoc::kFileSaveAs));
    ASSERT_EQ(picker_.requests.size(), 2u);
    EXPECT_EQ(picker_.requests[1].initialName, chosen + ".pd3");
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_EQ(doc_->GetPathName(), chosen + ".pd3");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1);
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(DocumentRoutingTest, CloseAsksAboutChangesFirst) {
    doc_->SetModifiedFlag(true);
    Reply(MessageReply::Cancel);
    EXPECT_TRUE(ui::RouteCommand(*doc_, C3DDoc::kFileClose));
    ASSERT_EQ(docTemplate_.GetDocuments().size(), 1u);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Save changes to Untitled1?"});

    // Yes without a name asks for one; cancelling that keeps the document.
    Reply(MessageReply::Yes);
    picker_.Answer(std::nullopt);
    EXPECT_TRUE(ui::RouteCommand(*doc_, C3DDoc::kFileClose));
    EXPECT_EQ(picker_.requests.size(), 1u);
    ASSERT_EQ(docTemplate_.GetDocuments().size(), 1u);

    Reply(MessageReply::No);
    EXPECT_TRUE(ui::RouteCommand(*doc_, C3DDoc::kFileClose));
    EXPECT_TRUE(docTemplate_.GetDocuments().empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 0);
}

}  // namespace

}  // namespace
}  // namespace document_routing_test_cpp
