#pragma once
// The rows of a 3D window's two lists: the object list (one row per body,
// constraint, coord, meter and input of the world) and the connection list
// (what connects to the current object). The model is an object of the world
// (a group, never written), so that it hears of every object that enters the
// document; each listed object also becomes one of its children, so that the
// object's notices and its going reach the model.
//
// Notices only mark work: rows to re-sort, selection states to mirror, the
// connection list to rebuild. The work is done once, by a flush posted to the
// message loop, or earlier when anybody reads a list's rows. So loading a
// large document sorts once, and Select All mirrors the selection as one
// change of each list.
//
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/TGroup.h"

class ListRowView;
class TWorld;

namespace ui {
class MessageTarget;
}  // namespace ui

// Row kinds, decided by an object's class when it enters.
namespace row_kinds {
inline constexpr int kNone = -1;
inline constexpr int kBody = 0;
inline constexpr int kConstraint = 1;
inline constexpr int kMeter = 2;
inline constexpr int kCoord = 3;
inline constexpr int kInput = 5;
// Marker rows of the connection list: a body the current one collides with
// by exception.
inline constexpr int kCollisionMarker = 6;
}  // namespace row_kinds

// Pictures of the lists' image list (bitmap 145), by index.
namespace row_images {
inline constexpr int kHiddenOverlay = 2;  // overlay number of image 1
inline constexpr int kBox = 3, kCylinder = 4, kSphere = 5, kOtherShape = 6;
inline constexpr int kAnchoredBox = 7, kAnchoredCylinder = 8, kAnchoredSphere = 9, kAnchoredOtherShape = 10;
inline constexpr int kCoord = 11, kBaseCoord = 12, kKind4 = 13, kMeter = 14, kInput = 15;
inline constexpr int kMarker = 16, kSecondMarker = 17;
inline constexpr int kJoint = 2, kLinkElement = 18, kConstraint = 19;
inline constexpr int kCount = 20;
}  // namespace row_images

class ListRowModel : public TGroup {
public:
    // The model's class tag (kind of "Grup", never written).
    static const FourCC kTag;
    // Text attribute of an object's name.
    static constexpr uint32_t kNameAttribute = 1041;

    // Links itself to both views (either may be null).
    ListRowModel(ListRowView* objectList, ListRowView* connectionList);
    // Clears the link of both views.
    ~ListRowModel() override;

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // --- Group
    void OnObjectAdded(TWorldObject* object) override;
    void OnChildAdded(TWorldObject* child) override;
    void OnChildRemoved(TWorldObject* child) override;
    void OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) override;

    ListRowView* GetListView() const { return m_pListView; }
    ListRowView* GetConnectionView() const { return m_pConnectionView; }
    // A view going away forgets the model and the model forgets the view.
    void ForgetView(ListRowView* view);

    // The row kind of an object by its class; kNone for objects not listed.
    static int KindOf(const TWorldObject* object);
    // The image of an object's row of this kind.
    static int ImageOf(TWorldObject* object, int kind);
    // The image for a constraint type code.
    static int ConstraintImage(long typeCode);

    // Rewrites the object's row in both lists (texts, image, cut state and
    // overlay); a marker row keeps its image and cut state.
    void UpdateRow(TWorldObject* object);
    // The listed object with this data word, or null (also for an object
    // that has gone).
    TWorldObject* ObjectAt(uintptr_t data) const;
    // True when the row of `a` goes before the row of `b` sorted by the
    // column: 0 Name, 1 Type, 2 ID.
    bool Less(uintptr_t a, uintptr_t b, int column) const;
    // -1, 0 or 1 as the rows of `a` and `b` sort by the column.
    int Compare(uintptr_t a, uintptr_t b, int column) const;
    // The sort key of a name: a custom name lower-cased; a generated name
    // with text before its first "[": that text lower-cased, "[" and the
    // identifier in fixed-width digits; any other name lower-cased.
    static std::string NameKey(const std::string& name, bool custom, int32_t id);

    // Renames the object of the view's row through an undoable attribute
    // change (an empty text changes nothing). A name another object has is
    // refused with a message, and the row keeps its name.
    void Rename(int item, const std::string& text, ListRowView* view);
    // A view's row was selected or deselected by the user.
    void OnItemSelectionChanged(TWorldObject* object, bool selected);
    // Opens the object's window or the properties window.
    void OnDoubleClick(TWorldObject* object);

    // A mouse button is down in a list: the connection list waits.
    void SetMouseDown(bool down);
    bool IsMouseDown() const { return m_bMouseDown; }
    TWorldObject* GetCurrent() const { return m_pCurrent; }

    // Does the pending work now (sorts, selection, connection list).
    void Flush();
    bool HasPendingWork() const;

    // The view's sort column changed: re-sort once.
    void RequestSort(ListRowView* view);

private:
    struct RowRecord {
        TWorldObject* object = nullptr;
        int kind = row_kinds::kNone;
        std::string nameKey;
        std::string kindKey;
        int32_t id = 0;
    };

    static uintptr_t DataOf(const TWorldObject* object) { return reinterpret_cast<uintptr_t>(object); }
    const RowRecord* RecordOf(uintptr_t data) const;
    void RefreshKeys(RowRecord& record);
    void WriteRow(ListRowView* view, RowRecord& record);
    void MarkSort();
    void MarkSelection(TWorldObject* object);
    void MarkConnections();
    // A coord is a base coord while a constraint holds it first: rows of the
    // constraint's coords are rewritten when the constraint comes, goes or
    // changes its kind. Going, the constraint still holds its coords (they
    // let go of it as it is destroyed), so those rows wait for the flush.
    void UpdateAttachmentRows(TWorldObject* constraint);
    void MarkAttachmentRows(TWorldObject* constraint);
    void ScheduleFlush();
    void ApplySelection();
    void RebuildConnections();
    // Adds the object's row to the connection list, or keeps the row there.
    void AddConnection(TWorldObject* object, int kind, std::vector<bool>& stale,
                       std::vector<uintptr_t>& seen);

    std::unordered_map<uintptr_t, RowRecord> rows_;
    ListRowView* m_pConnectionView = nullptr;
    ListRowView* m_pListView = nullptr;
    TWorldObject* m_pCurrent = nullptr;
    TWorldObject* m_pSelecting = nullptr;
    bool m_bMouseDown = false;

    bool sortPending_ = false;
    bool connectionsPending_ = false;
    std::vector<TWorldObject*> selectionPending_;
    std::unordered_map<uintptr_t, bool> selectionQueued_;
    // Data words of rows to rewrite; a row whose object has gone is skipped.
    std::vector<uintptr_t> rowsPending_;
    bool flushing_ = false;
    bool flushPosted_ = false;
    std::unique_ptr<ui::MessageTarget> flushTarget_;
};
