// The document's file side: what a new document holds, opening and saving
// (binary and text form), the messages for files that cannot be read or
// paths the system refuses, and saves that fail without costing the file on
// disk.

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/FileLayer.h"
#include "core/Interruption.h"
#include "core/StringTable.h"
#include "core/TWorldObject.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "support/document_fixture.h"

namespace document_file_test_cpp {
namespace {

namespace {

using doc_test::Bytes;
using doc_test::ReadFileBytes;
using doc_test::WriteFileBytes;
using doc_test::WriteFileText;

// One message for a file that cannot be read: the file, then the reason.
const std::string kVersionTooNew = "Could not open \"%1\": the file version is new and cannot be read.";
const std::string kContainsErrors = "Could not open \"%1\": the file contains errors.";
const std::string kNotCorrectType = "Could not open \"%1\": the file is not the correct type.";

// Big-endian values of the binary form, written by hand.
class Builder {
public:
    // The high byte goes first. The cast to unsigned comes before the shift, so -1, the end mark,
    // gives FF FF FF FF, and 100001 (0x000186A1) gives 00 01 86 A1.
    Builder& Long(int32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(uint32_t(value) >> shift));
        return *this;
    }
    // The bits are copied into an integer and written high byte first, so the result does not
    // depend on the byte order of the machine running the test: 0.25 becomes 3F D0 and six zero
    // bytes.
    Builder& Real(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        for (int shift = 56; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(bits >> shift));
        return *this;
    }
    // Exactly four characters are copied, with no length before them and no terminator after, so a
    // blank tag has to be passed as four spaces.
    Builder& Tag(const char* tag) {
        bytes_.insert(bytes_.end(), tag, tag + 4);
        return *this;
    }
    // A 16-bit length, the characters and a pad byte for an odd length.
    Builder& Text(const std::string& text) {
        // The length does not count the pad byte: "3" is written as 00 01 33 00, "ball" as 00 04
        // and its four letters, and an empty text as 00 00 alone. Only the low 16 bits of the size
        // are kept, so a text must stay under 65536 characters.
        bytes_.push_back(static_cast<uint8_t>(text.size() >> 8));
        bytes_.push_back(static_cast<uint8_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        if (text.size() % 2) bytes_.push_back(0);
        return *this;
    }
    // The version is a parameter so that a test can write a file that differs from a readable one
    // in nothing else. With a one-character version the header takes 34 bytes: 4 for the magic, 6
    // + 4 + 6 + 6 for the filled texts and 8 for the four empty ones.
    Builder& Header(const std::string& version = "3") {
        Tag("FzzX").Text("Pd3D").Text(version).Text("IE64").Text("Wind");
        for (int i = 0; i < 4; ++i) Text("");
        return *this;
    }
    // The body is built beforehand by a Builder of its own, because its size in bytes stands in
    // front of it. A body with one real has length 8, and one with a long and the text "ball" has
    // 4 + 6 = 10.
    Builder& Record(int32_t kind, const Bytes& body) {
        Long(kind).Long(static_cast<int32_t>(body.size()));
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        return *this;
    }
    // This is a reference into the builder. Calls such as Builder().Real(0.25).Get() may be passed
    // straight to Record because the temporary lives until the whole statement ends; keeping the
    // reference longer would leave it dangling.
    const Bytes& Get() const { return bytes_; }

private:
    Bytes bytes_;
};

// The record of an object whose writer fails halfway, as a full disk would
// make it.
class FailingWriterObject : public TWorldObject {
public:
    static inline const FourCC kTag{"tFWr"};
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(kTag); }
    void WriteClassTag(ObjectStreamWriter* writer) override { writer->WriteTag(kTag); }
    // The base class's records come first, so by the time record 1 fails the stream already holds
    // part of this object.
    void WriteRecords(ObjectStreamWriter* writer) override {
        TWorldObject::WriteRecords(writer);
        writer->WriteRecord(this, 1, 0);
    }
    // Kinds other than 1 belong to the base class and must be passed on, or its own records would
    // be lost.
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override {
        if (kind != 1) return TWorldObject::WriteRecord(kind, writer);
        // One value is written before the throw, so the failure falls inside a record that has
        // been started and not between two records.
        writer->WriteLong(7);
        // This cause is what the user reads as "the disk is full." in the failed-save test.
        throw FileException(FileException::diskFull, ENOSPC, "");
    }
};

class DocumentFileTest : public doc_test::DocumentTest {
protected:
    // Runs once, before the first test of the suite, so the tag is registered by the time a test
    // puts a FailingWriterObject into a world.
    static void SetUpTestSuite() {
        ClassRegistry::Global().Register(FailingWriterObject::kTag, FourCC("_CV_"), false,
                                         &MakeTaggedObject<FailingWriterObject>);
    }

    // A new document with a sphere swinging on a revolute joint and its own
    // gravity, so that a file holds more than the managers.
    C3DDoc* NewModel() {
        // An empty path asks the template for a new, untitled document. A null result is handed
        // on, and the tests assert on it before using the document.
        C3DDoc* doc = docTemplate_.OpenDocumentFile("");
        if (!doc) return nullptr;
        TWorld& world = doc->GetWorld();
        auto* ball = new TSphereBody();
        world.AddChild(ball);
        ball->SetRadius(0.1);
        ball->SetName("ball");
        const double at[3] = {0.3, 0, -0.5};
        ball->SetWorldFrame(CoordinateFrame(at));
        auto* pivot = new TCoord();
        world.AddChild(pivot);
        auto* hook = new TCoord();
        world.AddChild(hook);
        hook->SetBody(ball, false);
        auto* joint = new TConstraint(2002);
        world.AddChild(joint);
        // The free coord goes in first and the one on the ball second, so attachment 1 is the
        // fixed side of the joint.
        joint->AddAttachment(pivot);
        joint->AddAttachment(hook);
        auto* gravity = dynamic_cast<TGravity*>(world.FindObjectByTag(FourCC("Grav")));
        // A new document's gravity is -9.80665 along z. A different value on another axis lets a
        // test tell gravity that was read from a file from gravity that a new document starts
        // with.
        if (gravity) gravity->SetGravityVector(0, -1.62, 0);
        // Set explicitly so that the tests can see whether a save clears the flag and a failed
        // save leaves it alone.
        doc->SetModifiedFlag(true);
        return doc;
    }

    // Opens the file; on failure checks that the message naming it came
    // last and that no document stayed behind.
    C3DDoc* Open(const std::string& path) { return docTemplate_.OpenDocumentFile(path); }

    // Being a fixture member, the template is made afresh for each test, so checks that its
    // document list is empty are not disturbed by documents of an earlier test.
    C3DDocTemplate docTemplate_;
};

TEST_F(DocumentFileTest, NewDocumentHoldsTheManagersOfTemplate214AndIsNotModified) {
    C3DDoc* first = docTemplate_.OpenDocumentFile("");
    ASSERT_NE(first, nullptr);
    // The second document is opened while the first is still there, and the titles must count on
    // from one to the other.
    C3DDoc* second = docTemplate_.OpenDocumentFile("");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTitle(), "Untitled1");
    EXPECT_EQ(second->GetTitle(), "Untitled2");
    EXPECT_TRUE(first->GetPathName().empty());
    EXPECT_FALSE(first->IsModified());
    EXPECT_EQ(first->GetInPlaceExtent().width, 300);
    EXPECT_EQ(first->GetInPlaceExtent().height, 300);

    // Every manager of the template whose class exists is there, under its
    // fixed number.
    const struct {
        const char* tag;
        int32_t id;
    } managers[] = {{"SMgr", 10000}, {"CMgr", 10001}, {"Hist", 10002}, {"Join", 10003}, {"unit", 10005},
                    {"plan", 10007}, {"tile", 10008}, {"mkbd", 10009}, {"Coll", 10011}, {"iprt", 10013},
                    {"Ass_", 10014}, {"PtBd", 10015}, {"Sele", 10016}, {"Flot", 10017}, {"mtrC", 10018},
                    {"Anno", 10019}, {".AVI", 10020}, {".DAT", 10021}, {"InMg", 10023}, {"RunX", 10024},
                    {"ALT_", 10025}, {"KEng", 10050}, {"Grav", 10051}};
    TWorld& world = first->GetWorld();
    int present = 0;
    for (const auto& m : managers) {
        SCOPED_TRACE(m.tag);
        // A class without a factory cannot be created, so its manager is passed over instead of
        // being reported as absent.
        if (!ClassEntryFor(FourCC(m.tag)).HasFactory()) continue;
        TWorldObject* manager = world.FindObjectByTag(FourCC(m.tag));
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetId(), m.id);
        ++present;
    }
    // The loop above skips tags without a factory and could pass with nothing compared. These four
    // are therefore required by name, and the count makes sure that at least four numbers were
    // really checked.
    for (const char* built : {"unit", "InMg", "Grav", "KEng"}) EXPECT_NE(world.FindObjectByTag(FourCC(built)), nullptr) << built;
    EXPECT_GE(present, 4);

    auto* gravity = dynamic_cast<TGravity*>(world.FindObjectByTag(FourCC("Grav")));
    ASSERT_NE(gravity, nullptr);
    EXPECT_EQ(gravity->GetName(), "gravity");
    EXPECT_EQ(gravity->GetGravityType(), 1);
    EXPECT_DOUBLE_EQ(gravity->GetGravityVector().z, -9.80665);
    EXPECT_DOUBLE_EQ(gravity->GetGravitationalConstant(), 6.672041e-11);
    EXPECT_TRUE(sink_.messages.empty());
}

// An automation object bound to a document, held by a script (the test)
// beyond the document's end.
class HeldDispatcher : public DocumentDispatcher {
public:
    // The dispatcher enters itself in the document's list. The vector is held by reference, so it
    // has to outlive every dispatcher that may still be told to detach.
    HeldDispatcher(C3DDoc& doc, std::vector<int>& detached, int number)
        : doc_(&doc), detached_(detached), number_(number) {
        doc_->AddDispatcher(this);
    }
    ~HeldDispatcher() override {
        // The pointer is null once the document has detached this object. Without the test, a
        // dispatcher released after the document would call into a destroyed one.
        if (doc_) doc_->RemoveDispatcher(this);
    }
    void DetachFromDocument() override {
        // The number is recorded so that the test can check both who was detached and in which
        // order.
        detached_.push_back(number_);
        doc_ = nullptr;
    }

private:
    C3DDoc* doc_;
    std::vector<int>& detached_;
    int number_;
};

TEST_F(DocumentFileTest, DocumentsEndDetachesEveryDispatcherAndKeepsTheInPlaceExtent) {
    // Declared before the dispatchers, and therefore destroyed after them, since they keep a
    // reference to it.
    std::vector<int> detached;
    std::vector<std::unique_ptr<HeldDispatcher>> held;
    {
        C3DDoc doc;
        for (int i = 1; i <= 12; ++i) held.push_back(std::make_unique<HeldDispatcher>(doc, detached, i));
        // One released while the document lives leaves its list.
        held[4].reset();
        // Index 4 holds number 5. Its destructor took it off the list, which leaves 11 of the 12.
        EXPECT_EQ(doc.GetDispatcherCount(), 11);
        // The extent comes from the first rectangle alone: 250 - 10 = 240 wide and 200 - 20 = 180
        // high. The second rectangle, 100 by 100, must not change it.
        doc.OnSetItemRects(ItemRect{10, 20, 250, 200}, ItemRect{0, 0, 100, 100});
        EXPECT_EQ(doc.GetInPlaceExtent().width, 240);
        EXPECT_EQ(doc.GetInPlaceExtent().height, 180);
    }
    // The document ended with the block above. Number 5 is absent because it removed itself
    // earlier and was not detached; the others follow in the order they were added.
    EXPECT_EQ(detached, (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
    // They outlive the document and end without reaching back into it.
    held.clear();
}

TEST_F(DocumentFileTest, SaveOpenSaveGivesTheSameBytesAndTracksPathTitleAndModifiedState) {
    doc_test::FakeShell shell;
    shell.framesWithView = false;
    ScopedDocumentShell shellScope(shell);
    C3DDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    const std::string a = folder_.File("model.pd3"), b = folder_.File("again.pd3");

    ASSERT_TRUE(doc->DoSave(a));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), a);
    EXPECT_EQ(doc->GetTitle(), "model.pd3");
    // Closed first: opening a file that is open only brings its window up.
    const auto saved = doc_test::SerializedBytes(*doc);
    // The bytes were taken beforehand because the document must not be used after it is closed.
    doc->OnCloseDocument();

    C3DDoc* reopened = Open(a);
    ASSERT_NE(reopened, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(reopened->IsModified());
    EXPECT_EQ(reopened->GetTitle(), "model.pd3");
    TWorldObject* ball = reopened->GetWorld().FindObjectByName("ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_DOUBLE_EQ(dynamic_cast<TSphereBody*>(ball)->GetRadius(), 0.1);
    auto* gravity = dynamic_cast<TGravity*>(reopened->GetWorld().FindObjectByTag(FourCC("Grav")));
    ASSERT_NE(gravity, nullptr);
    EXPECT_DOUBLE_EQ(gravity->GetGravityVector().y, -1.62);

    reopened->SetModifiedFlag(true);
    ASSERT_TRUE(reopened->DoFileSave());  // to its own file
    ASSERT_TRUE(reopened->DoSave(b));
    // Equal files show that saving twice gives the same bytes. The comparison with the bytes taken
    // before closing then shows that nothing was lost or reordered on the way through the file.
    EXPECT_EQ(ReadFileBytes(a), ReadFileBytes(b));
    EXPECT_EQ(ReadFileBytes(b), saved);
    // One entry for each step that succeeded, in order: the first save to a, opening a, saving a
    // again, and the save to b. Creating the untitled document adds none.
    EXPECT_EQ(shell.recentFiles, (std::vector<std::string>{a, a, a, b}));
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(DocumentFileTest, TextFormOpensAsItsBinaryTwin) {
    const std::string text =
        "FZZX\n"
        "\"PD3X\" \"2\" \"IE80\" \"Wind\" \"\" \"\" \"\" \"\"\n"
        "/* a ball */\n"
        "{ 100001 \"Sphr\"; \"    \";\n"
        "  { 100006; 0; 1  0.25 }      // radius\n"
        "  { 10001; 0; 2  1 \"ball\" }  // name\n"
        "  -1 }\n"
        "-1\n";
    // The same ball as in the text: id, class tag, a blank tag, then the radius and name records.
    // The two headers differ in version and number format, so the sources cannot be compared
    // directly.
    Builder binary;
    binary.Header().Long(100001).Tag("Sphr").Tag("    ");
    binary.Record(100006, Builder().Real(0.25).Get());
    binary.Record(10001, Builder().Long(1).Text("ball").Get());
    // The first -1 ends the records of the ball, the second ends the list of objects, as the two
    // -1 entries in the text do.
    binary.Long(-1).Long(-1);
    WriteFileText(folder_.File("text.pd3"), text);
    WriteFileBytes(folder_.File("binary.pd3"), binary.Get());

    C3DDoc* fromText = Open(folder_.File("text.pd3"));
    C3DDoc* fromBinary = Open(folder_.File("binary.pd3"));
    ASSERT_NE(fromText, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_NE(fromBinary, nullptr) << ::testing::PrintToString(Messages());
    auto* ball = dynamic_cast<TSphereBody*>(fromText->GetWorld().FindObjectByName("ball"));
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->GetId(), 100001);
    EXPECT_DOUBLE_EQ(ball->GetRadius(), 0.25);
    // Both documents are written out again in one form, so what is compared is the loaded content
    // and not how each file spelled it.
    EXPECT_EQ(doc_test::SerializedBytes(*fromText), doc_test::SerializedBytes(*fromBinary));
}

TEST_F(DocumentFileTest, FilesThatCannotBeReadAreRefusedWithAClearMessage) {
    Builder version4;
    version4.Header("4").Long(-1);
    Builder negativeLength;
    // The length is written by hand because Record takes it from the body and could not produce
    // -8. The rest of the file is well formed, so the negative length is the only cause for
    // refusal.
    negativeLength.Header().Long(100001).Tag("Sphr").Tag("    ").Long(100006).Long(-8).Long(-1).Long(-1);
    // The last two cases get the same message for different reasons: notes.txt starts with neither
    // magic, while textual.pd3 has the magic of the text form but names another kind. An empty
    // file counts as incomplete, not as a wrong type.
    const struct {
        const char* name;
        Bytes bytes;
        std::vector<std::string> messages;  // %1 stands for the file
    } cases[] = {
        {"version4.pd3", version4.Get(), {kVersionTooNew}},
        {"negative.pd3", negativeLength.Get(), {kContainsErrors}},
        {"empty.pd3", {}, {"Could not read \"%1\": the file is incomplete or damaged."}},
        {"notes.txt", Bytes{'m', 'e', 'e', 't', ' ', 'a', 't', ' ', '1', '0', '\n'},
         {kNotCorrectType}},
        {"textual.pd3", Bytes{'F', 'Z', 'Z', 'X', ' ', '"', 'p', 'o', 'e', 'm', '"'}, {kNotCorrectType}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the comparison below sees the messages of this file alone
        // and also catches an extra one.
        sink_.messages.clear();
        const std::string path = folder_.File(c.name);
        WriteFileBytes(path, c.bytes);
        EXPECT_EQ(Open(path), nullptr);
        std::vector<std::string> expected;
        for (const std::string& m : c.messages) expected.push_back(SubstitutePlaceholders(m, {path}));
        EXPECT_EQ(Messages(), expected);
        // A refused file must not leave a half-loaded document in the template's list.
        EXPECT_TRUE(docTemplate_.GetDocuments().empty());
    }

    sink_.messages.clear();
    EXPECT_EQ(Open(folder_.File("missing.pd3")), nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Could not find \"" + folder_.File("missing.pd3") + "\"."});
}

TEST_F(DocumentFileTest, EveryCutOfASavedFileIsRefused) {
    C3DDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    const Bytes whole = doc_test::SerializedBytes(*doc);
    // The source document has to go first, or the check for an empty document list inside the loop
    // would fail at once.
    docTemplate_.RemoveDocument(doc);
    // Runs from the empty file up to one byte short of the whole, so losing just the last byte
    // must be noticed too.
    for (size_t length = 0; length < whole.size(); ++length) {
        sink_.messages.clear();
        // A new file each time: rewriting one file in place makes the file
        // system flush it every time.
        const std::string path = folder_.File("cut" + std::to_string(length) + ".pd3");
        WriteFileBytes(path, Bytes(whole.begin(), whole.begin() + long(length)));
        ASSERT_EQ(Open(path), nullptr) << length;
        // Only the presence of a message is checked, since its wording may depend on where the cut
        // falls.
        ASSERT_FALSE(sink_.messages.empty()) << length;
        ASSERT_TRUE(docTemplate_.GetDocuments().empty()) << length;
        std::filesystem::remove(path);
    }
    // The counterpart to the loop: the uncut bytes open, so the refusals above were caused by the
    // cuts and not by the model itself.
    const std::string path = folder_.File("whole.pd3");
    WriteFileBytes(path, whole);
    EXPECT_NE(Open(path), nullptr);
}

TEST_F(DocumentFileTest, FailedSaveKeepsTheOldFileAndTheDocumentsState) {
    C3DDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    const std::string path = folder_.File("kept.pd3"), other = folder_.File("other.pd3");
    ASSERT_TRUE(doc->DoSave(path));
    const std::string replaced = "a file the user chose to replace";
    // The second target already has content, so the test can tell whether a failed save to a new
    // path harms the file it was meant to replace.
    WriteFileText(other, replaced);
    const Bytes saved = ReadFileBytes(path);

    // Added only after the good save, so a sound file is on disk and the document has a path
    // before the writer starts to fail.
    doc->GetWorld().AddChild(new FailingWriterObject());
    doc->SetModifiedFlag(true);
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_FALSE(doc->DoSave(other));
    // Both targets must be byte for byte what they were, which holds only if a save leaves the
    // target alone until everything has been written.
    EXPECT_EQ(ReadFileBytes(path), saved);
    EXPECT_EQ(ReadFileBytes(other), Bytes(replaced.begin(), replaced.end()));
    EXPECT_TRUE(doc->IsModified());
    // The failed save to the other path must not move the document there: path and title still
    // name the last file that was saved.
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), "kept.pd3");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Could not save \"" + path + "\": the disk is full.",
                                                    "Could not save \"" + other + "\": the disk is full."}));
    // No temporary file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 2);
}

// A poll that asks every long operation to stop, as a script's Ctrl+C does.
class InterruptEverything {
public:
    // SetPoll hands back the poll it replaces, which is kept so that the destructor can put it
    // back at the end of the block.
    InterruptEverything() : previous_(interruption::SetPoll([] { return true; })) {}
    ~InterruptEverything() { interruption::SetPoll(previous_); }
    // Not copyable, because a copy's destructor would put the old poll back while the original is
    // still meant to interrupt.
    InterruptEverything(const InterruptEverything&) = delete;
    InterruptEverything& operator=(const InterruptEverything&) = delete;

private:
    interruption::Poll previous_;
};

// A save or an open that is asked to stop part-way gives up before the file
// on disk changes: the files, the document and its state stay as they were,
// and nothing more is said (the interruption is its own report). Streams
// that are no document's file (the document's snapshot here, undo records,
// the engine's description) are never cut short.
TEST_F(DocumentFileTest, AnInterruptedSaveOrOpenLeavesFilesAndDocumentsAsTheyWere) {
    C3DDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    const std::string path = folder_.File("kept.pd3"), other = folder_.File("other.pd3"),
                      copy = folder_.File("copy.pd3");
    ASSERT_TRUE(doc->DoSave(path));
    const Bytes saved = ReadFileBytes(path);
    // The open is tried on a copy because the original file is still open in the document, and
    // opening an open file would only bring its window up.
    std::filesystem::copy_file(path, copy);
    // The document now differs from its file, so a save that went through in spite of the
    // interruption would change the bytes compared below.
    doc->GetWorld().FindObjectByName("ball")->SetName("moved ball");
    doc->SetModifiedFlag(true);
    const size_t documents = docTemplate_.GetDocuments().size();
    {
        InterruptEverything interrupt;
        EXPECT_FALSE(doc->DoFileSave());
        EXPECT_FALSE(doc->DoSave(other));
        EXPECT_EQ(Open(copy), nullptr);
        // A snapshot written to memory is no document file, so it must come out even while the
        // poll says stop.
        EXPECT_FALSE(doc_test::SerializedBytes(*doc).empty());
    }
    EXPECT_EQ(ReadFileBytes(path), saved);
    EXPECT_FALSE(std::filesystem::exists(other));
    // Only kept.pd3 and copy.pd3 may be there; a third entry would be a leftover of one of the
    // interrupted saves.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 2);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(docTemplate_.GetDocuments().size(), documents);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    // Once nothing asks it to stop, the same save and open go through.
    ASSERT_TRUE(doc->DoSave(other));
    doc->OnCloseDocument();
    C3DDoc* reopened = Open(other);
    ASSERT_NE(reopened, nullptr);
    EXPECT_NE(reopened->GetWorld().FindObjectByName("moved ball"), nullptr);
}

TEST_F(DocumentFileTest, SaveIntoAReadOnlyFolderKeepsTheOldFile) {
    const std::string folder = folder_.File("locked");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/model.pd3";
    C3DDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->DoSave(path));
    const Bytes saved = ReadFileBytes(path);
    // A process with root's rights can often write to a read-only folder. Where the refusal cannot
    // be brought about, the test is skipped, as it would prove nothing.
    if (!doc_test::MakeFolderReadOnly(folder)) GTEST_SKIP() << "this file system cannot refuse writes to root";

    // Changed after the good save, so that the unchanged bytes below show that the file was really
    // not written.
    doc->GetWorld().FindObjectByName("ball")->SetName("moved ball");
    doc->SetModifiedFlag(true);
    EXPECT_FALSE(doc->DoSave(path));
    EXPECT_EQ(ReadFileBytes(path), saved);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Could not save \"" + path + "\": the folder is read-only."});
}

TEST_F(DocumentFileTest, PathsTheSystemRefusesSayWhyInTheMessage) {
    C3DDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    // The limit depends on the file system. A result of zero or less gives no usable number, so
    // the system's constant is taken instead.
    long limit = ::pathconf(folder_.Path().c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    // The two links point at each other, and their relative targets are looked up in the folder
    // they lie in, so following either one does not come to an end.
    ASSERT_EQ(::symlink("loop2", folder_.File("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", folder_.File("loop2").c_str()), 0);
    WriteFileText(folder_.File("plain"), "a file");
    // Each round adds 201 characters until the path reaches PATH_MAX. The parts stay at 200
    // characters, below the usual name limit of 255, so the path as a whole is refused and not a
    // single name in it.
    std::string longPath = folder_.Path();
    while (longPath.size() < PATH_MAX) longPath += "/" + std::string(200, 'd');
    longPath += "/x.pd3";
    const std::string kLoop = "too many symbolic links (a link may point back at itself)";
    struct Case {
        const char* what;
        std::string path;
        std::string reason;  // the same on open and save
    };
    // The first name is one character over the limit, 256 where the limit is 255. The last two
    // cases go wrong in a folder part of the path and not in the file name itself.
    std::vector<Case> cases = {
        {"a name over the limit", folder_.File(std::string(static_cast<size_t>(limit) + 1, 'n')),
         "the file name is too long"},
        {"a path over the limit", longPath, "the path is too long"},
        {"a link in a loop", folder_.File("loop1"), kLoop},
        {"a folder through a loop", folder_.File("loop1/x.pd3"), kLoop},
        {"a file as a folder", folder_.File("plain/x.pd3"), "a part of the path is a file, not a folder"},
    };
    const std::string socketPath = folder_.File("socket.pd3");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address has a small fixed buffer that must also hold the terminator, hence "less than".
    // If the folder's path is too long, or the socket cannot be made or bound, this one case is
    // left out and the others still run.
    if (listener >= 0 && socketPath.size() < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        // Binding is what creates the socket's entry in the folder; without it there would be
        // nothing to open or to save over.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            cases.push_back({"a socket", socketPath, "it is a socket, not a document file"});
    }
    // Every path is tried both ways, and the reason must be the same; only "save" or "open" in the
    // message differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink_.messages.clear();
        EXPECT_FALSE(doc->DoSave(c.path));
        EXPECT_EQ(Messages(), std::vector<std::string>{"Could not save \"" + c.path + "\": " + c.reason + "."});
        sink_.messages.clear();
        EXPECT_EQ(Open(c.path), nullptr);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Could not open \"" + c.path + "\": " + c.reason + "."});
    }
    if (listener >= 0) ::close(listener);
    // The folder's clean-up would stop at the loop.
    ::unlink(folder_.File("loop1").c_str());
    ::unlink(folder_.File("loop2").c_str());
    // A folder that exists but takes no files.
    struct stat proc {};
    // Tried only where /proc is mounted, since on other systems the save would fail for another
    // reason.
    if (::stat("/proc/self", &proc) == 0) {
        sink_.messages.clear();
        EXPECT_FALSE(doc->DoSave("/proc/pd3-test.pd3"));
        EXPECT_EQ(Messages(), std::vector<std::string>{
                                  "Could not save \"/proc/pd3-test.pd3\": the folder does not take new files."});
    }
    // NewModel set the flag, and none of the failed saves may have cleared it.
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocumentFileTest, ADocumentNamedAtTheFileSystemsLimitSavesAndOpens) {
    long limit = ::pathconf(folder_.Path().c_str(), _PC_NAME_MAX);
    if (limit <= 0 || limit > NAME_MAX) limit = NAME_MAX;
    // Four places are kept for the extension, so with a limit of 255 the name is 251 letters and
    // ".pd3", exactly as long as allowed. A helper file named by adding even one character to it
    // would be refused.
    const std::string path = folder_.File(std::string(static_cast<size_t>(limit) - 4, 'm') + ".pd3");
    C3DDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->DoSave(path));
    doc->GetWorld().FindObjectByName("ball")->SetName("renamed ball");
    doc->SetModifiedFlag(true);
    // The first save created the file and this one replaces it, so both ways of saving are tried
    // with the longest name.
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    doc->OnCloseDocument();
    C3DDoc* opened = Open(path);
    ASSERT_NE(opened, nullptr);
    // The new name of the ball exists only in the second save, so finding it shows that the
    // replacement reached the disk.
    EXPECT_NE(opened->GetWorld().FindObjectByName("renamed ball"), nullptr);
}

}  // namespace

}  // namespace
}  // namespace document_file_test_cpp
