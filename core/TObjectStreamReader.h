#pragma once
// Reads the tagged object stream back into objects: checks the header,
// creates each object from its class tags through the class registry, hands
// every record to the object's ReadRecord, collects the object references the
// records contain and resolves them once every object exists, then lets the
// objects complete themselves and join the context object (the world or group
// the stream is read into).
//
// Callers call ReadAll and then FinishLoading. Until FinishLoading has added
// them to the context, the objects the reader created are its own: when
// reading fails they are destroyed, and the context gains and loses no child.
//
// Every damaged input ends in an exception: FileException::EndOfFile for a
// read past the end of the data, CVException 1928, 1929 or 1930 otherwise.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/FourCC.h"
#include "core/MemoryBlock.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/ObjectStreamMagic.h"
#include "core/ObservableList.h"
#include "core/Observable.h"
#include "core/TPlacedArray.h"
#include "core/TWorldObject.h"

class ColorRGB;
class TByteStream;
class TFormulaField;
class Vector3;

// A context that wants to know which objects a load is adding (the world:
// its managers look for each other among them while they are being added).
class LoadingObjectsReceiver {
public:
    virtual ~LoadingObjectsReceiver() = default;
    // The objects being added, then null when the additions are over.
    virtual void SetLoadingObjects(const ObjectArray* objects) = 0;
};

// Answers true for a class tag whose blocks are to be skipped.
using StreamTagFilter = bool (*)(FourCC* tag);

class TObjectStreamReader : public ObjectStreamReader, public virtual Observable {
public:
    TObjectStreamReader(TByteStream* stream, TWorldObject* context);
    // Destroys the objects it created that no context took over.
    ~TObjectStreamReader() override;
    TObjectStreamReader(const TObjectStreamReader&) = delete;
    TObjectStreamReader& operator=(const TObjectStreamReader&) = delete;

    TWorldObject* GetContext() const override { return context_; }
    TByteStream* GetStream() const { return stream_; }

    // Reads the whole stream.
    void ReadAll();
    // Resolves the references, completes the objects, makes their ids unique
    // among the context's children and adds them to the context; announces
    // "Done".
    void FinishLoading();

    // --- Values, for the objects' ReadRecord
    long ReadLong() override { return DoReadLong(); }
    std::string ReadString() override;
    double ReadReal() override;
    // A number or formula text, by the flag in front of it.
    void ReadFormula(TFormulaField& field) override;
    void ReadTagValue(FourCC& tag) override;
    void ReadVector(Vector3& v) override;
    void ReadBlock(MemoryBlock* block) override;
    void ReadColor16(ColorRGB& color) override;
    uint64_t ReadRaw64() override;
    // The low byte of a 32-bit value.
    virtual char ReadChar();
    void ReadBytes(long count, void* buffer) override;
    void SkipRecord() override;

    // --- References and services
    void ReadObjectReference(TWorldObject* holder, short field) override;
    void AddDeferredReference(TWorldObject* holder, short field) override;
    void NoteMarkedObject(TWorldObject* object) override;
    void DestroyAfterBlock(TWorldObject* object) override;
    TWorldObject* FindObjectById(long id, bool includeContext) override;

    void SetTagFilter(StreamTagFilter filter) { tagFilter_ = filter; }
    // In merge mode, blocks whose id matches a child of the context (or the
    // context) are read into that child, and ids are kept as they are.
    void SetMergeFlag(bool merge) { merge_ = merge; }
    bool GetMergeFlag() const { return merge_; }

    TWorldObject* GetFirstMarkedObject() const { return marked_[0]; }
    TWorldObject* GetSecondMarkedObject() const { return marked_[1]; }
    // Every object this reader created, in creation order.
    const ObservableList& GetLoadedObjects() const { return *loaded_; }
    // For a context that cannot hold children (or none): after FinishLoading
    // the caller takes the loaded objects over and ends them itself; without
    // this call the reader destroys them with itself.
    void TakeOverLoadedObjects() { handedOver_ = true; }
    long GetCurrentObjectId() const { return currentId_; }
    long GetCurrentRecordKind() const { return recordKind_; }
    // The current record body's length in bytes; 0 when the form does not
    // tell it in advance (a token record of the text form).
    long GetCurrentRecordLength() const { return recordLength_; }
    long GetNumberFormat() const { return numberFormat_; }
    bool GetFormulaFlagSense() const { return formulaFlagSense_; }

    // --- Observable: an object that leaves the loaded list is forgotten, and
    // so is one queued for destruction that goes away before its turn.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

protected:
    virtual void AssignUniqueIds();
    virtual void ReadHeader();
    // Throws the file error (1928) when bad is true.
    virtual void CheckFileError(bool bad);
    virtual long ParseNumberFormat(const std::string& name);
    virtual void GetMagic(FourCC* out) const { *out = kBinaryStreamMagic; }
    virtual TWorldObject* CreateObjectForTag(const FourCC& tag);
    // An existing object (the context or a manager) receives the block of
    // stream id streamId.
    virtual void OnObjectMapped(TWorldObject* /*object*/, long /*streamId*/) {}
    // Reads a record's kind and length; false at the end of the block's
    // records.
    virtual bool NextRecord();
    // After a record's body was read: the position moves to the record's
    // stated end; a body that read past it is a file error.
    virtual void FinishRecord();
    virtual void ResetState();
    virtual bool StreamAtEnd();
    virtual void EndOfStream() {}
    virtual TWorldObject* FindMappedObject(long /*id*/) { return nullptr; }
    // Reads the class tags of a block and answers the object that reads it,
    // or null when the block is to be skipped.
    virtual TWorldObject* ReadObjectHeader();
    virtual void SkipRecordBody(long* start, long* length);
    virtual long DoReadLong();
    virtual void DoReadString(std::string& out);
    // Drops every pointer the reader keeps to the object.
    virtual void ForgetObject(TWorldObject* object);

    // Where the current record's body began.
    long GetRecordStart() const { return recordStart_; }
    // For a reader that reads record headers of its own: the record now
    // current, its body starting at the stream's position. A length of 0
    // stands for one not known before the body is read.
    void SetCurrentRecord(long kind, long length);
    // Old documents' formula text (after its leading backquote) with the unit
    // factors stored after it folded in; reads those factors.
    void ConvertLegacyFormula(std::string& text);

private:
    struct DeferredReference {
        TWorldObject* holder;
        long kind;
        short field;
        long id;
    };

    void ReadBigEndian(void* value, long size);
    void ReadBlocks();
    void EndBlock();
    // Destroys the objects created and not taken over by a context.
    void DiscardLoadedObjects();
    void DestroyObject(TWorldObject* object);
    // Existing objects destroyed once loading finishes, watched meanwhile.
    void QueueDestruction(TWorldObject* object);
    void UnqueueDestruction(TWorldObject* object);
    void ClearDestructionQueue();
    void AddLoadedObjectsToContext();
    void BuildContextIds();
    void ForgetContextIds();
    // Brings childById_ and groupChildByTag_ up to the context's children.
    void IndexContextChildren();
    const ObjectArray* ContextChildren() const;

    TWorldObject* marked_[2] = {nullptr, nullptr};
    std::unique_ptr<ObservableList> loaded_;
    bool merge_ = false;
    TByteStream* stream_;
    TWorldObject* context_;
    std::vector<DeferredReference> deferred_;
    long currentId_ = 0;
    long recordKind_ = -1;
    long recordLength_ = 0;
    long recordStart_ = 0;
    long numberFormat_ = 0;
    StreamTagFilter tagFilter_ = nullptr;
    bool formulaFlagSense_ = false;

    // The object of the block being read and a destruction it asked for.
    TWorldObject* blockObject_ = nullptr;
    bool destroyAfterBlock_ = false;
    // Existing objects (not created by this reader) that asked to be
    // destroyed; they go in FinishLoading, so a failed read removes nothing.
    // Found by the object without a walk: an undo step may queue every
    // object of a document.
    TPlacedArray<TWorldObject, Observable> destroyOnFinish_;
    // The loaded objects by identifier, the first in the list for each, for
    // FindObjectById; rebuilt on the next look-up after the list or one of
    // its objects' identifiers changed.
    std::unordered_map<long, TWorldObject*> loadedIds_;
    bool loadedIdsStale_ = true;
    // The context's children by identifier while references are resolved
    // (FinishLoading), which adds and removes none of them.
    std::unordered_map<long, TWorldObject*> contextIds_;
    bool contextIdsBuilt_ = false;
    // The context's child list, watched while contextIds_ is in use so that
    // a child that goes meanwhile leaves it.
    ObservableList* contextList_ = nullptr;
    // The context's children by identifier and its managers by class tag,
    // the first in the list for each, as the child list stood after
    // indexedChanges_ insertions and removals.
    std::unordered_map<long, TWorldObject*> childById_;
    std::unordered_map<uint32_t, TWorldObject*> groupChildByTag_;
    bool childrenIndexed_ = false;
    unsigned long indexedChanges_ = 0;
    long indexedCount_ = 0;
    // Set once the context took the loaded objects over.
    bool handedOver_ = false;
};

// A reader that also maps ids of the stream to existing objects that
// received a block under another id (the context, managers), so that
// references to those ids find them. The document, the object loader and the
// CAD import read with it.
class TObjectTableReader : public TObjectStreamReader {
public:
    TObjectTableReader(TByteStream* stream, TWorldObject* context) : TObjectStreamReader(stream, context) {}

protected:
    void OnObjectMapped(TWorldObject* object, long streamId) override;
    void ResetState() override;
    TWorldObject* FindMappedObject(long id) override;
    void ForgetObject(TWorldObject* object) override;

private:
    struct Mapping {
        TWorldObject* object;
        long streamId;
    };
    std::vector<Mapping> table_;
};

// Deletes a reader made with new the way an observable ends: through
// Destroy(), which tells its observers first.
struct DestroyReader {
    void operator()(TObjectStreamReader* reader) const { reader->Destroy(); }
};
