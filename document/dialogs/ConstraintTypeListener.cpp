/*
 * Fills control 1312 with the constraint kinds, shows the kind the edited objects share and turns
 * a choice into a change of their type code. InitControl picks the form from the placeholder's
 * text, a picture list or a plain list box, while ExchangeControl goes by the kind of control it
 * is handed. Loading maps a type code to a row through ConstraintTypeTable; saving maps the row
 * back through kRowCodes. The row number joins names, pictures and codes, so all three must keep
 * the same order.
 */
#include "document/dialogs/ConstraintTypeListener.h"

#include <string>
#include <vector>

#include "core/FourCC.h"
#include "core/StringHelpers.h"
#include "document/AttributeChangeRecord.h"
#include "document/dialogs/DialogValueBinder.h"
#include "model/ConstraintTypeTable.h"
#include "platform/DialogModel.h"

namespace constraint_type_listener_cpp {

// The placeholder texts that ask for the list with pictures.
constexpr const char* kListView = "LISTVIEW";
constexpr const char* kListViewNoScroll = "LISTVIEW_NOSCROLL";

// The code each row writes.
constexpr long kRowCodes[ConstraintTypeListener::kRowCount] = {
    constraint_codes::kRigid,        2004, constraint_codes::kSpherical, 2048, 2052, 2055,
    constraint_codes::kLinearActuator, constraint_codes::kMotorZ, constraint_codes::kRod,
    constraint_codes::kRope,         constraint_codes::kSeparator, constraint_codes::kSpringDamper,
    constraint_codes::kRotSpringDamperZ,
};

// One flag for the whole program, set by ConstraintTypeImages::Get. As a static inside a function
// it is ready on first use, whatever the start-up order of other statics.
bool& ImagesMade() {
    static bool made = false;
    return made;
}

std::vector<std::string> KindNames() {
    std::vector<std::string> names;
    for (int row = 0; row < ConstraintTypeListener::kRowCount; ++row)
        names.push_back(LoadSubString(ConstraintTypeListener::kKindNames, row));
    return names;
}

}  // namespace constraint_type_listener_cpp

// --- Images

int ConstraintTypeImages::Get() {
    constraint_type_listener_cpp::ImagesMade() = true;
    return kBitmap;
}

bool ConstraintTypeImages::Exists() { return constraint_type_listener_cpp::ImagesMade(); }

// --- List control

std::unique_ptr<ConstraintTypeListCtrl> ConstraintTypeListCtrl::ReplacePlaceholder(ui::Control& placeholder,
                                                                                 bool noScroll) {
    ui::DialogModel& dialog = placeholder.GetDialog();
    // The rectangle is copied and the id handed over before ReplaceControl; from then on only the
    // control it returns is used, not the placeholder.
    const ui::DialogRect rect = placeholder.GetTemplate().rect;
    ui::ControlTemplate list;
    list.id = placeholder.GetId();
    list.kind = ui::ControlKind::ListControl;
    list.rect = rect;
    list.flags = ui::kControlNoHeader | ui::kControlSingleSelection;
    ui::Control& control = dialog.ReplaceControl(placeholder.GetId(), std::move(list));
    const int width = dialog.ToPixels(rect).width;
    // For a rectangle 100 pixels wide and a scroll bar of 17, the column gets 98 pixels without
    // scrolling and 82 with it, so the bar does not cover the column.
    const int column = noScroll ? width - 2 : width - dialog.GetScrollBarExtent() - 1;
    control.SetColumns({ui::ListColumn{std::string(), column}});
    control.SetImageList(ConstraintTypeImages::Get());
    const std::vector<std::string> names = constraint_type_listener_cpp::KindNames();
    for (int row = 0; row < ConstraintTypeListener::kRowCount; ++row)
        control.InsertRow(ui::ListRow{{names[static_cast<size_t>(row)]}, row, 0});
    return std::make_unique<ConstraintTypeListCtrl>(control);
}

void ConstraintTypeListCtrl::SelectRow(int row) {
    const int count = static_cast<int>(control_->GetRows().size());
    // Only the selection bit of each row changes; its other state bits are kept. A row of -1
    // matches no index, so every row ends up unselected.
    for (int i = 0; i < count; ++i) {
        const uint32_t state = control_->GetRows()[static_cast<size_t>(i)].state;
        control_->SetRowState(i, i == row ? (state | ui::kRowSelected) : (state & ~ui::kRowSelected));
    }
}

int ConstraintTypeListCtrl::GetSelectedRow() const {
    const std::vector<int> rows = control_->GetSelectedRows();
    return rows.empty() ? -1 : rows.front();
}

// --- Listener

ConstraintTypeListener::ConstraintTypeListener(DialogValueBinder* binder) : TListenerBase(binder) {
    ConstraintTypeImages::Get();
}

ConstraintTypeListener::~ConstraintTypeListener() = default;

long ConstraintTypeListener::IndexToConstraintType(int row) {
    // Row 3 gives 2048; rows -1 and 13 give 0, which CommitType takes as nothing to write.
    if (row < 0 || row >= kRowCount) return 0;
    return constraint_type_listener_cpp::kRowCodes[row];
}

int ConstraintTypeListener::ConstraintTypeToIndex(long code) {
    // The table numbers kinds from 1 and rows start at 0: number 1 is row 0, number 13 is row 12.
    // Any other number becomes -1, which shows as no selection.
    const int number = ConstraintTypeTable::GetAutomationTypeNumber(code);
    return number >= 1 && number <= kRowCount ? number - 1 : -1;
}

bool ConstraintTypeListener::InitControl(ui::Control* control) {
    if (!control || control->GetId() != kControlId) return TListenerBase::InitControl(control);
    const std::string text = control->GetText();
    // The comparison is exact: any other text leaves the control in place and fills it with the
    // kind names.
    if (text == constraint_type_listener_cpp::kListView || text == constraint_type_listener_cpp::kListViewNoScroll) {
        list_ = ConstraintTypeListCtrl::ReplacePlaceholder(*control,
                                                           text == constraint_type_listener_cpp::kListViewNoScroll);
        isList_ = true;
        return true;
    }
    control->SetItems(constraint_type_listener_cpp::KindNames());
    return true;
}

bool ConstraintTypeListener::ExchangeControl(ui::Control* control, int controlId, bool save) {
    if (!control || controlId != kControlId) return TListenerBase::ExchangeControl(control, controlId, save);
    // The form is the control's: a list made for another window of the same
    // binder answers the same way.
    const bool list = control->GetKind() == ui::ControlKind::ListControl;
    if (!save) {
        int32_t code = 0;
        bool enabled = true, mixed = false;
        int row = -1;
        const bool answered = binder_ && binder_->GetLongValue(FourCC(static_cast<uint32_t>(kControlId)), &code,
                                                                &enabled, &mixed);
        // Objects of different kinds, or a code without a row, leave row at -1. The control then
        // shows no selection but stays usable, so one choice can give all objects the same kind.
        if (answered && !mixed) row = ConstraintTypeToIndex(code);
        if (list) {
            updating_ = true;
            ConstraintTypeListCtrl(*control).SelectRow(row);
            updating_ = false;
        } else {
            control->SetSelection(row);
        }
        // With no binder, or no object that knows the attribute, the control is disabled.
        control->Enable(answered ? enabled : false);
        return true;
    }
    if (list) {
        // One kind is chosen at a time: the selected row.
        if (updating_) return true;
        const int row = ConstraintTypeListCtrl(*control).GetSelectedRow();
        // A click that leaves no row selected gives -1 and commits nothing.
        if (row >= 0) ApplyType(IndexToConstraintType(row));
        return true;
    }
    const int row = control->GetSelection();
    if (row >= 0) CommitType(IndexToConstraintType(row));
    return true;
}

void ConstraintTypeListener::ApplyType(long code) { CommitType(code); }

void ConstraintTypeListener::CommitType(long code) {
    // One record carries the change for all edited objects; the binder adds them in CommitAction.
    // Code 0 stands for no row and must not reach the objects.
    if (!binder_ || code == 0) return;
    binder_->CommitAction(std::make_unique<LongAttributeChange>(binder_->GetCommandId(), binder_->GetWorld(),
                                                                !binder_->IsModal(),
                                                                FourCC(static_cast<uint32_t>(kControlId)),
                                                                static_cast<int32_t>(code)));
}
