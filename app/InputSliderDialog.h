#pragma once
// The slider window of an input: a small modeless window titled with the
// input's name, holding a trackbar over the input's range in its number of
// steps and a field with the exact value, with which the user steers the
// input while a simulation is set up or runs. The window is a document item
// of its input: where it stands and whether it is shown are saved with the
// document, and it answers the input's "Shown" and "Slider steps"
// attributes. It watches the input and passes every notice of it on.
//
// The window itself is made the first time it is shown and afterwards only
// hidden and shown. On screen (the Qt dialog backend) its height is fixed
// once laid out, its trackbar reaches the right edge of the client area, and
// its placement is kept in the main window's client coordinates.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

#include "core/Observable.h"
#include "core/TDocItem.h"
#include "model/RunServices.h"
#include "platform/Dialog.h"

class C3DDoc;
class TInput;

namespace input_slider_dialog_cpp {
class WindowWatcher;
}

// A rectangle as left, top, right and bottom.
struct SliderRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const SliderRect&) const = default;
};

class InputSliderDialog : public ui::Dialog, public Observable, public TDocItem, public InputSliderWindow {
public:
    static constexpr uint32_t kTemplateId = 238;
    static constexpr int kTrackbar = 1147;
    static constexpr int kValueField = 1101;

    // Records, written for the input: the placement (four longs: left, top,
    // right, bottom) and whether the window is shown.
    static constexpr long kPlacementRecord = 200303;
    static constexpr long kShownRecord = 200304;
    // "bool": shown; "long": the input's number of slider steps.
    static constexpr FourCC kShownAttribute{1031u};
    static constexpr FourCC kStepsAttribute{1404u};

    // Show states.
    static constexpr int kHide = 0;
    static constexpr int kShowNormal = 5;

    // Watches the input, takes its value and joins its item chains; the
    // window is made when first shown, over the main window.
    explicit InputSliderDialog(TInput& input);
    ~InputSliderDialog() override;

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // --- The input's window
    // False hides a shown window and announces "Visi"; true makes the window
    // when it has none yet (titled with the input's name, showing the input's
    // value) and shows it when hidden, announcing "Visi".
    void ShowSlider(bool show) override;
    // Enables or disables the trackbar and the value field, when the window
    // exists and the state changes.
    void EnableControls(bool enable) override;
    bool IsShown() const override { return showState_ == kShowNormal; }
    // The trackbar and the field show the input's value; nothing while the
    // trackbar itself sets the value or while there is no window.
    void UpdateFromInput();

    TInput* GetInput() const { return input_; }
    int GetShowState() const { return showState_; }
    // The value the field was last given or read.
    double GetValue() const { return value_; }
    bool AreControlsEnabled() const { return enabled_; }
    bool IsInitialised() const { return initialised_; }
    // Where the window stands, in the main window's client coordinates: its
    // frame's top-left corner and its client size. Known once read from a
    // document.
    const SliderRect& GetPlacement() const { return placement_; }
    bool IsPlacementKnown() const { return placementKnown_; }
    // The window on screen, or null (none made yet, or no Qt backend).
    QWidget* GetWindow() const { return window_.data(); }
    // Whether the window was shown or placed so lately that the window
    // manager may still be placing it; moves meanwhile are not the user's.
    bool IsWindowSettling() const;
    // The trackbar's rectangle in the window's client coordinates.
    const SliderRect& GetTrackbarRect() const { return trackbarRect_; }
    // A document's slider windows are on screen only while one of its
    // windows is active: those of `activeDocument` come back (when shown), every
    // other document's go. Their shown state is unchanged.
    static void FollowActiveDocument(const C3DDoc* activeDocument);
    // Whether the window is kept off screen because its document is not the
    // active one.
    bool IsHeldBack() const { return !documentActive_; }

    // --- What the window hears (from the Qt window, or from a script)
    // The trackbar moved: the input takes the value of its position.
    void OnHScroll();
    // A double click on the window: the properties window shows itself.
    void OnLButtonDblClk();
    // The window was activated by a mouse press: its input becomes the only
    // selected object.
    void OnClickActivate();
    // The client area became `width` wide: the trackbar follows.
    void OnSize(int width);
    // The window stands at a new place that neither this program nor the
    // window manager's own placing chose: the placement is stored, and a
    // change marks the document modified.
    void OnUserMovedOrSized(const SliderRect& placement);

    // --- Observer
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

    // --- Document item
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

    // --- Attributes
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
    // Enter in the field: a typed value becomes the input's; the window
    // stays open.
    void OnOK() override;
    // Escape and the close box hide the window.
    void OnCancel() override;

private:
    friend class input_slider_dialog_cpp::WindowWatcher;

    // The field shows the dialog's value.
    void ShowValue();
    bool IsWindowVisible() const;
    void SetWindowShown(bool shown);
    // Brings the shown window to the front without activating it.
    void RaiseWindow();
    // Lays the Qt window out once made: horizontal resizing only, the
    // placement applied, the trackbar to the right edge.
    void AttachWindow();
    // Moves the window to the placement, kept on the available screen.
    void ApplyPlacement();
    // The window's placement as it stands now.
    SliderRect CurrentPlacement() const;
    void MarkDocumentModified();

    TInput* input_;
    double value_ = 0.0;
    int showState_ = kHide;
    SliderRect placement_{-1, -1, 200, 100};
    bool placementKnown_ = false;
    SliderRect trackbarRect_{-1, -1, 200, 100};
    bool updating_ = false;
    bool initialised_ = false;
    bool enabled_ = true;
    bool windowVisible_ = false;
    // Its document's windows are the active ones.
    bool documentActive_ = true;
    // The text the field was last given by the program.
    std::string shownText_;
    QPointer<QWidget> window_;
    QPointer<input_slider_dialog_cpp::WindowWatcher> watcher_;
};

// Gives every input its slider window; none while the program runs hidden.
class InputSliderDialogFactory : public InputSliderFactory {
public:
    std::unique_ptr<InputSliderWindow> CreateSlider(TInput& input) override;
};

// The program's factory (installed by WireClasses, app/ProgramWiring.h).
InputSliderDialogFactory& GetInputSliderDialogFactory();
