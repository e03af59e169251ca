#include "core/TObjectLoader.h"

#include <memory>

#include "core/CVException.h"
#include "core/ObjectStreamMagic.h"
#include "core/TByteStream.h"
#include "core/EditRecorder.h"
#include "core/TGroup.h"
#include "core/TObjectStreamTextReader.h"

namespace {

// Closes the stream however the load ends.
class StreamCloser {
public:
    explicit StreamCloser(TByteStream* stream) : stream_(stream) {}
    ~StreamCloser() {
        try {
            stream_->Close();
        } catch (...) {
        }
    }
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;

private:
    TByteStream* stream_;
};

}  // namespace

TObjectLoader::TObjectLoader(TWorldObject* target, bool merge) : target_(target), merge_(merge) {}

void TObjectLoader::LoadStream(TByteStream* stream, EditRecorder* action) {
    ThrowIfNull(stream);
    StreamCloser closer(stream);
    marked_[0] = marked_[1] = nullptr;

    // A stream too short for the binary magic is read as text, which then
    // refuses it as not of the right type.
    char magic[4] = {0, 0, 0, 0};
    if (stream->GetLength() >= 4) stream->ReadAt(0, 4, magic, true);
    std::unique_ptr<TObjectStreamReader, DestroyReader> reader;
    if (FourCC(magic) == kBinaryStreamMagic)
        reader.reset(new TObjectTableReader(stream, target_));
    else
        reader.reset(new TObjectStreamTextReader(stream, target_));
    if (readerObserver_) reader->AddObserver(readerObserver_, true);
    reader->SetTagFilter(tagFilter_);
    reader->SetMergeFlag(merge_);

    // On failure the reader destroys what it made, and its own destruction
    // follows from the guard: the target gains nothing.
    reader->ReadAll();
    stream->Close();
    reader->FinishLoading();

    marked_[0] = reader->GetFirstMarkedObject();
    marked_[1] = reader->GetSecondMarkedObject();

    // Only objects the target took over outlive the reader; only a load that
    // went through is recorded, so undo never meets an object the failed load
    // destroyed again.
    if (action && action->IsUndoable()) {
        auto* group = dynamic_cast<TGroup*>(target_);
        const ObservableList& loaded = reader->GetLoadedObjects();
        for (long i = 1; i <= loaded.GetCount(); ++i) {
            TWorldObject* object = loaded[i];
            if (object && group && group->HasChild(object)) action->AddWholeObject(object, true, false);
        }
    }
}
