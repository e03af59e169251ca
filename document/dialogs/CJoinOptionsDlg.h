#pragma once
// "Join Options": asked before a join whose constraints do not hold yet,
// whether the bodies move until they do ("Assemble") or the coords are moved
// onto each other without moving any body ("Join in place"). The caller sets
// the option before DoModal and reads it after OK.
//
// The choice confirmed last is kept for the rest of the program's run, so
// that the next join offers it again; it starts at "Assemble".

#include <cstdint>

#include "platform/Dialog.h"

class CJoinOptionsDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplateId = 237;
    // The first radio button of the choice group, and the second.
    static constexpr int kAssembleButton = 1385;
    static constexpr int kJoinInPlaceButton = 1386;
    // Option values, the buttons' order in the group.
    static constexpr int kAssemble = 0;
    static constexpr int kJoinInPlace = 1;

    // The option is -1 (none) until the caller sets it.
    CJoinOptionsDlg();

    int GetOption() const { return option_; }
    void SetOption(int option) { option_ = option; }

    // The choice kept for this run: kAssemble until an OK confirms another.
    static int GetRememberedOption();
    static void SetRememberedOption(int option);

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    int option_ = -1;
};
