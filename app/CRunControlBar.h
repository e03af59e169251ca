#pragma once
// The run-control bar at the bottom of the main window: Reset, Run
// Backwards, Stop and Run, the frame slider, Step Backwards, Step and the
// current frame. Its controls take their state from the command route at
// idle; moving the slider scrubs the active document's frame history.

#include <QWidget>

#include <functional>
#include <memory>

#include "platform/Dialog.h"
#include "resources/CommandIds.h"

class C3DDoc;

namespace ui {
class QtDialogView;
}

class CRunControlBar : public ui::DialogBar {
public:
    static constexpr uint32_t kTemplateId = 172;
    static constexpr uint32_t kSlider = cmd::kRunSlider;
    static constexpr uint32_t kFrameField = cmd::kRunFrameField;
    static constexpr uint32_t kStepBackwards = cmd::kStepBackwards;
    static constexpr uint32_t kStep = cmd::kStep;
    // Narrower bars keep their layout.
    static constexpr int kMinimumWidth = 301;

    // `activeDocument` answers the document of the main window's active
    // document window (null for none).
    explicit CRunControlBar(std::function<C3DDoc*()> activeDocument);
    ~CRunControlBar() override;

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The bar's widget inside `parent`, made on first call.
    QWidget* CreateWidget(QWidget* parent);
    QWidget* GetWidget() const;
    ui::QtDialogView* GetView() const { return view_.get(); }

    // The bar became `width` pixels wide: the slider takes the difference,
    // the controls right of it move along.
    void OnSize(int width);
    int GetLastWidth() const { return lastWidth_; }

private:
    void OnHScroll();

    std::function<C3DDoc*()> activeDocument_;
    std::unique_ptr<ui::QtDialogView> view_;
    int lastWidth_ = -1;
};
