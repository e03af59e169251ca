/*
 * Moves values between the controls that finish a pending join and the joiner that holds it. The
 * exchange methods handle the control ids they know and pass the rest to the base: with save false
 * they show the joiner's attributes, with save true they write the user's choice into the joiner.
 * A write ends in ShowChange, which marks the binder out of date and refreshes it, so that the
 * other controls follow. The joiner is looked up again for each exchange and not kept.
 * JointPageWindow owns the single dialog and hands it a joiner through Bind.
 */
#include "document/dialogs/JointPropertyPage.h"

#include <string>
#include <utility>

#include "core/CVException.h"
#include "core/EditRecorder.h"
#include "core/FourCC.h"
#include "core/TIndexedArray.h"
#include "core/Tags.h"
#include "document/TEditAction.h"
#include "model/DocumentServices.h"
#include "model/Joiner.h"
#include "model/TBodyBase.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/DialogModel.h"

namespace joint_property_page_cpp {

// A control's id doubles as the tag of the joiner attribute it shows, so renumbering a control
// breaks its link to the joiner.
FourCC TagOfId(int id) { return FourCC(static_cast<uint32_t>(id)); }

bool IsCoordBox(int id) { return id == JointPropertyPage::kCoord1Box || id == JointPropertyPage::kCoord2Box; }

// Relies on the four box ids being consecutive, 3000 to 3003.
bool IsEndBox(int id) { return id >= JointPropertyPage::kCoord1Box && id <= JointPropertyPage::kBody2Box; }

bool IsConnectingWord(int id) { return id >= JointPropertyPage::kFromWord && id <= JointPropertyPage::kSecondOfWord; }

// The candidates of an end box, as world objects.
std::vector<TWorldObject*> CandidatesOf(const Joiner& joiner, int id) {
    std::vector<TWorldObject*> candidates;
    // The split is by coord or body, not by end: boxes 3000 and 3002 share one list, 3001 and 3003
    // the other.
    if (IsCoordBox(id)) {
        const TIndexedArray<TCoord*>& coords = joiner.GetFirstEndChoices();
        // These arrays count from 1 and the vector from 0, so coords[1] becomes candidates[0].
        for (long i = 1; i <= coords.GetCount(); ++i) candidates.push_back(coords[i]);
    } else {
        const TIndexedArray<TBodyBase*>& bodies = joiner.GetSecondEndChoices();
        for (long i = 1; i <= bodies.GetCount(); ++i) candidates.push_back(bodies[i]);
    }
    return candidates;
}

}  // namespace joint_property_page_cpp

// Each join button: the joiner's text that captions it and its choice.
struct JointPropertyPage::ButtonTags {
    int id;
    FourCC caption;
    FourCC choice;
};

// --- The page

JointPropertyPage::JointPropertyPage(DialogValueBinder* binder, std::function<void()> created)
    : ConstraintTypeListener(binder), created_(std::move(created)) {}

JointPropertyPage::~JointPropertyPage() = default;

// A null result tells ExchangeControl that the id is none of the join buttons.
const JointPropertyPage::ButtonTags* JointPropertyPage::FindButton(int controlId) {
    static const ButtonTags kButtons[] = {
        {kInPlaceButton, Joiner::kInPlaceText, Joiner::kChooseInPlace},
        {kKeepCoordsButton, Joiner::kKeepCoordsText, Joiner::kChooseKeepCoords},
        {kMoveButton, Joiner::kMoveText, Joiner::kChooseFaceToBody},
        {kFlipButton, Joiner::kFaceToFaceText, Joiner::kChooseFlip},
    };
    for (const ButtonTags& button : kButtons)
        if (button.id == controlId) return &button;
    return nullptr;
}

Joiner* JointPropertyPage::FindJoiner() const {
    TWorld* world = binder_ ? binder_->GetWorld() : nullptr;
    return world ? dynamic_cast<Joiner*>(world->FindObjectByTag(tags::kJoin, false)) : nullptr;
}

bool JointPropertyPage::InitControl(ui::Control* control) {
    // End boxes stop here and do not reach the base, which sets up the kind list.
    if (control && joint_property_page_cpp::IsEndBox(control->GetId())) {
        // The template's text is the box's fixed first item.
        if (control->GetItems().empty()) control->SetItems({control->GetTemplate().text});
        return true;
    }
    return ConstraintTypeListener::InitControl(control);
}

bool JointPropertyPage::ExchangeControl(ui::Control* control, int controlId, bool save) {
    if (!control) return false;
    const bool word = joint_property_page_cpp::IsConnectingWord(controlId);
    const ButtonTags* button = FindButton(controlId);
    if (!word && !button && controlId != kCreateButton)
        return ConstraintTypeListener::ExchangeControl(control, controlId, save);
    Joiner* joiner = FindJoiner();
    // Without a joiner the control is left as it stands.
    if (!joiner) return false;
    if (word) {
        if (!save) {
            std::string text;
            bool editable = true;
            if (joiner->GetStringAttr(joint_property_page_cpp::TagOfId(controlId), &text, &editable))
                control->SetText(text);
            // Shown before a joiner came (greyed then), they read as labels.
            control->Enable(true);
        }
    } else if (button) {
        ExchangeButton(control, *button, save, *joiner);
    } else if (save) {
        Create(*joiner);
    } else {
        // Create tests the same condition again before it acts.
        control->Enable(joiner->IsJoinPossible());
    }
    return true;
}

void JointPropertyPage::ExchangeButton(ui::Control* control, const ButtonTags& tags, bool save, Joiner& joiner) {
    if (save) {
        // A check state other than 0 counts as chosen.
        joiner.SetBoolAttr(tags.choice, control->GetCheck() != 0);
        ShowChange();
        return;
    }
    std::string caption;
    bool captionEditable = true;
    if (joiner.GetStringAttr(tags.caption, &caption, &captionEditable)) control->SetText(caption);
    bool value = false;
    bool enabled = true;
    // A choice the joiner does not answer for is shown unchecked and greyed.
    if (!joiner.GetBoolAttr(tags.choice, &value, &enabled)) {
        control->SetCheck(0);
        control->Enable(false);
        return;
    }
    control->SetCheck(value ? 1 : 0);
    control->Enable(enabled);
}

// Builds the constraint as a recorded action and commits it. An exception with code 0 ends the
// attempt quietly with the controls refreshed; one with another code goes on to the caller. Only a
// commit that returns normally reaches created_.
void JointPropertyPage::Create(Joiner& joiner) {
    if (!joiner.IsJoinPossible()) return;
    std::unique_ptr<EditRecorder> action = MakeJoinConstraintAction(kCommand, binder_->GetWorld(), joiner);
    if (!action) return;
    try {
        CommitAction(std::move(action));
    } catch (const CVException& e) {
        // Declined, refused with a message, or reported by the commit: the
        // dialog stays for another try.
        if (e.GetCode() != 0) throw;
        ShowChange();
        return;
    }
    if (created_) created_();
    ShowChange();
}

bool JointPropertyPage::ExchangeComboBox(ui::Control* control, int controlId, bool save) {
    if (!control || !joint_property_page_cpp::IsEndBox(controlId))
        return ConstraintTypeListener::ExchangeComboBox(control, controlId, save);
    Joiner* joiner = FindJoiner();
    // Without a joiner the box keeps what it showed.
    if (!joiner) return true;
    // The candidates are fetched fresh, while listed_ still describes what the box showed when it
    // was last filled. Saving goes from position to identifier to object, so a list that has
    // changed since cannot shift the choice to a neighbour.
    const std::vector<TWorldObject*> candidates = joint_property_page_cpp::CandidatesOf(*joiner, controlId);
    std::vector<int32_t>& listed = listed_[controlId];
    const FourCC tag = joint_property_page_cpp::TagOfId(controlId);

    if (save) {
        const int selection = control->GetSelection();
        // A negative selection means no item is chosen, as a mixed value is shown, so the joiner
        // stays untouched.
        if (selection < 0) return true;
        TWorldObject* chosen = nullptr;
        // Item 0 has no entry in listed: selection 2 reads listed[1]. Item 0 itself leaves chosen
        // null, which is how the fixed choice is written.
        if (selection > 0 && static_cast<size_t>(selection) <= listed.size()) {
            const int32_t id = listed[static_cast<size_t>(selection) - 1];
            // An object deleted since the box was filled is no end.
            for (TWorldObject* candidate : candidates)
                if (candidate && candidate->GetId() == id) chosen = candidate;
        }
        joiner->SetLinkAttr(tag, chosen);
        ShowChange();
        return true;
    }

    std::vector<std::string> items;
    // Item 0 is carried over on a refill; the template's text serves only while the box is empty.
    items.push_back(control->GetItems().empty() ? control->GetTemplate().text : control->GetItems().front());
    listed.clear();
    for (TWorldObject* candidate : candidates) {
        items.push_back(candidate ? candidate->GetName() : std::string());
        // A null candidate still takes a row, with an empty name and identifier 0, to keep listed
        // in step with the items.
        listed.push_back(candidate ? candidate->GetId() : 0);
    }
    if (items != control->GetItems()) control->SetItems(std::move(items));

    TWorldObject* value = nullptr;
    bool enabled = true;
    bool mixed = false;
    const bool answered = binder_->GetLinkValue(tag, &value, &enabled, &mixed);
    // Item 0 stays selected when there is no value or when the value is not among the candidates.
    // A match at candidates[1] selects item 2.
    int selection = 0;
    if (mixed) {
        selection = -1;
    } else if (value) {
        for (size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i] == value) selection = static_cast<int>(i) + 1;
    }
    control->SetSelection(selection);
    control->Enable(answered ? enabled : false);
    return true;
}

void JointPropertyPage::ApplyType(long code) {
    Joiner* joiner = FindJoiner();
    // Code 0 is taken as no kind and leaves the joiner's type alone.
    if (!joiner || code == 0) return;
    joiner->SetLongAttr(joint_property_page_cpp::TagOfId(kControlId), static_cast<int32_t>(code));
    ShowChange();
}

void JointPropertyPage::ShowChange() {
    if (!binder_) return;
    // Marking comes first, because the refresh is for binders that are out of date.
    binder_->MarkOutOfDate();
    DialogValueBinder::RefreshStaleBinders();
}

// --- The dialog

CreateConstraintDialog::CreateConstraintDialog() : CValueEditDialog(JointPropertyPage::kCommand) {}

CreateConstraintDialog::~CreateConstraintDialog() = default;

void CreateConstraintDialog::Show() {
    // The window is made once; Hide only conceals it, so later calls reuse it with its controls.
    if (!IsCreated()) Create(JointPropertyPage::kTemplateId);
    ShowWindow(true);
    shown_ = true;
}

void CreateConstraintDialog::Hide() {
    ShowWindow(false);
    shown_ = false;
}

// --- The services

JointPageWindow::JointPageWindow() {
    // The list of live binders must outlive this object, whose dialog is a
    // binder: touching it now makes it first, so it goes last.
    DialogValueBinder::RefreshStaleBinders();
}

JointPageWindow& JointPageWindow::Instance() {
    static JointPageWindow window;
    return window;
}

void JointPageWindow::Bind(Joiner& joiner) {
    // Clearing first leaves this joiner as the dialog's only object.
    dialog_->ClearObjects();
    dialog_->AddObject(&joiner);
    dialog_->RefreshIfStale();
}

void JointPageWindow::ShowJointPage(Joiner& joiner) {
    if (!dialog_) {
        dialog_ = std::make_unique<CreateConstraintDialog>();
        // The page's callback captures this plain pointer. It stays valid because the dialog
        // deletes the page and so outlives the callback.
        CreateConstraintDialog* dialog = dialog_.get();
        // The binder deletes its handlers.
        new JointPropertyPage(dialog, [dialog] { dialog->Hide(); });
    }
    // Shown first, so that the window's controls exist when they are filled.
    dialog_->Show();
    Bind(joiner);
}

void JointPageWindow::ReleaseJoiner(Joiner& /*joiner*/) {
    if (!dialog_) return;
    dialog_->ClearObjects();
    dialog_->Hide();
}

void JointPageWindow::RefreshJointPage(Joiner& joiner) {
    if (dialog_) Bind(joiner);
}

// GetDialog returns null afterwards, and a later ShowJointPage would make a new dialog.
void JointPageWindow::DeleteDialog() { dialog_.reset(); }
