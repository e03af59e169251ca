// Copy and Paste of world objects through the program's Qt clipboard: text
// another program put there stays, and the copy comes back from it.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "core/CoordinateFrame.h"
#include "document/C3DDoc.h"
#include "document/TSelectMgr.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/qt/QtClipboard.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"
#include "support/gui_application.h"

namespace qt_clipboard_copy_test_cpp {
namespace {

namespace {

using namespace edit_commands;

// Copies a selected box by command and pastes it back, with the program's clipboard calls sent to
// a QtClipboard over the real Qt clipboard. The test looks at the raw clipboard between the two
// commands, then at the paste through the selection, so it relies on paste selecting what it
// inserts.
const ObservableList& SelectionOf(C3DDoc& doc) {
    return dynamic_cast<TSelectMgr&>(*doc.GetWorld().FindObjectByTag(FourCC("Sele"))).GetSelection();
}

TEST(DocumentQtClipboard, CopyKeepsOtherProgramsTextAndPastesBackFromTheSystemClipboard) {
    EnsureGuiApplication();
    ui::QtClipboard clipboard;
    ui::Clipboard* previous = ui::SetClipboard(&clipboard);
    // Set before the copy, because the test is whether this text outlives it.
    QGuiApplication::clipboard()->setText("hello from elsewhere");
    {
        C3DDoc doc;
        auto* box = new TBoxBody();
        doc.GetWorld().AddChild(box);
        const double size[3] = {1, 1, 1};
        box->SetDimensions(size);
        box->SetSelected(true);

        EXPECT_TRUE(ui::RouteCommand(doc, cmd::kCopy));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello from elsewhere");
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->hasFormat("Corvane file format: 'CV3D'"));
        // Only the first four bytes are compared; the paste below tests the rest by reading it.
        EXPECT_TRUE(data->data("Corvane file format: 'CV3D'").startsWith("FzzX"));

        ui::CmdUI paste(cmd::kPaste);
        ui::UpdateCommandState(doc, paste);
        EXPECT_TRUE(paste.IsEnabled());
        EXPECT_TRUE(ui::RouteCommand(doc, cmd::kPaste));
        // A unit cube steps one side plus one grid spacing along y.
        const ObservableList& pasted = SelectionOf(doc);
        ASSERT_EQ(pasted.GetCount(), 1);
        // The list counts from 1, so a single entry sits at index 1.
        auto* copy = dynamic_cast<TBoxBody*>(pasted[1]);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, box);
        EXPECT_DOUBLE_EQ(copy->GetWorldFrame().GetOrigin().y, 2.0);
    }
    // The installed clipboard is a local of this test, so the old one must be back before it goes
    // out of scope.
    ui::SetClipboard(previous);
}

}  // namespace

}  // namespace
}  // namespace qt_clipboard_copy_test_cpp
