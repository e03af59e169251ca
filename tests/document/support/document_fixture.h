#pragma once
// What the document tests share: every test binary that includes this header
// runs with the document classes registered and the scripted engine current
// (the frame history builds an engine world, which needs an engine table),
// with the real engine's formula parser in it (edit fields read numbers
// through it);
// a fixture with a recording message sink and a temporary folder; fake
// frames, views and shell for the window seams.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/DocumentShell.h"
#include "document/DocumentWindows.h"
#include "test_files.h"

namespace doc_test {

class DocumentEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

inline ::testing::Environment* const kDocumentEnvironment =
    ::testing::AddGlobalTestEnvironment(new DocumentEnvironment);

// Temporary folders and file bytes (tests/common).
using test_files::Bytes;
using test_files::MakeFolderReadOnly;
using test_files::MakeFolderWritable;
using test_files::ReadFileBytes;
using test_files::TempFolder;
using test_files::WriteFileBytes;
using test_files::WriteFileText;

// The bytes a document writes, through its own Serialize.
Bytes SerializedBytes(C3DDoc& document);

class FakeFrame;

class FakeView : public DocumentView {
public:
    FakeView(FakeFrame* frame, bool visible) : frame_(frame), visible_(visible) {}
    DocumentFrame* GetParentFrame() const override;
    bool IsVisible() const override { return visible_; }
    void OnInitialUpdate() override { ++initialUpdates; }
    void SetVisible(bool visible) { visible_ = visible; }

    int initialUpdates = 0;

private:
    FakeFrame* frame_;
    bool visible_;
};

class FakeFrame : public DocumentFrame {
public:
    explicit FakeFrame(long style = kAddToTitle) : DocumentFrame(style) {}
    ~FakeFrame() override;

    // A view in this frame that joins the document.
    FakeView* AddView(C3DDoc& document, bool visible = true);
    void InitialUpdateFrame(C3DDoc* document, bool makeVisible) override;
    // The views go with the frame; the frame object stays for inspection.
    void DestroyFrame() override;
    void ActivateFrame() override { ++activations; }

    std::vector<std::unique_ptr<FakeView>> views;
    bool shown = false;
    bool destroyed = false;
    int initialUpdates = 0;
    int activations = 0;
};

// Makes fake frames (each with one visible view of the document unless told
// otherwise) and records what the document asks of the application.
class FakeShell : public DocumentShell {
public:
    bool IsHiddenMode() const override { return hidden; }
    DocumentFrame* CreateChildFrame(C3DDoc& document, DocumentFrame* other) override;
    bool HasSharedMenu() const override { return sharedMenu; }
    void FillToolsMenu() override { ++toolsMenuFills; }
    void AddToRecentFileList(const std::string& path) override { recentFiles.push_back(path); }

    bool hidden = false;
    bool sharedMenu = true;
    bool framesWithView = true;
    long frameStyle = DocumentFrame::kAddToTitle;
    int toolsMenuFills = 0;
    std::vector<std::string> recentFiles;
    std::vector<std::unique_ptr<FakeFrame>> frames;
    std::vector<DocumentFrame*> copiedFrom;
};

// A recording message sink with scripted replies, a temporary folder and,
// for tests that want windows, a fake shell.
class DocumentTest : public ::testing::Test {
protected:
    // The texts shown so far.
    std::vector<std::string> Messages() const;
    void Reply(MessageReply reply) { reply_ = reply, sink_.replyOverride = &reply_; }

    RecordingMessageSink sink_;
    ScopedUserMessageSink sinkScope_{sink_};
    TempFolder folder_;

private:
    MessageReply reply_ = MessageReply::Ok;
};

}  // namespace doc_test
