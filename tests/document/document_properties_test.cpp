// A document's descriptive properties: what a new document takes from the
// settings and the build's version record, the properties dialog and its
// edit as one undoable step that leaves the run alone, the read-only box of
// a file nobody may write, and the records kept with the document.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamWriter.h"
#include "document/C3DDoc.h"
#include "document/ProgramSettings.h"
#include "document/TActionMgr.h"
#include "document/export/TAnnotation.h"
#include "document/run/KHistory.h"
#include "platform/DialogDriver.h"
#include "platform/SettingsStore.h"
#include "platform/VersionInfo.h"
#include "support/document_fixture.h"

namespace document_properties_test_cpp {
namespace {

namespace {

// Checks the descriptive properties that a document keeps in the TAnnotation of its world, from
// filling and storing them to editing them in the properties dialog. Each test runs with its own
// settings store, and what OnNewDocument finds there ends up in the annotation. The tests then
// read the annotation directly, through a dialog script, or from a second document loaded from the
// first one's bytes. That second document skips OnNewDocument, so its values come from the stored
// records or the constructor's defaults and not from the settings.
std::unique_ptr<C3DDoc> SaveAndReopen(C3DDoc& document) {
    MemoryBlock block;
    TMemoryStream saved(block);
    document.Serialize(saved, C3DDoc::ArchiveDirection::Store);
    // The copy is sized by the stream's length, so the load sees exactly the bytes written and
    // shares no memory with the block they were written to.
    MemoryHandle copy = NewMemoryHandle(saved.GetLength());
    std::memcpy(copy->Data(), block.Data(), static_cast<size_t>(saved.GetLength()));
    TMemoryStream input(std::move(copy));
    auto reopened = std::make_unique<C3DDoc>();
    reopened->Serialize(input, C3DDoc::ArchiveDirection::Load);
    return reopened;
}

// The pointer belongs to the document's world and must not outlive the document. It is null when
// the world has no object with this tag or when that object is of another type.
TAnnotation* AnnotationOf(C3DDoc& document) {
    return dynamic_cast<TAnnotation*>(document.GetWorld().FindObjectByTag(FourCC("Anno")));
}

class DocumentPropertiesTest : public doc_test::DocumentTest {
protected:
    DocumentPropertiesTest() : store(folder_.File("settings.json"), {}) { SetProgramSettingsStore(&store); }
    // The program settings hold a plain pointer to the member, so it is taken back here, before
    // the store itself is destroyed.
    ~DocumentPropertiesTest() override { SetProgramSettingsStore(nullptr); }

    ui::SettingsStore store;
};

TEST_F(DocumentPropertiesTest, ANewDocumentTakesTheProfilesNamesAndTheProgramsVersion) {
    ASSERT_TRUE(store.SetText("Settings", "UserName", "Ada Lovelace"));
    ASSERT_TRUE(store.SetText("Settings", "CompanyName", "Analytical Engines"));
    C3DDoc doc;
    // The settings must be in the store before this call, because this is the step that copies
    // them; a document that is only constructed has an empty creator and company.
    ASSERT_TRUE(doc.OnNewDocument());
    TAnnotation* annotation = AnnotationOf(doc);
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(annotation->GetCreator(), "Ada Lovelace");
    EXPECT_EQ(annotation->GetCompany(), "Analytical Engines");
    EXPECT_EQ(annotation->GetComments(), "");
    // The build's version record carries the project's version.
    EXPECT_EQ(annotation->GetVersion(), VersionInfo().GetString("FileVersion"));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The added dot keeps a project version of 1.2 from matching a record of 1.20.3.
    EXPECT_EQ(annotation->GetVersion().rfind(std::string(PD3_PROJECT_VERSION) + ".", 0), 0u) << annotation->GetVersion();
}

TEST_F(DocumentPropertiesTest, WithoutAUserNameTheLoginNameIsTheCreator) {
    C3DDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // The expected name is looked up for the effective user, so the test holds under any account
    // that has a passwd entry.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(AnnotationOf(doc)->GetCreator(), user->pw_name);
    EXPECT_EQ(AnnotationOf(doc)->GetCompany(), "");
}

TEST_F(DocumentPropertiesTest, TheRecordsComeBackAndAFileWithoutThemKeepsTheDefaults) {
    C3DDoc doc;
    TAnnotation* annotation = AnnotationOf(doc);
    ASSERT_NE(annotation, nullptr);
    // A document read without the annotation's records: the defaults.
    EXPECT_EQ(annotation->GetComments(), "");
    EXPECT_EQ(annotation->GetCreator(), "");
    EXPECT_EQ(annotation->GetCompany(), "");
    EXPECT_EQ(annotation->GetVersion(), "1.0");

    ASSERT_TRUE(annotation->SetStringAttr(FourCC(1323u), "line one\r\nline two"));
    ASSERT_TRUE(annotation->SetStringAttr(FourCC(1209u), "Grace"));
    ASSERT_TRUE(annotation->SetStringAttr(FourCC(1210u), "Navy"));
    std::unique_ptr<C3DDoc> reopened = SaveAndReopen(doc);
    TAnnotation* copy = AnnotationOf(*reopened);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComments(), "line one\r\nline two");
    EXPECT_EQ(copy->GetCreator(), "Grace");
    EXPECT_EQ(copy->GetCompany(), "Navy");
    EXPECT_EQ(copy->GetVersion(), "1.0");
    // The path, the read-only box and the version are shown only.
    EXPECT_FALSE(copy->SetStringAttr(FourCC(1349u), "9.9"));
    EXPECT_FALSE(copy->SetStringAttr(FourCC(1207u), "elsewhere"));
}

// Comments longer than a document can hold (the field takes any length) are
// kept to what it holds, so that the document still saves.
TEST_F(DocumentPropertiesTest, CommentsLongerThanADocumentHoldsAreCutAndTheDocumentSaves) {
    C3DDoc doc;
    TAnnotation* annotation = AnnotationOf(doc);
    ASSERT_NE(annotation, nullptr);
    // The length must exceed kMaxTextLength; otherwise substr below would return the whole text
    // and the test would show no cut.
    const std::string comments(40000, 'c');
    ASSERT_TRUE(annotation->SetStringAttr(FourCC(1323u), comments));
    ASSERT_TRUE(annotation->SetStringAttr(FourCC(1209u), comments));
    std::unique_ptr<C3DDoc> reopened;
    ASSERT_NO_THROW(reopened = SaveAndReopen(doc));
    const std::string kept = comments.substr(0, static_cast<size_t>(TObjectStreamWriter::kMaxTextLength));
    EXPECT_EQ(AnnotationOf(*reopened)->GetComments(), kept);
    EXPECT_EQ(AnnotationOf(*reopened)->GetCreator(), kept);
}

TEST_F(DocumentPropertiesTest, TheDialogShowsTheDocumentAndItsCommentsEditUndoes) {
    C3DDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const std::string path = folder_.File("bridge.pd3");
    // The file holds no document. Only its path and its mode matter here, since nothing loads it.
    doc_test::WriteFileText(path, "x");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    doc.SetPathName(path, false);
    TAnnotation* annotation = AnnotationOf(doc);
    ASSERT_NE(annotation, nullptr);
    // The run stays where it was.
    auto* history = dynamic_cast<KHistory*>(doc.GetWorld().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    // Moving to frame 2 first makes a reset visible: a run sent back to its start by the edit
    // would fail the frame checks below.
    ASSERT_TRUE(history->RunTo(2, true));

    ui::DialogDriver driver([](const std::string& why) { ADD_FAILURE() << why; });
    // The script runs when the command below opens dialog 210. It captures by reference, so the
    // document, path and annotation must still be alive then.
    driver.AddScript(210, [&](ui::Dialog& dialog) {
        ui::DialogModel& model = dialog.GetModel();
        EXPECT_EQ(model.GetCaption(), doc.GetTitle() + " Properties");
        EXPECT_EQ(model.Get(1207).GetText(), path);
        EXPECT_EQ(model.Get(1208).GetCheck(), 1);
        EXPECT_FALSE(model.Get(1208).IsEnabled());
        EXPECT_EQ(model.Get(1349).GetText(), VersionInfo().GetString("FileVersion"));
        EXPECT_EQ(model.Get(1209).GetText(), annotation->GetCreator());
        model.UserSetText(1323, "Check the welds");
        model.UserClick(ui::kIdOk);
    });
    ui::CmdUI state(CDocPropertiesHandler::kCommand);
    ASSERT_TRUE(annotation->GetHandler()->OnCmdMsg(CDocPropertiesHandler::kCommand, ui::kUpdateCode, &state));
    EXPECT_EQ(state.enabled, std::optional<bool>(true));
    annotation->GetHandler()->OnCmdMsg(CDocPropertiesHandler::kCommand, ui::kCommandCode, nullptr);
    // Without this check a dialog that did not open would go unnoticed, as the expectations inside
    // the script would simply not run.
    EXPECT_EQ(driver.runs, (std::vector<uint32_t>{210}));
    EXPECT_EQ(annotation->GetComments(), "Check the welds");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(history->GetCurrentFrame(), 2);
    EXPECT_EQ(history->GetLastFrame(), 2);

    auto* actions = dynamic_cast<TActionMgr*>(doc.GetWorld().FindObjectByTag(FourCC("Amgr")));
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->CanUndo());
    actions->Undo();
    // The annotation is looked up again, so the check does not depend on the earlier pointer
    // surviving the undo.
    EXPECT_EQ(AnnotationOf(doc)->GetComments(), "");
    ::chmod(path.c_str(), 0644);
}

TEST_F(DocumentPropertiesTest, TheReadOnlyBoxFollowsTheFilesWriteBits) {
    C3DDoc doc;
    TAnnotation* annotation = AnnotationOf(doc);
    ASSERT_NE(annotation, nullptr);
    // Starting from true means that the false expected below has to be written by GetBoolAttr.
    bool readOnly = true;
    // Never saved: not read-only.
    ASSERT_TRUE(annotation->GetBoolAttr(FourCC(1208u), &readOnly, nullptr));
    EXPECT_FALSE(readOnly);
    const std::string path = folder_.File("frame.pd3");
    doc_test::WriteFileText(path, "x");
    doc.SetPathName(path, false);
    struct Case {
        mode_t mode;
        bool readOnly;
    };
    // The write bits decide, not whether this process may write. 0444 and 0400 have none, so the
    // box is set; 0464 denies the owner but lets the group write, and that one bit clears it.
    for (const Case c : {Case{0644, false}, Case{0444, true}, Case{0400, true}, Case{0464, false}}) {
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // The mode changes while the document stays the same, so the answer has to come from the
        // file at each call and not from a value kept earlier.
        ASSERT_TRUE(annotation->GetBoolAttr(FourCC(1208u), &readOnly, nullptr));
        EXPECT_EQ(readOnly, c.readOnly) << std::oct << c.mode;
    }
    ::chmod(path.c_str(), 0644);
    // A file that is gone: not read-only.
    std::remove(path.c_str());
    ASSERT_TRUE(annotation->GetBoolAttr(FourCC(1208u), &readOnly, nullptr));
    EXPECT_FALSE(readOnly);
}

}  // namespace

}  // namespace
}  // namespace document_properties_test_cpp
