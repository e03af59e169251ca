#pragma once
// The drawing colour of a 3D object or a constraint, kept as a document item
// of its owner. ColorItem holds one fixed colour; ColorHistory lets each
// channel be a formula that the engine evaluates every computed frame, and
// keeps the colour of every frame so that stepping through a run shows the
// colours again.

#include <cstdint>
#include <vector>

#include "core/ColorRGB.h"
#include "core/ReferenceFormula.h"
#include "core/TDocItem.h"

class ColorItem : public TDocItem {
public:
    // The colour with its channels as doubles, three reals.
    static constexpr long kColorRecord = 10008;
    // Older files: three longs as 16-bit channels.
    static constexpr long kColor16Record = 10007;
    // Older files: a packed 16-bit colour.
    static constexpr long kPackedColorRecord = 10000;

    ColorItem(TWorldObject* owner, const ColorRGB& initial);

    const ColorRGB& GetColor() const { return color_; }
    // Stores a differing colour and announces "LKcl" through the owner.
    virtual void SetColor(const ColorRGB& color);

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

    // "RGB_" 1038: the colour; "DO__" 1038: the colour chooser.
    bool GetColorAttr(FourCC attribute, ColorRGB* value, bool* editable) override;
    bool SetColorAttr(FourCC attribute, const ColorRGB* value) override;
    bool GetDoAttr(FourCC attribute) override;
    bool SetDoAttr(FourCC attribute) override;

private:
    ColorRGB color_;
};

// The system colour chooser, preset with a packed colour; true when the user
// confirmed, with the chosen colour in `color`. The shell installs it; without
// one the colour command changes nothing.
using ColorChooser = bool (*)(ColorRef* color);
void SetColorChooser(ColorChooser chooser);
// The installed chooser, or null.
ColorChooser GetColorChooser();

class ColorHistory : public ColorItem {
public:
    // The channel formulas: 1009. The per-frame colours: 1010 (documents only).
    static constexpr long kChannelsRecord = 1009;
    static constexpr long kHistoryRecord = 1010;

    enum Channel { kRed = 0, kGreen = 1, kBlue = 2 };

    // Each channel starts as the fixed number of the initial colour's channel.
    ColorHistory(TWorldObject* owner, const ColorRGB& initial);

    const ReferenceFormula& GetChannel(Channel channel) const { return channels_[channel]; }
    // Gives the channel a new field. False, with nothing changed, when the
    // field equals the current one. Otherwise the history is emptied, "LKcl"
    // (and "engX" when a formula came or went) is announced, and
    // channelValue (when given) receives the value the colour should show for
    // the channel: the number, or 0.5 for a formula not evaluated yet.
    bool SetChannel(Channel channel, const TFormulaField& value, double* channelValue);
    // Every channel becomes the fixed number of the colour's component.
    void SetColor(const ColorRGB& color) override;

    // The number of channels that are formulas.
    long GetFormulaChannelCount() const;
    // Frames stored so far (including frames skipped over, which show
    // nothing).
    long GetHistorySize() const { return static_cast<long>(history_.size()); }
    // The colour stored for a frame, and whether one was stored there.
    bool GetStoredColor(long frame, ColorRGB* color) const;

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;

    // One value per formula channel, in the order red, green, blue.
    void EraseHistoryAfter(long frame) override;
    void RestoreFrame(long frame) override;
    long GetStateValueCount() override;
    long StoreFrameState(long frame, const double* values) override;
    long LoadFrameState(long frame, double* values) override;
    long RequestStateVariables(StateRequestList* list) override;

    // "_SV_" 1424, 1425, 1426: the red, green and blue channel.
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                        TDimensionCode* dimension, bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;

private:
    struct Entry {
        ColorRGB color;
        // Set for frames that hold a colour: stored in this session, or read
        // from a file (where black meant "nothing stored").
        bool stored = false;
    };

    static bool ChannelOfAttribute(FourCC attribute, Channel* channel);
    void AnnounceColorNotices(bool formulaInvolved);

    ReferenceFormula channels_[3];
    // The channels came from a stream: its colour record follows them.
    bool channelsRead_ = false;
    std::vector<Entry> history_;
};
