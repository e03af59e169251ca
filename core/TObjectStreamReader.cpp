/*
 * Rebuilds world objects from a tagged stream: a header, then blocks holding an identifier, class
 * tags and length-prefixed records, up to the identifier -1. ReadAll finds or makes an object for
 * each block and lets it read its own records, while references are only noted as identifiers.
 * FinishLoading has to follow: it resolves those references, lets the objects complete themselves,
 * settles identifiers and adds the objects to the context. Until that hand-over the loaded objects
 * belong to the reader, which destroys them when a step fails or when it is itself destroyed.
 */
#include "core/TObjectStreamReader.h"

#include <algorithm>
#include <cstring>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/ColorRGB.h"
#include "core/Interruption.h"
#include "core/NumberFormat.h"
#include "core/ObservableList.h"
#include "core/StringTable.h"
#include "core/TByteStream.h"
#include "core/TFormulaField.h"
#include "core/TGroup.h"
#include "core/TObjectStreamWriter.h"
#include "core/Tags.h"
#include "core/Vector3.h"

namespace {

const FourCC kBlankTag("    ");
const FourCC kDoneNotice("Done");

}  // namespace

TObjectStreamReader::TObjectStreamReader(TByteStream* stream, TWorldObject* context)
    : loaded_(std::make_unique<ObservableList>(true)), stream_(stream), context_(context) {
    ThrowIfNull(stream_);
    // The reader observes its own list so that Notify can mark the identifier table stale and
    // forget each object that leaves.
    loaded_->AddObserver(this, true);
}

TObjectStreamReader::~TObjectStreamReader() {
    // The context's list and the queued objects can outlive the reader, so it stops observing them
    // first. Its own list is still observed during the discard, because removals must reach
    // Notify.
    ForgetContextIds();
    ClearDestructionQueue();
    if (!handedOver_) {
        try {
            DiscardLoadedObjects();
        } catch (...) {
        }
    }
    loaded_->RemoveObserver(this, true);
    // The list lets go of its elements; the objects themselves stay.
    loaded_.reset();
}

// --- Reading

void TObjectStreamReader::ReadAll() {
    try {
        ResetState();
        stream_->SetPosition(0);
        // A kind of -1 means no record is open; ReadBlock then bounds a size by the whole stream.
        recordKind_ = -1;
        ReadHeader();
        ReadBlocks();
        EndOfStream();
    } catch (const CVException& e) {
        // The block's object may be the context or one of its children, which the discard does not
        // touch, so the pointer is cleared by hand.
        blockObject_ = nullptr;
        destroyAfterBlock_ = false;
        DiscardLoadedObjects();
        // A malformed-record error without an extra value is replaced by the general damaged-file
        // error: CheckFileError throws here, and the rethrow below serves the other errors.
        if (e.GetCode() == stream_codes::kRecordMalformed && e.GetExtra() == 0) CheckFileError(true);
        throw;
    } catch (...) {
        blockObject_ = nullptr;
        destroyAfterBlock_ = false;
        DiscardLoadedObjects();
        throw;
    }
}

void TObjectStreamReader::ReadBlocks() {
    for (long id = DoReadLong(); id != -1; id = DoReadLong()) {
        // Ids are positive; anything else is damage (the terminator aside).
        CheckFileError(id <= 0);
        currentId_ = id;
        // Null means no tag gave an object, or the filter claimed the block; its records are then
        // passed over one by one.
        blockObject_ = ReadObjectHeader();
        while (NextRecord()) {
            interruption::CheckStream();
            if (blockObject_) {
                blockObject_->ReadRecord(recordKind_, this);
            } else {
                long start = 0;
                long length = recordLength_;
                SkipRecordBody(&start, &length);
            }
            FinishRecord();
        }
        EndBlock();
    }
}

// Carries out a destruction that DestroyAfterBlock put off. Both members are cleared first, so
// nothing refers to the object while it goes. An object the reader loaded is destroyed at once;
// one that was there before waits for FinishLoading, so a failed read leaves it in place.
void TObjectStreamReader::EndBlock() {
    TWorldObject* object = blockObject_;
    const bool destroy = destroyAfterBlock_;
    blockObject_ = nullptr;
    destroyAfterBlock_ = false;
    if (!destroy || !object) return;
    if (loaded_->FindObservable(object))
        DestroyObject(object);
    else
        QueueDestruction(object);
}

void TObjectStreamReader::QueueDestruction(TWorldObject* object) {
    if (destroyOnFinish_.Find(object)) return;
    // Destroying one queued object may take another with it (a constraint
    // goes with its coord): the reader watches them, so none is freed twice.
    object->AddObserver(this, false);
    destroyOnFinish_.Add(object);
}

// Find gives a position counted from 1, so 0 means the object is not queued and nothing is done.
void TObjectStreamReader::UnqueueDestruction(TWorldObject* object) {
    const long found = destroyOnFinish_.Find(object);
    if (!found) return;
    destroyOnFinish_.RemoveAt(found);
    object->RemoveObserver(this, false);
}

// Stops watching the queued objects without destroying them. Each call shortens the array by one,
// which ends the loop.
void TObjectStreamReader::ClearDestructionQueue() {
    while (long count = destroyOnFinish_.GetCount()) UnqueueDestruction(destroyOnFinish_[count]);
}

void TObjectStreamReader::OnObjectDeleted(Observable* object, bool flag) {
    if (const long found = destroyOnFinish_.IndexOfKey(object)) {
        TWorldObject* gone = destroyOnFinish_[found];
        // The entry goes before ForgetObject runs; otherwise UnqueueDestruction would find it and
        // call RemoveObserver on an object that is already being deleted.
        destroyOnFinish_.RemoveAt(found);
        ForgetObject(gone);
    }
    Observable::OnObjectDeleted(object, flag);
}

void TObjectStreamReader::DestroyObject(TWorldObject* object) {
    // Leaving the loaded list ("LRem") makes the reader forget it; for an
    // object not in the list that is done here.
    ForgetObject(object);
    object->Destroy();
}

void TObjectStreamReader::ReadHeader() {
    FourCC tag;
    ReadTagValue(tag);
    FourCC magic;
    GetMagic(&magic);
    if (tag != magic) ThrowCVException(strings::kFileNotCorrectType);

    std::string kind;
    DoReadString(kind);
    // The kind decides which flag value announces formula text in ReadFormula: false for the first
    // pair of names, true for the second.
    if (kind == "Pd3D" || kind == "PD3D")
        formulaFlagSense_ = false;
    else if (kind == "*3D*" || kind == "PD3X")
        formulaFlagSense_ = true;
    else
        ThrowCVException(strings::kFileNotCorrectType);

    std::string version;
    DoReadString(version);
    if (TextToInt(version) > 3) ThrowCVException(strings::kFileVersionTooNew);

    std::string format;
    DoReadString(format);
    numberFormat_ = ParseNumberFormat(format);

    std::string unused;
    // The strings are read although their values are dropped, because the first block's identifier
    // follows directly after them.
    for (int i = 0; i < 5; ++i) DoReadString(unused);  // platform and four spare strings
}

// Callers pass the condition that means damage, so true throws and false lets the read go on.
void TObjectStreamReader::CheckFileError(bool bad) {
    if (bad) ThrowCVException(strings::kFileContainsErrors);
}

long TObjectStreamReader::ParseNumberFormat(const std::string& name) {
    if (name == "IE64") return kNumberFormatIE64;
    if (name == "IE32") return kNumberFormatIE32;
    if (name == "IE80") return kNumberFormatIE80;
    // An unknown name always throws here, since the width of every real depends on the format; the
    // return below is not reached.
    CheckFileError(true);
    return kNumberFormatIE64;
}

// Reads tags up to the blank one and keeps the first object a tag yields. If the first of three
// tags has no factory and the second has one, the second decides and the third is merely consumed.
// A tag claimed by the filter before an object is found makes the result null. All tags must be
// consumed either way, because the records start after the blank.
TWorldObject* TObjectStreamReader::ReadObjectHeader() {
    TWorldObject* object = nullptr;
    bool claimed = false;
    for (;;) {
        FourCC tag;
        ReadTagValue(tag);
        if (tag == kBlankTag) break;
        if (object || claimed || tag == tags::kWorldObject) continue;
        if (tagFilter_ && tagFilter_(&tag))
            claimed = true;
        else
            object = CreateObjectForTag(tag);
    }
    return object;
}

const ObjectArray* TObjectStreamReader::ContextChildren() const {
    auto* group = dynamic_cast<TGroup*>(context_);
    return group ? &group->GetChildren() : nullptr;
}

void TObjectStreamReader::IndexContextChildren() {
    const auto* list = dynamic_cast<const ObservableList*>(ContextChildren());
    if (!list) return;
    // The tables hold as long as both the list's change counter and its count are the same as when
    // they were made.
    if (childrenIndexed_ && indexedChanges_ == list->GetChanges() && indexedCount_ == list->GetCount()) return;
    childById_.clear();
    groupChildByTag_.clear();
    for (long i = 1; i <= list->GetCount(); ++i) {
        TWorldObject* child = (*list)[i];
        if (!child) continue;
        // emplace keeps an existing entry, so of two children with one identifier the first stays,
        // as a forward walk would find it.
        childById_.emplace(child->GetId(), child);
        if (child->GetGroupFlag()) groupChildByTag_.emplace(child->GetClassTag().GetValue(), child);
    }
    childrenIndexed_ = true;
    indexedChanges_ = list->GetChanges();
    indexedCount_ = list->GetCount();
}

// Chooses what a block is read into. A merge first looks for the block's identifier in the context
// and its children, without comparing classes. Next come the context itself and its group-flagged
// children, matched by class tag, and last a new object from the registry. Null sends
// ReadObjectHeader on to the next tag.
TWorldObject* TObjectStreamReader::CreateObjectForTag(const FourCC& tag) {
    const ObjectArray* children = ContextChildren();
    // Every block looks for a child of the context to be read into: by
    // identifier in a merge, else a manager of its class. The children are
    // found through tables made once per state of the child list, not by a
    // walk per block (an undo step reads thousands of blocks into a world).
    const bool indexed = children && dynamic_cast<const ObservableList*>(children);
    if (indexed) IndexContextChildren();
    if (merge_ && context_) {
        if (context_->GetId() == currentId_) return context_;
        if (indexed) {
            // The first child with the identifier, unless it changed since.
            auto found = childById_.find(currentId_);
            if (found != childById_.end() && found->second->GetId() == currentId_) return found->second;
            // The child's identifier changed while the list did not, so the table is given up: the
            // walk below answers this time, and the next call builds the table again.
            if (found != childById_.end()) childrenIndexed_ = false;
        }
        if (children && (!indexed || !childrenIndexed_))
            for (long i = 1; i <= children->GetCount(); ++i) {
                TWorldObject* child = (*children)[i];
                if (child && child->GetId() == currentId_) return child;
            }
    }
    if (context_) {
        if (context_->GetClassTag() == tag) {
            // The context keeps its own identifier. Reporting the stream's identifier beside it
            // lets a reader with a mapping table resolve references written with the other number.
            OnObjectMapped(context_, currentId_);
            return context_;
        }
        if (indexed) {
            auto found = groupChildByTag_.find(tag.GetValue());
            if (found != groupChildByTag_.end()) {
                OnObjectMapped(found->second, currentId_);
                return found->second;
            }
        } else if (children) {
            for (long i = 1; i <= children->GetCount(); ++i) {
                TWorldObject* child = (*children)[i];
                if (child && child->GetGroupFlag() && child->GetClassTag() == tag) {
                    OnObjectMapped(child, currentId_);
                    return child;
                }
            }
        }
    }

    // Unknown and abstract tags are common (a block's base-class tags,
    // damaged files): they are passed over here without the cost of the
    // registry's exception.
    const ClassTagEntry* entry = ClassRegistry::Global().Find(tag);
    if (!entry || entry->IsAbstract() || !entry->HasFactory()) return nullptr;
    std::unique_ptr<TaggedObject> made;
    try {
        made = CreateObjectByTag(tag);
    } catch (const CVException& e) {
        if (e.GetCode() == CVException::kUnknownClass) return nullptr;  // the next tag is tried
        throw;
    }
    auto* object = dynamic_cast<TWorldObject*>(made.get());
    if (!object) return nullptr;  // not a world object: the block is skipped
    // From here the object is freed through Destroy, no longer by the unique_ptr; the handler
    // below covers a failure before the list has it.
    made.release();
    try {
        object->SetId(static_cast<int32_t>(currentId_));
        loaded_->Add(object);
    } catch (...) {
        object->Destroy();
        throw;
    }
    return object;
}

bool TObjectStreamReader::NextRecord() {
    // A block has to end with the kind -1, so running out of data here is damage. No length
    // follows that -1.
    CheckFileError(StreamAtEnd());
    const long kind = DoReadLong();
    if (kind == -1) return false;
    recordKind_ = kind;
    recordLength_ = DoReadLong();
    recordStart_ = stream_->GetPosition();
    // A negative length, or one running past the end of the data, can only
    // come from damage. Every count and block bounded "by the record" relies
    // on this: a record may claim no more bytes than are left.
    CheckFileError(recordLength_ < 0 || recordLength_ > stream_->GetLength() - recordStart_);
    return true;
}

// Takes the current stream position as the start of the body, so call it just before the body is
// read; FinishRecord and ReadBlock measure from there.
void TObjectStreamReader::SetCurrentRecord(long kind, long length) {
    recordKind_ = kind;
    recordLength_ = length;
    recordStart_ = stream_->GetPosition();
}

// Brings the stream to the record's end whatever the object consumed. For a body of 12 bytes
// starting at 100, a position of 108 is moved to 112, while 116 means the object read into the
// next record and throws.
void TObjectStreamReader::FinishRecord() {
    const long end = recordStart_ + recordLength_;
    const long position = stream_->GetPosition();
    CheckFileError(position > end);
    if (position < end) stream_->SetPosition(end);
}

void TObjectStreamReader::SkipRecordBody(long* start, long* length) {
    CheckFileError(*length == -1);
    *start = stream_->GetPosition();
    // A null buffer passes over the bytes without storing them.
    stream_->Read(*length, nullptr);
}

// Moves forward only; a position already past the end is left for FinishRecord to refuse.
void TObjectStreamReader::SkipRecord() {
    const long end = recordStart_ + recordLength_;
    if (stream_->GetPosition() < end) stream_->SetPosition(end);
}

bool TObjectStreamReader::StreamAtEnd() { return stream_->AtEnd(); }

void TObjectStreamReader::ResetState() {
    marked_[0] = marked_[1] = nullptr;
    deferred_.clear();
    ClearDestructionQueue();
    // After a hand-over the objects belong to the context, so the list is just emptied; otherwise
    // they are still the reader's and are destroyed. The flag may be cleared only after this
    // choice.
    if (handedOver_)
        loaded_->RemoveAll();
    else
        DiscardLoadedObjects();
    handedOver_ = false;
}

// --- Values

void TObjectStreamReader::ReadBigEndian(void* value, long size) {
    // The buffer fits the widest value, so size must not exceed 8. The bytes arrive most
    // significant first and are swapped into the host's order before the copy.
    unsigned char bytes[8];
    stream_->Read(size, bytes);
    SwapBytes(bytes, size);
    std::memcpy(value, bytes, static_cast<size_t>(size));
}

long TObjectStreamReader::DoReadLong() {
    // The value is a signed 32-bit number, so four bytes of 0xFF read as the -1 that ends blocks
    // and records.
    int32_t value;
    ReadBigEndian(&value, 4);
    return value;
}

// Text is padded to an even length: five characters take 2 + 5 + 1 = 8 bytes, four take 2 + 4 = 6.
// The result is stored last, so a failed read leaves out unchanged.
void TObjectStreamReader::DoReadString(std::string& out) {
    int16_t length;
    ReadBigEndian(&length, 2);
    CheckFileError(length < 0);
    std::string text(static_cast<size_t>(length), '\0');
    stream_->Read(length, text.data());
    if (length & 1) stream_->Read(1, nullptr);
    out = std::move(text);
}

std::string TObjectStreamReader::ReadString() {
    std::string text;
    DoReadString(text);
    return text;
}

double TObjectStreamReader::ReadReal() {
    // The header's format fixes how many bytes each real takes; a wrong width would shift every
    // value after it.
    switch (numberFormat_) {
        case kNumberFormatIE64:
        case kNumberFormatIE80: {
            double value;
            ReadBigEndian(&value, 8);
            return value;
        }
        case kNumberFormatIE32: {
            float value;
            ReadBigEndian(&value, 4);
            return value;
        }
        default:
            return 0.0;
    }
}

void TObjectStreamReader::ReadTagValue(FourCC& tag) {
    // The four bytes are kept in stream order, without the swap that numbers get.
    uint32_t value;
    stream_->Read(4, &value);
    tag = FourCC(value);
}

void TObjectStreamReader::ReadVector(Vector3& v) {
    // Three separate statements fix the reading order; as arguments of a single call the reads
    // could happen in any order.
    const double x = ReadReal();
    const double y = ReadReal();
    const double z = ReadReal();
    v.Set(x, y, z);
}

void TObjectStreamReader::ReadBlock(MemoryBlock* block) {
    const long size = DoReadLong();
    // Bounded by the record when inside one, else by the data, before any
    // memory is taken for it.
    const long position = stream_->GetPosition();
    const long limit = recordKind_ != -1 ? recordStart_ + recordLength_ : stream_->GetLength();
    CheckFileError(size < 0 || size > limit - position);
    // Without a block to fill, the bytes are passed over, so a caller can skip the value.
    if (block) {
        SetMemoryHandleSize(block, size);
        stream_->Read(size, block->Data());
    } else {
        stream_->Read(size, nullptr);
    }
    // Odd sizes are followed by one padding byte that the stored size does not count.
    if (size & 1) stream_->Read(1, nullptr);
}

void TObjectStreamReader::ReadColor16(ColorRGB& color) {
    unsigned char bytes[6];
    stream_->Read(6, bytes);
    // The stream holds blue, green, red, each big-endian.
    const int blue = (bytes[0] << 8) | bytes[1];
    const int green = (bytes[2] << 8) | bytes[3];
    const int red = (bytes[4] << 8) | bytes[5];
    color.SetFrom16Bit(red, green, blue);
}

uint64_t TObjectStreamReader::ReadRaw64() {
    uint64_t value;
    ReadBigEndian(&value, 8);
    return value;
}

// A character is stored as a whole 32-bit number, of which the low byte counts.
char TObjectStreamReader::ReadChar() { return static_cast<char>(DoReadLong() & 0xFF); }

void TObjectStreamReader::ReadBytes(long count, void* buffer) { stream_->Read(count, buffer); }

// The flag is compared with the sense found in the header: when that is false, a false flag means
// text follows and a true flag means a plain real.
void TObjectStreamReader::ReadFormula(TFormulaField& field) {
    const bool flag = ReadBool();
    if (flag == formulaFlagSense_) {
        std::string text;
        DoReadString(text);
        // A leading backquote marks the old form, whose factors come after the text in the stream
        // and have to be consumed before the next value is read.
        if (!text.empty() && text[0] == '`') ConvertLegacyFormula(text);
        field.SetFormula(text);
    } else {
        field.SetValue(ReadReal());
    }
}

// Old documents (and templates, in their text form) stored unit factors
// beside the formula: a factor for the whole text and one for each "#" and
// each "{...}" group. They are folded
// into the text as multiplications; the dimension codes are no longer used.
void TObjectStreamReader::ConvertLegacyFormula(std::string& text) {
    // The backquote goes first, then the values are read in stream order, including those whose
    // results are dropped. As an example, a text of 3# with an overall factor of 2 and a factor of
    // 0.5 for the sign becomes 2*(3#) and then 2*(3*0.5).
    text.erase(0, 1);
    DoReadLong();
    ReadReal();
    const double factor = ReadReal();
    DoReadLong();
    if (factor != 1.0) text = FormatNumber(-1, 0, factor) + "*(" + text + ")";
    // Each pass takes out one sign and reads its factor and dimension code, so factors are matched
    // to signs from left to right.
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#')) {
        const double f = ReadReal();
        DoReadLong();
        if (f == 1.0)
            text.erase(at, 1);
        else
            text = text.substr(0, at) + "*" + FormatNumber(-1, 0, f) + text.substr(at + 1);
    }
    for (size_t at = text.find('}'); at != std::string::npos; at = text.find('}')) {
        const double f = ReadReal();
        DoReadLong();
        // The first closing brace belongs to the nearest opening one before it, so in {a{b}c} the
        // inner group is handled first. Braces are overwritten with spaces rather than erased,
        // which keeps the index at valid.
        const size_t open = text.rfind('{', at);
        if (open != std::string::npos) text[open] = ' ';
        if (f == 1.0)
            text[at] = ' ';
        else
            text = text.substr(0, at) + "*" + FormatNumber(-1, 0, f) + text.substr(at + 1);
    }
}

// --- References and services

void TObjectStreamReader::ReadObjectReference(TWorldObject* holder, short field) {
    // Only the identifier is noted, since the target's block may come later in the stream. The
    // record kind and the field are kept with it so that the holder can tell in ResolveReferences
    // which reference is meant.
    const long id = DoReadLong();
    deferred_.push_back({holder, recordKind_, field, id});
}

// Asks for a ResolveReferences call without an identifier from the stream: FindObjectById answers
// null for -1, so the holder gets a null target.
void TObjectStreamReader::AddDeferredReference(TWorldObject* holder, short field) {
    deferred_.push_back({holder, recordKind_, field, -1});
}

// The first two objects are kept in the order they are noted; further ones are ignored.
void TObjectStreamReader::NoteMarkedObject(TWorldObject* object) {
    if (!marked_[0])
        marked_[0] = object;
    else if (!marked_[1])
        marked_[1] = object;
}

// The object of the current block stays until EndBlock, because its remaining records are still to
// be read. Another loaded object goes at once, and an object that was there before the read waits
// in the queue.
void TObjectStreamReader::DestroyAfterBlock(TWorldObject* object) {
    // The object the stream is read into cannot be removed by its own stream.
    CheckFileError(!object || object == context_);
    if (object == blockObject_) {
        destroyAfterBlock_ = true;
    } else if (loaded_->FindObservable(object)) {
        DestroyObject(object);
    } else {
        QueueDestruction(object);
    }
}

// Looks first among the loaded objects, then in the mapped identifiers, and last, if asked, among
// the context's children. The stream's own objects thus win when a child of the context has the
// same number. Identifiers below 1 name nothing.
TWorldObject* TObjectStreamReader::FindObjectById(long id, bool includeContext) {
    if (id < 1) return nullptr;
    if (loadedIdsStale_) {
        loadedIds_.clear();
        for (long i = 1; i <= loaded_->GetCount(); ++i)
            if (TWorldObject* object = (*loaded_)[i]) loadedIds_.emplace(object->GetId(), object);
        loadedIdsStale_ = false;
    }
    if (auto found = loadedIds_.find(id); found != loadedIds_.end()) return found->second;
    if (TWorldObject* mapped = FindMappedObject(id)) return mapped;
    if (includeContext) {
        const ObjectArray* children = ContextChildren();
        // While the table exists it is the whole answer: a miss gives null without walking the
        // children.
        if (contextIdsBuilt_) {
            auto found = contextIds_.find(id);
            return found == contextIds_.end() ? nullptr : found->second;
        }
        if (children)
            for (long i = 1; i <= children->GetCount(); ++i) {
                TWorldObject* child = (*children)[i];
                if (child && child->GetId() == id) return child;
            }
    }
    return nullptr;
}

// Removes each pointer the reader keeps to an object that is going away: as a holder of
// references, as a marked object, in the queue and as the block's object. References to it need no
// work, since they are held as identifiers.
void TObjectStreamReader::ForgetObject(TWorldObject* object) {
    std::erase_if(deferred_, [object](const DeferredReference& r) { return r.holder == object; });
    for (TWorldObject*& marked : marked_)
        if (marked == object) marked = nullptr;
    UnqueueDestruction(object);
    if (blockObject_ == object) {
        blockObject_ = nullptr;
        destroyAfterBlock_ = false;
    }
}

void TObjectStreamReader::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // A child leaving the context is taken out of the table, but only if the entry is that very
    // child; another child with the same identifier may hold it.
    if (contextList_ && sender == static_cast<Observable*>(contextList_)) {
        if (tag == ObservableList::kRemoveNotice)
            if (auto* listNotice = dynamic_cast<const TObjectNotice*>(&notice))
                if (TWorldObject* child = listNotice->GetObject())
                    if (auto entry = contextIds_.find(child->GetId());
                        entry != contextIds_.end() && entry->second == child)
                        contextIds_.erase(entry);
        Observable::Notify(tag, notice, sender);
        return;
    }
    // Changes only mark the table stale, and the next lookup rebuilds it, so a run of additions
    // costs one rebuild.
    if (sender == loaded_.get()) {
        // An object came or went.
        loadedIdsStale_ = true;
        if (tag == ObservableList::kRemoveNotice) {
            if (auto* listNotice = dynamic_cast<const TObjectNotice*>(&notice))
                if (TWorldObject* object = listNotice->GetObject()) ForgetObject(object);
        }
    } else if (tag == TWorldObject::kIdNotice) {
        // A loaded object's identifier, passed on by the list.
        loadedIdsStale_ = true;
    }
    Observable::Notify(tag, notice, sender);
}

// --- Finishing

void TObjectStreamReader::FinishLoading() {
    // The order matters: references are resolved before objects complete themselves, so they can
    // rely on them, and identifiers are made unique only after the lookups that depend on the
    // stream's numbers. Objects join the context last, so a failure in an earlier step adds none
    // of them.
    try {
        // Resolution may queue further references; they are resolved too.
        // The context's children stay as they are meanwhile: they are looked
        // up by identifier through a table made once.
        if (merge_ && !deferred_.empty()) BuildContextIds();
        // The size is read on each pass because resolving may append to the array.
        for (size_t i = 0; i < deferred_.size(); ++i) {
            // This is a copy, since an append can move the array's storage and leave a reference
            // into it dangling.
            const DeferredReference reference = deferred_[i];
            TWorldObject* target = FindObjectById(reference.id, merge_);
            reference.holder->ResolveReferences(this, reference.kind, reference.field, target);
        }
        deferred_.clear();
        ForgetContextIds();

        {
            TIndexedArrayIterator<TWorldObject*> it(loaded_.get());
            while (it.Next())
                if (TWorldObject* object = *it.Current()) object->CompleteLoading(this);
        }

        AssignUniqueIds();

        // The count is read afresh each time, because destroying one object may take others off
        // the queue. Each object is unqueued before it is destroyed, so its deletion is not
        // reported to the reader as a queued one's.
        while (long count = destroyOnFinish_.GetCount()) {
            TWorldObject* object = destroyOnFinish_[count];
            UnqueueDestruction(object);
            DestroyObject(object);
        }

        AddLoadedObjectsToContext();
    } catch (...) {
        deferred_.clear();
        ForgetContextIds();
        DiscardLoadedObjects();
        throw;
    }
    // Sent outside the try, so an exception from an observer passes on without the clean-up above.
    NotifyChange(kDoneNotice);
}

void TObjectStreamReader::BuildContextIds() {
    ForgetContextIds();
    const ObjectArray* children = ContextChildren();
    // Only a list that says when a child goes can stand behind a table.
    auto* list = dynamic_cast<ObservableList*>(const_cast<ObjectArray*>(children));
    // Without such a list no table is made, and FindObjectById walks the children instead.
    if (!list || !list->Announces()) return;
    for (long i = 1; i <= list->GetCount(); ++i)
        if (TWorldObject* child = (*list)[i]) contextIds_.emplace(child->GetId(), child);
    list->AddObserver(this, true);
    contextList_ = list;
    contextIdsBuilt_ = true;
}

// Also runs when no table exists, as in the destructor and before a rebuild. The observer has to
// be removed before the pointer to the list is dropped.
void TObjectStreamReader::ForgetContextIds() {
    if (contextList_) contextList_->RemoveObserver(this, true);
    contextList_ = nullptr;
    contextIds_.clear();
    contextIdsBuilt_ = false;
}

void TObjectStreamReader::AssignUniqueIds() {
    // In a merge identifiers say which object is meant, so they are left as they are.
    if (merge_) return;
    const ObjectArray* children = ContextChildren();
    // Counted once for the whole read rather than walked for every object.
    ObjectIdCounts ids;
    for (const ObjectArray* list : {static_cast<const ObjectArray*>(loaded_.get()), children}) {
        if (!list) continue;
        for (long i = 1; i <= list->GetCount(); ++i)
            if (const TWorldObject* object = (*list)[i]) ids.Add(object->GetId());
    }
    TIndexedArrayIterator<TWorldObject*> it(loaded_.get());
    while (it.Next()) {
        TWorldObject* object = *it.Current();
        if (!object) continue;
        const int32_t before = object->GetId();
        // The counts still include the object's own identifier during this call. Afterwards the
        // old number is taken out and the new one entered, so the next object is checked against
        // the current state; for an unchanged identifier the two steps cancel out.
        object->MakeIdUnique(loaded_.get(), ids);
        ids.Remove(before);
        ids.Add(object->GetId());
    }
}

void TObjectStreamReader::AddLoadedObjectsToContext() {
    auto* group = dynamic_cast<TGroup*>(context_);
    if (!group) return;  // nothing takes the objects: they stay the reader's
    auto* receiver = dynamic_cast<LoadingObjectsReceiver*>(context_);
    std::vector<TWorldObject*> added;
    try {
        if (receiver) receiver->SetLoadingObjects(loaded_.get());
        TIndexedArrayIterator<TWorldObject*> it(loaded_.get());
        while (it.Next()) {
            TWorldObject* object = *it.Current();
            // An object that is already a child is not added twice. It is also left out of the
            // added array, so the clean-up below does not remove it.
            if (!object || group->HasChild(object)) continue;
            group->AddChild(object);
            added.push_back(object);
        }
        if (receiver) receiver->SetLoadingObjects(nullptr);
    } catch (...) {
        // The context ends as it was: the objects added so far leave again.
        for (auto i = added.rbegin(); i != added.rend(); ++i) {
            // Each removal has its own try, so one failure neither stops the others nor replaces
            // the exception that is passed on.
            try {
                group->RemoveChild(*i);
            } catch (...) {
            }
        }
        if (receiver) {
            try {
                receiver->SetLoadingObjects(nullptr);
            } catch (...) {
            }
        }
        throw;
    }
    // Set only once every object is in; from here on DiscardLoadedObjects does nothing, because
    // the context has them.
    handedOver_ = true;
}

void TObjectStreamReader::DiscardLoadedObjects() {
    if (handedOver_) return;
    // Destroying an object removes it from the list ("LRem"), which makes the
    // reader forget it.
    while (loaded_->GetCount() > 0) {
        // Taken from the end with the count read again on each pass, since destroying one object
        // may remove others too. An empty entry has nothing to destroy and is removed by its
        // position, or the loop would not end.
        TWorldObject* object = (*loaded_)[loaded_->GetCount()];
        if (object)
            object->Destroy();
        else
            loaded_->RemoveAt(loaded_->GetCount());
    }
}

// --- Table reader

void TObjectTableReader::OnObjectMapped(TWorldObject* object, long streamId) {
    // Notes the stream's number for an object that keeps a different one: a child with identifier
    // 12 read from block 5 is entered under 5.
    if (object->GetId() != streamId) table_.push_back({object, streamId});
}

void TObjectTableReader::ResetState() {
    // Mappings belong to one read; kept longer, they would answer for the same numbers in the next
    // stream.
    table_.clear();
    TObjectStreamReader::ResetState();
}

TWorldObject* TObjectTableReader::FindMappedObject(long id) {
    // The search runs backwards, so the latest mapping wins when a number was entered twice.
    for (auto i = table_.rbegin(); i != table_.rend(); ++i)
        if (i->streamId == id) return i->object;
    return nullptr;
}

void TObjectTableReader::ForgetObject(TWorldObject* object) {
    // Without this, FindMappedObject could return a pointer to an object that has been destroyed.
    std::erase_if(table_, [object](const Mapping& m) { return m.object == object; });
    TObjectStreamReader::ForgetObject(object);
}
