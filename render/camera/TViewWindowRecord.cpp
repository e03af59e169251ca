/*
 * Ties a 3D window's settings to a document's records, in both directions. Records read before a
 * frame is bound wait in fields. BindFrame takes a frame from the document and passes the fields
 * on to the frame, its 3D view and its list columns. From then on most setters act on the window
 * instead of the fields, and writing asks the window for its current values. The item observes its
 * camera and the world's space manager, so it drops either pointer when that object is deleted and
 * renews the view's clip planes when clipping changes. The older form only translates its own
 * records into the same fields and setters.
 */
#include "render/camera/TViewWindowRecord.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "document/C3DDoc.h"
#include "document/DocumentShell.h"
#include "document/DocumentWindows.h"
#include "model/InteractionServices.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "render/views/C3DOpenGLView.h"

namespace {

// Positions and sizes come from documents as they are: their sums stop at the
// ends of int instead of overflowing.
int SaturatedSum(int a, int b) {
    // Widened before adding, since an int sum would already have overflowed. For example
    // 2147483647 + 145 gives 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Shading as stored: 4 shaded, 1 wire frame, 5 kinematic. Other values
// (2 among them) leave the view's mode as it is.
constexpr long kStoredShaded = 4;
constexpr long kStoredWireFrame = 1;
constexpr long kStoredKinematic = 5;

// The function-local static is built on first use, so a factory can be set during static
// initialization of another source file. It is empty until one is set.
ListRowModelFactory& RowModelFactory() {
    static ListRowModelFactory factory;
    return factory;
}

int Low16(int value) { return value & 0xFFFF; }

}  // namespace

// The factory is looked up when a frame is bound, so windows bound earlier keep the rows they got.
void SetListRowModelFactory(ListRowModelFactory factory) { RowModelFactory() = std::move(factory); }

const ListRowModelFactory& GetListRowModelFactory() { return RowModelFactory(); }

// --- TViewWindowRecord

// Not a manager (group flag 0): a stream read into the world, such as the
// New Window template, makes an item of its own instead of being read into
// the window item already there.
TViewWindowRecord::TViewWindowRecord() : TGroup(false, true) {}

// Undoes each link with the flag it was made with: true for the space manager, false for the
// camera. The view also holds a pointer to this item, which must be cleared before the item is
// gone. The frame is left alone.
TViewWindowRecord::~TViewWindowRecord() {
    if (spaceObservable_) spaceObservable_->RemoveObserver(this, true);
    if (camera_) camera_->RemoveObserver(this, false);
    if (view_) view_->SetWindowItem(nullptr);
}

const ClassTagEntry& TViewWindowRecord::GetClassEntry() const {
    // The comma runs the registration before the lookup, and the static makes both happen once.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kViewWindowRecord));
    return entry;
}

// Both forms are written as the current one.
void TViewWindowRecord::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kViewWindowRecord); }

// Gives null while no frame is bound, which is how the setters and writers tell whether to use the
// fields or the window.
ViewWindowFrame* TViewWindowRecord::FrameServices() const { return dynamic_cast<ViewWindowFrame*>(frame_); }

// Without a shell the answer is false, so windows are treated as shown.
bool TViewWindowRecord::IsNoWindowMode() {
    const DocumentShell* shell = GetDocumentShell();
    return shell && shell->IsNoWindowMode();
}

void TViewWindowRecord::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    BindFrame();
}

// Does nothing once a frame is held, so it can be called again after an attempt that got none.
bool TViewWindowRecord::BindFrame() {
    TWorld* owner = GetWorldOf(this);
    if (!owner || frame_) return false;
    C3DDoc* document = owner->GetDocument();
    if (!document) return false;
    DocumentFrame* frame = document->TakeNewFrame();
    ViewWindowFrame* services = dynamic_cast<ViewWindowFrame*>(frame);
    if (!services) {
        // A frame with no 3D window to bind stays the document's own: it
        // knows such a frame only while it is pending, and closing the
        // document must still destroy it.
        if (frame) document->SetNewFrame(frame);
        return false;
    }
    // Must be set before the calls below: RestorePlacement and SetSplitter reach the frame through
    // frame_, and with it null the first would return and the second would only store its values
    // again.
    frame_ = frame;
    const bool noWindows = IsNoWindowMode();

    RestorePlacement();
    if (!noWindows) SetSplitter(listWidth_, paneHeight_);

    if (C3DOpenGLView* view = services->GetView3D()) {
        // Set before the calls below, because SetCamera and UpdateClipPlanes pass nothing on while
        // view_ is null.
        view_ = view;
        view->SetWindowItem(this);
        view->AttachWorld(owner);
        // The camera is the one already held, so no observer is added; the call only attaches it
        // to the new view.
        SetCamera(camera_);
        view->SetBackgroundColor(background_);
        SetSpaceManager(GetSpaceManager(owner));
        view->SetShadingMode(shadingMode_);
        // -1 means no grid record was read, and the view then keeps its own setting.
        if (showGrid_ != -1) view->SetShowGrid(showGrid_ != 0);
    }

    if (!noWindows) {
        if (const ListRowModelFactory& factory = GetListRowModelFactory()) {
            if (TWorldObject* rows = factory(*services)) owner->AddChild(rows);
        }
        // Stays null in no-window mode, so no column widths are restored or written there.
        listView_ = services->GetListColumns();
        RestoreColumns();
    }
    return true;
}

// With the pointers null, setters store into the fields again and BindFrame may take another
// frame. The camera and the space manager are still observed.
void TViewWindowRecord::ForgetView() {
    view_ = nullptr;
    listView_ = nullptr;
    frame_ = nullptr;
}

// Observers move only when the camera differs, so setting the same one twice does not register
// twice. The view is attached either way, which BindFrame relies on.
void TViewWindowRecord::SetCamera(TCameraBase* camera) {
    if (camera != camera_) {
        if (camera_) camera_->RemoveObserver(this, false);
        if (camera) camera->AddObserver(this, false);
    }
    camera_ = camera;
    if (view_) view_->AttachCamera(camera);
}

void TViewWindowRecord::SetBackgroundColor(const ColorRGB& color) {
    if (view_)
        view_->SetBackgroundColor(color);
    else
        background_ = color;
}

// Modes are 0 wire frame, 1 shaded and 2 kinematic. With a view the field is not updated, since
// the view then holds the current mode.
void TViewWindowRecord::SetShadingMode(int mode) {
    if (view_)
        view_->SetShadingMode(mode);
    else
        shadingMode_ = mode;
}

void TViewWindowRecord::SetSplitter(int width, int height) {
    ViewWindowFrame* frame = FrameServices();
    if (!frame) {
        listWidth_ = width;
        paneHeight_ = height;
        return;
    }
    frame->SetSplitterColumnWidth(width);
    if (frame->HasSecondSplitter()) frame->SetSecondSplitterRowHeight(height);
}

// An x_ of -1 stands for no stored position. The frame's present placement is the starting point,
// so members not set here keep their values. The stored size becomes edges: x 100 and width 800
// give a right edge of 900.
void TViewWindowRecord::RestorePlacement() {
    ViewWindowFrame* frame = FrameServices();
    if (!frame || x_ == -1) return;
    FramePlacement placement = frame->GetPlacement();
    if (showCommand_ != -1) placement.showCommand = showCommand_;
    placement.left = x_;
    placement.top = y_;
    placement.right = SaturatedSum(x_, width_);
    placement.bottom = SaturatedSum(y_, height_);
    frame->SetPlacement(placement);
}

// Negative values mean none stored and leave the list as it is. A width keeps only its low 16
// bits, so 70000 would become 4464.
void TViewWindowRecord::RestoreColumns() {
    if (!listView_) return;
    if (sortColumn_ >= 0) listView_->SortByColumn(sortColumn_);
    for (int column = 0; column < 3; ++column)
        if (columnWidths_[static_cast<size_t>(column)] >= 0)
            listView_->SetColumnWidth(column, Low16(columnWidths_[static_cast<size_t>(column)]));
}

// The Observable side of the object is kept next to the services pointer, because notices and
// deletions name their object as an Observable. A manager that is not Observable still supplies
// clip planes, but its changes are not followed.
void TViewWindowRecord::SetSpaceManager(SpaceManagerServices* space) {
    auto* observable = dynamic_cast<Observable*>(space);
    if (observable != spaceObservable_) {
        if (spaceObservable_) spaceObservable_->RemoveObserver(this, true);
        if (observable) observable->AddObserver(this, true);
        spaceObservable_ = observable;
    }
    space_ = space;
    UpdateClipPlanes();
}

// Needs both pointers, so the space manager and the view may arrive in either order.
void TViewWindowRecord::UpdateClipPlanes() {
    if (space_ && view_) view_->SetClipPlanes(space_->GetFrontClip(), space_->GetBackClip());
}

void TViewWindowRecord::SetPosition(int x, int y, int width, int height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
}

// The sender test keeps out clipping changes of other objects. The base class receives the notice
// in either case.
void TViewWindowRecord::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (tag == tags::kClippingChanged && sender && sender == spaceObservable_) UpdateClipPlanes();
    TGroup::Notify(tag, notice, sender);
}

// Clearing the pointers keeps the destructor from calling RemoveObserver on an object that is
// gone. space_ goes too, being the same object seen through its other interface.
void TViewWindowRecord::OnObjectDeleted(Observable* object, bool flag) {
    if (object && object == spaceObservable_) {
        spaceObservable_ = nullptr;
        space_ = nullptr;
    }
    if (camera_ && object == static_cast<Observable*>(camera_)) camera_ = nullptr;
    TGroup::OnObjectDeleted(object, flag);
}

// --- Records

bool TViewWindowRecord::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kCameraRecord:
            // Only the reference is read here; the camera reaches the item later through
            // ResolveReferences.
            reader->ReadObjectReference(this, 0);
            return true;
        case kShadingRecord: {
            const long stored = reader->ReadLong();
            if (stored == kStoredWireFrame)
                SetShadingMode(0);
            else if (stored == kStoredShaded)
                SetShadingMode(1);
            else if (stored == kStoredKinematic)
                SetShadingMode(2);
            return true;
        }
        case kBackgroundRecord: {
            ColorRGB color;
            color.r = reader->ReadReal();
            color.g = reader->ReadReal();
            color.b = reader->ReadReal();
            SetBackgroundColor(color);
            return true;
        }
        case kListWidthRecord:
            SetSplitter(static_cast<int>(reader->ReadLong()), paneHeight_);
            return true;
        case kPaneHeightRecord:
            SetSplitter(listWidth_, static_cast<int>(reader->ReadLong()));
            return true;
        case kColumnsRecord:
            // Only stored here; RestoreColumns applies the values when BindFrame has a list to
            // give them to.
            sortColumn_ = static_cast<int>(reader->ReadLong());
            for (int& width : columnWidths_) width = static_cast<int>(reader->ReadLong());
            return true;
        case kShowGridRecord:
            showGrid_ = reader->ReadBool() ? 1 : 0;
            if (view_) view_->SetShowGrid(showGrid_ != 0);
            return true;
        case kPositionRecord: {
            // Each value is read in its own statement because the order in which function
            // arguments are evaluated is not fixed, and the stream order must be kept.
            const int x = static_cast<int>(reader->ReadLong());
            const int y = static_cast<int>(reader->ReadLong());
            const int width = static_cast<int>(reader->ReadLong());
            const int height = static_cast<int>(reader->ReadLong());
            SetPosition(x, y, width, height);
            RestorePlacement();
            return true;
        }
        case kPlacementRecord: {
            // The show command comes first and is stored before RestorePlacement uses it. The
            // position record has none, so it applies whatever showCommand_ holds, 3 unless
            // changed.
            showCommand_ = static_cast<int>(reader->ReadLong());
            const int x = static_cast<int>(reader->ReadLong());
            const int y = static_cast<int>(reader->ReadLong());
            const int width = static_cast<int>(reader->ReadLong());
            const int height = static_cast<int>(reader->ReadLong());
            SetPosition(x, y, width, height);
            RestorePlacement();
            return true;
        }
        default:
            return TGroup::ReadRecord(kind, reader);
    }
}

void TViewWindowRecord::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (kind != kCameraRecord) {
        TGroup::ResolveReferences(reader, kind, field, target);
        return;
    }
    // A target that is null or not a camera gives null, which clears the item's camera. The hook
    // runs only for a real camera, after it is attached.
    auto* camera = dynamic_cast<TCameraBase*>(target);
    SetCamera(camera);
    if (camera) OnCameraResolved(camera);
}

void TViewWindowRecord::OnCameraResolved(TCameraBase* /*camera*/) {}

// Returns false without writing when the window part that holds the value is absent. Values come
// from the window, not from the fields read earlier.
bool TViewWindowRecord::WriteRecord(long kind, ObjectStreamWriter* writer) {
    ViewWindowFrame* frame = FrameServices();
    switch (kind) {
        case kCameraRecord:
            // The view is asked first, as it may look through another camera than the one stored
            // here.
            writer->WriteObjectId(view_ ? view_->GetCamera() : camera_);
            return true;
        case kColumnsRecord:
            if (!listView_) return false;
            writer->WriteLong(listView_->GetSortColumn());
            for (int column = 0; column < 3; ++column) writer->WriteLong(listView_->GetColumnWidth(column));
            return true;
        case kBackgroundRecord: {
            if (!view_) return false;
            const ColorRGB color = view_->GetBackgroundColor();
            writer->WriteReal(color.r);
            writer->WriteReal(color.g);
            writer->WriteReal(color.b);
            return true;
        }
        case kShadingRecord:
            if (!view_) return false;
            // Reverses the mapping in ReadRecord; a mode other than 1 or 2 is stored as wire
            // frame.
            switch (view_->GetShadingMode()) {
                case 1: writer->WriteLong(kStoredShaded); break;
                case 2: writer->WriteLong(kStoredKinematic); break;
                default: writer->WriteLong(kStoredWireFrame); break;
            }
            return true;
        case kShowGridRecord:
            if (!view_) return false;
            writer->WriteBool(view_->GetShowGrid());
            return true;
        case kListWidthRecord:
            if (!frame) return false;
            writer->WriteLong(frame->GetSplitterColumnWidth());
            return true;
        case kPaneHeightRecord:
            if (!frame) return false;
            writer->WriteLong(frame->GetSecondSplitterRowHeight());
            return true;
        case kPlacementRecord: {
            if (!frame) return false;
            const FramePlacement placement = frame->GetPlacement();
            writer->WriteLong(placement.showCommand);
            writer->WriteLong(placement.left);
            writer->WriteLong(placement.top);
            // Edges go back to sizes, matching what ReadRecord expects: left 100 and right 900 are
            // written as width 800.
            writer->WriteLong(placement.right - placement.left);
            writer->WriteLong(placement.bottom - placement.top);
            return true;
        }
        default:
            return TGroup::WriteRecord(kind, writer);
    }
}

// The conditions mirror the null checks in WriteRecord, so records are requested only when their
// source exists. The camera record is requested regardless.
void TViewWindowRecord::WriteRecords(ObjectStreamWriter* writer) {
    ViewWindowFrame* frame = FrameServices();
    writer->WriteRecord(this, kCameraRecord, 0);
    if (listView_) writer->WriteRecord(this, kColumnsRecord, 0);
    if (view_) {
        writer->WriteRecord(this, kBackgroundRecord, 0);
        writer->WriteRecord(this, kShadingRecord, 0);
        writer->WriteRecord(this, kShowGridRecord, 0);
    }
    // In no-window mode BindFrame did not give the stored splitter sizes to the frame, so the
    // frame's sizes are not written as if they were the user's.
    if (frame && !IsNoWindowMode()) {
        writer->WriteRecord(this, kListWidthRecord, 0);
        if (frame->HasSecondSplitter()) writer->WriteRecord(this, kPaneHeightRecord, 0);
    }
    if (frame) writer->WriteRecord(this, kPlacementRecord, 0);
    TGroup::WriteRecords(writer);
}

// --- TFrameWindowRecord

const ClassTagEntry& TFrameWindowRecord::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kFrameWindowRecord));
    return entry;
}

// Handles the three records of the older form and leaves the others to the current one.
bool TFrameWindowRecord::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kPerspectiveRecord:
            // Stored as "isometric".
            pendingPerspective_ = reader->ReadBool() ? 0 : 1;
            return true;
        case kBoundsRecord: {
            // This record holds y before x and height before width, the reverse of the position
            // record. A stored width of 600 becomes 745.
            const int y = static_cast<int>(reader->ReadLong());
            const int x = static_cast<int>(reader->ReadLong());
            const int height = static_cast<int>(reader->ReadLong());
            const int width = static_cast<int>(reader->ReadLong());
            SetPosition(x, y, SaturatedSum(width, kWidthAdded), height);
            RestorePlacement();
            return true;
        }
        case kOldBackgroundRecord: {
            ColorRGB color;
            color.r = reader->ReadReal();
            color.g = reader->ReadReal();
            color.b = reader->ReadReal();
            SetBackgroundColor(color);
            return true;
        }
        default:
            return TViewWindowRecord::ReadRecord(kind, reader);
    }
}

// The projection waits because its record may be read before the camera is known. -1 means no such
// record was read, and the camera then keeps its own projection; otherwise a stored true,
// isometric, turns perspective off.
void TFrameWindowRecord::OnCameraResolved(TCameraBase* camera) {
    if (pendingPerspective_ != -1) camera->SetPerspective(pendingPerspective_ != 0, false);
}
