/*
 * Prepares worlds for the space manager's tests and builds object streams byte by byte. The byte
 * helpers nest: Int32 and Text feed Record and BlockStart, and operator+ strings the pieces
 * together behind StreamHeader. WriteAlone produces such a stream from a live object, and ReadInto
 * loads one into a world. RegisterSpaceTestClasses has to run before a world makes or reads
 * objects of these classes.
 */
#include "support/space_test_support.h"

#include <cstring>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/TTemplateLoader.h"
#include "core/UnitSystemItem.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TSpaceMgr.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "scripted_engine.h"

namespace space_test {

void RegisterSpaceTestClasses() {
    RegisterInteractionClasses();
    // The managers template makes a frame history, which starts an engine
    // world: the scripted engine stands in.
    scripted::SetScript(scripted::Script{});
    EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
}

void NoticeRecorder::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // Recorded before forwarding, so the list keeps the order of arrival even if the base class
    // sets off further notices.
    tags.push_back(tag);
    Observable::Notify(tag, notice, sender);
}

std::vector<FourCC> Tags(std::initializer_list<const char*> texts) {
    std::vector<FourCC> out;
    for (const char* t : texts) out.emplace_back(t);
    return out;
}

TSpaceMgr* SpaceManagerOf(TWorld& world) { return dynamic_cast<TSpaceMgr*>(world.GetObjectByTag(FourCC("SMgr"))); }

// Radius and place are set before the sphere joins the world, so whatever reacts to the addition
// sees it finished.
TSphereBody* AddSphere(TWorld& world, double r, double x, double y, double z) {
    auto* sphere = new TSphereBody();
    sphere->SetRadius(r);
    const double at[3] = {x, y, z};
    sphere->SetLocalFrame(CoordinateFrame(at));
    world.AddChild(sphere);
    return sphere;
}

TCoord* AddCoord(TWorld& world, double x, double y, double z) {
    auto* coord = new TCoord();
    const double at[3] = {x, y, z};
    coord->SetLocalFrame(CoordinateFrame(at));
    world.AddChild(coord);
    return coord;
}

void LoadManagersTemplate(TWorld& world) {
    TTemplateLoader loader(&world, kManagersTemplate);
    loader.Load(nullptr);
}

void UseUnitPreset(TWorld& world, int preset) {
    auto* units = dynamic_cast<UnitSystemItem*>(world.GetObjectByTag(FourCC("unit")));
    // Without a unit system object the call changes nothing.
    if (units) units->ApplyPreset(preset);
}

// Bytes is only an alias for a std::vector, so argument-dependent lookup does not find this
// operator; callers elsewhere need a using directive.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& characters) { return Bytes(characters.begin(), characters.end()); }

// Highest byte first on any host: 10001 (0x2711) gives 00 00 27 11, and -1 gives the same four
// bytes as kEnd.
Bytes Int32(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
            static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

Bytes Real64(double value) {
    uint64_t u;
    std::memcpy(&u, &value, 8);
    Bytes out;
    // The top byte goes first, so 1.0 becomes 3F F0 and six zero bytes.
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(u >> shift));
    return out;
}

Bytes StreamHeader() {
    // Each text after "FzzX" follows a two-byte length, so these eight zeros are four empty texts.
    // The single character "3" is followed by a zero byte that makes its count even.
    const Bytes empty4 = {0, 0, 0, 0, 0, 0, 0, 0};
    return Text("FzzX") + Bytes{0, 4} + Text("Pd3D") + Bytes{0, 1} + Text("3") + Bytes{0} + Bytes{0, 4} +
           Text("IE64") + Bytes{0, 4} + Text("Wind") + empty4;
}

Bytes BlockStart(int32_t id, FourCC tag) { return Int32(id) + Text(tag.ToString()) + Text("    "); }

// The length covers the body alone, not the eight bytes before it: a record holding one Int32
// states 4 and takes 12 bytes.
Bytes Record(long kind, const Bytes& body) {
    return Int32(static_cast<int32_t>(kind)) + Int32(static_cast<int32_t>(body.size())) + body;
}

Bytes RootRecords() { return Record(10001, Int32(0)) + Record(10005, Int32(0)) + Record(200300, Int32(0)); }

Bytes WriteAlone(TWorldObject& object) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteObject(&object);
    writer.WriteEndOfObjects();
    const MemoryBlock& block = *writer.GetBuffer();
    // Copied out because the buffer belongs to the writer, which ends with this function.
    return Bytes(block.Data(), block.Data() + block.GetSize());
}

void ReadInto(TWorld& world, const Bytes& bytes) {
    MemoryBlock block(static_cast<long>(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) std::memcpy(block.Data(), bytes.data(), bytes.size());
    TMemoryStream stream(block);
    TObjectTableReader reader(&stream, &world);
    reader.ReadAll();
    reader.FinishLoading();
}

void ReadTextInto(TWorld& world, const std::string& text) {
    MemoryBlock block(static_cast<long>(text.size()));
    std::memcpy(block.Data(), text.data(), text.size());
    TMemoryStream stream(block);
    TObjectStreamTextReader reader(&stream, &world);
    reader.ReadAll();
    reader.FinishLoading();
}

}  // namespace space_test
