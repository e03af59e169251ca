/*
 * Holds the ambient, diffuse and specular numbers of a surface as an item of a world object.
 * Attribute edits and record reads both go through Set, which stores all three and then announces
 * "surf" once, so a listener never sees a half-updated set. Unrecognised attributes and records go
 * on to TDocItem.
 */
#include "model/TBodySurface.h"

#include "core/Tags.h"
#include "core/TWorldObject.h"

namespace {
const FourCC kSurfaceNotice("surf");
}  // namespace

TBodySurface::TBodySurface(TWorldObject* owner) : TDocItem(owner) {}

void TBodySurface::Set(double ambient, double diffuse, double specular) {
    ambient_ = ambient;
    diffuse_ = diffuse;
    specular_ = specular;
    // Announced even when the numbers are unchanged, since no comparison is made.
    AnnounceChange(kSurfaceNotice);
}

bool TBodySurface::GetRealAttr(FourCC attribute, double* value, double* min, double* max,
                               TDimensionCode* dimension, bool* editable) {
    if (attribute == tags::kAmbient)
        *value = ambient_;
    else if (attribute == tags::kDiffuse)
        *value = diffuse_;
    else if (attribute == tags::kSpecular)
        *value = specular_;
    else
        return TDocItem::GetRealAttr(attribute, value, min, max, dimension, editable);
    *min = 0.0;
    *dimension = kDimNone;
    return true;
}

bool TBodySurface::SetRealAttr(FourCC attribute, double value) {
    // Set takes all three numbers, so the two not being edited are passed back as they stand.
    if (attribute == tags::kAmbient)
        Set(value, diffuse_, specular_);
    else if (attribute == tags::kDiffuse)
        Set(ambient_, value, specular_);
    else if (attribute == tags::kSpecular)
        Set(ambient_, diffuse_, value);
    else
        return TDocItem::SetRealAttr(attribute, value);
    return true;
}

bool TBodySurface::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kSurfaceRecord) return TDocItem::ReadRecord(kind, reader);
    const double ambient = reader->ReadReal();
    // The stored order is ambient, specular, diffuse, unlike the parameter order of Set. A record
    // of 0.2, 0.5, 0.8 gives specular 0.5 and diffuse 0.8; WriteRecord must keep the same order.
    const double specular = reader->ReadReal();
    const double diffuse = reader->ReadReal();
    Set(ambient, diffuse, specular);
    return true;
}

bool TBodySurface::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kSurfaceRecord) return TDocItem::WriteRecord(kind, writer);
    writer->WriteReal(ambient_);
    writer->WriteReal(specular_);
    writer->WriteReal(diffuse_);
    return true;
}

void TBodySurface::WriteRecords(ObjectStreamWriter* writer) {
    // The record is written on behalf of the owner, so an item without one skips it and writes
    // just the base records.
    if (GetOwner()) writer->WriteRecord(GetOwner(), kSurfaceRecord, 0);
    TDocItem::WriteRecords(writer);
}
