#pragma once
// The Create Input commands of the Object menu. Each makes an input (a value
// with a slider window) and, all but Generic, ties one parameter of the one
// selected constraint to it: the constraint's field becomes a formula that
// reads the input, so the slider moves the parameter while the world runs.
// The input manager ("InMg") makes the handler when it joins a world and
// owns it.

#include <cstdint>
#include <memory>

#include "core/FourCC.h"
#include "document/CCohandler.h"
#include "model/RunServices.h"
#include "resources/CommandIds.h"

class TConstraint;
class TInputMgr;
class TWorld;

namespace insert_input_commands {
// Every command, in the submenu's order.
inline constexpr uint32_t kAll[] = {cmd::kInputGeneric,           cmd::kInputForce,
                                    cmd::kInputLength,            cmd::kInputVelocity,
                                    cmd::kInputAcceleration,      cmd::kInputTorque,
                                    cmd::kInputRotation,          cmd::kInputRotationalVelocity,
                                    cmd::kInputRotationalAcceleration, cmd::kInputSpringConstant,
                                    cmd::kInputRestLength,        cmd::kInputDamperConstant};
// The "\n"-separated input names, "%1" standing for the constraint's name.
inline constexpr uint32_t kInputNames = 1925;
}  // namespace insert_input_commands

// What a command does to a constraint of one kind: the boolean attribute it
// sets first (the quantity an actuator or motor drives from then on), the
// fields it binds (one input each) with the part of string 1925 that names
// each input, and whether the inputs' ranges are symmetric about zero.
struct InputBinding {
    FourCC typeAttribute;  // kNullTag: none
    int fieldCount = 0;
    FourCC fields[3];
    int nameParts[3] = {0, 0, 0};
    bool symmetric = false;
};

// The binding of a command for a constraint of that type code; false when
// the command does not apply to it (and always for Generic).
bool FindInputBinding(uint32_t command, long typeCode, InputBinding& out);

// The range an input is given for a field: its value v, its limits (infinite
// when it has none) and the to-display factor t. Empty limits follow ten
// times the shown value cut to its leading digit; a range that collapses to
// a point is widened by one on the open side(s). Returns the lower end in
// `low` and the higher in `high`, whatever the sign of v.
void ComputeInputRange(double v, double min, double max, double t, bool symmetric, double& low, double& high);

class CInsertInputHandler : public CCohandler {
public:
    // Bound to the input manager (which keeps the handler) in the document
    // of `world`.
    CInsertInputHandler(TInputMgr* manager, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The factory the interaction library installs for input managers.
    static FeatureHandlerFactory& Factory();

private:
    TWorld* GetWorld() const;
    // The one selected object when it is a constraint, else null.
    TConstraint* GetSelectedConstraint() const;
    void OnInsertInput(uint32_t id);
    void OnUpdateInsertInput(ui::CmdUI& state);
};
