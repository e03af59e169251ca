// The document's windows: frames made through the template and taken by the
// window item, the Tools menu filled with the first frame, numbering and
// titles of the frames that show a document, and closing a document's
// frames with the question about unsaved changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/StringTable.h"
#include "core/TGroup.h"
#include "core/TObjectStreamReader.h"
#include "core/TWorldObject.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "platform/CommandTarget.h"
#include "platform/FilePicker.h"
#include "support/document_fixture.h"

namespace document_windows_test_cpp {
namespace {

namespace {

using doc_test::FakeFrame;
using doc_test::FakeShell;

// Stands in for the 3D window item of templates 215 and 216: once loaded it
// takes a frame for its view, as the real item does.
class StandInWindowItem : public TWorldObject {
public:
    StandInWindowItem() { SetPersistent(false); }
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("FRen")); }
    bool ReadRecord(long kind, ObjectStreamReader* reader) override {
        if (refuse) ThrowCVException(strings::kFileContainsErrors);
        return TWorldObject::ReadRecord(kind, reader);
    }
    void CompleteLoading(ObjectStreamReader* reader) override {
        ++loads;
        if (auto* world = dynamic_cast<TWorld*>(reader->GetContext()))
            if (C3DDoc* doc = world->GetDocument()) taken.push_back(doc->TakeNewFrame());
        TWorldObject::CompleteLoading(reader);
    }
    static inline int loads = 0;
    static inline std::vector<DocumentFrame*> taken;
    static inline bool refuse = false;
};

// Stands in for the space manager of template 214; it can be made to refuse
// its record.
class StandInSpaceManager : public TGroup {
public:
    StandInSpaceManager() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("SMgr")); }
    bool ReadRecord(long kind, ObjectStreamReader* reader) override {
        if (refuse) ThrowCVException(strings::kFileContainsErrors);
        return TGroup::ReadRecord(kind, reader);
    }
    static inline bool refuse = false;
};

class DocumentWindowsTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() {
        AttachClassFactory(FourCC("FRen"), &MakeTaggedObject<StandInWindowItem>);
        AttachClassFactory(FourCC("SMgr"), &MakeTaggedObject<StandInSpaceManager>);
    }
    void SetUp() override {
        StandInWindowItem::loads = 0;
        StandInWindowItem::taken.clear();
        StandInWindowItem::refuse = false;
        StandInSpaceManager::refuse = false;
    }
    void TearDown() override { ui::SetFilePicker(previousPicker_); }

    FakeFrame* Frame(size_t i) { return shell_.frames.at(i).get(); }
    // A further frame of the document with one view, as New Window gives.
    FakeFrame* AddFrame(C3DDoc* doc, long style = DocumentFrame::kAddToTitle, bool visible = true) {
        shell_.frames.push_back(std::make_unique<FakeFrame>(style));
        FakeFrame* frame = shell_.frames.back().get();
        frame->SetDocument(doc);
        frame->AddView(*doc, visible);
        doc->UpdateFrameCounts();
        return frame;
    }

    FakeShell shell_;
    ScopedDocumentShell shellScope_{shell_};
    C3DDocTemplate docTemplate_;
    ui::ScriptedFilePicker picker_;
    ui::FilePicker* previousPicker_ = ui::SetFilePicker(&picker_);
};

TEST_F(DocumentWindowsTest, NewDocumentGetsAFrameThatTheWindowItemTakesAndShows) {
    C3DDoc* doc = docTemplate_.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(shell_.frames.size(), 1u);
    EXPECT_EQ(StandInWindowItem::loads, 1);  // template 215
    EXPECT_EQ(StandInWindowItem::taken, std::vector<DocumentFrame*>{Frame(0)});
    EXPECT_EQ(doc->GetNewFrame(), nullptr);
    EXPECT_TRUE(Frame(0)->shown);
    EXPECT_EQ(Frame(0)->initialUpdates, 1);
    EXPECT_EQ(Frame(0)->views.at(0)->initialUpdates, 1);
    EXPECT_EQ(Frame(0)->GetWindowTitle(), "Untitled1");
    EXPECT_EQ(Frame(0)->GetWindowNumber(), 0);

    // Without a frame waiting, the item gets a new one, already shown.
    DocumentFrame* another = doc->TakeNewFrame();
    ASSERT_EQ(shell_.frames.size(), 2u);
    EXPECT_EQ(another, Frame(1));
    EXPECT_TRUE(Frame(1)->shown);
    EXPECT_EQ(doc->GetNewFrame(), nullptr);
    EXPECT_EQ(Frame(0)->GetWindowTitle(), "Untitled1:1");
    EXPECT_EQ(Frame(1)->GetWindowTitle(), "Untitled1:2");

    // Hidden, the application hands out no frames at all.
    shell_.hidden = true;
    EXPECT_EQ(doc->TakeNewFrame(), nullptr);
    EXPECT_EQ(shell_.frames.size(), 2u);
}

TEST_F(DocumentWindowsTest, ToolsMenuIsFilledOnceWhenTheSharedMenuExists) {
    shell_.sharedMenu = false;
    ASSERT_NE(docTemplate_.OpenDocumentFile(""), nullptr);
    EXPECT_EQ(shell_.toolsMenuFills, 0);
    EXPECT_FALSE(docTemplate_.IsToolsMenuFilled());
    shell_.sharedMenu = true;
    ASSERT_NE(docTemplate_.OpenDocumentFile(""), nullptr);
    ASSERT_NE(docTemplate_.OpenDocumentFile(""), nullptr);
    EXPECT_EQ(shell_.toolsMenuFills, 1);
    EXPECT_TRUE(docTemplate_.IsToolsMenuFilled());
}

TEST_F(DocumentWindowsTest, OpenedDocumentLoadsTheNewWindowTemplateOnlyWithAFrame) {
    const std::string path = folder_.File("plain.pd3");
    {
        C3DDoc source;
        ASSERT_TRUE(source.DoSave(path));
    }
    C3DDoc* doc = docTemplate_.OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(StandInWindowItem::loads, 1);  // template 216
    EXPECT_EQ(StandInWindowItem::taken, std::vector<DocumentFrame*>{Frame(0)});
    EXPECT_TRUE(Frame(0)->shown);
    EXPECT_EQ(Frame(0)->GetWindowTitle(), "plain.pd3");

    // Opened for embedding, no frame is made for it.
    {
        C3DDoc embedded;
        ASSERT_TRUE(embedded.OnOpenDocument(path));
    }
    EXPECT_EQ(StandInWindowItem::loads, 1);
    EXPECT_EQ(shell_.frames.size(), 1u);
}

// Opening a file that is open already, under any spelling of its name,
// brings its window to the front: a second copy would let each overwrite
// the other's edits when saved.
TEST_F(DocumentWindowsTest, OpeningAnOpenFileAgainBringsItsWindowForward) {
    const std::string path = folder_.File("plain.pd3");
    const std::string other = folder_.File("other.pd3");
    {
        C3DDoc source;
        ASSERT_TRUE(source.DoSave(path));
        ASSERT_TRUE(source.DoSave(other));
    }
    const std::string link = folder_.File("link.pd3");
    std::filesystem::create_symlink(path, link);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();

    C3DDoc* doc = docTemplate_.OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);
    ASSERT_NE(docTemplate_.OpenDocumentFile(other), nullptr);
    ASSERT_NE(docTemplate_.OpenDocumentFile(""), nullptr);
    ASSERT_EQ(shell_.frames.size(), 3u);
    const std::vector<std::string> recent = shell_.recentFiles;
    const int loads = StandInWindowItem::loads;

    const std::string spellings[] = {path, (folder / "." / "plain.pd3").string(), link};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        const int before = Frame(0)->activations;
        EXPECT_EQ(docTemplate_.OpenDocumentFile(spelling), doc);
        EXPECT_EQ(Frame(0)->activations, before + 1);
    }
    EXPECT_EQ(docTemplate_.GetDocuments().size(), 3u);
    EXPECT_EQ(shell_.frames.size(), 3u);
    EXPECT_EQ(Frame(1)->activations + Frame(2)->activations, 0);
    // The open document keeps its edits and is not read again.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(StandInWindowItem::loads, loads);
    EXPECT_EQ(shell_.recentFiles, recent);
    EXPECT_TRUE(Messages().empty());

    // A file of the same name elsewhere is another document.
    std::filesystem::create_directory(folder / "elsewhere");
    const std::string namesake = (folder / "elsewhere" / "plain.pd3").string();
    std::filesystem::copy_file(path, namesake);
    C3DDoc* second = docTemplate_.OpenDocumentFile(namesake);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, doc);
    EXPECT_EQ(docTemplate_.GetDocuments().size(), 4u);
}

TEST_F(DocumentWindowsTest, ManagersThatCannotBeReadFailTheDocumentButANewWindowItemDoesNot) {
    StandInSpaceManager::refuse = true;
    EXPECT_EQ(docTemplate_.OpenDocumentFile(""), nullptr);
    EXPECT_TRUE(docTemplate_.GetDocuments().empty());
    EXPECT_TRUE(shell_.frames.empty());
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Could not complete your request because the file contains errors.",
                              "Failed to create empty document."}));

    // Template 215 failing leaves a new document without its first window
    // item, and says nothing.
    sink_.messages.clear();
    StandInSpaceManager::refuse = false;
    StandInWindowItem::refuse = true;
    C3DDoc* doc = docTemplate_.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Untitled1");
    EXPECT_EQ(StandInWindowItem::loads, 0);
    EXPECT_TRUE(sink_.messages.empty());
    // The frame made for it is still shown.
    ASSERT_EQ(shell_.frames.size(), 1u);
    EXPECT_TRUE(Frame(0)->shown);
}

TEST_F(DocumentWindowsTest, AFailedOpenClosesTheFrameMadeForIt) {
    const std::string path = folder_.File("broken.pd3");
    doc_test::WriteFileText(path, "not a document");
    EXPECT_EQ(docTemplate_.OpenDocumentFile(path), nullptr);
    ASSERT_EQ(shell_.frames.size(), 1u);
    EXPECT_TRUE(Frame(0)->destroyed);
    EXPECT_TRUE(docTemplate_.GetDocuments().empty());
    EXPECT_EQ(StandInWindowItem::loads, 0);
}

TEST_F(DocumentWindowsTest, TitledVisibleFramesAreNumberedInViewOrder) {
    C3DDoc* doc = docTemplate_.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    FakeFrame* first = Frame(0);

    // A frame that does not show the title uses up no number.
    FakeFrame* meters = AddFrame(doc, 0);
    EXPECT_EQ(meters->GetWindowNumber(), -1);
    EXPECT_EQ(meters->GetWindowTitle(), "");
    EXPECT_EQ(first->GetWindowNumber(), 0);
    EXPECT_EQ(first->GetWindowTitle(), "Untitled1");

    FakeFrame* second = AddFrame(doc);
    EXPECT_EQ(first->GetWindowNumber(), 1);
    EXPECT_EQ(second->GetWindowNumber(), 2);
    EXPECT_EQ(meters->GetWindowNumber(), -1);
    EXPECT_EQ(first->GetWindowTitle(), "Untitled1:1");
    EXPECT_EQ(second->GetWindowTitle(), "Untitled1:2");

    // A second view in a frame (a split window) counts the frame once; a
    // hidden frame gets no number.
    first->AddView(*doc);
    FakeFrame* hidden = AddFrame(doc, DocumentFrame::kAddToTitle, false);
    EXPECT_EQ(first->GetWindowNumber(), 1);
    EXPECT_EQ(second->GetWindowNumber(), 2);
    EXPECT_EQ(hidden->GetWindowTitle(), "");

    // A new title reaches every numbered frame.
    ASSERT_TRUE(doc->DoSave(folder_.File("named.pd3")));
    EXPECT_EQ(first->GetWindowTitle(), "named.pd3:1");
    EXPECT_EQ(second->GetWindowTitle(), "named.pd3:2");

    // With one titled frame left, its number goes.
    second->DestroyFrame();
    EXPECT_EQ(first->GetWindowNumber(), 0);
    EXPECT_EQ(first->GetWindowTitle(), "named.pd3");
}

TEST_F(DocumentWindowsTest, ClosingTheLastTitledFrameOfAModifiedDocumentAsks) {
    const struct {
        MessageReply reply;
        bool closes;
    } cases[] = {{MessageReply::Cancel, false}, {MessageReply::No, true}, {MessageReply::Yes, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        sink_.messages.clear();
        shell_.frames.clear();
        const std::string path = folder_.File("closing.pd3");
        std::filesystem::remove(path);
        C3DDoc* doc = docTemplate_.OpenDocumentFile("");
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->DoSave(path));
        const doc_test::Bytes saved = doc_test::ReadFileBytes(path);
        doc->GetWorld().FindObjectByTag(FourCC("Grav"))->SetName("weight");
        doc->SetModifiedFlag(true);
        // A frame without the title bit does not count as another window
        // of the document.
        FakeFrame* meters = AddFrame(doc, 0);

        Reply(c.reply);
        EXPECT_EQ(doc->CloseFrame(Frame(0)), c.closes);
        ASSERT_EQ(sink_.messages.size(), 1u);
        EXPECT_EQ(sink_.messages[0].text, "Save changes to " + path + "?");
        EXPECT_EQ(sink_.messages[0].buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(docTemplate_.GetDocuments().empty(), c.closes);
        EXPECT_EQ(Frame(0)->destroyed, c.closes);
        EXPECT_EQ(meters->destroyed, c.closes);
        const bool written = doc_test::ReadFileBytes(path) != saved;
        EXPECT_EQ(written, c.reply == MessageReply::Yes);
        if (!c.closes) docTemplate_.RemoveDocument(doc);
    }
}

TEST_F(DocumentWindowsTest, NewWindowGivesTheDocumentANumberedFrame) {
    C3DDoc* doc = docTemplate_.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(ui::RouteCommand(*doc, C3DDoc::kWindowNew));
    EXPECT_EQ(StandInWindowItem::loads, 2);  // templates 215 and 216
    ASSERT_EQ(shell_.frames.size(), 2u);
    EXPECT_EQ(StandInWindowItem::taken.back(), Frame(1));
    EXPECT_TRUE(Frame(1)->shown);
    EXPECT_EQ(Frame(0)->GetWindowTitle(), "Untitled1:1");
    EXPECT_EQ(Frame(1)->GetWindowTitle(), "Untitled1:2");
}

TEST_F(DocumentWindowsTest, SavingOnCloseAsksForANameWhenThereIsNone) {
    C3DDoc* doc = docTemplate_.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);
    Reply(MessageReply::Yes);
    picker_.Answer(std::nullopt);
    EXPECT_FALSE(doc->CloseFrame(Frame(0)));
    EXPECT_FALSE(Frame(0)->destroyed);
    ASSERT_EQ(docTemplate_.GetDocuments().size(), 1u);

    picker_.Answer(folder_.File("named.pd3"));
    EXPECT_TRUE(doc->CloseFrame(Frame(0)));
    EXPECT_EQ(picker_.requests.size(), 2u);
    EXPECT_TRUE(docTemplate_.GetDocuments().empty());
    EXPECT_TRUE(std::filesystem::exists(folder_.File("named.pd3")));
    EXPECT_EQ(Messages(), std::vector<std::string>(2, "Save changes to Untitled1?"));
}

TEST_F(DocumentWindowsTest, ClosingOneOfTwoTitledFramesAsksNothing) {
    C3DDoc* doc = docTemplate_.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(true);
    FakeFrame* second = AddFrame(doc);
    EXPECT_TRUE(doc->CloseFrame(second));
    EXPECT_TRUE(sink_.messages.empty());
    EXPECT_TRUE(second->destroyed);
    EXPECT_FALSE(Frame(0)->destroyed);
    ASSERT_EQ(docTemplate_.GetDocuments().size(), 1u);
    EXPECT_EQ(Frame(0)->GetWindowTitle(), "Untitled1");

    // An unmodified document closes with its last frame without a word.
    doc->SetModifiedFlag(false);
    EXPECT_TRUE(doc->CloseFrame(Frame(0)));
    EXPECT_TRUE(sink_.messages.empty());
    EXPECT_TRUE(docTemplate_.GetDocuments().empty());
}

}  // namespace

}  // namespace
}  // namespace document_windows_test_cpp
