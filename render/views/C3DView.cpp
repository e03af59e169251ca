/*
 * Turns window events into tool gestures, and into hover feedback while no tool is tracking. A
 * button press asks TakeTool for a tool, which then receives the moves and the presses and
 * releases of its own button until it reports itself finished. Finishing merely gives up the mouse
 * capture; the host's capture event then brings OnCaptureChanged, which ends the tool and commits
 * it. An exception during the gesture leads to AbortTool instead, where the tool is cancelled and
 * destroyed without a commit. Whether tool_ is null therefore decides between hovering and
 * tracking.
 */
#include "render/views/C3DView.h"

#include <algorithm>
#include <unordered_map>

#include "core/CVException.h"
#include "core/StringTable.h"
#include "core/TWorldObject.h"
#include "document/C3DDoc.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "model/TWorld.h"
#include "platform/Guard.h"
#include "render/views/RenderStrings.h"
#include "resources/CommandIds.h"

namespace {

const std::string& HoverSeparator() {
    // Looked up once, on first use; without the string resource the fallback stays in force for
    // the rest of the run.
    static const std::string separator = LoadStringResource(strings::kHoverSeparator).value_or(", ");
    return separator;
}

}  // namespace

C3DView::C3DView() : overlayWatcher_(*this) {}

const ui::CommandTable& C3DView::ClassCommandTable() {
    static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                        {
                                            ui::Update(cmd::kInsertNewObject, &C3DView::OnUpdateEmbeddedItemCommand),
                                            ui::Update(cmd::kCancelInPlaceEditing,
                                                       &C3DView::OnUpdateEmbeddedItemCommand),
                                            ui::Update(cmd::kLeaveInPlaceActivation,
                                                       &C3DView::OnUpdateEmbeddedItemCommand),
                                        });
    return table;
}

void C3DView::OnUpdateEmbeddedItemCommand(ui::CmdUI& state) { state.Enable(false); }

C3DView::~C3DView() {
    // The object may outlive the view and would otherwise notify a destroyed watcher.
    // SetOverlayObject is not used here, because during destruction its virtual draw and erase
    // calls would no longer reach a derived view.
    if (overlayObject_) overlayObject_->RemoveObserver(&overlayWatcher_, false);
    overlayObject_ = nullptr;
}

void C3DView::OverlayWatcher::OnObjectDeleted(Observable* object, bool flag) {
    // The cast compares both sides as Observable addresses, since a base part need not share the
    // address of the whole object.
    if (view_.overlayObject_ && object == static_cast<Observable*>(view_.overlayObject_))
        view_.SetOverlayObject(nullptr);
    Observable::OnObjectDeleted(object, flag);
}

void C3DView::AttachWorld(TWorld* world) { world_ = world; }

TWorld* C3DView::GetWorld() const {
    if (world_) return world_;
    C3DDoc* document = GetDocument();
    return document ? &document->GetWorld() : nullptr;
}

void C3DView::PickAtPoint(int x, int y, PickHitList& hits, int flags, int extra) {
    PickInRect(x - 1, y - 1, x + 1, y + 1, hits, flags, extra);
}

void C3DView::PickInRect(int left, int top, int right, int bottom, PickHitList& hits, int flags, int extra) {
    PickObjects(left, top, right, bottom, hits, flags, extra, nullptr);
}

void C3DView::PickInsideRect(int left, int top, int right, int bottom, PickHitList& hits) {
    int width = 0, height = 0;
    if (host_) host_->GetClientSize(width, height);
    // The band is kept one pixel inside the client area so that the strips below still fit: with a
    // width of 800, right is at most 799 and the right strip ends at 800.
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, width - 1);
    bottom = std::min(bottom, height - 1);
    PickInRect(left, top, right, bottom, hits, 0, 0);

    // One-pixel strips along the four sides. A band from (10, 10) to (50, 40) gets a left strip x
    // 9 to 10, y 10 to 40; an object that crosses that side is hit in both and dropped.
    const int strips[4][4] = {{left - 1, top, left, bottom},
                              {right, top, right + 1, bottom},
                              {left, top - 1, right, top},
                              {left, bottom, right, bottom + 1}};
    for (const auto& strip : strips) {
        if (hits.IsEmpty()) break;
        PickHitList outside;
        PickInRect(strip[0], strip[1], strip[2], strip[3], outside, 0, 0);
        // Backwards, so that RemoveAt does not shift entries still to be checked.
        for (long i = hits.GetCount() - 1; i >= 0; --i)
            if (outside.ContainsObject(hits[i].object)) hits.RemoveAt(i);
    }
}

ViewTool* C3DView::GetTool() { return nullptr; }

std::unique_ptr<ViewTool> C3DView::TakeTool(int /*button*/) { return nullptr; }

void C3DView::DrawOverlay() {}

void C3DView::EraseOverlay() {}

void C3DView::OnActivateView(bool activate) {
    // Cleared on deactivation as well as activation, so no highlight stays behind in an inactive
    // view.
    SetOverlayObject(nullptr);
    if (activate) {
        if (PropertiesWindowServices* properties = FindPropertiesWindow(GetWorld())) properties->UpdatePages();
    }
}

// --- Tool routing

void C3DView::FinishTrackingIfDone(int clicks) {
    // A missing tool counts as finished, and the test order keeps the call off a null pointer. The
    // tool itself is left alone here.
    if (!tool_ || tool_->IsTrackingFinished(buttonDown_, clicks)) {
        if (host_ && host_->HasCapture()) host_->ReleaseCapture();
    }
}

void C3DView::AbortTool() {
    // tool_ is emptied first: the capture release further down may call OnCaptureChanged, which
    // must find no tool, or it would commit the failed gesture.
    if (std::unique_ptr<ViewTool> tool = std::move(tool_)) {
        try {
            tool->EndTracking(true, true);
        } catch (...) {
            // The tool is going anyway; its first failure is the one reported.
        }
    }
    if (host_ && host_->HasCapture()) host_->ReleaseCapture();
    ResetCursor();
}

void C3DView::BeginTracking(int x, int y, int clickKind, int button) {
    SetOverlayObject(nullptr);
    buttonDown_ = true;
    tool_ = TakeTool(button);
    toolButton_ = button;
    if (tool_) {
        // Phase 0 starts the gesture, 1 continues it and 2 ends it. The capture is taken only
        // after the start succeeded, and before the finish test, so that a tool finished by its
        // first click still has a capture to lose.
        tool_->HandleMouse(0, ScreenPoint{x, y}, clickKind);
        if (host_) host_->SetCapture();
        FinishTrackingIfDone(clickKind);
    }
}

void C3DView::OnButtonDown(int button, int x, int y, bool doubleClick) {
    // The click kind is 2 for a double click, 1 for a single one, and 0 for moves and releases.
    const int clickKind = doubleClick ? 2 : 1;
    try {
        if (!tool_) {
            // While the host already holds the capture without a tool here, a press starts
            // nothing.
            if (!host_ || !host_->HasCapture()) BeginTracking(x, y, clickKind, button);
        } else if (toolButton_ == button) {
            tool_->HandleMouse(1, ScreenPoint{x, y}, clickKind);
            buttonDown_ = true;
            FinishTrackingIfDone(clickKind);
        }
    } catch (...) {
        // An exception handled inside AbortTool does not replace the current one, so the report
        // that follows is still about the original failure.
        AbortTool();
        ui::ReportCurrentException();
    }
}

void C3DView::OnButtonUp(int button, int x, int y) {
    try {
        if (tool_ && toolButton_ == button) {
            tool_->HandleMouse(1, ScreenPoint{x, y}, 0);
            // Cleared before the finish test, which has to see the button as up.
            buttonDown_ = false;
            FinishTrackingIfDone(0);
        }
    } catch (...) {
        AbortTool();
        ui::ReportCurrentException();
    }
}

void C3DView::OnMouseMove(int x, int y) {
    try {
        if (tool_) {
            tool_->HandleMouse(1, ScreenPoint{x, y}, 0);
            FinishTrackingIfDone(0);
        } else {
            TrackHover(x, y);
        }
    } catch (...) {
        // A failing hover ends here too; with no tool, this just releases any capture and resets
        // the cursor.
        AbortTool();
        ui::ReportCurrentException();
    }
}

void C3DView::OnMouseLeave() {
    // A tracking tool keeps its own texts until the gesture ends.
    if (tool_) return;
    if (host_) host_->SetStatusText(std::string());
}

void C3DView::OnCaptureChanged() {
    if (!tool_) return;
    try {
        tool_->HandleMouse(2, ScreenPoint{0, 0}, 0);
        tool_->EndTracking(false, false);
    } catch (...) {
        // A tool that fails while ending is not committed.
        AbortTool();
        ui::ReportCurrentException();
        return;
    }
    // Ownership is given up before Commit, so whatever the commit sets off finds no tracking tool.
    // The view does not delete the tool after this, even when Commit throws.
    ViewTool* tool = tool_.release();
    ResetCursor();
    try {
        tool->Commit();
    } catch (...) {
        ui::ReportCurrentException();
    }
}

bool C3DView::OnKeyDown(int keyCode) {
    if (!tool_) return false;
    try {
        return tool_->HandleKey(keyCode);
    } catch (...) {
        AbortTool();
        ui::ReportCurrentException();
        // The key counts as used, so the host does not act on it after the failure.
        return true;
    }
}

void C3DView::OnToolTimer(ViewTool& tool) {
    // A tick that was on its way when the tool ended, or of a tool the view
    // only holds for hovering, has no gesture to go to.
    if (&tool != tool_.get()) return;
    try {
        tool.HandleTimer();
    } catch (...) {
        AbortTool();
        ui::ReportCurrentException();
    }
}

void C3DView::OnSetCursor() {
    if (host_) host_->ApplyCursor(cursor_);
}

// --- Hover and overlay

void C3DView::TrackHover(int x, int y) {
    PickHitList hits;
    PickAtPoint(x, y, hits, 0, 0);
    ViewTool* tool = GetTool();
    std::string text;
    if (hits.IsEmpty() || (tool && !tool->AcceptsHoverFeedback())) {
        SetOverlayObject(nullptr);
        if (tool) tool->GetStatusText(x, y, hits, text);
    } else {
        if (tool) tool->GetStatusText(x, y, hits, text);
        // The first hit is the one highlighted; a null object there simply clears the overlay.
        SetOverlayObject(hits[0].object);
        // A text from the tool wins; the descriptions are a fallback.
        if (text.empty()) {
            for (long i = 0; i < hits.GetCount(); ++i) {
                TWorldObject* object = hits[i].object;
                if (!object) continue;
                bool seen = false;
                // One object can give several hits, so earlier entries are searched: hits A, B, A
                // read as A and B.
                for (long j = 0; j < i && !seen; ++j) seen = hits[j].object == object;
                if (seen) continue;
                std::string description;
                object->GetDescription(description);
                if (!text.empty()) text += HoverSeparator();
                text += description;
            }
        }
    }
    if (host_) host_->SetStatusText(text);
}

void C3DView::SetOverlayObject(TWorldObject* object) {
    // Moving within the same object ends here, without a redraw or a second registration.
    if (object == overlayObject_) return;
    if (overlayObject_) {
        // Erasing comes while overlayObject_ still names the old object, drawing once it names the
        // new one or null.
        EraseOverlay();
        overlayObject_->RemoveObserver(&overlayWatcher_, false);
    }
    if (object) object->AddObserver(&overlayWatcher_, false);
    overlayObject_ = object;
    DrawOverlay();
}

// --- Cursor

void C3DView::SetViewCursor(CursorHandle cursor, bool apply) {
    // Stored even when not applied; the next OnSetCursor shows it.
    cursor_ = cursor;
    if (apply && host_) host_->ApplyCursor(cursor_);
}

void C3DView::ResetCursor() { SetViewCursor(nullptr, true); }

void C3DView::SetCursorResource(int id, bool apply) {
    auto found = cursorCache_.find(id);
    if (found == cursorCache_.end()) {
        CursorHandle cursor = host_ ? host_->LoadCursorResource(id) : nullptr;
        // Only a cursor that exists is remembered: a view without a host may
        // ask before one that can load it.
        if (!cursor) {
            SetViewCursor(nullptr, apply);
            return;
        }
        found = cursorCache_.emplace(id, cursor).first;
    }
    SetViewCursor(found->second, apply);
}

void C3DView::SetSystemCursor(SystemCursor kind, bool apply) {
    SetViewCursor(host_ ? host_->GetSystemCursor(kind) : nullptr, apply);
}
