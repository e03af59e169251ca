/*
 * Supplies objects that carry each stream value type through writing and reading. ValueObject
 * lists its record kinds, hands each to the writer, and fills in the bodies in WriteRecord;
 * ReadRecord takes them back with the matching read call. A link needs a second step, since its
 * target arrives later through ResolveReferences. Counters and lists on the objects let a test see
 * which of these calls happened, and RegisterStreamTestClasses ties the tags to the classes.
 */
#pragma once
// World objects for the object-stream tests: an object with one record per
// value kind, a manager and a world to read into.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/ColorRGB.h"
#include "core/CoreClasses.h"
#include "core/MemoryBlock.h"
#include "core/ReferenceFormula.h"
#include "core/TGroup.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"
#include "core/Vector3.h"

namespace stream_test {

inline constexpr FourCC kValueObjectTag("tSOb");
inline constexpr FourCC kManagerTag("tMgr");
inline constexpr FourCC kWorldTag("Wrld");

// Record kinds of the value object.
enum : long {
    kLongRecord = 1,
    kRealRecord = 2,
    kStringRecord = 3,
    kFormulaRecord = 4,
    kVectorRecord = 5,
    kBlockRecord = 6,
    kRaw64Record = 7,
    kTagRecord = 8,
    kLinkRecord = 9,
    kColorRecord = 10,      // read only: a 16-bit colour
    kMalformedRecord = 11,  // read only: the object rejects the body
};

// Lets unique_ptr end an object through Destroy instead of delete.
struct DestroyDeleter {
    void operator()(Observable* o) const {
        if (o) o->Destroy();
    }
};
template <class T>
using Owned = std::unique_ptr<T, DestroyDeleter>;

class ValueObject : public TWorldObject {
public:
    // The formula is given its owner at construction, and the live count goes up here and down in
    // the destructor.
    ValueObject() : formula(this) { ++live; }
    ~ValueObject() override { --live; }
    // How many value objects exist: a read that fails must leave none behind.
    static inline int live = 0;

    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(kValueObjectTag); }
    void WriteClassTag(ObjectStreamWriter* writer) override {
        writer->WriteTag(kValueObjectTag);
    }

    // The records to write; the root's records are left out unless asked for.
    std::vector<long> recordsToWrite = {kLongRecord, kRealRecord,  kStringRecord, kFormulaRecord, kVectorRecord,
                                        kBlockRecord, kRaw64Record, kTagRecord,    kLinkRecord};
    // When false, the stream holds just the kinds listed above, without those of the base class.
    bool writeRootRecords = true;

    void WriteRecords(ObjectStreamWriter* writer) override {
        if (writeRootRecords) TWorldObject::WriteRecords(writer);
        // Records reach the stream in list order, so a test can reorder, drop or repeat kinds by
        // changing the list.
        for (long kind : recordsToWrite) writer->WriteRecord(this, kind, 0);
    }

    // Writes only the body of one record. Each case must use the counterpart of the call in
    // ReadRecord, or the reader would take the bytes for another type. Returning true reports the
    // kind as handled; other kinds go to the base class.
    bool WriteRecord(long kind, ObjectStreamWriter* out) override {
        ObjectStreamWriter* w = out;
        switch (kind) {
            case kLongRecord: w->WriteLong(longValue); return true;
            case kRealRecord: w->WriteReal(realValue); return true;
            case kStringRecord: w->WriteString(text); return true;
            case kFormulaRecord: w->WriteFormula(formula); return true;
            case kVectorRecord: w->WriteVector(vector); return true;
            case kBlockRecord: w->WriteBlock(&block); return true;
            case kRaw64Record: w->WriteRaw64(raw); return true;
            case kTagRecord: w->WriteTag(tag); return true;
            case kLinkRecord: w->WriteObjectId(link); return true;
            default: return TWorldObject::WriteRecord(kind, out);
        }
    }

    bool ReadRecord(long kind, ObjectStreamReader* in) override {
        ObjectStreamReader* r = in;
        // Noted before the switch, so kinds that are rejected or left to the base class appear in
        // the list too.
        recordsRead.push_back(kind);
        switch (kind) {
            case kLongRecord: longValue = r->ReadLong(); return true;
            case kRealRecord: realValue = r->ReadReal(); return true;
            case kStringRecord: text = r->ReadString(); return true;
            case kFormulaRecord: r->ReadFormula(formula); return true;
            case kVectorRecord: r->ReadVector(vector); return true;
            case kBlockRecord: r->ReadBlock(&block); return true;
            case kRaw64Record: raw = r->ReadRaw64(); return true;
            case kTagRecord: r->ReadTag(tag); return true;
            // Does not set link: the target may not have been read yet. The 1 is the field number
            // by which ResolveReferences recognises this reference.
            case kLinkRecord: r->ReadObjectReference(this, 1); return true;
            case kColorRecord: r->ReadColor16(color); return true;
            // There is no return because the throw leaves the function; without it control would
            // run on into the default case.
            case kMalformedRecord: ThrowCVException(stream_codes::kRecordMalformed);
            default: return TWorldObject::ReadRecord(kind, in);
        }
    }

    // Counts each resolved link, even when the target is null, and then passes every call on to
    // the base class.
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override {
        if (kind == kLinkRecord && field == 1) {
            link = target;
            ++linksResolved;
        }
        TWorldObject::ResolveReferences(reader, kind, field, target);
    }

    void CompleteLoading(ObjectStreamReader* /*reader*/) override { ++completed; }

    long longValue = 0;
    double realValue = 0.0;
    std::string text;
    ReferenceFormula formula;
    Vector3 vector;
    MemoryBlock block;
    uint64_t raw = 0;
    FourCC tag;
    // Points at another object without owning it; the destructor leaves it alone.
    TWorldObject* link = nullptr;
    ColorRGB color;
    int linksResolved = 0;
    int completed = 0;
    std::vector<long> recordsRead;
};

class TestManager : public TGroup {
public:
    TestManager() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(kManagerTag); }
    void WriteClassTag(ObjectStreamWriter* writer) override {
        writer->WriteTag(kManagerTag);
    }
};

class TestWorld : public TGroup, public LoadingObjectsReceiver {
public:
    TestWorld() : TGroup(false, true) {}
    // Ends the children together with the world, so pointers to them must not be used after the
    // world is gone.
    ~TestWorld() override { DestroyAllChildren(); }
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(kWorldTag); }
    void SetLoadingObjects(const ObjectArray* objects) override {
        // Stores -1 for null, because an empty array already gives 0.
        loadingCalls.push_back(objects ? objects->GetCount() : -1);
    }
    std::vector<long> loadingCalls;  // the count handed over, -1 for null
};

// Makes the value and manager classes known under their tags, next to the core ones. Call it
// before reading a stream that should build these objects.
inline void RegisterStreamTestClasses() {
    RegisterCoreClasses();
    RegisterWorldObjectClass();
    ClassRegistry::Global().Register(kValueObjectTag, FourCC("_CV_"), false, &MakeTaggedObject<ValueObject>);
    ClassRegistry::Global().Register(kManagerTag, FourCC("_CV_"), false, &MakeTaggedObject<TestManager>);
}

// A plain object of the value class, made the way the program makes objects.
inline Owned<ValueObject> MakeValueObject(int32_t id) {
    Owned<ValueObject> object(new ValueObject);
    object->SetId(id);
    return object;
}

// The bytes of a finished stream.
inline std::vector<unsigned char> BytesOf(const MemoryBlock& block) {
    // Copies the bytes, so the result stays valid when the block changes or goes away.
    return std::vector<unsigned char>(block.Data(), block.Data() + block.GetSize());
}

}  // namespace stream_test
