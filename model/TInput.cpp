#include "model/TInput.h"

#include <algorithm>
#include <cmath>

#include "core/AttributeHandler.h"
#include "core/CoreClasses.h"
#include "core/StringHelpers.h"
#include "core/Tags.h"
#include "model/RunServices.h"
#include "model/TInputMgr.h"
#include "model/TWorld.h"

namespace {

// Attributes of the input's property page.
const FourCC kValueAttribute(1381u);
const FourCC kMaximumAttribute(1383u);
const FourCC kMinimumAttribute(1402u);

constexpr int kInputKindLine = 11;

// Whether the range and the steps give the slider anything to map.
bool HasSliderScale(double minimum, double maximum, long steps) {
    const double range = maximum - minimum;
    return steps >= 1 && range > 0.0 && std::isfinite(range);
}
}  // namespace

TInput::TInput() {
    // Moving a slider must not throw away the run it steers.
    NoRewindAttributeSet::Add(kValueAttribute, &ObjectIsA<TInput>);
    if (InputSliderFactory* factory = GetInputSliderFactory()) slider_ = factory->CreateSlider(*this);
}

TInput::~TInput() {
    slider_.reset();
    StopObservingManager();
}

std::unique_ptr<TaggedObject> TInput::CreateObject() { return std::make_unique<TInput>(); }

const ClassTagEntry& TInput::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kInpt));
    return entry;
}

void TInput::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kInpt); }

void TInput::GetBaseName(std::string& out) const {
    TWorldObject::GetBaseName(out);
    out = "input" + out;
}

void TInput::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(TWorldObject::kObjectKindNames, kInputKindLine);
    out = name;
}

// --- Value and range

void TInput::SetValue(double value) {
    if (!(value < value_) && !(value > value_)) return;
    value_ = value;
    AnnounceChange(nullptr, tags::kInputValueChanged);
    if (manager_) manager_->OnInputChanged(this);
    // A frame being shown again puts its value back; that must not erase
    // the run it belongs to.
    if (restoring_) return;
    if (RunHistoryServices* history = FindRunHistory(GetWorldOf(this)))
        if (history->GetCurrentFrame() == 0) history->EraseHistory();
}

void TInput::SetMinimum(double minimum) {
    minimum_ = minimum;
    if (minimum_ > maximum_) maximum_ = minimum_;
    AnnounceChange(nullptr, tags::kInputRangeChanged);
    TakeValueIntoRange();
}

void TInput::SetMaximum(double maximum) {
    maximum_ = maximum;
    if (maximum_ < minimum_) minimum_ = maximum_;
    AnnounceChange(nullptr, tags::kInputRangeChanged);
    TakeValueIntoRange();
}

// A range moved past the value takes it along to the nearer end: whatever
// changes the range (the Input page, a script, an inserted input) never
// leaves the value outside what the slider and the page show. A value typed
// into the slider's field may still lie outside until the range changes.
void TInput::TakeValueIntoRange() {
    if (value_ < minimum_)
        SetValue(minimum_);
    else if (value_ > maximum_)
        SetValue(maximum_);
}

void TInput::SetSteps(long steps) {
    steps_ = steps;
    AnnounceChange(nullptr, tags::kInputStepsChanged);
}

long TInput::GetSliderPosition(double value) const {
    if (!HasSliderScale(minimum_, maximum_, steps_)) return 0;
    const double fraction = (value - minimum_) / (maximum_ - minimum_);
    const double position = std::trunc(static_cast<double>(steps_) * fraction);
    // The thumb stays on the trackbar: a value beyond the range sits at the
    // nearer end.
    if (!(position > 0.0)) return 0;
    if (position >= static_cast<double>(steps_)) return steps_;
    return static_cast<long>(position);
}

double TInput::GetSliderValue(long position) const {
    if (!HasSliderScale(minimum_, maximum_, steps_)) return value_;
    position = std::clamp(position, 0L, steps_);
    return minimum_ + static_cast<double>(position) * ((maximum_ - minimum_) / static_cast<double>(steps_));
}

// --- Slider window

void TInput::SetVisible(bool visible) {
    if (slider_) slider_->ShowSlider(visible);
}

bool TInput::IsVisible() const { return slider_ && slider_->IsShown(); }

void TInput::EnableSlider(bool enable) {
    if (slider_) slider_->EnableControls(enable);
}

// --- Document

void TInput::StopObservingManager() {
    if (manager_) manager_->RemoveObserver(this, false);
    manager_ = nullptr;
}

void TInput::SetSubject(TWorldObject* world) {
    TWorldObject::SetSubject(world);
    auto* document = dynamic_cast<TWorld*>(world);
    if (!document) return;
    auto* manager = dynamic_cast<TInputMgr*>(document->GetObjectByTag(TInputMgr::kInputManagerTag));
    if (manager != manager_) {
        StopObservingManager();
        manager_ = manager;
        if (manager_) manager_->AddObserver(this, false);
    }
    if (manager_) manager_->AddInput(this);
}

void TInput::OnObjectDeleted(Observable* object, bool flag) {
    if (manager_ && object == static_cast<Observable*>(manager_)) manager_ = nullptr;
    TWorldObject::OnObjectDeleted(object, flag);
}

// --- Records

bool TInput::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kValueRecord:
            SetValue(reader->ReadReal());
            return true;
        case kRangeRecord: {
            const double a = reader->ReadReal();
            const double b = reader->ReadReal();
            // A range stored upside down is read the right way up.
            minimum_ = b < a ? b : a;
            maximum_ = b < a ? a : b;
            AnnounceChange(nullptr, tags::kInputRangeChanged);
            return true;
        }
        case kStepsRecord:
            SetSteps(reader->ReadLong());
            return true;
        case kRecordedRecord: {
            const long count = reader->ReadLong();
            std::vector<double> values;
            // Grown value by value, so a count beyond the record's data ends
            // in the reader's error rather than in a huge allocation.
            for (long i = 0; i < count; ++i) values.push_back(reader->ReadReal());
            recorded_ = std::move(values);
            return true;
        }
        default:
            return TWorldObject::ReadRecord(kind, reader);
    }
}

bool TInput::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kValueRecord:
            writer->WriteReal(value_);
            return true;
        case kRangeRecord:
            writer->WriteReal(minimum_);
            writer->WriteReal(maximum_);
            return true;
        case kStepsRecord:
            writer->WriteInt(static_cast<int>(steps_));
            return true;
        case kRecordedRecord:
            writer->WriteInt(static_cast<int>(recorded_.size()));
            for (double v : recorded_) writer->WriteReal(v);
            return true;
        default:
            return TWorldObject::WriteRecord(kind, writer);
    }
}

void TInput::WriteRecords(ObjectStreamWriter* writer) {
    for (long kind : {kValueRecord, kRangeRecord, kStepsRecord, kRecordedRecord}) writer->WriteRecord(this, kind, 0);
    TWorldObject::WriteRecords(writer);
}

// --- Frame history

long TInput::GetStateValueCount() { return TWorldObject::GetStateValueCount() + 1; }

long TInput::StoreFrameState(long frame, const double* values) {
    if (frame >= 0) {
        const size_t index = static_cast<size_t>(frame);
        if (recorded_.size() <= index) {
            recorded_.resize(index + 1, 0.0);
            newestUnshownFrame_ = frame;
        }
        recorded_[index] = values[0];
    }
    return TWorldObject::StoreFrameState(frame, values + 1) + 1;
}

long TInput::LoadFrameState(long frame, double* values) {
    const bool recorded = frame >= 0 && static_cast<size_t>(frame) < recorded_.size();
    values[0] = recorded ? recorded_[static_cast<size_t>(frame)] : 0.0;
    return TWorldObject::LoadFrameState(frame, values + 1) + 1;
}

long TInput::RequestStateVariables(StateRequestList* list) {
    std::string name;
    GetBaseName(name);
    list->AddStateVariable(name);
    return TWorldObject::RequestStateVariables(list) + 1;
}

void TInput::RestoreFrame(long frame) {
    TWorldObject::RestoreFrame(frame);
    const long recordedCount = static_cast<long>(recorded_.size());
    // A frame shown as it arrives from a run keeps the value the user set
    // while the engine computed it: the engine used the one before (which
    // the frame records), the next frame uses the new one.
    const bool arriving = frame == newestUnshownFrame_;
    newestUnshownFrame_ = -1;
    if (frame >= 0 && frame < recordedCount && !arriving) {
        restoring_ = true;
        try {
            SetValue(recorded_[static_cast<size_t>(frame)]);
        } catch (...) {
            restoring_ = false;
            throw;
        }
        restoring_ = false;
    }
    // An earlier frame of a recorded run cannot be steered any more.
    EnableSlider(frame == 0 || frame >= recordedCount - 1);
}

void TInput::EraseHistoryAfter(long frame) {
    const size_t keep = frame < 0 ? 0 : static_cast<size_t>(frame) + 1;
    if (recorded_.size() > keep) recorded_.resize(keep);
    if (newestUnshownFrame_ > frame) newestUnshownFrame_ = -1;
    EnableSlider(true);
    // The root part announces "hIst", once the values above are cut.
    TWorldObject::EraseHistoryAfter(frame);
}

// --- Attributes

bool TInput::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                         bool* editable) {
    if (attribute == kValueAttribute) {
        *value = value_;
        *min = minimum_;
        *max = maximum_;
        return true;
    }
    if (attribute == kMaximumAttribute) {
        *value = maximum_;
        *min = minimum_;
        return true;
    }
    if (attribute == kMinimumAttribute) {
        *value = minimum_;
        *max = maximum_;
        return true;
    }
    return TWorldObject::GetRealAttr(attribute, value, min, max, dimension, editable);
}

bool TInput::SetRealAttr(FourCC attribute, double value) {
    if (attribute == kValueAttribute) {
        SetValue(value);
        return true;
    }
    if (attribute == kMaximumAttribute) {
        SetMaximum(value);
        return true;
    }
    if (attribute == kMinimumAttribute) {
        SetMinimum(value);
        return true;
    }
    return TWorldObject::SetRealAttr(attribute, value);
}
