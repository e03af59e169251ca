#include "app/automation/DCVObject.h"

#include "app/automation/AutomationEdit.h"
#include "app/automation/DCell.h"
#include "core/TWorldObject.h"
#include "model/TWorld.h"

namespace dcv_object_cpp {

constexpr size_t kKindCount = 7;

std::array<WrapperMaker, kKindCount>& Makers() {
    static std::array<WrapperMaker, kKindCount> makers{};
    return makers;
}

}  // namespace dcv_object_cpp

DCVObject::DCVObject(TWorldObject* object) : DObject(object, Binding::Bound), object_(object) {}

DCVObject::~DCVObject() {
    // Owners first forgotten, so that no cell reaches back into this
    // wrapper while its reference is released.
    for (DCell* cell : made_) cell->ForgetOwner();
    made_.clear();
    cells_.clear();
    columnCells_.clear();
}

const MemberTable& DCVObject::ClassMembers() {
    static const MemberTable table("DCVObject", &DObject::ClassMembers(),
                                   {
                                       DispatchMember::Property("ID", &DCVObject::GetID),
                                       DispatchMember::Property("Name", &DCVObject::GetName, &DCVObject::SetName),
                                       DispatchMember::Property("Type", &DCVObject::GetType),
                                       DispatchMember::Property("Selected", &DCVObject::GetSelected,
                                                                &DCVObject::SetSelected),
                                   },
                                   "Name");
    return table;
}

// --- Members

int32_t DCVObject::GetID() const { return GetObject()->GetId(); }

std::string DCVObject::GetName() const { return GetObject()->GetName(); }

void DCVObject::SetName(const std::string& name) { GetObject()->SetName(name); }

int32_t DCVObject::GetType() const {
    static const struct {
        FourCC kind;
        int32_t type;
    } kTypes[] = {
        {FourCC("Mass"), 1}, {FourCC("metr"), 4}, {FourCC("Inpt"), 5}, {FourCC("Cnst"), 3}, {FourCC("Poit"), 2},
    };
    TWorldObject* object = GetObject();
    for (const auto& entry : kTypes)
        if (object->IsKindOfTag(entry.kind)) return entry.type;
    return 0;
}

bool DCVObject::GetSelected() const { return GetObject()->IsSelected(); }

void DCVObject::SetSelected(bool selected) { GetObject()->SetSelected(selected); }

// --- Services

TWorldObject* DCVObject::GetObject() const {
    ThrowIfDetached();
    if (!object_) ThrowAutomationError(AutomationError::ObjectGone);
    return object_;
}

TWorld* DCVObject::GetWorld() const { return dynamic_cast<TWorld*>(GetObject()->GetWorld()); }

void DCVObject::CommitEdit() { CommitAutomationEdit(GetWorld()); }

DispatchRef<DCell> DCVObject::GetCell(int32_t propertyId) {
    auto it = cells_.find(propertyId);
    if (it == cells_.end()) it = cells_.emplace(propertyId, MakeDispatch<DCell>(this, propertyId)).first;
    return it->second;
}

void DCVObject::RemoveCell(DCell* cell) {
    made_.erase(cell);
    for (auto it = cells_.begin(); it != cells_.end(); ++it) {
        if (it->second.Get() != cell) continue;
        // The cell is ending: its reference is not released again.
        it->second.Detach();
        cells_.erase(it);
        return;
    }
    for (DispatchRef<DCell>& columnCell : columnCells_)
        if (columnCell.Get() == cell) columnCell.Detach();
}

void DCVObject::DisownCell(DCell* cell) {
    if (!cell || !made_.erase(cell)) return;
    cell->ForgetOwner();
}

void DCVObject::ObjectDeleted() {
    object_ = nullptr;
    DObject::ObjectDeleted();
}

// --- Wrapping

const std::array<FourCC, 7>& DCVObject::WrapperKinds() {
    static const std::array<FourCC, 7> kinds = {FourCC("Sphr"), FourCC("Mass"), FourCC("Poit"), FourCC("metr"),
                                                FourCC("Inpt"), FourCC("Cnst"), FourCC("R_3D")};
    return kinds;
}

WrapperMaker DCVObject::SetWrapperMaker(FourCC kind, WrapperMaker maker) {
    const auto& kinds = WrapperKinds();
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == kind) return std::exchange(dcv_object_cpp::Makers()[i], maker);
    return nullptr;
}

DispatchPtr DCVObject::WrapObject(TWorldObject* object) {
    if (!object) return DispatchPtr();
    const auto& kinds = WrapperKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (!object->IsKindOfTag(kinds[i])) continue;
        // The first kind that matches decides the class.
        if (DObject* wrapper = FindWrapper(object)) return DispatchPtr(wrapper);
        WrapperMaker maker = dcv_object_cpp::Makers()[i];
        return maker ? maker(object) : DispatchPtr();
    }
    return DispatchPtr();
}
