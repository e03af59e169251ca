#pragma once
// A world object with one attribute of each value type, saved in one record,
// for the attribute records and the value-edit dialog. Its control ids are
// its attribute tags. Locking it makes the length read-only and withdraws
// the "bump" operation. Every change it takes is announced ("VaLu").

#include <cstdint>
#include <limits>
#include <string>

#include "core/ColorRGB.h"
#include "core/FourCC.h"
#include "core/TFormulaField.h"
#include "core/TWorldObject.h"

class TWorld;

namespace edit_test {

class ValueObject : public TWorldObject {
public:
    static constexpr FourCC kLength{1500u};  // real, a length
    static constexpr FourCC kLocked{1501u};  // bool
    static constexpr FourCC kCount{1502u};   // long
    static constexpr FourCC kLabel{1503u};   // text
    static constexpr FourCC kBump{1504u};    // operation: count + 1
    static constexpr FourCC kTint{1505u};    // colour
    static constexpr FourCC kLoad{1506u};    // formula, a length
    static constexpr long kValuesRecord = 20001;
    static constexpr FourCC kChangedNotice{"VaLu"};

    void WriteClassTag(ObjectStreamWriter* writer) override { writer->WriteTag(FourCC("VObj")); }
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    // Setting the length also sets it on the partner.
    void AddAttributeTargets(FourCC attribute, ObjectArray* list) override;

    bool GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                     bool* editable) override;
    bool SetRealAttr(FourCC attribute, double value) override;
    bool GetBoolAttr(FourCC attribute, bool* value, bool* editable) override;
    bool SetBoolAttr(FourCC attribute, bool value) override;
    bool GetLongAttr(FourCC attribute, int32_t* value, bool* editable) override;
    bool SetLongAttr(FourCC attribute, int32_t value) override;
    bool GetStringAttr(FourCC attribute, std::string* value, bool* editable) override;
    bool SetStringAttr(FourCC attribute, const std::string& value) override;
    bool GetColorAttr(FourCC attribute, ColorRGB* value, bool* editable) override;
    bool SetColorAttr(FourCC attribute, const ColorRGB* value) override;
    bool GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max, TDimensionCode* dimension,
                        bool* editable) override;
    bool SetFormulaAttr(FourCC attribute, const TFormulaField* value) override;
    bool GetDoAttr(FourCC attribute) override;
    bool SetDoAttr(FourCC attribute) override;

    double length = 0.25;
    // The range the length reports (not enforced by the setter).
    double lengthMin = -std::numeric_limits<double>::infinity();
    double lengthMax = std::numeric_limits<double>::infinity();
    bool locked = false;
    int32_t count = 3;
    std::string label = "plain";
    ColorRGB tint{0.0, 0.0, 1.0};
    TFormulaField load{2.0};
    // The range the load reports.
    double loadMin = -std::numeric_limits<double>::infinity();
    double loadMax = std::numeric_limits<double>::infinity();
    ValueObject* partner = nullptr;
};

// A new value object added to the world.
ValueObject* AddValueObject(TWorld& world);

}  // namespace edit_test
