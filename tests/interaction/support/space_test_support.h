#pragma once
// What the space manager's tests share: a world with its manager, notice
// recording, objects that end through Destroy, and stream bytes written by
// hand.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/FourCC.h"
#include "core/Observable.h"
#include "model/TWorld.h"

class TSpaceMgr;
class TSphereBody;
class TCoord;
class MemoryBlock;

namespace space_test {

// Registers every class of the interaction library and below (idempotent)
// and makes the scripted engine the current one.
void RegisterSpaceTestClasses();

// Objects made with new end through Destroy.
struct DestroyDeleter {
    void operator()(Observable* o) const {
        if (o) o->Destroy();
    }
};
template <class T>
using Owned = std::unique_ptr<T, DestroyDeleter>;

// Collects the tags of the change notices it receives.
class NoticeRecorder : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    std::vector<FourCC> tags;
};

// Tags from text: Tags({"ClpP", "Spce"}).
std::vector<FourCC> Tags(std::initializer_list<const char*> texts);

// The world's space manager, made when missing.
TSpaceMgr* SpaceManagerOf(TWorld& world);
// A sphere of radius r centred at (x, y, z), added to the world.
TSphereBody* AddSphere(TWorld& world, double r, double x, double y, double z);
// A coord on the ground at (x, y, z), added to the world.
TCoord* AddCoord(TWorld& world, double x, double y, double z);
// Loads document template 214 (every document's managers) into the world.
void LoadManagersTemplate(TWorld& world);
// Gives the world a unit system with the preset applied.
void UseUnitPreset(TWorld& world, int preset);

// --- Bytes
using Bytes = std::vector<unsigned char>;
Bytes operator+(Bytes a, const Bytes& b);
Bytes Text(const std::string& characters);
Bytes Int32(int32_t value);
Bytes Real64(double value);
// "FzzX", kind "Pd3D", version "3", "IE64", "Wind", four empty strings.
Bytes StreamHeader();
// The opening of an object block: id, class tag, blank tag.
Bytes BlockStart(int32_t id, FourCC tag);
// One record: kind, body length, body.
Bytes Record(long kind, const Bytes& body);
// The root's records of an object with no custom name, not selected.
Bytes RootRecords();
inline const Bytes kEnd = {0xFF, 0xFF, 0xFF, 0xFF};

// The object's block as the document writer writes it, with the stream's
// header and end.
Bytes WriteAlone(TWorldObject& object);
// Reads a binary stream, or the text form, into the world.
void ReadInto(TWorld& world, const Bytes& bytes);
void ReadTextInto(TWorld& world, const std::string& text);

}  // namespace space_test
