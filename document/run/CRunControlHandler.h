#pragma once
// The commands a user drives a simulation with, one handler per document,
// made by its frame history: Run/Stop, Run, Stop, Reset, Erase History, Run
// Backwards, Step Backwards, Step, go to the last frame, Skip Frames; the
// state of the run-control bar's slider and frame field; the Engine, Frame
// and Time panes. It also drives the run progress bar from the history's
// run notices.

#include <cstdint>
#include <string>

#include "document/CCohandler.h"

class KHistory;

namespace run_commands {
inline constexpr uint32_t kEnginePane = 10000;
inline constexpr uint32_t kFramePane = 10001;
inline constexpr uint32_t kTimePane = 10002;
// A run to this frame goes on until it is stopped.
inline constexpr long kEndlessTarget = 1000000;
}  // namespace run_commands

namespace run_strings {
// "Run\nStop\nFrame=%d\nEngine=%d\nTime=%s %s"
inline constexpr uint32_t kStatusFormats = 61720;
inline constexpr uint32_t kEraseQuestion = 61721;
}  // namespace run_strings

class CRunControlHandler : public CCohandler {
public:
    // Bound to the history (which keeps the handler) in the document of
    // `world`. Reads whether a step at the last frame repaints instead of
    // computing ("EngineGL" = "1" in the program's settings).
    CRunControlHandler(KHistory* history, TWorldObject* world);
    ~CRunControlHandler() override;

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The run notices of its history drive the progress bar.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

    KHistory* GetHistory() const { return history_; }
    bool RepaintsAtLastFrame() const { return repaintStep_; }

private:
    void OnToggleRun();
    void OnUpdateToggleRun(ui::CmdUI& state);
    void OnRun();
    void OnUpdateRun(ui::CmdUI& state);
    void OnStop();
    void OnUpdateStop(ui::CmdUI& state);
    void OnReset();
    void OnUpdateReset(ui::CmdUI& state);
    void OnEraseHistory();
    void OnUpdateEraseHistory(ui::CmdUI& state);
    void OnRunBackwards();
    void OnUpdateBackwards(ui::CmdUI& state);
    void OnStepBackwards();
    void OnStep();
    void OnUpdateStep(ui::CmdUI& state);
    void OnGoToLast();
    void OnUpdateGoToLast(ui::CmdUI& state);
    void OnSkip(uint32_t id);
    void OnUpdateSkip(ui::CmdUI& state);
    void OnUpdateSlider(ui::CmdUI& state);
    void OnUpdateFrameField(ui::CmdUI& state);
    void OnUpdateEnginePane(ui::CmdUI& state);
    void OnUpdateFramePane(ui::CmdUI& state);
    void OnUpdateTimePane(ui::CmdUI& state);

    long Current() const;
    long Last() const;
    std::string TimeText();

    KHistory* history_;
    bool repaintStep_ = false;
};
