#pragma once
// The "Create Constraint" dialog (template 1268): the user finishes the join
// the document's joiner has pending. The list on the left chooses the kind,
// the four boxes what each end connects (a coord, and the body it is on),
// the four buttons the way the join is made, and "Create" makes the
// constraint as one undo step and closes the dialog.
//
// Choosing edits the joiner, which is no part of the document: a choice is
// set on it directly, leaves no undo step and does not mark the document
// changed.
//
// The program has one such dialog, made the first time a join asks for it
// and afterwards only hidden, shown and handed another joiner: it works on
// the joiner of the document that asked last, or that became active since.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "document/dialogs/CValueEditDialog.h"
#include "document/dialogs/ConstraintTypeListener.h"
#include "model/RunServices.h"
#include "resources/CommandIds.h"

class Joiner;

// The dialog's controls, each bound to the joiner's attribute of its id.
class JointPropertyPage : public ConstraintTypeListener {
public:
    static constexpr uint32_t kTemplateId = 1268;
    static constexpr unsigned kCommand = cmd::kCreateConstraint;
    // "from" / "between", "to" / "and", and the "of" / "on" after each end.
    static constexpr int kFromWord = 2010;
    static constexpr int kToWord = 2011;
    static constexpr int kFirstOfWord = 2012;
    static constexpr int kSecondOfWord = 2013;
    // The ends: coord and body of end 1, coord and body of end 2. Item 0 of
    // a coord box is a new coord, of a body box the background.
    static constexpr int kCoord1Box = 3000;
    static constexpr int kBody1Box = 3001;
    static constexpr int kCoord2Box = 3002;
    static constexpr int kBody2Box = 3003;
    // The ways of joining.
    static constexpr int kInPlaceButton = 1273;
    static constexpr int kKeepCoordsButton = 1276;
    static constexpr int kMoveButton = 1272;
    static constexpr int kFlipButton = 1295;
    static constexpr int kCreateButton = 1285;

    // Registers with the binder. `created` runs after a Create committed
    // its constraint (the host hides its window).
    JointPropertyPage(DialogValueBinder* binder, std::function<void()> created);
    ~JointPropertyPage() override;

    // The kind list (as its base), and item 0 of the end boxes.
    bool InitControl(ui::Control* control) override;
    // The connecting words, the join buttons and Create; the rest passes on.
    bool ExchangeControl(ui::Control* control, int controlId, bool save) override;
    // The end boxes 3000 to 3003.
    bool ExchangeComboBox(ui::Control* control, int controlId, bool save) override;
    // The kind chosen goes to the joiner as its constraint type.
    void ApplyType(long code) override;

    // The joiner of the binder's world, or null.
    Joiner* FindJoiner() const;

private:
    struct ButtonTags;
    static const ButtonTags* FindButton(int controlId);
    void ExchangeButton(ui::Control* control, const ButtonTags& tags, bool save, Joiner& joiner);
    void Create(Joiner& joiner);
    // The joiner changed under the dialog: every control shows it again.
    void ShowChange();

    std::function<void()> created_;
    // What each end box lists after item 0, by the objects' identifiers: a
    // choice sets the object the user saw, whatever was added or deleted
    // since.
    std::map<int, std::vector<int32_t>> listed_;
};

// The modeless window of the page. Close (and Escape) hide it.
class CreateConstraintDialog : public CValueEditDialog {
public:
    CreateConstraintDialog();
    ~CreateConstraintDialog() override;

    // Makes the window the first time, then shows it.
    void Show();
    void Hide();
    bool IsShown() const { return shown_; }

protected:
    void OnOK() override {}
    void OnCancel() override { Hide(); }

private:
    bool shown_ = false;
};

// The joint page services of the program: one dialog for every document.
class JointPageWindow : public JointPageServices {
public:
    static JointPageWindow& Instance();

    // Makes the dialog once, gives it the joiner alone, shows and raises it.
    void ShowJointPage(Joiner& joiner) override;
    // Empties the dialog and hides it: its joiner and document go.
    void ReleaseJoiner(Joiner& joiner) override;
    // A dialog made before works on this joiner from now on; shown or
    // hidden, it stays so.
    void RefreshJointPage(Joiner& joiner) override;

    // Null until the first ShowJointPage.
    CreateConstraintDialog* GetDialog() const { return dialog_.get(); }
    // Takes the window down (the application's exit, before its windows go).
    void DeleteDialog();

private:
    JointPageWindow();
    void Bind(Joiner& joiner);

    std::unique_ptr<CreateConstraintDialog> dialog_;
};
