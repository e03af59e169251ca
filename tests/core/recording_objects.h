#pragma once
// A stand-in for classes that are not built yet: a group object that keeps
// every record it is given as the raw tokens (or bytes) of the text form, so
// that tests can see what a text stream hands to each class. Its factories
// are attached to chosen class tags for the life of a RecordingFactories.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/Observable.h"
#include "core/TByteStream.h"
#include "core/TGroup.h"
#include "core/TObjectStreamTextReader.h"

namespace recording {

struct Record {
    long kind = 0;
    bool raw = false;
    long count = 0;
    std::vector<std::string> tokens;  // as read, quotes removed
    std::string bytes;                // the body of a raw record
};

// A group with the group flag set, so that later streams read blocks of its
// class into it as they do for the document's managers.
class RecordingObject : public TGroup {
public:
    explicit RecordingObject(FourCC tag) : TGroup(true, true), tag_(tag) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(tag_); }

    bool ReadRecord(long kind, ObjectStreamReader* in) override {
        auto* text = dynamic_cast<TObjectStreamTextReader*>(in);
        if (!text) return TGroup::ReadRecord(kind, in);
        Record record;
        record.kind = kind;
        record.raw = text->IsRawRecord();
        record.count = text->GetRecordCount();
        if (record.raw) {
            // A count beyond the data fails in the read, before any memory is
            // taken for it.
            TByteStream* stream = text->GetStream();
            if (record.count > stream->GetLength() - stream->GetPosition()) text->ReadBytes(record.count, nullptr);
            record.bytes.resize(static_cast<size_t>(record.count));
            text->ReadBytes(record.count, record.bytes.data());
        } else {
            for (long i = 0; i < record.count; ++i) record.tokens.push_back(text->ReadString());
        }
        records.push_back(std::move(record));
        if (kind == 667) text->NoteMarkedObject(this);
        return true;
    }

    const Record* Find(long kind) const {
        for (const Record& r : records)
            if (r.kind == kind) return &r;
        return nullptr;
    }

    std::vector<Record> records;

private:
    FourCC tag_;
};

// Every class tag the document templates use.
inline constexpr std::array<const char*, 25> kTemplateTags = {
    "SMgr", "CMgr", "Hist", "Join", "unit", "plan", "tile", "mkbd", "Coll", "iprt", "Ass_", "PtBd", "Sele",
    "Flot", "mtrC", "Anno", ".AVI", ".DAT", "InMg", "RunX", "ALT_", "KEng", "Grav", "FRen", "Camr"};

template <size_t I>
std::unique_ptr<TaggedObject> MakeRecording() {
    return std::make_unique<RecordingObject>(FourCC(kTemplateTags[I]));
}

template <size_t... I>
constexpr std::array<ClassFactory, sizeof...(I)> MakeFactories(std::index_sequence<I...>) {
    return {&MakeRecording<I>...};
}

// While it lives, every template tag creates a recording object; afterwards
// those tags have no factory again (as before any class library attaches its
// own).
class RecordingFactories {
public:
    RecordingFactories() {
        const auto factories = MakeFactories(std::make_index_sequence<kTemplateTags.size()>());
        for (size_t i = 0; i < kTemplateTags.size(); ++i) AttachClassFactory(FourCC(kTemplateTags[i]), factories[i]);
    }
    ~RecordingFactories() { DetachAll(); }
    RecordingFactories(const RecordingFactories&) = delete;
    RecordingFactories& operator=(const RecordingFactories&) = delete;

    static void DetachAll() {
        for (const char* tag : kTemplateTags) AttachClassFactory(FourCC(tag), nullptr);
    }
};

// Keeps the tags of the notices an observed object announces.
class NoticeRecorder : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override {
        tags.push_back(tag);
        Observable::Notify(tag, notice, sender);
    }
    void OnObjectDeleted(Observable* object, bool flag) override {
        ++endings;
        Observable::OnObjectDeleted(object, flag);
    }
    std::vector<FourCC> tags;
    int endings = 0;
};

}  // namespace recording
