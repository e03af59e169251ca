#include "support/model_test_objects.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "core/CVException.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "model/ColorHistory.h"
#include "model/ModelClasses.h"
#include "model/TTrackAttribute.h"
#include "model/TWorld.h"

namespace model_test {

namespace {

class SpawningManager : public RecordingManager {
public:
    SpawningManager() : RecordingManager(kSpawningTag) {}
    // Records the object first, then asks for the late manager from inside the notice, so the
    // world is entered again before this call returns. Outside a TWorld the cast gives null and
    // nothing is asked for.
    void OnObjectAdded(TWorldObject* object) override {
        RecordingManager::OnObjectAdded(object);
        if (auto* world = dynamic_cast<TWorld*>(GetWorld())) world->GetObjectByTag(kLateManagerTag);
    }
};

class RefusingManager : public RecordingManager {
public:
    RefusingManager() : RecordingManager(kRefusingTag) {}
    // Throws before anything is recorded, so the seen list stays empty.
    void OnObjectAdded(TWorldObject* /*object*/) override { ThrowCVException(12345); }
};

class SummoningObject : public TestObject {
public:
    SummoningObject() : TestObject(kSummoningTag) {}
    // The base call comes first, so the object already has its subject when the world is asked for
    // the manager. A null subject fails the cast and does nothing more.
    void SetSubject(TWorldObject* world) override {
        TestObject::SetSubject(world);
        if (auto* w = dynamic_cast<TWorld*>(world)) w->GetObjectByTag(kLateManagerTag);
    }
};

// The factories take no arguments, so the tag is built into the function as a template value; each
// tag gets a function of its own.
template <uint32_t V>
std::unique_ptr<TaggedObject> MakeTestObject() {
    return std::make_unique<TestObject>(FourCC(V));
}

class StatefulItem : public TDocItem {
public:
    explicit StatefulItem(TWorldObject* owner) : TDocItem(owner) {}
    // Adds one value to whatever the base class counts, so the item takes part in the per-frame
    // state.
    long GetStateValueCount() override { return 1 + TDocItem::GetStateValueCount(); }
};

}  // namespace

ColoredObject::ColoredObject(bool stateful) : TestObject(stateful ? kStatefulTag : kColoredTag) {
    // The order of creation matters: this item has to exist before the colour history to end up
    // behind it in the chain. None of the three items is deleted here; each is handed its owner
    // when made.
    if (stateful) new StatefulItem(this);
    color = new ColorHistory(this, ColorRGB(0, 0, 0.3));
    track = new TTrackAttribute(this);
}

// Repeats are kept, so TimesSeen can show an object that was announced twice. The pointers are
// borrowed and stay listed after an object is gone, so use old ones for comparison only.
void RecordingManager::OnObjectAdded(TWorldObject* object) {
    TGroup::OnObjectAdded(object);
    seen.push_back(object);
}

long RecordingManager::TimesSeen(const TWorldObject* object) const {
    long n = 0;
    for (const TWorldObject* o : seen)
        if (o == object) ++n;
    return n;
}

void RegisterModelTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterModelClasses();
        ClassRegistry& registry = ClassRegistry::Global();
        registry.Register(kBodyTag, FourCC("Mass"), false, &MakeTestObject<kBodyTag.GetValue()>);
        registry.Register(kCoordTag, FourCC("Poit"), false, &MakeTestObject<kCoordTag.GetValue()>);
        registry.Register(kThingTag, FourCC("_CV_"), false, &MakeTestObject<kThingTag.GetValue()>);
        registry.Register(kColoredTag, FourCC("_CV_"), false, &MakeTaggedObject<ColoredObject>);
        // A lambda is used where the constructor needs an argument, here to choose the stateful
        // variant.
        registry.Register(kStatefulTag, FourCC("_CV_"), false,
                          [] { return std::unique_ptr<TaggedObject>(new ColoredObject(true)); });
        registry.Register(kManagerTag, FourCC("Grup"), false,
                          [] { return std::unique_ptr<TaggedObject>(new RecordingManager(kManagerTag)); });
        registry.Register(kLateManagerTag, FourCC("Grup"), false,
                          [] { return std::unique_ptr<TaggedObject>(new RecordingManager(kLateManagerTag)); });
        registry.Register(kTransientTag, FourCC("Grup"), false,
                          [] { return std::unique_ptr<TaggedObject>(new RecordingManager(kTransientTag, false)); });
        registry.Register(kSpawningTag, FourCC("Grup"), false, &MakeTaggedObject<SpawningManager>);
        registry.Register(kSummoningTag, FourCC("_CV_"), false, &MakeTaggedObject<SummoningObject>);
        registry.Register(kRefusingTag, FourCC("Grup"), false, &MakeTaggedObject<RefusingManager>);
    });
}

// The unique_ptr gives the object up because a world object ends through Destroy, which Owned
// calls, and not through plain delete. An object of another class, or none at all, makes the cast
// null and throws.
Owned<TWorldObject> MakeObject(FourCC tag, int32_t id) {
    std::unique_ptr<TaggedObject> made = CreateObjectByTag(tag);
    auto* object = dynamic_cast<TWorldObject*>(made.release());
    if (!object) throw std::logic_error("not a world object: " + tag.ToString());
    object->SetId(id);
    return Owned<TWorldObject>(object);
}

void NoticeRecorder::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    tags.push_back(tag);
    const auto* named = dynamic_cast<const TObjectNotice*>(&notice);
    // Null is stored for a notice that names no object, which keeps objects[i] in step with
    // tags[i].
    objects.push_back(named ? named->GetObject() : nullptr);
    Observable::Notify(tag, notice, sender);
}

long NoticeRecorder::Count(FourCC tag) const {
    long n = 0;
    for (FourCC t : tags)
        if (t == tag) ++n;
    return n;
}

// For example, 01 "AB" | FF gives the bytes 01 41 42 FF. Blanks and bars inside quotes are kept as
// characters.
Bytes Hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '|' || c == '\n') {
            ++i;
        } else if (c == '"') {
            // There is no escape inside quotes, so a quote character itself has to be written as
            // the hex pair 22.
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos) throw std::invalid_argument("unterminated text in " + text);
            out.insert(out.end(), text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(end));
            i = end + 1;
        } else {
            // The two digits must stand together: "0 1" throws, as a blank follows the 0. Checking
            // both first matters because stoi alone would accept a single digit and ignore the
            // rest.
            if (i + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(c)) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
                throw std::invalid_argument("bad hex in " + text);
            out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// The left side is taken by value and serves as the buffer for the result. Bytes is a standard
// vector, so argument lookup does not search this namespace; code in another namespace has to
// bring the operator in.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes BytesOf(const MemoryBlock& block) { return Bytes(block.Data(), block.Data() + block.GetSize()); }

// Most significant byte first: 10001 gives 00 00 27 11. The unsigned cast keeps the bit pattern of
// negative values, so -1 gives the same four bytes as kEnd.
Bytes Int32(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
            static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

// Copies the bits and writes the highest byte first, so 1.0 becomes 3F F0 and six zero bytes.
Bytes Real64(double value) {
    uint64_t u;
    std::memcpy(&u, &value, 8);
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(u >> shift));
    return out;
}

// Each string after the first four characters has a 16-bit length before it, high byte first. The
// one-character "3" is followed by an extra zero byte, which the four-character strings do not
// have.
Bytes StreamHeader() {
    return Hex("\"FzzX\" | 00 04 \"Pd3D\" | 00 01 \"3\" 00 | 00 04 \"IE64\" | 00 04 \"Wind\" | 00 00 00 00 00 00 00 00");
}

Bytes TagBytes(FourCC tag) {
    const std::string text = tag.ToString();
    return Bytes(text.begin(), text.end());
}

Bytes BlockStart(int32_t id, FourCC tag) { return Int32(id) + TagBytes(tag) + Hex("\"    \""); }

// The length is taken from the body and leaves out the 8 bytes of kind and length. Record(10005,
// Int32(0)) is 00 00 27 15, 00 00 00 04, 00 00 00 00.
Bytes Record(long kind, const Bytes& body) {
    return Int32(static_cast<int32_t>(kind)) + Int32(static_cast<int32_t>(body.size())) + body;
}

// Comes to 52 bytes: 12 for the start, three records of 12 and 4 for the end mark.
Bytes PlainBlock(int32_t id, FourCC tag) {
    return BlockStart(id, tag) + Record(10001, Int32(0)) + Record(10005, Int32(0)) + Record(200300, Int32(0)) +
           kEnd;
}

void ReadInto(TWorld& world, const Bytes& bytes) {
    MemoryBlock block(static_cast<long>(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(block.Data(), bytes.data(), bytes.size());
    TMemoryStream stream(block);
    // Declared last and so destroyed first, while the stream and the world it points to still
    // exist.
    TObjectTableReader reader(&stream, &world);
    reader.ReadAll();
    reader.FinishLoading();
}

}  // namespace model_test
