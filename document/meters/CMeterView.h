#pragma once
// What a meter window shows: the meter's columns as a graph (each visible y
// column against column 0, one coloured curve each, with axes, ticks, grid
// and a legend line) or as a digital read-out of the frame on screen. The
// view is a document item of its meter, so its settings are saved with it,
// and it watches the meter and the document's unit system. While a run
// records frames it widens its ranges and adds one segment per curve; range
// changes repaint the whole window.
//
// The view draws only through a Canvas; its frame window is a MeterFrame
// made by the installed factory, and without one the view keeps its
// settings and draws nothing.

#include <memory>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "core/TDimensionCode.h"
#include "core/TDocItem.h"
#include "document/meters/MeterFrame.h"
#include "document/meters/MeterViewLink.h"
#include "platform/Canvas.h"

class ReferenceFormula;
class TMeter;
class UnitSystemItem;

// One column's axis settings.
struct MeterAxis {
    double min;  // +infinity while unset
    double max;  // -infinity while unset
    // The limits follow the data.
    bool autoScale = true;
    // The meter column's formula (the meter owns it).
    ReferenceFormula* formula = nullptr;
    MeterAxis();
};

class CMeterView : public MeterViewLink, public Observable, public TDocItem {
public:
    enum DisplayMode { kGraph = 0, kDigital = 1 };

    // Records.
    static constexpr long kSettingsRecord = 200207;
    static constexpr long kVisibilityRecord = 200301;
    static constexpr long kPlacementRecord = 200208;
    static constexpr long kOldSettingsRecord = 200202;  // read only
    static constexpr long kOldSizeRecord = 200206;      // read only

    // Property tags per row x, y1..y4 (index = column).
    static constexpr uint32_t kFixedAttributes[5] = {1138, 1121, 1128, 1134, 1137};
    static constexpr uint32_t kMinAttributes[5] = {1139, 1122, 1126, 1132, 1136};
    static constexpr uint32_t kMaxAttributes[5] = {1140, 1123, 1124, 1130, 1135};
    static constexpr uint32_t kDigitalAttribute = 1142;
    static constexpr uint32_t kGraphAttribute = 1143;
    static constexpr uint32_t kShownAttribute = 1031;

    // Colours of the curves and their labels, by column index mod 4.
    static ColorRef CurveColor(long column);
    // The font of every text the view draws.
    static CanvasFont TextFont();

    // A tick step near |d| from 1, 2, 5, 10, 20 times a power of ten, with
    // d's sign; 0 for a span that is zero, too small or not finite.
    static double NiceStep(double d);

    // Attaches to the meter as its first item and watches it; one axis per
    // existing column.
    explicit CMeterView(TMeter& meter);
    ~CMeterView() override;

    TMeter* GetMeter() const { return meter_; }
    long GetAxisCount() const { return static_cast<long>(axes_.size()); }
    // Makes meter column i first when missing.
    MeterAxis& GetColumnAxis(long i);

    // --- Ranges
    double GetXMin() const { return xmin_; }
    double GetXMax() const { return xmax_; }
    double GetYMin() const { return ymin_; }
    double GetYMax() const { return ymax_; }
    // The limits the graph uses: empty or degenerate ranges become 0..1 (x)
    // and 0..10 (y) from their lower end.
    void GetDrawRange(double* xmin, double* xmax, double* ymin, double* ymax) const;
    void ComputeRangeX();
    void ComputeRangeY();
    // Widens an auto axis to hold the value (non-finite values are ignored).
    void ExpandToValue(long column, double value);
    // Store an axis limit; with `apply` the shared range follows.
    void SetColumnMax(long column, double value, bool apply);
    void SetColumnMin(long column, double value, bool apply);
    void SetColumnAuto(long column, bool autoScale);

    // --- State
    int GetDisplayMode() const { return displayMode_; }
    void SetDisplayMode(int mode);
    long GetCurrentFrame() const { return currentFrame_; }
    void SetCurrentFrame(long frame);
    void ClearData();
    void SetColumnCount(long n);
    void RemoveColumns(long i, long n);

    // --- Frame window
    MeterFrame* GetFrame() const { return frame_.get(); }
    const MeterPlacement& GetPlacement() const { return placement_; }
    void SetVisible(bool show);
    bool IsVisible() const;
    void UpdateTitle();
    // The meter's name.
    std::string GetTitle() const;

    // --- Drawing
    // Draws into a window of the client size (or into the printing rectangle
    // while one is set).
    void OnDraw(Canvas& canvas, const CanvasRect& client);
    // While set, the graph goes into this rectangle and the curves end at
    // the current frame.
    void SetPrintRect(const CanvasRect& rect);
    void ClearPrintRect();
    // Scales a printed page so it shows the window's picture.
    static void PreparePrintCanvas(Canvas& canvas, CanvasSize window, CanvasSize page);
    CanvasRect GetPlotRect(bool noLeftMargin) const;
    CanvasRect GetLegendRect() const;
    // The point of column i's value at the frame, in the plot area.
    CanvasPoint SamplePoint(long frame, long column) const;
    // The unit system the texts follow: the document's, else the global one.
    UnitSystemItem* GetUnits() const;

    // --- MeterViewLink
    void OnColumnAdded(long count) override;
    void OnColumnsRemoved(long index, long count) override;
    void OnFrameStored(long frame, const double* values, long count) override;
    void OnHistoryCleared() override { ClearData(); }
    void OnFrameRestored(long frame) override { SetCurrentFrame(frame); }
    void OnColumnLabelChanged() override { Repaint(); }
    void CreateFrame(TWorldObject* world) override;
    void ShowWindow(bool show) override { SetVisible(show); }
    bool IsWindowVisible() const override { return IsVisible(); }

    // --- Observable
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

    // --- Document item
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

    // --- Attributes
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;

private:
    bool HasAxis(long i) const { return i >= 0 && i < GetAxisCount(); }
    bool AllYAuto() const;
    bool AnyYFixed() const;
    void UnionOfFixedY();
    TDimensionCode ColumnDimension(long i) const;
    void Repaint();
    void Invalidate(const CanvasRect* rect);

    void DrawLegend(Canvas& canvas);
    void DrawAxes(Canvas& canvas);
    void DrawXTicks(Canvas& canvas, const CanvasRect& plot);
    void DrawYTicks(Canvas& canvas, const CanvasRect& plot);
    void PlotSamples(Canvas& canvas, long firstFrame, long lastFrame);
    void DrawFrameMark(Canvas& canvas);
    void DrawDigital(Canvas& canvas, bool valuesOnly);
    std::string FormatTick(TDimensionCode d, double displayValue);

    TMeter* meter_;
    UnitSystemItem* units_ = nullptr;
    std::vector<MeterAxis> axes_;
    double xmin_, xmax_, ymin_, ymax_;
    int displayMode_ = kGraph;
    long currentFrame_ = -1;
    MeterPlacement placement_;
    bool printing_ = false;
    CanvasRect printRect_;
    CanvasRect client_{0, 0, 400, 300};
    bool painting_ = false;
    int labelWidth_ = 0;
    int lineHeight_ = 0;
    int valueWidth_ = 0;
    std::unique_ptr<MeterFrame> frame_;
};

// The factory that gives every meter a CMeterView.
MeterViewFactory& GetMeterViewMaker();
