#pragma once
// The automation wrapper of an input: its value (also the default member,
// as InputValue), its range, its slider steps and whether its slider window
// shows. Numbers that are not finite are ignored.

#include <cstdint>

#include "app/automation/DCVObject.h"

class TInput;

class DInput : public DCVObject {
public:
    explicit DInput(TInput* input);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    double GetValue() const;
    // Stored when different; at frame 0 the computed run is erased.
    void SetValue(double value);
    // The slider window exists and shows.
    bool GetVisible() const;
    void SetVisible(bool visible);
    double GetMin() const;
    // A range that would leave the value outside it is refused (1009); a
    // minimum above the maximum takes the maximum along, as the input does.
    void SetMin(double minimum);
    double GetMax() const;
    void SetMax(double maximum);
    int32_t GetSteps() const;
    void SetSteps(int32_t steps);

    // The wrapped input; 1010 once it is gone.
    TInput* GetInput() const;
};
