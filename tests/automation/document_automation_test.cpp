// The document as scripts drive it: the members in their dispatch order, its
// frames (scrubbing, stepping, the out-of-range error), one object per
// document while held, save, save as and close (also when the save fails,
// which must never pass for success nor close the document), and a close
// while the script still holds the document's objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/DDocument.h"
#include "app/automation/ObjectWrapperMap.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/DocumentShell.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/TBoxBody.h"
#include "platform/FilePicker.h"
#include "platform/dispatch/DispatchException.h"
#include "platform/dispatch/Variant.h"
#include "support/automation_fixture.h"
#include "test_files.h"

namespace document_automation_test_cpp {
namespace {

using automation_test::DispatchErrorOf;
using test_files::FileExists;
using test_files::ReadFileBytes;
using test_files::TempFolder;

// Number DispatchErrorOf gives when Save, SaveAs or Close could not write: the target cannot be
// written, or the document has no file name.
constexpr int32_t kSaveFailed = 1011;
// Raised by an object a script still holds after its document was closed; the object itself stays
// allocated until its last reference goes.
constexpr int32_t kObjectGone = 1010;

// Goes through Invoke by name, the way a script reaches a member, so the name lookup is tested
// along with the getter. The arguments serve indexed properties such as Item. What Invoke throws
// passes through, for DispatchErrorOf to catch.
Variant Get(DispatchObject& object, const std::string& name, std::vector<Variant> args = {}) {
    return object.Invoke(name, InvokeKind::PropertyGet, args);
}

// The new value travels as the sole argument of the PropertyPut call; a refused value shows as an
// exception, since nothing is returned.
void Put(DispatchObject& object, const std::string& name, Variant value) {
    object.Invoke(name, InvokeKind::PropertyPut, {std::move(value)});
}

Variant Call(DispatchObject& object, const std::string& name, std::vector<Variant> args = {}) {
    return object.Invoke(name, InvokeKind::Method, args);
}

// The Variant is a temporary, so the returned pointer is what keeps the object alive. Used as
// *Object(...), it lasts to the end of that statement, long enough for the call made on it.
DispatchPtr Object(DispatchObject& object, const std::string& name) { return Get(object, name).GetDispatch(); }

// Records the recent-file list; makes no windows.
class RecentFilesShell : public DocumentShell {
public:
    // Null for new and opened documents alike, so the template's open path runs here without a
    // frame.
    DocumentFrame* CreateChildFrame(C3DDoc& /*document*/, DocumentFrame* /*other*/) override { return nullptr; }
    // Keeps call order and duplicates, so comparing the list with one path also proves that the
    // path was reported exactly once.
    void AddToRecentFileList(const std::string& path) override { recentFiles.push_back(path); }
    std::vector<std::string> recentFiles;
};

// Documents kept by a template, as the program keeps them, and their
// objects for scripts.
class DocumentAutomationTest : public ::testing::Test {
protected:
    // An empty path asks the template for a new, untitled document instead of reading a file. The
    // template keeps the document, so the pointer is borrowed and dangles once the document is
    // closed. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    C3DDoc* NewDocument() {
        C3DDoc* document = docTemplate.OpenDocumentFile(std::string());
        EXPECT_NE(document, nullptr);
        return document;
    }
    // Null when the world has no object under the tag or it is of another type. It reads the run's
    // own frame number, which differs from what scripts see: -1 here is 0 for CurrentFrame.
    static KHistory* HistoryOf(C3DDoc& document) {
        return dynamic_cast<KHistory*>(document.GetWorld().FindObjectByTag(FourCC("Hist")));
    }
    // Compares addresses and never follows the pointer, so it may be asked about a document that
    // is already closed. Ask before making another document, since a new one could be given the
    // freed address.
    static bool IsOpen(const C3DDocTemplate& owner, const C3DDoc* document) {
        for (const auto& open : owner.GetDocuments())
            if (open.get() == document) return true;
        return false;
    }
    // A saved document with one body, then changed again (one more body).
    C3DDoc* SavedAndChanged(const std::string& path, DispatchRef<DDocument>& object) {
        // Leaves the file with one body and the open document with two, so a test can tell from
        // the file, by its bytes or its body count, whether a later close saved.
        C3DDoc* document = NewDocument();
        object = DDocument::ForDocument(document);
        Call(*Object(*object, "Bodies"), "Add", {Variant::FromBStr("sphere")});
        Call(*object, "SaveAs", {Variant::FromBStr(path)});
        // The flag has to be down here, or the check after the second Add would pass without that
        // Add having set it.
        EXPECT_FALSE(document->IsModified());
        Call(*Object(*object, "Bodies"), "Add", {Variant::FromBStr("sphere")});
        EXPECT_TRUE(document->IsModified());
        return document;
    }

    // The order of these members matters. They are destroyed in reverse, so the template and the
    // documents it still keeps go first, while the shell and the sink are still installed, and the
    // two scopes end before the objects they refer to.
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
    RecentFilesShell shell;
    ScopedDocumentShell shellScope{shell};
    C3DDocTemplate docTemplate;
};

// Scripts may bind to the numbers instead of the names, so a member that changes place breaks them
// even if its name still works. Position i in the list must answer id i + 1: Name is 1, Save is 16
// and Step is 27.
TEST_F(DocumentAutomationTest, MembersAndCollectionsAnswerTheirDispatchIdsInTableOrder) {
    C3DDoc* document = NewDocument();
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    const std::vector<std::string> documentMembers = {
        "Name",         "FullName",     "IsRunning",   "Meters",          "Inputs", "Bodies", "NumFrames",
        "Gravity",      "UnitSettings", "SelectSet",   "Constraints",     "Time",   "CurrentFrame",
        "Windows",      "MaintainHistory", "Save",     "SaveAs",          "Run",    "RunTo",  "Stop",
        "Reset",        "Close",        "Merge",       "EraseHistory",    "GoTo",   "GLContextAdd", "Step"};
    ASSERT_EQ(documentMembers.size(), 27u);
    for (size_t i = 0; i < documentMembers.size(); ++i)
        EXPECT_EQ(object->GetIdOfName(documentMembers[i]), static_cast<DispatchId>(i + 1)) << documentMembers[i];

    // The order differs from collection to collection, so one shared table would not do: Count is
    // 2 in Bodies and Inputs but 1 in Constraints, Meters and SelectSet.
    const struct {
        const char* property;
        std::vector<std::string> members;
    } kCollections[] = {
        {"Bodies", {"Item", "Count", "Remove", "Add"}},
        {"Constraints", {"Count", "Remove", "Item"}},
        {"Inputs", {"Item", "Count", "Remove", "Add"}},
        {"Meters", {"Count", "Remove", "Add", "Item"}},
        {"SelectSet", {"Count", "Item"}},
    };
    for (const auto& collection : kCollections) {
        DispatchPtr made = Object(*object, collection.property);
        ASSERT_TRUE(made) << collection.property;
        for (size_t i = 0; i < collection.members.size(); ++i)
            EXPECT_EQ(made->GetIdOfName(collection.members[i]), static_cast<DispatchId>(i + 1))
                << collection.property << "." << collection.members[i];
        // Item is the default member whatever its own id is, for instance 1 in Bodies and 4 in
        // Meters.
        EXPECT_EQ(made->GetDefaultMemberName(), "Item") << collection.property;
        // A member the collection lacks must be unknown by name, not present and failing:
        // Constraints has no Add, and SelectSet has neither Add nor Remove.
        for (const char* other : {"Item", "Count", "Remove", "Add"}) {
            if (std::find(collection.members.begin(), collection.members.end(), other) == collection.members.end()) {
                EXPECT_FALSE(made->GetIdOfName(other).has_value()) << collection.property << "." << other;
            }
        }
    }
}

TEST_F(DocumentAutomationTest, OneObjectPerDocumentWhileHeldAndANewCollectionPerCall) {
    C3DDoc* document = NewDocument();
    // Taken before any object is made, so that the count below is a difference and does not depend
    // on what a new document starts with.
    const long dispatchers = document->GetDispatcherCount();
    DispatchRef<DDocument> first = DDocument::ForDocument(document);
    DispatchRef<DDocument> second = DDocument::ForDocument(document);
    EXPECT_EQ(first.Get(), second.Get());
    // The second request added a reference to the existing object instead of making another.
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_EQ(DDocument::Find(document), first.Get());

    // Each call makes a new object and hands its only reference over.
    const Variant bodies = Get(*first, "Bodies");
    const Variant again = Get(*first, "Bodies");
    ASSERT_TRUE(bodies.GetDispatch() && again.GetDispatch());
    EXPECT_NE(bodies.GetDispatch().Get(), again.GetDispatch().Get());
    EXPECT_EQ(bodies.GetDispatch()->GetRefCount(), 1u);
    // One for the document's object, asked for twice but made once, and one for each of the two
    // Bodies collections.
    EXPECT_EQ(document->GetDispatcherCount(), dispatchers + 3);

    // Both collections are still held here, yet the document's object goes with these two
    // references, so a collection does not keep it alive.
    first.Reset();
    second.Reset();
    EXPECT_EQ(DDocument::Find(document), nullptr);
    // The new object is recognised by its count of 1; its address proves nothing, since the freed
    // memory may be used again.
    DispatchRef<DDocument> later = DDocument::ForDocument(document);
    EXPECT_EQ(later->GetRefCount(), 1u);
    EXPECT_EQ(DDocument::ForDocument(nullptr), nullptr);
}

TEST_F(DocumentAutomationTest, FramesOfANewDocumentAndAfterRunToAndStep) {
    C3DDoc* document = NewDocument();
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    // With nothing computed, scripts read frame 0 and time 0, although the history itself stands
    // at -1 and holds no frame.
    EXPECT_EQ(Get(*object, "NumFrames"), Variant::FromI4(0));
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(0));
    EXPECT_EQ(Get(*object, "Time"), Variant::FromR8(0.0));
    EXPECT_EQ(Get(*object, "IsRunning"), Variant::FromBool(false));
    // GoTo answers false where setting CurrentFrame raises an error. Even frame 0 is refused, as
    // it has not been computed yet.
    EXPECT_EQ(Call(*object, "GoTo", {Variant::FromI4(-1)}), Variant::FromBool(false));
    EXPECT_EQ(Call(*object, "GoTo", {Variant::FromI4(0)}), Variant::FromBool(false));
    std::string text;
    EXPECT_EQ(DispatchErrorOf([&] { Put(*object, "CurrentFrame", Variant::FromI4(5)); }, &text), 1007);
    EXPECT_EQ(text,
              "The frame number is out of range.  Use Run or RunTo method to compute up to the frame first.");
    // The refused put has not moved the history. This is asked of the history because CurrentFrame
    // reads 0 in this state.
    EXPECT_EQ(HistoryOf(*document)->GetCurrentFrame(), -1);

    // Waiting is the default.
    EXPECT_EQ(Call(*object, "RunTo", {Variant::FromI4(10)}), Variant::FromBool(true));
    EXPECT_EQ(Get(*object, "NumFrames"), Variant::FromI4(11));
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(10));
    auto* settings = dynamic_cast<TEngineSettings*>(document->GetWorld().FindObjectByTag(FourCC("KEng")));
    ASSERT_NE(settings, nullptr);
    EXPECT_DOUBLE_EQ(Get(*object, "Time").GetR8(), 10 * settings->GetFrameTime());

    // Scrubbing within the history; beyond it nothing changes.
    EXPECT_EQ(Call(*object, "GoTo", {Variant::FromI4(11)}), Variant::FromBool(false));
    EXPECT_EQ(Call(*object, "GoTo", {Variant::FromI4(3)}), Variant::FromBool(true));
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(3));
    Put(*object, "CurrentFrame", Variant::FromI4(10));
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(10));
    EXPECT_EQ(DispatchErrorOf([&] { Put(*object, "CurrentFrame", Variant::FromI4(11)); }), 1007);
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(10));

    // A step replays within the history and computes beyond it.
    Put(*object, "CurrentFrame", Variant::FromI4(4));
    // From 4 the step lands on the stored frame 5 and the count stays 11, so nothing was computed
    // again.
    EXPECT_EQ(Call(*object, "Step"), Variant::FromBool(true));
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(5));
    EXPECT_EQ(Get(*object, "NumFrames"), Variant::FromI4(11));
    Put(*object, "CurrentFrame", Variant::FromI4(10));
    // From the last frame, 10, the step has nothing to replay: it computes frame 11, and the count
    // grows to 12.
    EXPECT_EQ(Call(*object, "Step", {Variant::FromBool(true)}), Variant::FromBool(true));
    EXPECT_EQ(Get(*object, "NumFrames"), Variant::FromI4(12));
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(11));

    // Reset goes back to the start, while EraseHistory is what empties the history, hence
    // NumFrames is checked after the second call.
    Call(*object, "Reset");
    EXPECT_EQ(Get(*object, "CurrentFrame"), Variant::FromI4(0));
    Call(*object, "EraseHistory");
    EXPECT_EQ(Get(*object, "NumFrames"), Variant::FromI4(0));
    // Text as the second argument raises 1009 instead of being converted or ignored.
    EXPECT_EQ(DispatchErrorOf([&] { Call(*object, "RunTo", {Variant::FromI4(2), Variant::FromBStr("later")}); }),
              1009);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(DocumentAutomationTest, SaveAsWritesAFileThatOpensWithTheSameWorldAndTheDocumentFollows) {
    TempFolder folder;
    C3DDoc* document = NewDocument();
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    DispatchPtr sphere = Call(*Object(*object, "Bodies"), "Add", {Variant::FromBStr("Sphere")}).GetDispatch();
    // The name and radius differ from what Add gives, so finding them in the reopened file shows
    // that they were written and not set afresh.
    Put(*sphere, "Name", Variant::FromBStr("bob"));
    Put(*sphere, "Radius", Variant::FromR8(0.25));

    // Only text names a file.
    const std::string title = document->GetTitle();
    // A number is passed over without an error and without a save: the path stays empty, Name is
    // still the untitled document's title and the changes still count as unsaved.
    Call(*object, "SaveAs", {Variant::FromI4(3)});
    EXPECT_EQ(Get(*object, "FullName"), Variant::FromBStr(""));
    EXPECT_EQ(Get(*object, "Name"), Variant::FromBStr(title));
    EXPECT_TRUE(document->IsModified());

    const std::string path = folder.File("saved.pd3");
    Call(*object, "SaveAs", {Variant::FromBStr(path)});
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(Get(*object, "FullName"), Variant::FromBStr(path));
    EXPECT_EQ(Get(*object, "Name"), Variant::FromBStr("saved.pd3"));
    EXPECT_FALSE(document->IsModified());
    // A single entry: the SaveAs that was given a number has added nothing to the list.
    EXPECT_EQ(shell.recentFiles, std::vector<std::string>{path});

    C3DDoc* reopened = docTemplate.OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    DispatchRef<DDocument> other = DDocument::ForDocument(reopened);
    DispatchPtr bodies = Object(*other, "Bodies");
    ASSERT_EQ(Get(*bodies, "Count"), Variant::FromI4(1));
    // Looked up as BOB though stored as bob, so names match in any letter case after reading too.
    DispatchPtr read = Get(*bodies, "Item", {Variant::FromBStr("BOB")}).GetDispatch();
    ASSERT_TRUE(read);
    EXPECT_EQ(Get(*read, "Radius"), Variant::FromR8(0.25));

    // Close with a file name saves there even when told not to save.
    Put(*sphere, "Radius", Variant::FromR8(0.5));
    document->SetModifiedFlag(true);
    const std::string closedAs = folder.File("closed.pd3");
    Call(*object, "Close", {Variant::FromBool(false), Variant::FromBStr(closedAs)});
    EXPECT_FALSE(IsOpen(docTemplate, document));
    EXPECT_EQ(DispatchErrorOf([&] { Get(*object, "Name"); }), kObjectGone);
    C3DDoc* closed = docTemplate.OpenDocumentFile(closedAs);
    ASSERT_NE(closed, nullptr);
    // The document's object is a temporary that ends with this statement; the collection goes on
    // working without it.
    DispatchPtr closedBodies = Object(*DDocument::ForDocument(closed), "Bodies");
    EXPECT_EQ(Get(*Get(*closedBodies, "Item", {Variant::FromI4(1)}).GetDispatch(), "Radius"), Variant::FromR8(0.5));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(DocumentAutomationTest, CloseDropsOrSavesChangesAsTold) {
    TempFolder folder;
    DispatchRef<DDocument> dropping;
    C3DDoc* dropped = SavedAndChanged(folder.File("dropped.pd3"), dropping);
    // Read after the second body was added in memory, so the bytes hold one body and would change
    // if Close saved.
    const std::vector<uint8_t> droppedBytes = ReadFileBytes(folder.File("dropped.pd3"));
    Call(*dropping, "Close");
    EXPECT_FALSE(IsOpen(docTemplate, dropped));
    EXPECT_EQ(ReadFileBytes(folder.File("dropped.pd3")), droppedBytes);

    DispatchRef<DDocument> saving;
    C3DDoc* saved = SavedAndChanged(folder.File("saved.pd3"), saving);
    Call(*saving, "Close", {Variant::FromBool(true)});
    EXPECT_FALSE(IsOpen(docTemplate, saved));
    C3DDoc* reopened = docTemplate.OpenDocumentFile(folder.File("saved.pd3"));
    ASSERT_NE(reopened, nullptr);
    // Two bodies: the one saved first and the one added after it, so Close wrote the document as
    // it stood.
    EXPECT_EQ(Get(*Object(*DDocument::ForDocument(reopened), "Bodies"), "Count"), Variant::FromI4(2));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(DocumentAutomationTest, FailedSavesRaiseTheReportedTextAndLeaveTheDocumentOpenAndUnchanged) {
    TempFolder folder;
    const std::string path = folder.File("model.pd3");
    DispatchRef<DDocument> object;
    C3DDoc* document = SavedAndChanged(path, object);
    const std::vector<uint8_t> before = ReadFileBytes(path);
    ASSERT_FALSE(before.empty());
    // Comes after the setup, which itself has to write model.pd3. Without a folder that refuses
    // writing, the saves would succeed and the checks below would mean nothing.
    if (!test_files::MakeFolderReadOnly(folder.Path())) GTEST_SKIP() << "no folder can be made read-only here";

    // Each row carries the file its error text must mention. For SaveAs that is the new file, not
    // the one the document already has.
    const struct {
        const char* call;
        std::vector<Variant> args;
        std::string named;
    } kSaves[] = {
        {"Save", {}, path},
        {"SaveAs", {Variant::FromBStr(folder.File("other.pd3"))}, folder.File("other.pd3")},
        {"Close", {Variant::FromBool(true)}, path},
    };
    // The three calls run on one document, so each failure must leave it open, modified and under
    // its old name, or the next call would start from something else.
    for (const auto& save : kSaves) {
        std::string text;
        EXPECT_EQ(DispatchErrorOf([&] { Call(*object, save.call, save.args); }, &text), kSaveFailed) << save.call;
        EXPECT_NE(text.find(save.named), std::string::npos) << save.call << ": " << text;
        EXPECT_TRUE(IsOpen(docTemplate, document)) << save.call;
        EXPECT_TRUE(document->IsModified()) << save.call;
        EXPECT_EQ(document->GetPathName(), path) << save.call;
        EXPECT_EQ(document->GetTitle(), "model.pd3") << save.call;
        // A failed SaveAs must not leave an empty or partial file behind.
        EXPECT_FALSE(FileExists(folder.File("other.pd3"))) << save.call;
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    // Taken for the error, never shown.
    EXPECT_TRUE(sink.messages.empty());
    // The one entry comes from the SaveAs in the setup; a path that could not be written is not
    // added.
    EXPECT_EQ(shell.recentFiles, std::vector<std::string>{path});
}

TEST_F(DocumentAutomationTest, SaveOfAnUntitledDocumentAsksNobodyAndFailsSayingItHasNoFileName) {
    ui::ScriptedFilePicker picker;
    // An answer is prepared on purpose: a save that did ask would be given a path and leave a
    // request in the picker, instead of failing for lack of an answer.
    picker.Answer(std::optional<std::string>("/nowhere/asked.pd3"));
    // The picker is a local object, so the previous one is kept and put back at the end; otherwise
    // the pointer would outlast it.
    ui::FilePicker* previous = ui::SetFilePicker(&picker);
    C3DDoc* document = NewDocument();
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    Call(*Object(*object, "Bodies"), "Add", {Variant::FromBStr("sphere")});

    const std::string expected =
        "Could not save \"" + document->GetTitle() + "\": it has no file name yet.  SaveAs gives it one.";
    for (const char* call : {"Save", "Close"}) {
        std::string text;
        // Close needs true to save at all. It then has to fail with the same text as Save instead
        // of closing and losing the changes.
        const std::vector<Variant> args =
            std::string(call) == "Close" ? std::vector<Variant>{Variant::FromBool(true)} : std::vector<Variant>{};
        EXPECT_EQ(DispatchErrorOf([&] { Call(*object, call, args); }, &text), kSaveFailed) << call;
        EXPECT_EQ(text, expected) << call;
        EXPECT_TRUE(IsOpen(docTemplate, document)) << call;
        EXPECT_TRUE(document->IsModified()) << call;
    }
    EXPECT_TRUE(picker.requests.empty());
    EXPECT_EQ(ui::GetFilePicker(), &picker);
    ui::SetFilePicker(previous);
}

TEST_F(DocumentAutomationTest, CloseWhileObjectsAreHeldDetachesEachAndFreesEachOnce) {
    C3DDoc* document = NewDocument();
    auto* box = new TBoxBody;
    box->SetName("box");
    document->GetWorld().AddChild(box);
    // Set by hand so that Close has unsaved changes to decide about.
    document->SetModifiedFlag(true);
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    DispatchPtr bodies = Object(*object, "Bodies");
    DispatchPtr body = Get(*bodies, "Item", {Variant::FromI4(1)}).GetDispatch();
    DispatchPtr gravity = Object(*object, "Gravity");
    ASSERT_TRUE(body && gravity);
    EXPECT_EQ(Get(*body, "Name"), Variant::FromBStr("box"));

    // Changes dropped (save changes missing): closes without asking anybody.
    Call(*object, "Close");
    EXPECT_FALSE(IsOpen(docTemplate, document));
    EXPECT_TRUE(sink.messages.empty());
    // The remaining reference is the test's own: closing neither freed the object under the script
    // nor left a reference that would leak it.
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(DDocument::Find(document), nullptr);

    // These are plain pointers that add no reference; the DispatchPtr variables above keep the
    // objects alive through the loop. Methods are listed as well as properties, since they too
    // must raise the error and not silently do nothing.
    const struct {
        DispatchObject* object;
        const char* member;
        InvokeKind kind;
    } kCalls[] = {
        {object.Get(), "Name", InvokeKind::PropertyGet},    {object.Get(), "NumFrames", InvokeKind::PropertyGet},
        {object.Get(), "Close", InvokeKind::Method},        {object.Get(), "Save", InvokeKind::Method},
        {bodies.Get(), "Count", InvokeKind::PropertyGet},   {bodies.Get(), "Add", InvokeKind::Method},
        {body.Get(), "Name", InvokeKind::PropertyGet},      {body.Get(), "BodyType", InvokeKind::PropertyGet},
        {gravity.Get(), "GravityType", InvokeKind::PropertyGet},
    };
    for (const auto& call : kCalls) {
        // Add is given a body type it accepts, so the error can only come from the missing
        // document and not from a refused argument.
        const std::vector<Variant> args =
            std::string(call.member) == "Add" ? std::vector<Variant>{Variant::FromBStr("sphere")} : std::vector<Variant>{};
        EXPECT_EQ(DispatchErrorOf([&] { call.object->Invoke(call.member, call.kind, args); }), kObjectGone)
            << call.member;
    }
    object.Reset();
    bodies.Reset();
    gravity.Reset();
    body.Reset();
    // The last wrapper gone, the map that watched its object went with it.
    EXPECT_EQ(ObjectWrapperMap::Instance(), nullptr);
}

TEST_F(DocumentAutomationTest, WindowsAndGLContextsComeFromTheirMakersOnly) {
    C3DDoc* document = NewDocument();
    DispatchRef<DDocument> object = DDocument::ForDocument(document);
    // Without makers (the application installs its own).
    const DDocument::WindowsMaker installedWindows = DDocument::SetWindowsMaker(nullptr);
    const DDocument::GLContextMaker installedContexts = DDocument::SetGLContextMaker(nullptr);
    EXPECT_NE(DispatchErrorOf([&] { Get(*object, "Windows"); }), 0);
    EXPECT_NE(DispatchErrorOf([&] { Call(*object, "GLContextAdd", {Variant::FromI4(1), Variant::FromI4(2)}); }), 0);

    // Static because the lambdas capture nothing and could not otherwise reach these.
    static C3DDoc* asked = nullptr;
    static int32_t values[2] = {0, 0};
    DDocument::WindowsMaker windows = DDocument::SetWindowsMaker([](C3DDoc* doc) -> DispatchPtr {
        asked = doc;
        return MakeDispatch<DDocDispatchers>(doc);
    });
    DDocument::GLContextMaker contexts =
        DDocument::SetGLContextMaker([](C3DDoc* doc, int32_t first, int32_t second) -> DispatchPtr {
            values[0] = first;
            values[1] = second;
            return MakeDispatch<DDocDispatchers>(doc);
        });
    EXPECT_TRUE(Get(*object, "Windows").GetDispatch());
    EXPECT_EQ(asked, document);
    // The values 7 and 9 differ, so arguments passed on in the wrong order would show.
    EXPECT_TRUE(Call(*object, "GLContextAdd", {Variant::FromI4(7), Variant::FromI4(9)}).GetDispatch());
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[1], 9);
    // Null is what the clearing calls above had put in place.
    EXPECT_EQ(windows, nullptr);
    EXPECT_EQ(contexts, nullptr);
    // The makers belong to the class, not to an object, so ones left from here would still be in
    // force in later tests.
    DDocument::SetWindowsMaker(installedWindows);
    DDocument::SetGLContextMaker(installedContexts);
}

}  // namespace
}  // namespace document_automation_test_cpp
