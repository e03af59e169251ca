#pragma once
// The secondary interface of world objects that offer edit commands. The
// defaults offer nothing; managers override what their commands need.

#include <cstdint>
#include <memory>

class EditRecorder;

class CommandSource {
public:
    virtual ~CommandSource() = default;
    virtual void UpdateCommandStates() {}
    // True when the message was handled.
    virtual bool HandleCommandMessage(uint32_t /*packedId*/, long /*value1*/, long /*value2*/) { return false; }
    virtual void CommandHook() {}
    // A new edit action for a command the object handles, or null.
    virtual std::unique_ptr<EditRecorder> CreateCommandAction(unsigned /*commandId*/);
};
