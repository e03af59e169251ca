/*
 * Turns the object of a mouse gesture into the text of the coordinate pane. UpdatePane asks the
 * provider for its text; FormatText has the subclass's ComputeValues fill in three values with
 * their dimensions, formats each one and sets them into a format string. The object and its
 * world's units are looked up once, in Bind, so a provider has to be bound again to follow another
 * object.
 */
#include "document/StatusPaneProvider.h"

#include "core/CoordinateFrame.h"
#include "core/StringTable.h"
#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "core/UnitSystemItem.h"
#include "document/MainWindow.h"
#include "model/T3DObject.h"
#include "model/TPlaneObject.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"

namespace {


// Run first by the providers that may return early, so a missing object yields zeros; FormatText
// prints them as ordinary values because it ignores the flags.
void Invalid(bool valid[3], double values[3]) {
    for (int i = 0; i < 3; ++i) {
        valid[i] = false;
        values[i] = 0.0;
    }
}

}  // namespace

TDimensionCode StatusPaneProvider::DimensionCode(int index) const {
    return index >= 0 && index <= 2 ? kDimLength : TDimensionCode();
}

std::string StatusPaneProvider::FormatText() {
    bool valid[3] = {false, false, false};
    double values[3] = {0.0, 0.0, 0.0};
    TDimensionCode dims[3] = {DimensionCode(0), DimensionCode(1), DimensionCode(2)};
    ComputeValues(valid, values, dims);
    std::string texts[3];
    for (int i = 0; i < 3; ++i) {
        // With no unit system the value is printed as a plain decimal, so 2.5 becomes "2.500000".
        if (units_) units_->FormatValue(&texts[i], dims[i], 0, kDigits, values[i]);
        else texts[i] = std::to_string(values[i]);
    }
    // The format strings take their values in order ("%s").
    std::string pattern = LoadStringResource(FormatStringId()).value_or(std::string());
    std::string text;
    int next = 0;
    // Each "%s" takes the next text and other characters are copied, a lone '%' included.
    // "Radius=%s" uses just the first of the three texts, and a fourth "%s" would vanish. A
    // missing format string gives an empty pane.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            if (next < 3) text += texts[next++];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

void StatusPaneProvider::UpdatePane(MainWindow* window, StatusPaneProvider& provider) {
    if (window) window->SetPaneText(kPaneId, provider.FormatText());
}

void StatusPaneProvider::ClearPane(MainWindow* window) {
    if (window) window->SetPaneText(kPaneId, std::string());
}

void StatusPaneProvider::Bind(TWorldObject* object) {
    object_ = object;
    // Cleared before the lookup, so that binding an object without a world does not keep the units
    // of the previous one.
    units_ = nullptr;
    TWorld* world = object ? GetWorldOf(object) : nullptr;
    if (world) units_ = dynamic_cast<UnitSystemItem*>(world->FindObjectByTag(tags::kUnitSystem));
}

void DragStatusPane::ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) {
    Invalid(valid, values);
    for (int i = 0; i < 3; ++i) dims[i] = DimensionCode(i);
    auto* object = dynamic_cast<T3DObject*>(GetObject());
    if (!object) return;
    CoordinateFrame frame;
    // A parent makes the local frame win even when a plane is set. The local frame also serves
    // when there is neither, so plane_ is used only when it is not null.
    if (object->GetParent() || !plane_) frame = object->GetLocalFrame();
    else plane_->GetFrameRelativeTo(frame, object);
    for (int i = 0; i < 3; ++i) {
        values[i] = frame.GetOrigin()[i];
        valid[i] = true;
    }
}

void SketchStatusPane::ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) {
    Invalid(valid, values);
    for (int i = 0; i < 3; ++i) dims[i] = DimensionCode(i);
    auto* object = dynamic_cast<T3DObject*>(GetObject());
    // With the flag off the zeros from Invalid stand.
    if (!object || !flag_) return;
    TBoundingBox box;
    object->GetBoundingBox(box);
    for (int i = 0; i < 3; ++i) {
        // Sizes, not positions: a box from -1 to 3 on an axis reads 4.
        values[i] = box.Max()[i] - box.Min()[i];
        valid[i] = true;
    }
}

void SingleValueStatusPane::ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) {
    Invalid(valid, values);
    for (int i = 0; i < 3; ++i) dims[i] = DimensionCode(i);
    // Only the first value is filled in, as the radius format has one place; an object that is not
    // a sphere reads 0.
    if (auto* sphere = dynamic_cast<TSphereBody*>(GetObject())) {
        values[0] = sphere->GetRadius();
        valid[0] = true;
    }
}

// FormatText reaches this through the virtual call, so the values are formatted as angles instead
// of lengths.
TDimensionCode RotationStatusPane::DimensionCode(int index) const {
    return index >= 0 && index <= 2 ? kDimAngle : TDimensionCode();
}

void RotationStatusPane::ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) {
    Invalid(valid, values);
    for (int i = 0; i < 3; ++i) dims[i] = DimensionCode(i);
    auto* object = dynamic_cast<T3DObject*>(GetObject());
    if (!object) return;
    for (int i = 0; i < 3; ++i) {
        values[i] = object->GetLocalFrame().GetOrientation().GetAngle(i);
        valid[i] = true;
    }
}

// The point is reported even when no object is bound; the object only supplies the units.
void PointerStatusPane::ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) {
    const double point[3] = {point_.x, point_.y, point_.z};
    for (int i = 0; i < 3; ++i) {
        dims[i] = DimensionCode(i);
        values[i] = point[i];
        valid[i] = true;
    }
}

void BlankStatusPane::ComputeValues(bool valid[3], double values[3], TDimensionCode dims[3]) {
    Invalid(valid, values);
    for (int i = 0; i < 3; ++i) dims[i] = DimensionCode(i);
}
