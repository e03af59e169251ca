/*
 * Lets tests watch a world object from outside: what it announces to observers, what it writes and
 * what it reads. The recorder copies each notice into a HeardNotice, in the order heard. The
 * writer passes a record request back to the object's own WriteRecord, so the log shows the
 * record's kind and then its values, while the reader serves queued values to the object's
 * ReadRecord. Objects that a test owns itself are held by Owned and released through Destroy.
 */
#pragma once
// Test doubles shared by the world-object tests: an observer that records
// what it hears, and a stream writer and reader that log values instead of
// encoding bytes.

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/CoreClasses.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/Observable.h"
#include "core/TWorldObject.h"

namespace testing_support {

// The fixture calls this from SetUp, hence once per test, so both registrations have to tolerate
// being repeated in one process.
inline void RegisterClasses() {
    RegisterCoreClasses();
    RegisterWorldObjectClass();
}

// Deletes an Observable the way the program does.
struct DestroyDeleter {
    // A unique_ptr does not call its deleter for null, so the check matters only when the deleter
    // is called directly.
    void operator()(Observable* o) const {
        if (o) o->Destroy();
    }
};
// T must convert to Observable*, which is what the deleter takes. An object that something else
// destroys, such as a child of the test world, must not be held this way, or it would be destroyed
// twice.
template <class T>
using Owned = std::unique_ptr<T, DestroyDeleter>;

template <class T, class... Args>
Owned<T> Make(Args&&... args) {
    return Owned<T>(new T(std::forward<Args>(args)...));
}

// For a notice of another class the last three fields keep their defaults, so zeros alone do not
// prove that a value notice was heard.
struct HeardNotice {
    FourCC tag;
    Observable* subject = nullptr;
    Observable* sender = nullptr;
    TWorldObject* object = nullptr;  // of object notices
    int32_t oldValue = 0;            // of value notices
    int32_t newValue = 0;
};

class NoticeRecorder : public Observable {
public:
    // Copies the details out because the notice may be a temporary that is gone once the call
    // returns. The casts find out which kind of notice it is.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override {
        HeardNotice heard{tag, notice.GetSubject(), sender};
        if (auto* n = dynamic_cast<const TObjectNotice*>(&notice)) heard.object = n->GetObject();
        if (auto* n = dynamic_cast<const TValueChangeNotice*>(&notice)) {
            heard.oldValue = n->GetOldValue();
            heard.newValue = n->GetNewValue();
        }
        notices.push_back(heard);
    }
    // The stored address serves only for comparison, as the object is going away and must not be
    // used later. The base version still runs, so the observer's normal handling of a deletion is
    // kept.
    void OnObjectDeleted(Observable* object, bool flag) override {
        deleted.push_back(object);
        Observable::OnObjectDeleted(object, flag);
    }

    std::vector<std::string> Tags() const {
        std::vector<std::string> out;
        for (const auto& n : notices) out.push_back(n.tag.ToString());
        return out;
    }
    long Count(const char* tag) const {
        long n = 0;
        for (const auto& heard : notices) n += heard.tag == FourCC(tag) ? 1 : 0;
        return n;
    }

    std::vector<HeardNotice> notices;
    std::vector<Observable*> deleted;
};

// Logs every value as "kind:value"; a record is "rec:<kind>" followed by the
// values its body wrote.
class LoggingWriter : public ObjectStreamWriter {
public:
    long GetPurpose() const override { return purpose; }
    // The result of the object's WriteRecord is dropped, so a kind the object does not write
    // leaves a lone "rec:" entry in the log.
    void WriteRecord(TWorldObject* object, long kind, long /*word*/) override {
        log.push_back("rec:" + std::to_string(kind));
        object->WriteRecord(kind, this);
    }
    void WriteTag(const FourCC& tag) override { log.push_back("tag:" + tag.ToString()); }
    void WriteInt(int value) override { log.push_back("int:" + std::to_string(value)); }
    void WriteLong(long value) override { log.push_back("long:" + std::to_string(value)); }
    void WriteBool(bool value) override { log.push_back(std::string("bool:") + (value ? "1" : "0")); }
    void WriteString(const std::string& text) override { log.push_back("str:" + text); }
    void WriteObjectId(const TWorldObject* object) override {
        // A null object is logged as "id:0", the same as an object whose identifier is 0.
        log.push_back("id:" + std::to_string(object ? object->GetId() : 0));
    }
    void AddStateVariable(const std::string& formulaText) override { log.push_back("var:" + formulaText); }
    // std::to_string prints six decimals, so 0.25 is logged as "real:0.250000" and smaller
    // differences are lost.
    void WriteReal(double value) override { log.push_back("real:" + std::to_string(value)); }
    void WriteFormula(const TFormulaField& /*field*/) override { log.push_back("formula"); }
    void WriteTagValue(uint32_t tag) override { WriteTag(FourCC(tag)); }
    void WriteRaw64(uint64_t value) override { log.push_back("raw:" + std::to_string(value)); }
    // Only the kind is logged, as for formulas and blocks, so a test cannot check the contents.
    void WriteVector(const Vector3& /*v*/) override { log.push_back("vector"); }
    void WriteBlock(const MemoryBlock* /*block*/) override { log.push_back("block"); }

    long purpose = 0;
    std::vector<std::string> log;
};

// Serves the values queued in `values`; a value read of the wrong type or
// past the end fails the test through an exception.
class ScriptedReader : public ObjectStreamReader {
public:
    using Value = std::variant<long, std::string>;

    // Flags and object identifiers are queued as long values too, since only long and string can
    // be queued.
    long ReadLong() override { return std::get<long>(Take()); }
    std::string ReadString() override { return std::get<std::string>(Take()); }
    void SkipRecord() override { ++skipped; }
    TWorldObject* GetContext() const override { return context; }
    // Marks after the second are dropped.
    void NoteMarkedObject(TWorldObject* object) override {
        if (!firstMarked)
            firstMarked = object;
        else if (!secondMarked)
            secondMarked = object;
    }
    // Takes the identifier from the queue and records it without looking up the object.
    void ReadObjectReference(TWorldObject* holder, short field) override {
        references.push_back({holder, field, ReadLong()});
    }
    void DestroyAfterBlock(TWorldObject* object) override { toDestroy.push_back(object); }
    // Value kinds the root object's records never read.
    double ReadReal() override { throw std::logic_error("unexpected ReadReal"); }
    void ReadFormula(TFormulaField&) override { throw std::logic_error("unexpected ReadFormula"); }
    void ReadTagValue(FourCC&) override { throw std::logic_error("unexpected ReadTagValue"); }
    void ReadVector(Vector3&) override { throw std::logic_error("unexpected ReadVector"); }
    void ReadBlock(MemoryBlock*) override { throw std::logic_error("unexpected ReadBlock"); }
    void ReadColor16(ColorRGB&) override { throw std::logic_error("unexpected ReadColor16"); }
    uint64_t ReadRaw64() override { throw std::logic_error("unexpected ReadRaw64"); }
    void ReadBytes(long, void*) override { throw std::logic_error("unexpected ReadBytes"); }
    // Nothing is taken from the queue here, so the recorded identifier is 0.
    void AddDeferredReference(TWorldObject* holder, short field) override { references.push_back({holder, field, 0}); }
    TWorldObject* FindObjectById(long, bool) override { return nullptr; }

    // What a reader does when an object's block ends.
    void EndBlock() {
        for (TWorldObject* object : toDestroy) object->Destroy();
        // Clearing the list keeps a second call from destroying the same objects again.
        toDestroy.clear();
    }

    struct Reference {
        TWorldObject* holder;
        short field;
        long id;
    };

    std::deque<Value> values;
    TWorldObject* context = nullptr;
    TWorldObject* firstMarked = nullptr;
    TWorldObject* secondMarked = nullptr;
    std::vector<Reference> references;
    std::vector<TWorldObject*> toDestroy;
    int skipped = 0;

private:
    Value Take() {
        // Calling front on an empty deque is undefined, so this check has to come first.
        if (values.empty()) throw std::out_of_range("read past the scripted values");
        Value v = values.front();
        values.pop_front();
        return v;
    }
};

}  // namespace testing_support
