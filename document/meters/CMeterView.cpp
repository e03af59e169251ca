/*
 * Shows a meter's samples as curves with axes and a legend, or as a table of current values, and
 * stores its settings as records. Column 0 is the x axis and the other columns share one y range:
 * axes_ holds each column's own limits, while xmin_ to ymax_ hold the range being drawn and have
 * to follow them. A new frame first widens the limits, then adds just its own segment if the
 * window can be drawn on; larger changes go through Repaint to OnDraw. The mark of the current
 * frame is drawn in XOR, so currentFrame_ must keep its old value until that mark has been erased.
 * The meter and the unit system are observed, not owned, and may go before the view.
 */
#include "document/meters/CMeterView.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/NumberFormat.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/ReferenceFormula.h"
#include "core/StringHelpers.h"
#include "core/StringTable.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "core/UnitSystemItem.h"
#include "document/meters/MeterStrings.h"
#include "document/meters/TMeter.h"
#include "model/TWorld.h"

namespace {

// An empty range is written as min = +infinity and max = -infinity, so the first finite value
// replaces both ends.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Null until SetMeterFrameFactory is called; CreateFrame then leaves the view without a window.
MeterFrameFactory* g_frameFactory = nullptr;

// Tick positions taken per axis, whatever the step.
constexpr long kMaxTicks = 64;

// The position of a tag in its table is the column it belongs to; -1 when the tag is not in the
// table.
long ColumnOfTag(FourCC attribute, const uint32_t (&tags)[5]) {
    for (long i = 0; i < 5; ++i)
        if (attribute == FourCC(tags[i])) return i;
    return -1;
}

// Line `index` of a string-table entry, empty when missing.
std::string StringLine(uint32_t id, size_t index) {
    // Skips `index` line breaks. In "a\nb", index 1 starts at 2 and gives "b"; index 2 finds no
    // further break and gives an empty string.
    const std::string all = LoadStringResource(id).value_or(std::string());
    size_t start = 0;
    for (size_t k = 0; k < index; ++k) {
        const size_t next = all.find('\n', start);
        if (next == std::string::npos) return std::string();
        start = next + 1;
    }
    const size_t end = all.find('\n', start);
    return all.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Pixel coordinates beyond this are clamped before they become integers.
int ClampToPixel(double v) {
    // NaN has to be caught first: clamp would let it through, and converting it to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -32760.0, 32760.0));
}

CanvasPen SolidPen(int width, ColorRef color) { return CanvasPen{PenStyle::Solid, width, color}; }

class CMeterViewMaker : public MeterViewFactory {
public:
    // The caller owns the view, which registers itself with the meter in its constructor.
    std::unique_ptr<MeterViewLink> CreateView(TMeter& meter) override { return std::make_unique<CMeterView>(meter); }
};

}  // namespace

MeterViewFactory& GetMeterViewMaker() {
    static CMeterViewMaker maker;
    return maker;
}

void SetMeterFrameFactory(MeterFrameFactory* factory) { g_frameFactory = factory; }
MeterFrameFactory* GetMeterFrameFactory() { return g_frameFactory; }

MeterAxis::MeterAxis() : min(kInf), max(-kInf) {}

ColorRef CMeterView::CurveColor(long column) {
    static constexpr ColorRef colors[4] = {MakeColorRef(0, 0, 192), MakeColorRef(128, 0, 128),
                                           MakeColorRef(192, 0, 0), MakeColorRef(0, 128, 0)};
    // Colours repeat after four columns, so column 5 looks like column 1. Adding 4 keeps a
    // negative index in range: -1 gives 3.
    return colors[static_cast<size_t>(((column % 4) + 4) % 4)];
}

CanvasFont CMeterView::TextFont() { return CanvasFont{"MS Sans Serif", 12}; }

// Rounds a raw tick distance to 1, 2, 5, 10 or 20 times a power of ten, keeping the sign. For 7, p
// is 1 and the step is 10; for 0.03, p is 0.01 and the step is 0.05.
double CMeterView::NiceStep(double d) {
    const double a = std::fabs(d);
    // Returns 0 where no step can be found (zero, infinite, NaN or vanishingly small); the tick
    // drawing takes that as "no ticks".
    if (!std::isfinite(a) || a < 1e-300) return 0.0;
    const double p = std::pow(10.0, std::trunc(std::log10(a) - 0.5));
    // Kept when even the largest multiple stays below the value: for 25, p is 1 and the step is
    // 20.
    double step = 20 * p;
    for (double m : {1.0, 2.0, 5.0, 10.0, 20.0}) {
        if (m * p >= a) {
            step = m * p;
            break;
        }
    }
    return d < 0 ? -step : step;
}

CMeterView::CMeterView(TMeter& meter)
    : TDocItem(&meter), meter_(&meter), xmin_(kInf), xmax_(-kInf), ymin_(kInf), ymax_(-kInf) {
    // Showing or hiding the window, its display mode and the limits of its
    // axes keep the run whose samples it shows.
    for (uint32_t tag : {kShownAttribute, kDigitalAttribute, kGraphAttribute})
        NoRewindAttributeSet::Add(FourCC(tag), &ObjectCarries<CMeterView>);
    // Column limits are registered tag by tag, five columns in each of the three tables.
    for (const auto* tags : {&kFixedAttributes, &kMinAttributes, &kMaxAttributes})
        for (uint32_t tag : *tags) NoRewindAttributeSet::Add(FourCC(tag), &ObjectCarries<CMeterView>);
    // The flag given here has to match the one the destructor passes to RemoveObserver.
    meter_->AddObserver(this, true);
    // Takes over the columns the meter already has; later ones come through OnColumnAdded.
    SetColumnCount(meter_->GetColumnCount());
}

CMeterView::~CMeterView() {
    // The frame goes first: its window may still ask the view to paint.
    frame_.reset();
    // Either pointer is null if its object was deleted first, since OnObjectDeleted clears it.
    if (units_) units_->RemoveObserver(this, true);
    if (meter_) meter_->RemoveObserver(this, true);
}

// Grows the meter and the view until column i exists; i must not be negative. The reference lasts
// only until axes_ changes size again, so it must not be kept across a call that adds or removes
// columns.
MeterAxis& CMeterView::GetColumnAxis(long i) {
    if (meter_ && i >= meter_->GetColumnCount()) meter_->EnsureColumn(i);
    // Still needed after EnsureColumn: there may be no meter, or the axes may not have been
    // resized yet.
    if (i >= GetAxisCount()) SetColumnCount(i + 1);
    return axes_[static_cast<size_t>(i)];
}

// --- Columns

void CMeterView::SetColumnCount(long n) {
    n = std::max(0L, n);
    const long old = GetAxisCount();
    axes_.resize(static_cast<size_t>(n));
    // The formulas belong to the meter, so the pointers are fetched again for all axes, even when
    // the count stays the same.
    for (long i = 0; i < n; ++i)
        axes_[static_cast<size_t>(i)].formula = meter_ ? meter_->GetColumnFormula(i) : nullptr;
    if (n != old) Repaint();
}

void CMeterView::RemoveColumns(long i, long n) {
    if (i < 0 || i >= GetAxisCount() || n <= 0) return;
    // Cut to the axes that exist: with 5 axes, removing 10 from index 3 removes 2.
    n = std::min(n, GetAxisCount() - i);
    axes_.erase(axes_.begin() + i, axes_.begin() + i + n);
    // The axes behind the gap have moved down. Asking by the new index gives the right formula
    // only if the meter has already dropped its own columns.
    for (long k = 0; k < GetAxisCount(); ++k)
        axes_[static_cast<size_t>(k)].formula = meter_ ? meter_->GetColumnFormula(k) : nullptr;
    Repaint();
}

void CMeterView::OnColumnAdded(long count) { SetColumnCount(count); }
void CMeterView::OnColumnsRemoved(long index, long count) { RemoveColumns(index, count); }

TDimensionCode CMeterView::ColumnDimension(long i) const {
    return meter_ ? meter_->GetColumnDimension(i) : TDimensionCode();
}

// The world's unit system once CreateFrame has found one, otherwise the global one.
UnitSystemItem* CMeterView::GetUnits() const { return units_ ? units_ : GetGlobalUnitSystem(); }

// --- Ranges

bool CMeterView::AllYAuto() const {
    // Starts at 1 because column 0 is x. Without y columns the answer is true, so nothing counts
    // as fixed.
    for (long i = 1; i < GetAxisCount(); ++i)
        if (!axes_[static_cast<size_t>(i)].autoScale) return false;
    return true;
}

bool CMeterView::AnyYFixed() const { return !AllYAuto(); }

// With no fixed y axis the range stays empty, which GetDrawRange turns into 0 to 10.
void CMeterView::UnionOfFixedY() {
    ymin_ = kInf;
    ymax_ = -kInf;
    for (long i = 1; i < GetAxisCount(); ++i) {
        const MeterAxis& a = axes_[static_cast<size_t>(i)];
        if (a.autoScale) continue;
        ymin_ = std::min(ymin_, a.min);
        ymax_ = std::max(ymax_, a.max);
    }
}

void CMeterView::ComputeRangeX() {
    if (axes_.empty()) return;
    const MeterAxis& a = axes_[0];
    if (!a.autoScale) {
        xmin_ = a.min;
        xmax_ = a.max;
        return;
    }
    // An automatic x range is only widened here, not reset. Callers that want a fresh start set
    // xmin_ and xmax_ first, as SetColumnAuto and ReadRecord do.
    const long n = meter_ ? meter_->GetColumnSampleCount(0) : 0;
    for (long f = 0; f < n; ++f) {
        const double v = meter_->GetValue(f, 0);
        if (!std::isfinite(v)) continue;
        xmax_ = std::max(xmax_, v);
        xmin_ = std::min(xmin_, v);
    }
}

void CMeterView::ComputeRangeY() {
    // One fixed y axis is enough to set the shared range; automatic curves are then drawn against
    // it and clipped where they leave it.
    if (AnyYFixed()) {
        UnionOfFixedY();
        return;
    }
    ymin_ = kInf;
    ymax_ = -kInf;
    for (long i = 1; i < GetAxisCount(); ++i) {
        const MeterAxis& a = axes_[static_cast<size_t>(i)];
        const long n = meter_ ? meter_->GetColumnSampleCount(i) : 0;
        for (long f = 0; f < n; ++f) {
            const double v = meter_->GetValue(f, i);
            if (!std::isfinite(v)) continue;
            ymax_ = std::max(ymax_, v);
            ymin_ = std::min(ymin_, v);
        }
        // The axis's own limits count too: they hold the headroom added by ExpandToValue, which
        // the samples alone would lose.
        ymax_ = std::max(ymax_, a.max);
        ymin_ = std::min(ymin_, a.min);
    }
}

// Moves a limit well past the value, so that a growing curve does not rescale at each sample. On
// an empty axis the value 10 sets max to 15 and min to about 6.67. For negative values the factors
// swap: -9 gives max -6 and min -13.5.
void CMeterView::ExpandToValue(long column, double value) {
    if (!HasAxis(column) || !std::isfinite(value)) return;
    MeterAxis& a = axes_[static_cast<size_t>(column)];
    // A fixed limit is the user's and does not follow the data.
    if (!a.autoScale) return;
    // While some y axis is fixed, an automatic one still records its limits but must not move the
    // shared range.
    const bool apply = column == 0 || AllYAuto();
    if (value > a.max) SetColumnMax(column, value > 0 ? value * 1.5 : value / 1.5, apply);
    if (value < a.min) SetColumnMin(column, value <= 0 ? value * 1.5 : value / 1.5, apply);
}

// Stores the column's limit; with `apply` the drawn range follows at once, and a repaint is asked
// for only if that range really changed.
void CMeterView::SetColumnMax(long column, double value, bool apply) {
    if (!HasAxis(column)) return;
    axes_[static_cast<size_t>(column)].max = value;
    if (!apply) return;
    bool changed = false;
    if (column == 0) {
        if (xmax_ != value) xmax_ = value, changed = true;
        // A maximum set below the minimum takes the minimum along, so the drawn range does not
        // turn around.
        if (std::isfinite(value) && value < xmin_) xmin_ = value, changed = true;
    } else {
        const double oldMax = ymax_;
        // When the limit drops, another column may still need the room, so the largest of all y
        // axes is taken. With maxima 15 and 8, lowering the first to 5 leaves ymax_ at 8. A higher
        // value can be used directly.
        if (value < ymax_) {
            ymax_ = -kInf;
            for (long i = 1; i < GetAxisCount(); ++i) ymax_ = std::max(ymax_, axes_[static_cast<size_t>(i)].max);
        } else {
            ymax_ = value;
        }
        changed = ymax_ != oldMax;
        // An unset limit (infinite) must not stretch the other end.
        if (std::isfinite(value) && value < ymin_) ymin_ = value, changed = true;
    }
    if (changed) Repaint();
}

// Mirror of SetColumnMax, with the comparisons turned round.
void CMeterView::SetColumnMin(long column, double value, bool apply) {
    if (!HasAxis(column)) return;
    axes_[static_cast<size_t>(column)].min = value;
    if (!apply) return;
    bool changed = false;
    if (column == 0) {
        if (xmin_ != value) xmin_ = value, changed = true;
        if (std::isfinite(value) && value > xmax_) xmax_ = value, changed = true;
    } else {
        const double oldMin = ymin_;
        // A raised minimum may not cut off another column, so the smallest over all y axes
        // decides.
        if (value > ymin_) {
            ymin_ = kInf;
            for (long i = 1; i < GetAxisCount(); ++i) ymin_ = std::min(ymin_, axes_[static_cast<size_t>(i)].min);
        } else {
            ymin_ = value;
        }
        changed = ymin_ != oldMin;
        if (std::isfinite(value) && value > ymax_) ymax_ = value, changed = true;
    }
    if (changed) Repaint();
}

void CMeterView::SetColumnAuto(long column, bool autoScale) {
    if (!HasAxis(column)) return;
    axes_[static_cast<size_t>(column)].autoScale = autoScale;
    if (column == 0) {
        if (autoScale) {
            // ComputeRangeX only widens an automatic range, so it has to start from the axis's own
            // limits and not from what was drawn before.
            xmin_ = axes_[0].min;
            xmax_ = axes_[0].max;
        }
        ComputeRangeX();
    } else {
        ComputeRangeY();
    }
    Repaint();
}

// Replaces unset ends by 0 and 1 in x, and by 0 and 10 in y, and opens up a range whose ends are
// equal: 3 to 3 becomes 3 to 4 in x and 3 to 13 in y. SamplePoint divides by these differences.
// Null pointers are skipped, so a caller can ask for one axis.
void CMeterView::GetDrawRange(double* xmin, double* xmax, double* ymin, double* ymax) const {
    double x0 = std::isfinite(xmin_) ? xmin_ : 0.0;
    double x1 = xmax_;
    if (!std::isfinite(x1)) x1 = 1.0;
    if (x1 == x0) x1 = x0 + 1.0;
    double y0 = std::isfinite(ymin_) ? ymin_ : 0.0;
    double y1 = ymax_;
    if (!std::isfinite(y1)) y1 = 10.0;
    if (y1 == y0) y1 = y0 + 10.0;
    if (xmin) *xmin = x0;
    if (xmax) *xmax = x1;
    if (ymin) *ymin = y0;
    if (ymax) *ymax = y1;
}

// --- State

void CMeterView::SetDisplayMode(int mode) {
    if (mode == displayMode_) return;
    displayMode_ = mode;
    Repaint();
}

void CMeterView::SetCurrentFrame(long frame) {
    if (frame == currentFrame_) return;
    // No drawing from here while OnDraw runs: it has the canvas and draws the mark itself.
    Canvas* canvas = (frame_ && frame_->IsVisible() && !painting_) ? frame_->BeginDrawing() : nullptr;
    if (!canvas) {
        currentFrame_ = frame;
        // A window that cannot be drawn on now shows the frame when it paints.
        if (frame_ && !painting_) frame_->Invalidate(nullptr, false);
        return;
    }
    if (displayMode_ == kDigital) {
        // In digital mode the frame is set first, since DrawDigital reads it; only the values are
        // redrawn.
        currentFrame_ = frame;
        DrawDigital(*canvas, true);
    } else {
        client_ = frame_->GetClientRect();
        // The first call erases the mark at the old frame and the second draws it at the new one,
        // so currentFrame_ has to change exactly between them.
        DrawFrameMark(*canvas);
        currentFrame_ = frame;
        DrawFrameMark(*canvas);
    }
    frame_->EndDrawing(canvas);
}

void CMeterView::ClearData() {
    if (!axes_.empty()) {
        // Fixed limits survive the loss of the data; automatic ones become empty and grow again
        // with the next samples.
        if (axes_[0].autoScale) {
            axes_[0].min = kInf;
            axes_[0].max = -kInf;
        }
        xmin_ = axes_[0].min;
        xmax_ = axes_[0].max;
    }
    // With all y axes automatic this empties the shared range; otherwise the fixed limits stay in
    // force.
    UnionOfFixedY();
    for (long i = 1; i < GetAxisCount(); ++i) {
        MeterAxis& a = axes_[static_cast<size_t>(i)];
        if (a.autoScale) {
            a.min = kInf;
            a.max = -kInf;
        }
    }
    // Set directly, without erasing the old mark, because the whole window is repainted anyway.
    currentFrame_ = -1;
    if (frame_) frame_->Invalidate(nullptr, true);
}

void CMeterView::OnFrameStored(long frame, const double* values, long count) {
    // Limits come first: a value outside them may change the scale and ask for a repaint, and the
    // checks for a pending update below then keep the segment from being drawn separately.
    for (long i = 0; i < count; ++i) ExpandToValue(i, values[i]);
    if (displayMode_ != kGraph || !frame_ || !frame_->IsVisible() || painting_) return;
    Canvas* canvas = frame_->BeginDrawing();
    if (!canvas) {
        // No drawing now: the new segment's rectangle is painted later.
        const long first = std::max(0L, frame - 1);
        // Starts inside out, so the first point sets all four sides. It stays empty when no
        // visible column has a sample here.
        CanvasRect box{32767, 32767, -32767, -32767};
        for (long i = 1; i < GetAxisCount(); ++i) {
            if (!meter_->IsColumnVisible(i)) continue;
            for (long f = first; f <= frame; ++f) {
                if (f >= meter_->GetColumnSampleCount(i)) continue;
                const CanvasPoint p = SamplePoint(f, i);
                // A margin of 3 pixels around each point; right and bottom take one more because
                // those edges lie outside the rectangle.
                box = {std::min(box.left, p.x - 3), std::min(box.top, p.y - 3), std::max(box.right, p.x + 4),
                       std::max(box.bottom, p.y + 4)};
            }
        }
        if (currentFrame_ >= 0) {
            // The old mark goes with the next paint.
            currentFrame_ = -1;
            frame_->Invalidate(nullptr, false);
        } else if (!box.IsEmpty() && !frame_->HasPendingUpdate()) {
            frame_->Invalidate(&box, false);
        }
        return;
    }
    client_ = frame_->GetClientRect();
    // Erases the old mark before the curve changes beneath it. With currentFrame_ at -1 it is not
    // drawn again until SetCurrentFrame places it.
    DrawFrameMark(*canvas);
    currentFrame_ = -1;
    // Begins one frame back so the new segment joins the curve. With a repaint pending there is
    // nothing to add, as that draws all samples.
    if (!frame_->HasPendingUpdate()) PlotSamples(*canvas, std::max(0L, frame - 1), frame);
    frame_->EndDrawing(canvas);
}

void CMeterView::Repaint() {
    if (frame_) frame_->Invalidate(nullptr, true);
}

// --- Frame window

void CMeterView::CreateFrame(TWorldObject* world) {
    // A world object that is not a TWorld can still get a window, but brings no unit system.
    TWorld* doc = world ? dynamic_cast<TWorld*>(world) : nullptr;
    if (doc && !units_) {
        if (auto* units = dynamic_cast<UnitSystemItem*>(doc->FindObjectByTag(tags::kUnitSystem, false))) {
            units_ = units;
            units_->AddObserver(this, true);
        }
    }
    // An existing window is kept, so a later call can at most add the unit system.
    if (frame_ || !world) return;
    if (MeterFrameFactory* factory = GetMeterFrameFactory()) frame_ = factory->CreateFrame(*this, world);
    if (frame_) UpdateTitle();
}

void CMeterView::SetVisible(bool show) {
    // Remembered even without a window, so that it can be saved with the placement; ReadRecord
    // takes any value but 0 as shown.
    placement_.showCommand = show ? 5 : 0;
    if (!frame_) return;
    frame_->SetVisible(show);
    NotifyChange(tags::kVisi);
}

bool CMeterView::IsVisible() const { return frame_ && frame_->IsVisible(); }

std::string CMeterView::GetTitle() const { return meter_ ? meter_->GetName() : std::string(); }

void CMeterView::UpdateTitle() {
    if (frame_) frame_->UpdateTitle(GetTitle());
}

// --- Notices

void CMeterView::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (tag == tags::kEngineChange || tag == tags::kColumnVisibilityChanged || tag == tags::kUnitsChanged) {
        // The formula pointers may be out of date after an engine change, so they are fetched
        // again before the repaint.
        if (tag == tags::kEngineChange)
            for (long i = 0; i < GetAxisCount(); ++i)
                axes_[static_cast<size_t>(i)].formula = meter_ ? meter_->GetColumnFormula(i) : nullptr;
        Repaint();
    } else if (tag == tags::kName) {
        UpdateTitle();
    }
    Observable::Notify(tag, notice, sender);
}

void CMeterView::OnObjectDeleted(Observable* object, bool flag) {
    // Clearing the pointers keeps the destructor from calling RemoveObserver on a deleted object.
    // From here on the view may live without a meter, so code using meter_ has to allow for null.
    if (object == units_) units_ = nullptr;
    if (object == meter_) meter_ = nullptr;
    Observable::OnObjectDeleted(object, flag);
}

// --- Drawing

void CMeterView::SetPrintRect(const CanvasRect& rect) {
    // While set, the layout uses the print rectangle instead of the window's, and OnDraw ends the
    // curves at the current frame. ClearPrintRect must follow, or the window would be laid out for
    // paper.
    printing_ = true;
    printRect_ = rect;
}

void CMeterView::ClearPrintRect() { printing_ = false; }

void CMeterView::PreparePrintCanvas(Canvas& canvas, CanvasSize window, CanvasSize page) {
    canvas.SetIsotropicScale(window, page);
}

// Leaves room for the legend above, the y labels on the left and the x labels below. A client area
// of 400 by 300 gives a plot from (61, 29) to (390, 269); with noLeftMargin it runs from (5, 29)
// to (390, 295).
CanvasRect CMeterView::GetPlotRect(bool noLeftMargin) const {
    CanvasRect r = printing_ ? printRect_ : client_;
    r.left += 5;
    r.top += 5;
    r.right -= 5;
    r.bottom -= 5;
    r.top += 24;
    r.right -= 5;
    if (!noLeftMargin) {
        r.left += 56;
        r.bottom -= 26;
    }
    return r;
}

CanvasRect CMeterView::GetLegendRect() const {
    // The plot area without label margins, moved up into the 24-pixel strip that GetPlotRect
    // leaves free at the top.
    CanvasRect r = GetPlotRect(true);
    r.top -= 24;
    r.bottom -= 24;
    return r;
}

CanvasPoint CMeterView::SamplePoint(long frame, long column) const {
    const CanvasRect plot = GetPlotRect(false);
    double x0, x1, y0, y1;
    GetDrawRange(&x0, &x1, &y0, &y1);
    const double x = meter_ ? meter_->GetValue(frame, 0) : 0.0;
    const double y = meter_ ? meter_->GetValue(frame, column) : 0.0;
    // Maps the drawn range linearly onto the plot. With a plot from 61 to 390 and x from 0 to 10,
    // the value 5 falls at 225.5 and becomes pixel 225. The y line counts down from y1, because
    // pixel rows grow downwards.
    const double px = plot.left + (x - x0) / (x1 - x0) * plot.Width();
    const double py = plot.top + (y1 - y) / (y1 - y0) * plot.Height();
    return {ClampToPixel(px), ClampToPixel(py)};
}

void CMeterView::OnDraw(Canvas& canvas, const CanvasRect& client) {
    client_ = client;
    // Keeps SetCurrentFrame and OnFrameStored from opening a second canvas if they are called
    // during the paint.
    painting_ = true;
    canvas.SetBackgroundMode(BackgroundMode::Transparent);
    canvas.SetFont(TextFont());
    if (displayMode_ == kDigital) {
        DrawDigital(canvas, false);
    } else {
        if (meter_ && meter_->GetColumnCount() > 0) DrawLegend(canvas);
        DrawAxes(canvas);
        if (meter_) {
            long last = meter_->GetSampleCount() - 1;
            // A printout shows the run up to the current frame; with no current frame (-1) it has
            // no curves.
            if (printing_) last = std::min(last, currentFrame_);
            PlotSamples(canvas, 0, last);
        }
        // Last, because XOR works on the finished picture: drawing curves over the mark would
        // leave traces when it is erased.
        DrawFrameMark(canvas);
    }
    painting_ = false;
}

void CMeterView::DrawLegend(Canvas& canvas) {
    UnitSystemItem* units = GetUnits();
    const CanvasRect legend = GetLegendRect();
    // The alignment makes text continue at the current position, set by MoveTo, so each piece
    // follows the one before and the {0, 0} passed to TextOut does not place it.
    const TextAlignment oldAlign = canvas.SetTextAlign(TextAlignment{HorizontalAlign::Left, true});
    canvas.MoveTo({legend.left, legend.top});
    const std::string labelFormat = StringLine(meter_strings::kLegend, 0);
    const std::string unitFormat = StringLine(meter_strings::kLegend, 1);
    auto writeUnit = [&](TDimensionCode d) {
        if (d == kDimNone) return;
        const std::string label = units->GetUnitLabel(d);
        if (!label.empty()) canvas.TextOut({0, 0}, SubstitutePlaceholders(unitFormat, {label}));
    };
    bool havePrevious = false;
    TDimensionCode previous;
    for (long i = 1; i < meter_->GetColumnCount(); ++i) {
        if (!meter_->IsColumnVisible(i)) continue;
        const TDimensionCode d = meter_->GetColumnDimension(i);
        // Neighbouring visible columns of one dimension share a single unit, written after the
        // last of them: two lengths and a speed read label, label, unit, label, unit. It is
        // written before the colour changes, so it matches the label in front of it.
        if (havePrevious && d != previous) writeUnit(previous);
        canvas.SetTextColor(CurveColor(i));
        canvas.TextOut({0, 0}, SubstitutePlaceholders(labelFormat, {meter_->GetColumnLabel(i)}));
        previous = d;
        havePrevious = true;
    }
    // The last group has no following column to trigger its unit.
    if (havePrevious) writeUnit(previous);
    canvas.SetTextColor(CurveColor(0));
    const std::string xUnit = units->GetUnitLabel(meter_->GetColumnDimension(0));
    const std::string& xLabel = meter_->GetColumnLabel(0);
    if (!xUnit.empty() && meter_->GetColumnDimension(0) != kDimNone)
        canvas.TextOut({0, 0}, SubstitutePlaceholders(StringLine(meter_strings::kLegend, 2), {xLabel, xUnit}));
    else
        canvas.TextOut({0, 0}, SubstitutePlaceholders(StringLine(meter_strings::kLegend, 3), {xLabel}));
    canvas.SetTextAlign(oldAlign);
}

void CMeterView::DrawAxes(Canvas& canvas) {
    const CanvasRect plot = GetPlotRect(false);
    // A window too small for the margins leaves no plot, and then neither axes nor ticks are
    // drawn.
    if (plot.IsEmpty()) return;
    canvas.SetRasterMode(RasterMode::Copy);
    canvas.SetPen(SolidPen(1, MakeColorRef(0, 0, 0)));
    canvas.MoveTo({plot.left, plot.top});
    canvas.LineTo({plot.left, plot.bottom});
    canvas.MoveTo({plot.left, plot.bottom});
    canvas.LineTo({plot.right, plot.bottom});
    DrawYTicks(canvas, plot);
    DrawXTicks(canvas, plot);
}

std::string CMeterView::FormatTick(TDimensionCode d, double displayValue) {
    UnitSystemItem* units = GetUnits();
    if (!units) return FormatNumber(3, 0, displayValue);
    // The unit system formats values given in base units.
    double base = displayValue;
    const double toDisplay = units->GetToDisplayFactor(d);
    // Undoes the display conversion: with a factor of 100, a tick at 250 is passed on as 2.5. A
    // zero or infinite factor cannot be divided out, so the value is left as it is.
    if (toDisplay != 0 && std::isfinite(toDisplay)) base = displayValue / toDisplay;
    std::string text;
    units->FormatValue(&text, d, 0, UnitSystemItem::kMaxDigits, base);
    return text;
}

void CMeterView::DrawXTicks(Canvas& canvas, const CanvasRect& plot) {
    UnitSystemItem* units = GetUnits();
    const TDimensionCode d = meter_ && meter_->GetColumnCount() > 0 ? meter_->GetColumnDimension(0) : kDimNone;
    double lo, hi;
    GetDrawRange(&lo, &hi, nullptr, nullptr);
    // The step is chosen in display units, so the labels come out round in the units the user
    // reads.
    if (units) {
        units->ToDisplayUnits(d, lo);
        units->ToDisplayUnits(d, hi);
    }
    double span = hi - lo;
    // Written as a negated test so that NaN also ends up here.
    if (!(span > 0)) span = 1.0;
    if (plot.Width() <= 0) return;
    // Aims at about 30 pixels between ticks: a span of 10 over 329 pixels gives 0.91, rounded to a
    // step of 1.
    const double step = NiceStep(span / plot.Width() * 30);
    if (step == 0) return;
    // Ticks are whole multiples of the step, so 0 is among them when it is in range. Truncation
    // goes towards zero and can give a tick just outside (lo 0.5 and step 1 start at 0); the test
    // on x drops it.
    const double kFirst = std::trunc(lo / step), kLast = std::trunc(hi / step);
    if (!std::isfinite(kFirst) || !std::isfinite(kLast)) return;
    bool anyLabel = false;
    int lastRight = 0;
    long count = 0;
    // Multiplying k by the step avoids the rounding errors that repeated adding would pile up.
    // Skipped ticks count towards the limit too.
    for (double k = kFirst; k <= kLast && count < kMaxTicks; k += 1, ++count) {
        const double v = k * step;
        const int x = ClampToPixel(plot.left + (v - lo) / span * plot.Width());
        if (x < plot.left || x > plot.right) continue;
        // No grid line at the left edge, where it would cover the y axis.
        if (x > plot.left) {
            canvas.SetPen(SolidPen(0, MakeColorRef(0, 255, 255)));
            canvas.MoveTo({x, plot.bottom});
            canvas.LineTo({x, plot.top - 1});
        }
        canvas.SetPen(SolidPen(1, MakeColorRef(0, 0, 0)));
        canvas.MoveTo({x, plot.bottom});
        canvas.LineTo({x, plot.bottom + 6});
        const std::string label = FormatTick(d, v);
        const CanvasSize size = canvas.GetTextExtent(label);
        const int w = size.cx + 2;
        CanvasRect box{x - w / 2, plot.bottom + 10, x - w / 2 + w, plot.bottom + 10 + size.cy};
        // The tick stays but loses its label if that would come within 10 pixels of the previous
        // one.
        if (anyLabel && box.left <= lastRight + 10) continue;
        canvas.SetTextColor(MakeColorRef(0, 0, 0));
        canvas.DrawText(label, box, TextBoxFormat{HorizontalAlign::Center, VerticalAlign::Top, true});
        lastRight = box.right;
        anyLabel = true;
    }
}

void CMeterView::DrawYTicks(Canvas& canvas, const CanvasRect& plot) {
    UnitSystemItem* units = GetUnits();
    // The shared y axis is labelled in the dimension of column 1, whatever the other columns
    // measure.
    const TDimensionCode d = meter_ && meter_->GetColumnCount() > 1 ? meter_->GetColumnDimension(1) : kDimNone;
    double lo, hi;
    GetDrawRange(nullptr, nullptr, &lo, &hi);
    if (units) {
        units->ToDisplayUnits(d, lo);
        units->ToDisplayUnits(d, hi);
    }
    double span = hi - lo;
    if (!(span > 0)) span = 10.0;
    if (plot.Height() <= 0) return;
    // Same rule as for x, with 20 pixels: a span of 10 over 240 pixels gives 0.83 and a step of 1.
    const double step = NiceStep(span / plot.Height() * 20);
    if (step == 0) return;
    const double kFirst = std::trunc(lo / step), kLast = std::trunc(hi / step);
    if (!std::isfinite(kFirst) || !std::isfinite(kLast)) return;
    long count = 0;
    for (double k = kFirst; k <= kLast && count < kMaxTicks; k += 1, ++count) {
        const double v = k * step;
        const int y = ClampToPixel(plot.bottom - (v - lo) / span * plot.Height());
        if (y < plot.top || y > plot.bottom) continue;
        // No grid line on the bottom edge, which is the x axis.
        if (y < plot.bottom) {
            canvas.SetPen(SolidPen(0, MakeColorRef(0, 255, 255)));
            canvas.MoveTo({plot.left + 1, y});
            canvas.LineTo({plot.right, y});
        }
        canvas.SetPen(SolidPen(1, MakeColorRef(0, 0, 0)));
        canvas.MoveTo({plot.left, y});
        canvas.LineTo({plot.left - 6, y});
        const std::string label = FormatTick(d, v);
        const CanvasSize size = canvas.GetTextExtent(label);
        // Ends 9 pixels left of the axis, clear of the 6-pixel tick, and is centred on it in
        // height.
        CanvasRect box{plot.left - 9 - size.cx - 2, y - size.cy / 2, plot.left - 9, y - size.cy / 2 + size.cy};
        canvas.SetTextColor(MakeColorRef(0, 0, 0));
        canvas.DrawText(label, box, TextBoxFormat{HorizontalAlign::Right, VerticalAlign::Top, true});
    }
}

void CMeterView::PlotSamples(Canvas& canvas, long firstFrame, long lastFrame) {
    if (!meter_ || lastFrame < firstFrame) return;
    const CanvasRect plot = GetPlotRect(false);
    const std::optional<CanvasRect> oldClip = canvas.GetClipRect();
    // Samples outside fixed limits would otherwise run across the labels and the legend. The
    // former clip is put back at the end.
    canvas.SetClipRect(plot);
    canvas.SetRasterMode(RasterMode::Copy);
    const long xSamples = meter_->GetColumnSampleCount(0);
    std::vector<CanvasPoint> run;
    for (long i = 1; i < meter_->GetColumnCount(); ++i) {
        if (!meter_->IsColumnVisible(i)) continue;
        const ColorRef color = CurveColor(i);
        canvas.SetPen(SolidPen(1, color));
        // Each curve runs over its own samples; a value that is not finite
        // breaks it.
        const long last = std::min({lastFrame, meter_->GetColumnSampleCount(i) - 1, xSamples - 1});
        // Draws the points collected so far and empties the list. A single point has no line, so
        // it becomes a pixel; after a line the last point is set as well, in case the line stops
        // short of it.
        auto flush = [&] {
            if (run.size() == 1) {
                canvas.SetPixel(run.front(), color);
            } else if (run.size() > 1) {
                canvas.Polyline(run);
                canvas.SetPixel(run.back(), color);
            }
            run.clear();
        };
        for (long f = firstFrame; f <= last; ++f) {
            // With samples 1, 2, NaN, 4 the first two are joined and the last becomes a single
            // pixel; no line bridges the gap.
            if (!std::isfinite(meter_->GetValue(f, 0)) || !std::isfinite(meter_->GetValue(f, i))) {
                flush();
                continue;
            }
            run.push_back(SamplePoint(f, i));
        }
        // Ends the curve and leaves `run` empty for the next column.
        flush();
    }
    if (oldClip)
        canvas.SetClipRect(*oldClip);
    else
        canvas.ClearClipRect();
}

void CMeterView::DrawFrameMark(Canvas& canvas) {
    if (!meter_ || currentFrame_ < 0) return;
    const std::optional<CanvasRect> oldClip = canvas.GetClipRect();
    // XOR with white inverts the pixels, so a second identical call restores them. This works only
    // if the range, the client area, the visible columns and currentFrame_ are the same in both
    // calls.
    const RasterMode oldMode = canvas.SetRasterMode(RasterMode::Xor);
    const CanvasPen oldPen = canvas.SetPen(SolidPen(0, MakeColorRef(255, 255, 255)));
    for (long i = 1; i < meter_->GetColumnCount(); ++i) {
        // A column whose samples end before the current frame, or that is hidden, gets no mark.
        if (!meter_->IsColumnVisible(i) || currentFrame_ >= meter_->GetColumnSampleCount(i) ||
            currentFrame_ >= meter_->GetColumnSampleCount(0))
            continue;
        if (!std::isfinite(meter_->GetValue(currentFrame_, 0)) || !std::isfinite(meter_->GetValue(currentFrame_, i)))
            continue;
        const CanvasPoint p = SamplePoint(currentFrame_, i);
        // Five points for four corners: the first is repeated to close the shape.
        const CanvasPoint diamond[5] = {{p.x, p.y - 2}, {p.x + 2, p.y}, {p.x, p.y + 2}, {p.x - 2, p.y}, {p.x, p.y - 2}};
        canvas.Polyline(diamond);
    }
    canvas.SetPen(oldPen);
    canvas.SetRasterMode(oldMode);
    if (oldClip) canvas.SetClipRect(*oldClip);
}

// Lays out one line for each y column: label, value, unit. With `valuesOnly` just the values are
// replaced, relying on labels and units that an earlier full drawing left in place.
void CMeterView::DrawDigital(Canvas& canvas, bool valuesOnly) {
    if (!meter_) return;
    UnitSystemItem* units = GetUnits();
    canvas.SetFont(TextFont());
    canvas.SetBackgroundMode(BackgroundMode::Transparent);
    const long n = meter_->GetColumnCount();
    int widest = 20, tallest = 0;
    for (long i = 1; i < n; ++i) {
        const CanvasSize s = canvas.GetTextExtent(meter_->GetColumnLabel(i));
        widest = std::max(widest, s.cx);
        tallest = std::max(tallest, s.cy);
    }
    // Without y columns or with empty labels the height of a digit is used, so lines do not
    // collapse.
    if (tallest == 0) tallest = canvas.GetTextExtent("0").cy;
    labelWidth_ = widest;
    lineHeight_ = static_cast<int>(tallest * 1.5);
    std::string widestNumber;
    if (units) units->GetWidestNumberText(&widestNumber);
    // The value column is as wide as the widest number the units can give, so the unit beside it
    // does not move as values change.
    valueWidth_ = canvas.GetTextExtent(widestNumber).cx;
    // The background mode is transparent, so the old digits have to be wiped or they would show
    // through the new ones.
    if (valuesOnly) canvas.FillRect({labelWidth_ + 10, 0, labelWidth_ + 10 + valueWidth_, 500}, canvas.GetBackgroundColor());
    const TextAlignment oldAlign = canvas.GetTextAlign();
    for (long i = 1; i < n; ++i) {
        // Centres the text in its line: with a text height of 14 and a line height of 21 the first
        // two lines start at 3 and 24.
        const int top = static_cast<int>((i - 1) * lineHeight_ + lineHeight_ / 2 - tallest / 2);
        const ColorRef color = CurveColor(i);
        const TDimensionCode d = meter_->GetColumnDimension(i);
        if (!valuesOnly) {
            canvas.SetTextColor(color);
            canvas.SetTextAlign(TextAlignment{HorizontalAlign::Center, false});
            canvas.TextOut({labelWidth_ / 2 + 5, top}, meter_->GetColumnLabel(i));
        }
        // Dashes stand for a value while there is no current frame or no unit system.
        std::string value = "---";
        if (currentFrame_ >= 0 && units) {
            value.clear();
            units->FormatValue(&value, d, 0, UnitSystemItem::kMaxDigits, meter_->GetValue(currentFrame_, i));
        }
        canvas.SetTextColor(color);
        canvas.SetTextAlign(TextAlignment{HorizontalAlign::Right, false});
        canvas.TextOut({labelWidth_ + valueWidth_ + 10, top}, value);
        if (!valuesOnly && units) {
            canvas.SetTextAlign(TextAlignment{HorizontalAlign::Left, false});
            canvas.TextOut({labelWidth_ + valueWidth_ + 15, top}, units->GetUnitLabel(d));
        }
    }
    canvas.SetTextAlign(oldAlign);
}

// --- Records

bool CMeterView::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kSettingsRecord: {
            const long style = reader->ReadLong();
            const long count = reader->ReadLong();
            if (count < 0) ThrowCVException(strings::kFileContainsErrors);
            struct Stored {
                std::string label;
                bool autoScale;
                double min, max;
            };
            // Read whole, one column at a time, so a damaged count stops at
            // the record's end before anything changes.
            std::vector<Stored> stored;
            for (long i = 0; i < count; ++i) {
                Stored s;
                s.label = reader->ReadString();
                s.autoScale = reader->ReadBool();
                s.min = reader->ReadReal();
                s.max = reader->ReadReal();
                stored.push_back(std::move(s));
            }
            // Styles 2 and 3 both mean a graph and any other value means digital; WriteRecord
            // writes only 2 or 1.
            displayMode_ = (style == 2 || style == 3) ? kGraph : kDigital;
            for (long i = 0; i < count; ++i) {
                const Stored& s = stored[static_cast<size_t>(i)];
                // Adds missing columns to the meter as well, so the label set next has a column to
                // go to.
                MeterAxis& a = GetColumnAxis(i);
                if (meter_) meter_->SetColumnLabel(i, s.label);
                a.autoScale = s.autoScale;
                a.min = s.min;
                a.max = s.max;
            }
            if (!axes_.empty()) {
                // Starts the x range from the stored limits, as ComputeRangeX would otherwise
                // widen what was drawn before the read.
                xmin_ = axes_[0].min;
                xmax_ = axes_[0].max;
            }
            ComputeRangeX();
            ComputeRangeY();
            Repaint();
            return true;
        }
        case kVisibilityRecord: {
            const long count = reader->ReadLong();
            if (count < 0) ThrowCVException(strings::kFileContainsErrors);
            std::vector<bool> flags;
            // All flags are read, then those beyond the meter's columns are dropped.
            for (long i = 0; i < count; ++i) flags.push_back(reader->ReadLong() != 0);
            if (meter_)
                for (long i = 0; i < count && i < meter_->GetColumnCount(); ++i)
                    meter_->SetColumnVisible(i, flags[static_cast<size_t>(i)]);
            return true;
        }
        case kPlacementRecord: {
            MeterPlacement p;
            p.showCommand = static_cast<int>(reader->ReadLong());
            p.x = static_cast<int>(reader->ReadLong());
            p.y = static_cast<int>(reader->ReadLong());
            p.width = static_cast<int>(reader->ReadLong());
            p.height = static_cast<int>(reader->ReadLong());
            // Kept even when there is no window yet.
            placement_ = p;
            if (frame_) {
                frame_->Move(p.x, p.y);
                frame_->Resize(p.width, p.height);
                // Also turns the stored showCommand into 5 or 0, the two values SetVisible uses.
                SetVisible(p.showCommand != 0);
            }
            return true;
        }
        case kOldSettingsRecord: {
            const std::string name = reader->ReadString();
            const long x = reader->ReadLong();
            const long y = reader->ReadLong();
            const long style = reader->ReadLong();
            const long n = reader->ReadLong();
            if (n < 0) ThrowCVException(strings::kFileContainsErrors);
            struct Stored {
                bool autoScale;
                double min, max;
            };
            std::vector<Stored> stored;
            // This layout holds no entry for column 0, so n columns come with n - 1 entries and
            // column i is found at i - 1.
            for (long i = 1; i < n; ++i) {
                reader->ReadLong();  // no longer used
                Stored s;
                s.autoScale = reader->ReadBool();
                s.min = reader->ReadReal();
                s.max = reader->ReadReal();
                stored.push_back(s);
            }
            // An empty name leaves the meter's present one.
            if (!name.empty() && meter_) meter_->SetName(name);
            displayMode_ = (style == 2 || style == 3) ? kGraph : kDigital;
            for (long i = 1; i < n; ++i) {
                const Stored& s = stored[static_cast<size_t>(i - 1)];
                GetColumnAxis(i).autoScale = s.autoScale;
                // Goes through the setters with `apply`, so the drawn range follows without a
                // separate computation.
                SetColumnMin(i, s.min, true);
                SetColumnMax(i, s.max, true);
            }
            placement_.x = static_cast<int>(x);
            placement_.y = static_cast<int>(y);
            if (frame_) frame_->Move(placement_.x, placement_.y);
            return true;
        }
        case kOldSizeRecord: {
            const long w = reader->ReadLong();
            const long h = reader->ReadLong();
            placement_.width = static_cast<int>(w);
            placement_.height = static_cast<int>(h);
            if (frame_) frame_->Resize(placement_.width, placement_.height);
            return true;
        }
        default:
            return TDocItem::ReadRecord(kind, reader);
    }
}

bool CMeterView::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kSettingsRecord:
            writer->WriteInt(displayMode_ == kGraph ? 2 : 1);
            // The count has to equal the number of groups written below, and each group keeps the
            // order ReadRecord expects: label, automatic flag, min, max.
            writer->WriteInt(static_cast<int>(GetAxisCount()));
            for (long i = 0; i < GetAxisCount(); ++i) {
                const MeterAxis& a = axes_[static_cast<size_t>(i)];
                writer->WriteString(meter_ ? meter_->GetColumnLabel(i) : std::string());
                writer->WriteBool(a.autoScale);
                writer->WriteReal(a.min);
                writer->WriteReal(a.max);
            }
            return true;
        case kVisibilityRecord:
            writer->WriteInt(static_cast<int>(GetAxisCount()));
            for (long i = 0; i < GetAxisCount(); ++i) writer->WriteInt(meter_ && meter_->IsColumnVisible(i) ? 1 : 0);
            return true;
        case kPlacementRecord: {
            // An open window knows where it was moved to, so its placement comes before the
            // remembered one.
            MeterPlacement p = frame_ ? frame_->GetPlacement() : placement_;
            writer->WriteInt(p.showCommand);
            writer->WriteInt(p.x);
            writer->WriteInt(p.y);
            writer->WriteInt(p.width);
            writer->WriteInt(p.height);
            return true;
        }
        default:
            return TDocItem::WriteRecord(kind, writer);
    }
}

void CMeterView::WriteRecords(ObjectStreamWriter* writer) {
    if (meter_) {
        // Settings go before visibility: reading them creates the columns, and visibility flags
        // are applied only to columns that exist. All three records are written for the meter, so
        // a view without one adds none of its own.
        writer->WriteRecord(meter_, kSettingsRecord, 0);
        writer->WriteRecord(meter_, kVisibilityRecord, 0);
        writer->WriteRecord(meter_, kPlacementRecord, 0);
    }
    TDocItem::WriteRecords(writer);
}

// --- Attributes

bool CMeterView::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    const long fixed = ColumnOfTag(attribute, kFixedAttributes);
    if (fixed >= 0) {
        if (!HasAxis(fixed)) return TDocItem::GetBoolAttr(attribute, value, editable);
        // The attribute says "fixed" while the axis stores "automatic", hence the negation here
        // and in SetBoolAttr.
        if (value) *value = !axes_[static_cast<size_t>(fixed)].autoScale;
        return true;
    }
    if (attribute == FourCC(kDigitalAttribute) || attribute == FourCC(kGraphAttribute)) {
        // Compares two truths: in digital mode the digital tag gives true == true and the graph
        // tag true == false.
        if (value) *value = (displayMode_ == kDigital) == (attribute == FourCC(kDigitalAttribute));
        return true;
    }
    if (attribute == FourCC(kShownAttribute)) {
        if (value) *value = IsVisible();
        return true;
    }
    return TDocItem::GetBoolAttr(attribute, value, editable);
}

bool CMeterView::SetBoolAttr(FourCC attribute, bool value) {
    const long fixed = ColumnOfTag(attribute, kFixedAttributes);
    if (fixed >= 0) {
        if (!HasAxis(fixed)) return TDocItem::SetBoolAttr(attribute, value);
        SetColumnAuto(fixed, !value);
        return true;
    }
    if (attribute == FourCC(kDigitalAttribute)) {
        // The two modes work like radio buttons: setting one to true switches, while false is
        // accepted and changes nothing.
        if (value) SetDisplayMode(kDigital);
        return true;
    }
    if (attribute == FourCC(kGraphAttribute)) {
        if (value) SetDisplayMode(kGraph);
        return true;
    }
    if (attribute == FourCC(kShownAttribute)) {
        SetVisible(value);
        return true;
    }
    return TDocItem::SetBoolAttr(attribute, value);
}

bool CMeterView::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                             bool* editable) {
    const long lower = ColumnOfTag(attribute, kMinAttributes);
    const long upper = ColumnOfTag(attribute, kMaxAttributes);
    const long i = lower >= 0 ? lower : upper;
    // A tag of neither table, or for a column the view does not have, is left to the base class.
    if (i < 0 || !HasAxis(i)) return TDocItem::GetRealAttr(attribute, value, min, max, dimension, editable);
    const MeterAxis& a = axes_[static_cast<size_t>(i)];
    double v;
    // Unset limits are infinite inside, so they are reported as the ends GetDrawRange would use: 0
    // below, and 1 for x or 10 for y above.
    if (lower >= 0)
        v = std::isfinite(a.min) ? a.min : 0.0;
    else
        v = std::isfinite(a.max) ? a.max : (i == 0 ? 1.0 : 10.0);
    if (value) *value = v;
    if (dimension) *dimension = ColumnDimension(i);
    return true;
}

bool CMeterView::SetRealAttr(FourCC attribute, double value) {
    const long lower = ColumnOfTag(attribute, kMinAttributes);
    const long upper = ColumnOfTag(attribute, kMaxAttributes);
    const long i = lower >= 0 ? lower : upper;
    if (i < 0 || !HasAxis(i)) return TDocItem::SetRealAttr(attribute, value);
    // Stored without `apply`: the limit of an automatic axis must not move the drawn range by
    // itself.
    if (lower >= 0)
        SetColumnMin(i, value, false);
    else
        SetColumnMax(i, value, false);
    // Only fixed axes bring the new limit into the drawn range, x by itself and y through the
    // union of the fixed columns.
    if (i == 0 && !axes_[0].autoScale) ComputeRangeX();
    if (AnyYFixed()) UnionOfFixedY();
    Repaint();
    return true;
}
