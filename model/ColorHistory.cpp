/*
 * Holds an object's colour in two layers: ColorItem keeps the colour being shown, and ColorHistory
 * adds a formula for each channel and the colours computed per frame. RequestStateVariables names
 * the formula channels to the engine, StoreFrameState takes their values back into the history,
 * and RestoreFrame makes a stored colour the shown one. These calls depend on the same channel
 * order and on the same count of formula channels. Within ColorHistory, ColorItem::SetColor
 * changes only the shown colour, while its own SetColor also replaces the formulas with constants.
 */
#include "model/ColorHistory.h"

#include <atomic>
#include <limits>
#include <optional>

#include "core/CVException.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "core/Vector3.h"

namespace {

const FourCC kColorAttribute(1038u);
const FourCC kRedAttribute(1424u);
const FourCC kGreenAttribute(1425u);
const FourCC kBlueAttribute(1426u);

// Null means that no chooser is installed; SetDoAttr then leaves the colour alone.
std::atomic<ColorChooser> installedChooser{nullptr};

// Returns a reference so that callers can assign to a channel as well as read it. Any channel
// other than red or green is taken as blue.
double& Component(ColorRGB& color, ColorHistory::Channel channel) {
    switch (channel) {
        case ColorHistory::kRed:
            return color.r;
        case ColorHistory::kGreen:
            return color.g;
        default:
            return color.b;
    }
}

constexpr ColorHistory::Channel kChannels[] = {ColorHistory::kRed, ColorHistory::kGreen, ColorHistory::kBlue};

// How many entries of three reals the rest of the current record (after its
// count) can hold. A binary record's length is exact, an empty one included;
// the text form counts tokens, or bytes in a raw body.
long MaxEntriesInRecord(ObjectStreamReader* reader) {
    if (auto* text = dynamic_cast<TObjectStreamTextReader*>(reader)) {
        if (text->IsRawRecord()) return (text->GetRecordCount() - 4) / (3 * 4);
        return (text->GetRecordCount() - 1) / 3;
    }
    if (auto* binary = dynamic_cast<TObjectStreamReader*>(reader)) {
        // The format decides the size of a real: a 52-byte record holds (52 - 4) / 12 = 4 entries
        // with 4-byte reals and 2 with 8-byte ones.
        const long real = binary->GetNumberFormat() == kNumberFormatIE32 ? 4 : 8;
        return (binary->GetCurrentRecordLength() - 4) / (3 * real);
    }
    // Any other reader gives no size to check against, so the count is limited only by not being
    // negative.
    return std::numeric_limits<long>::max();
}

// An engine value outside [0, 1] saturates; one that is not a number at all
// shows as 0 rather than poisoning the colour.
double ClampChannel(double value) {
    // The comparison is negated so that NaN, which is not greater than 0, also ends here. 1.7
    // becomes 1 and -0.2 becomes 0.
    if (!(value > 0.0)) return 0.0;
    return value >= 1.0 ? 1.0 : value;
}

}  // namespace

// --- ColorItem

ColorItem::ColorItem(TWorldObject* owner, const ColorRGB& initial) : TDocItem(owner), color_(initial) {}

void ColorItem::SetColor(const ColorRGB& color) {
    // Setting the same colour again announces nothing, so listeners are not woken for no change.
    if (color == color_) return;
    color_ = color;
    AnnounceChange(tags::kColorChanged);
}

bool ColorItem::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kColorRecord: {
            // The channels are read into locals one statement at a time because C++ leaves the
            // order in which function arguments are evaluated open, and the stream order must
            // hold.
            const double r = reader->ReadReal();
            const double g = reader->ReadReal();
            const double b = reader->ReadReal();
            SetColor(ColorRGB(r, g, b));
            return true;
        }
        case kColor16Record: {
            const long r = reader->ReadLong();
            const long g = reader->ReadLong();
            const long b = reader->ReadLong();
            ColorRGB color;
            color.SetFrom16Bit(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
            SetColor(color);
            return true;
        }
        case kPackedColorRecord: {
            ColorRGB color;
            reader->ReadColor16(color);
            SetColor(color);
            return true;
        }
        default:
            return TDocItem::ReadRecord(kind, reader);
    }
}

bool ColorItem::WriteRecord(long kind, ObjectStreamWriter* writer) {
    // Three record kinds can be read, but only this one is written here; the other two go to the
    // base class.
    if (kind != kColorRecord) return TDocItem::WriteRecord(kind, writer);
    // Text layouts indent the three channels as one value.
    std::optional<TStreamValueScope> scope;
    // The scope lives until the function returns and so spans all three writes. Other writers
    // simply get the bare values.
    if (auto* streamWriter = dynamic_cast<TObjectStreamWriter*>(writer)) scope.emplace(*streamWriter);
    writer->WriteReal(color_.r);
    writer->WriteReal(color_.g);
    writer->WriteReal(color_.b);
    return true;
}

void ColorItem::WriteRecords(ObjectStreamWriter* writer) {
    if (GetOwner()) writer->WriteRecord(GetOwner(), kColorRecord, 0);
    TDocItem::WriteRecords(writer);
}

bool ColorItem::GetColorAttr(FourCC attribute, ColorRGB* value, bool* editable) {
    if (attribute != kColorAttribute) return TDocItem::GetColorAttr(attribute, value, editable);
    *value = color_;
    return true;
}

bool ColorItem::SetColorAttr(FourCC attribute, const ColorRGB* value) {
    if (attribute != kColorAttribute) return TDocItem::SetColorAttr(attribute, value);
    SetColor(*value);
    return true;
}

bool ColorItem::GetDoAttr(FourCC attribute) {
    if (attribute != kColorAttribute) return TDocItem::GetDoAttr(attribute);
    return true;
}

bool ColorItem::SetDoAttr(FourCC attribute) {
    if (attribute != kColorAttribute) return TDocItem::SetDoAttr(attribute);
    // The pointer is loaded once into a local, so a chooser replaced meanwhile cannot change
    // between the test and the call.
    if (ColorChooser chooser = installedChooser.load()) {
        ColorRef chosen = color_.ToCOLORREF();
        // The chooser starts from the current colour and may overwrite it; a false result leaves
        // the item unchanged. An accepted colour has passed through a COLORREF and so has 8 bits
        // per channel.
        if (chooser(&chosen)) SetColor(ColorRGB(chosen));
    }
    return true;
}

void SetColorChooser(ColorChooser chooser) { installedChooser.store(chooser); }

ColorChooser GetColorChooser() { return installedChooser.load(); }

// --- ColorHistory

ColorHistory::ColorHistory(TWorldObject* owner, const ColorRGB& initial)
    : ColorItem(owner, initial),
      channels_{ReferenceFormula(owner), ReferenceFormula(owner), ReferenceFormula(owner)} {
    // The fields are set directly rather than through SetChannel, so construction sends no change
    // notices.
    channels_[kRed].SetValue(initial.r);
    channels_[kGreen].SetValue(initial.g);
    channels_[kBlue].SetValue(initial.b);
}

void ColorHistory::AnnounceColorNotices(bool formulaInvolved) {
    AnnounceChange(tags::kColorChanged);
    // The engine's list of outputs follows the formula channels.
    if (formulaInvolved) AnnounceChange(tags::kEngineChange);
}

// Replaces one channel's formula without touching the colour being shown, which callers update
// themselves. Returns false for an equal value, and then channelValue is not written either.
bool ColorHistory::SetChannel(Channel channel, const TFormulaField& value, double* channelValue) {
    ReferenceFormula& field = channels_[channel];
    if (!(value != field)) return false;
    // This must be worked out before the assignment: going from a formula to a constant also
    // changes the engine's outputs, and afterwards the old field is gone.
    const bool formulaInvolved = field.IsFormula() || value.IsFormula();
    field = value;
    // The stored colours were computed with the old channel and no longer apply.
    history_.clear();
    double shown = field.GetValue();
    // A formula that evaluates to 0, for instance before it has been computed, is shown at half
    // intensity; a constant 0 stays 0.
    if (shown == 0.0 && field.IsFormula()) shown = 0.5;
    if (channelValue) *channelValue = shown;
    AnnounceColorNotices(formulaInvolved);
    return true;
}

void ColorHistory::SetColor(const ColorRGB& color) {
    // Each channel becomes a constant, so any formula is lost, and a channel that really changes
    // also clears the history. Code that must keep the formulas calls ColorItem::SetColor instead.
    SetChannel(kRed, TFormulaField(color.r), nullptr);
    SetChannel(kGreen, TFormulaField(color.g), nullptr);
    SetChannel(kBlue, TFormulaField(color.b), nullptr);
    ColorItem::SetColor(color);
}

// This count is also how many values per frame the object itself exchanges with the engine, before
// those of the base class.
long ColorHistory::GetFormulaChannelCount() const {
    long count = 0;
    for (const ReferenceFormula& field : channels_)
        if (field.IsFormula()) ++count;
    return count;
}

bool ColorHistory::GetStoredColor(long frame, ColorRGB* color) const {
    if (frame < 0 || frame >= GetHistorySize()) return false;
    const Entry& entry = history_[static_cast<size_t>(frame)];
    // The colour is copied even when the entry is not marked as stored, so callers must go by the
    // result. Outside the history nothing is written.
    if (color) *color = entry.color;
    return entry.stored;
}

// --- Records

bool ColorHistory::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kChannelsRecord: {
            for (Channel channel : kChannels) {
                TFormulaField field;
                reader->ReadFormula(field);
                // A changed channel clears the history, so the history record has to follow this
                // one, as WriteRecords arranges.
                SetChannel(channel, field, nullptr);
            }
            // A fixed channel is what the colour shows, as after a change of
            // its attribute: the colour saved last may predate it.
            ColorRGB color = GetColor();
            for (Channel channel : kChannels)
                if (!channels_[channel].IsFormula()) Component(color, channel) = channels_[channel].GetValue();
            ColorItem::SetColor(color);
            // From here on a colour record is read but not applied.
            channelsRead_ = true;
            return true;
        }
        case kHistoryRecord: {
            const long size = reader->ReadLong();
            // Each entry takes three reals; a size the record cannot hold is
            // refused before any memory is taken for it.
            if (size < 0 || size > MaxEntriesInRecord(reader)) ThrowCVException(stream_codes::kRecordMalformed);
            // The entries are collected aside and moved in at the end, so a read that throws
            // leaves the existing history whole.
            std::vector<Entry> read;
            read.reserve(static_cast<size_t>(size));
            for (long i = 0; i < size; ++i) {
                Vector3 v;
                reader->ReadVector(v);
                Entry entry;
                entry.color = ColorRGB(v.X(), v.Y(), v.Z());
                // Files carry no mark: black has always meant "not stored".
                entry.stored = entry.color.ToCOLORREF() != 0;
                read.push_back(entry);
            }
            history_ = std::move(read);
            return true;
        }
        case kColorRecord: {
            // The values are consumed even when they are not used below.
            const double r = reader->ReadReal();
            const double g = reader->ReadReal();
            const double b = reader->ReadReal();
            // With a formula channel the colour shown comes from the formulas
            // and the history, not from the colour saved last; fixed channels
            // read before it are the colour already. Older files have the
            // colour alone.
            if (GetFormulaChannelCount() == 0 && !channelsRead_) SetColor(ColorRGB(r, g, b));
            return true;
        }
        default:
            return ColorItem::ReadRecord(kind, reader);
    }
}

bool ColorHistory::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kChannelsRecord:
            for (const ReferenceFormula& field : channels_) writer->WriteFormula(field);
            return true;
        case kHistoryRecord:
            writer->WriteInt(static_cast<int>(history_.size()));
            // The stored mark is not written; reading works it out again from the colour.
            for (const Entry& entry : history_)
                writer->WriteVector(Vector3(entry.color.r, entry.color.g, entry.color.b));
            return true;
        default:
            return ColorItem::WriteRecord(kind, writer);
    }
}

void ColorHistory::WriteRecords(ObjectStreamWriter* writer) {
    if (TWorldObject* owner = GetOwner()) {
        // Channels go first, then the history, then the colour from the base class. Reading relies
        // on this: channels clear the history, and the colour record checks whether channels came
        // before it.
        writer->WriteRecord(owner, kChannelsRecord, 0);
        // Clipboard copies and undo snapshots leave the computed colours out.
        if (writer->GetPurpose() == kPurposeDocument) writer->WriteRecord(owner, kHistoryRecord, 0);
    }
    ColorItem::WriteRecords(writer);
}

// --- Frame state

void ColorHistory::EraseHistoryAfter(long frame) {
    ColorItem::EraseHistoryAfter(frame);
    // With 10 entries, frame 9 or later changes nothing and frame 3 leaves 4 entries.
    if (frame >= GetHistorySize() - 1) return;
    if (frame < 0)
        history_.clear();
    else
        history_.resize(static_cast<size_t>(frame) + 1);
}

void ColorHistory::RestoreFrame(long frame) {
    ColorRGB stored;
    // Only the colour changes: the channels keep their formulas.
    if (GetStoredColor(frame, &stored)) ColorItem::SetColor(stored);
    ColorItem::RestoreFrame(frame);
}

long ColorHistory::GetStateValueCount() { return GetFormulaChannelCount() + ColorItem::GetStateValueCount(); }

// Takes this object's values from the front of the array and returns how many the whole chain
// used. With formulas on red and blue, values[0] goes to red and values[1] to blue, green comes
// from the current colour, and the base class reads from values + 2. The shown colour does not
// change until RestoreFrame.
long ColorHistory::StoreFrameState(long frame, const double* values) {
    const long own = GetFormulaChannelCount();
    if (own > 0 && frame >= 0) {
        ColorRGB color = GetColor();
        long next = 0;
        for (Channel channel : kChannels)
            if (channels_[channel].IsFormula()) Component(color, channel) = ClampChannel(values[next++]);
        // Storing past the end also creates default entries for the frames skipped.
        if (static_cast<size_t>(frame) >= history_.size()) history_.resize(static_cast<size_t>(frame) + 1);
        history_[static_cast<size_t>(frame)] = Entry{color, true};
    }
    // A refused frame still consumes its values, so the rest of the chain
    // reads its own.
    return own + ColorItem::StoreFrameState(frame, values + own);
}

long ColorHistory::LoadFrameState(long frame, double* values) {
    // The values come from the colour now shown, not from the history; the frame number matters
    // only to the base class.
    ColorRGB color = GetColor();
    long next = 0;
    for (Channel channel : kChannels)
        if (channels_[channel].IsFormula()) values[next++] = Component(color, channel);
    return next + ColorItem::LoadFrameState(frame, values + next);
}

long ColorHistory::RequestStateVariables(StateRequestList* list) {
    long own = 0;
    // The fields are walked in index order here, while StoreFrameState goes through kChannels. The
    // two orders must agree, or a value would land in the wrong channel.
    for (const ReferenceFormula& field : channels_) {
        if (!field.IsFormula()) continue;
        list->AddStateVariable(field.GetText());
        ++own;
    }
    return own + ColorItem::RequestStateVariables(list);
}

// --- Attributes

bool ColorHistory::ChannelOfAttribute(FourCC attribute, Channel* channel) {
    // The channel is written only when the attribute matches one of the three.
    if (attribute == kRedAttribute)
        *channel = kRed;
    else if (attribute == kGreenAttribute)
        *channel = kGreen;
    else if (attribute == kBlueAttribute)
        *channel = kBlue;
    else
        return false;
    return true;
}

bool ColorHistory::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                  TDimensionCode* dimension, bool* editable) {
    Channel channel;
    if (!ChannelOfAttribute(attribute, &channel))
        return ColorItem::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    *value = channels_[channel];
    return true;
}

bool ColorHistory::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    Channel channel;
    if (!ChannelOfAttribute(attribute, &channel)) return ColorItem::SetFormulaAttr(attribute, value);
    double shown = 0.0;
    if (SetChannel(channel, *value, &shown)) {
        ColorRGB color = GetColor();
        // Only the edited channel of the shown colour changes: giving green a formula that
        // evaluates to 0 shows it at 0.5 and leaves red and blue alone.
        Component(color, channel) = shown;
        ColorItem::SetColor(color);
    }
    // An unchanged value also counts as handled, so the base class is not asked.
    return true;
}
