#pragma once
// The constraint kind of the edited objects, chosen from the thirteen kinds
// of string 1813 in control 1312: a list with one picture per kind where the
// template's placeholder asks for one ("LISTVIEW", or "LISTVIEW_NOSCROLL"
// where the list needs no scroll bar), else a plain list box. The choice is
// written back as the constraint's type code (attribute 1312), one change per
// click. The list holds one selected row at most: a kind is one choice.
//
// The Constraint page uses it as it is; the Create Constraint dialog derives
// from it to apply the kind its own way (ApplyType).

#include <memory>

#include "document/dialogs/TListenerBase.h"

namespace ui {
class Control;
}  // namespace ui

// The pictures of the kinds: one image list for the whole program, made by
// the first listener and shared by every list (the application hands the
// views the pictures of bitmap 146). Image i is the picture of row i.
class ConstraintTypeImages {
public:
    static constexpr int kBitmap = 146;
    static constexpr int kImageCount = 13;
    static constexpr int kImageWidth = 16;
    static constexpr unsigned kMaskColor = 0x00808000;  // RGB(0, 128, 128)

    // The image list's id for the controls; the list is made on first use.
    static int Get();
    static bool Exists();
};

// The list control that stands in the placeholder's place: report view
// without header, one column, the kinds as rows with their pictures.
class ConstraintTypeListCtrl {
public:
    // A list made before.
    explicit ConstraintTypeListCtrl(ui::Control& list) : control_(&list) {}
    // Turns the placeholder into the list: same id, place and rectangle.
    // The column is as wide as the rectangle less 2 pixels (`noScroll`) or
    // less a scroll bar and 1 pixel.
    static std::unique_ptr<ConstraintTypeListCtrl> ReplacePlaceholder(ui::Control& placeholder, bool noScroll);

    ui::Control& GetControl() const { return *control_; }
    // Selects the row alone (-1: none), as the program, without notice.
    void SelectRow(int row);
    // The selected row, or -1.
    int GetSelectedRow() const;

private:
    ui::Control* control_;
};

class ConstraintTypeListener : public TListenerBase {
public:
    static constexpr int kControlId = 1312;
    static constexpr int kRowCount = 13;
    static constexpr unsigned kKindNames = 1813;  // the rows, one per line

    // Registers with the binder; makes the shared image list when there is
    // none yet.
    explicit ConstraintTypeListener(DialogValueBinder* binder);
    ~ConstraintTypeListener() override;

    // Control 1312 only: the placeholder becomes the list, or the list box
    // gets the kinds.
    bool InitControl(ui::Control* control) override;
    // Control 1312 only: shows the objects' kind, or writes the chosen one.
    bool ExchangeControl(ui::Control* control, int controlId, bool save) override;
    // The kind chosen: by default one undoable change (unless the binder runs
    // modally) of every edited object's type code.
    virtual void ApplyType(long code);

    // The type code a row stands for; 0 outside the rows.
    static long IndexToConstraintType(int row);
    // The row that shows a type code: every code of a kind shows that kind's
    // row; -1 for codes of no row (forces, torques, bushings, ...).
    static int ConstraintTypeToIndex(long code);

    bool IsList() const { return isList_; }
    ConstraintTypeListCtrl* GetListCtrl() const { return list_.get(); }

protected:
    // The change of the type code ApplyType commits.
    void CommitType(long code);

private:
    bool isList_ = false;
    std::unique_ptr<ConstraintTypeListCtrl> list_;
    // Set while the list is filled from the objects: the selection changes
    // that causes are not choices.
    bool updating_ = false;
};
