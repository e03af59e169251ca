#pragma once
// Stand-in world objects for the model tests: kinds of body, coord and
// manager built from the class registry like the real ones, a coloured and
// tracked object, notice recording, and hand-written stream bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/FourCC.h"
#include "core/MemoryBlock.h"
#include "core/Observable.h"
#include "core/TGroup.h"
#include "core/TWorldObject.h"

class ColorHistory;
class TTrackAttribute;
class TWorld;

namespace model_test {

// Class tags of the stand-ins; each is registered under the kind it stands in
// for.
inline constexpr FourCC kBodyTag("tBdy");       // under "Mass"
inline constexpr FourCC kCoordTag("tCrd");      // under "Poit"
inline constexpr FourCC kThingTag("tObj");      // under "_CV_"
inline constexpr FourCC kColoredTag("tCol");    // under "_CV_": colour history and track
inline constexpr FourCC kStatefulTag("tCoS");   // under "_CV_": the same behind an item with frame state
inline constexpr FourCC kManagerTag("tMgr");    // under "Grup": records what it is told
inline constexpr FourCC kLateManagerTag("tMg2");  // under "Grup": records too
inline constexpr FourCC kSpawningTag("tSpn");   // under "Grup": creates "tMg2" when first told
inline constexpr FourCC kRefusingTag("tBad");   // under "Grup": throws when told of an object
inline constexpr FourCC kTransientTag("tTrn");  // under "Grup": not persistent
inline constexpr FourCC kSummoningTag("tSub");  // under "_CV_": creates "tMg2" when it joins a world

// Registers the model classes and the stand-ins (idempotent).
void RegisterModelTestClasses();

// A persistent object of any stand-in kind: no records beyond the root's.
class TestObject : public TWorldObject {
public:
    explicit TestObject(FourCC tag) : tag_(tag) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(tag_); }
    void WriteClassTag(ObjectStreamWriter* writer) override { writer->WriteTag(tag_); }

private:
    FourCC tag_;
};

// An object carrying a colour history (initial colour 0, 0, 0.3) and a track.
class ColoredObject : public TestObject {
public:
    // With `stateful`, an item with one value per frame sits behind the
    // colour history in the item chain, as a constraint's force record does.
    explicit ColoredObject(bool stateful = false);
    ColorHistory* color = nullptr;
    TTrackAttribute* track = nullptr;
};

// A manager that remembers every object it was told of, in order.
class RecordingManager : public TGroup {
public:
    RecordingManager(FourCC tag, bool persistent = true) : TGroup(true, persistent), tag_(tag) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(tag_); }
    void WriteClassTag(ObjectStreamWriter* writer) override { writer->WriteTag(tag_); }
    void OnObjectAdded(TWorldObject* object) override;

    // How often the object was announced.
    long TimesSeen(const TWorldObject* object) const;
    std::vector<TWorldObject*> seen;

private:
    FourCC tag_;
};

// Objects made with new end through Destroy.
struct DestroyDeleter {
    void operator()(Observable* o) const {
        if (o) o->Destroy();
    }
};
template <class T>
using Owned = std::unique_ptr<T, DestroyDeleter>;

// A new stand-in of the tag's class with that identifier.
Owned<TWorldObject> MakeObject(FourCC tag, int32_t id);

// Collects the tags of the change notices it receives.
class NoticeRecorder : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    long Count(FourCC tag) const;
    std::vector<FourCC> tags;
    std::vector<TWorldObject*> objects;  // the object of each notice that names one
};

// --- Bytes

using Bytes = std::vector<unsigned char>;
// Hex pairs, blanks and '|' ignored, "quoted" text taken as its characters.
Bytes Hex(const std::string& text);
Bytes operator+(Bytes a, const Bytes& b);
Bytes BytesOf(const MemoryBlock& block);
Bytes Int32(int32_t value);
Bytes Real64(double value);
// The four characters of a class tag.
Bytes TagBytes(FourCC tag);
// "FzzX", kind "Pd3D", version "3", "IE64", "Wind", four empty strings.
Bytes StreamHeader();
// The opening of an object block: id, class tag, blank tag.
Bytes BlockStart(int32_t id, FourCC tag);
// One record: kind, body length, body.
Bytes Record(long kind, const Bytes& body);
// A block with the root's records of an object with no custom name and not
// selected, and the end of the block.
Bytes PlainBlock(int32_t id, FourCC tag);
inline const Bytes kEnd = {0xFF, 0xFF, 0xFF, 0xFF};

// Reads a whole stream into the world with the document's reader.
void ReadInto(TWorld& world, const Bytes& bytes);

}  // namespace model_test
