#pragma once
// What persistent objects see of the tagged object stream while they write
// or read their records. The stream's writer and readers implement these;
// objects never depend on the byte layout.

#include <cstdint>
#include <string>

#include "core/FourCC.h"

class ColorRGB;
class MemoryBlock;
class TFormulaField;
class TWorldObject;
class Vector3;

// A list of engine output variables that objects with per-frame state ask to
// be computed each frame, in the order they later consume the values.
class StateRequestList {
public:
    virtual ~StateRequestList() = default;
    // Adds one variable given as formula text (for example "body[3].a.x").
    virtual void AddStateVariable(const std::string& formulaText) = 0;
};

// The value operations an object uses inside WriteRecord, plus the one entry
// through which an object asks for a record of itself to be written. The
// writer also serves as the request list of the state-variable record.
class ObjectStreamWriter : public StateRequestList {
public:
    // 0 document save, 1 clipboard copy, 2 edit-action change set, 3 engine
    // world description.
    virtual long GetPurpose() const = 0;

    // Opens (or continues) the block of object and writes one record of the
    // given kind, whose body is the object's WriteRecord (kind, writer).
    virtual void WriteRecord(TWorldObject* object, long kind, long word) = 0;

    // A class tag (WriteClassTag is made of these).
    virtual void WriteTag(const FourCC& tag) = 0;
    virtual void WriteInt(int value) = 0;
    virtual void WriteLong(long value) = 0;
    virtual void WriteBool(bool value) = 0;
    virtual void WriteString(const std::string& text) = 0;
    // The identifier of the object, 0 for none.
    virtual void WriteObjectId(const TWorldObject* object) = 0;
    virtual void WriteReal(double value) = 0;
    // A number or formula text, with the flag that tells which.
    virtual void WriteFormula(const TFormulaField& field) = 0;
    virtual void WriteTagValue(uint32_t tag) = 0;
    virtual void WriteRaw64(uint64_t value) = 0;
    virtual void WriteVector(const Vector3& v) = 0;
    virtual void WriteBlock(const MemoryBlock* block) = 0;
};

// The value operations an object uses inside ReadRecord, and the services a
// reader offers to the objects it loads.
class ObjectStreamReader {
public:
    virtual ~ObjectStreamReader() = default;

    virtual long ReadLong() = 0;
    bool ReadBool() { return ReadLong() != 0; }
    virtual std::string ReadString() = 0;
    virtual double ReadReal() = 0;
    virtual void ReadFormula(TFormulaField& field) = 0;
    virtual void ReadTagValue(FourCC& tag) = 0;
    void ReadTag(FourCC& tag) { ReadTagValue(tag); }
    virtual void ReadVector(Vector3& v) = 0;
    // Sizes below 0 or beyond the data are a file error; a null block skips
    // the bytes.
    virtual void ReadBlock(MemoryBlock* block) = 0;
    virtual void ReadColor16(ColorRGB& color) = 0;
    virtual uint64_t ReadRaw64() = 0;
    virtual void ReadBytes(long count, void* buffer) = 0;

    // Passes over the rest of the current record's body.
    virtual void SkipRecord() = 0;

    // The object the stream is read into (usually the world), or null.
    virtual TWorldObject* GetContext() const = 0;

    // Remembers the object as the first, or when that is taken the second,
    // marked object; later calls change nothing.
    virtual void NoteMarkedObject(TWorldObject* object) = 0;

    // Reads an object identifier and queues a reference of holder to it; once
    // every object exists the holder's ResolveReferences receives the target
    // with the current record kind and the field number.
    virtual void ReadObjectReference(TWorldObject* holder, short field) = 0;
    // Queues a reference without an id: the holder is called at resolution
    // with a null target.
    virtual void AddDeferredReference(TWorldObject* holder, short field) = 0;
    // Ids below 1 name nothing; otherwise the loaded objects (by their ids in
    // the stream), the mapped objects, and with includeContext the context's
    // children are searched.
    virtual TWorldObject* FindObjectById(long id, bool includeContext) = 0;

    // Destroys the object once its block has been read to the end: the object
    // must stay alive while the reader still feeds it the block's records.
    virtual void DestroyAfterBlock(TWorldObject* object) = 0;
};
