/*
 * Detaches views and frames from their document as they are destroyed, and composes frame titles.
 */
#include "document/DocumentWindows.h"

#include "document/C3DDoc.h"

DocumentView::~DocumentView() {
    if (document_) document_->RemoveView(this);
}

DocumentFrame::~DocumentFrame() {
    if (document_) document_->OnFrameDestroyed(this);
}

void DocumentFrame::OnUpdateFrameTitle(bool addToTitle) {
    if (!addToTitle || !AddsDocumentTitle() || !document_) return;
    SetWindowTitle(ComposeFrameTitle(document_->GetTitle(), windowNumber_));
}

// "Piston" with number 2 gives "Piston:2"; with 0 or -1 it stays "Piston".
std::string ComposeFrameTitle(const std::string& documentTitle, int windowNumber) {
    if (windowNumber > 0) return documentTitle + ":" + std::to_string(windowNumber);
    return documentTitle;
}
