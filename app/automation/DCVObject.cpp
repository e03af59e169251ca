/*
 * Wraps a world object for scripts and decides which wrapper class an object gets. Members reach
 * the object through GetObject, which raises once ObjectDeleted has cleared the pointer.
 * WrapObject answers a registered wrapper or calls the maker that SetWrapperMaker stored for the
 * kind, so makers must be registered before objects of their kind are wrapped. Cells are tracked
 * twice: made_ knows each one without owning it, while cells_ and columnCells_ hold references.
 */
#include "app/automation/DCVObject.h"

#include <algorithm>
#include <string>

#include "app/automation/AutomationEdit.h"
#include "app/automation/AutomationErrors.h"
#include "app/automation/DCell.h"
#include "core/TGroup.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "model/TWorld.h"

namespace dcv_object_cpp {

// Must equal the length of WrapperKinds, since a kind's position there is also the index of its
// maker here.
constexpr size_t kKindCount = 7;

// A function-local static is built on first use, so a maker can be registered even during static
// initialization of another file.
std::array<WrapperMaker, kKindCount>& Makers() {
    static std::array<WrapperMaker, kKindCount> makers{};
    return makers;
}

// As the collections' Item compares names.
bool SameNameInAnyCase(const std::string& a, const std::string& b) {
    // Only A to Z are folded, whatever the locale: "Ball" equals "bALL", while bytes outside ASCII
    // must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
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

void DCVObject::SetName(const std::string& name) {
    TWorldObject* object = GetObject();
    // Setting the current name again ends here, without marking the document modified.
    if (name == object->GetName()) return;
    // The object refuses what a document cannot hold (a NUL would cut the
    // name, a longer name make every later save fail) and a name another
    // object has; scripts find objects by name in any letter case, so a
    // name that differs from another's only in case is refused too.
    NameRefusal refusal = object->CheckNewName(name);
    if (refusal == NameRefusal::kNone) {
        if (auto* world = dynamic_cast<TGroup*>(object->GetWorld())) {
            const ObservableList& children = world->GetChildren();
            for (long i = 1; i <= children.GetCount() && refusal == NameRefusal::kNone; ++i) {
                const TWorldObject* other = children[i];
                // The object itself is skipped, so a change of case alone, such as "ball" to
                // "Ball", is not refused by this loop.
                if (other && other != object && dcv_object_cpp::SameNameInAnyCase(other->GetName(), name))
                    refusal = NameRefusal::kTaken;
            }
        }
    }
    // All checks end before SetName runs, so a refused name changes nothing.
    if (refusal != NameRefusal::kNone)
        ThrowDispatchException(static_cast<int32_t>(AutomationError::InvalidParameter),
                               TWorldObject::DescribeNameRefusal(refusal, ShownText(object->GetName()),
                                                                 ShownText(name), name.size()));
    object->SetName(name);
    MarkDocumentModified(GetWorld());
}

int32_t DCVObject::GetType() const {
    static const struct {
        FourCC kind;
        int32_t type;
    } kTypes[] = {
        {tags::kMass, 1}, {tags::kmetr, 4}, {tags::kInpt, 5}, {tags::kCnst, 3}, {tags::kCoord, 2},
    };
    TWorldObject* object = GetObject();
    // The type numbers are fixed by the table, not by its order: a coord matches the last entry
    // and answers 2.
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
    // The map keeps its own reference and the caller gets another, so a cell a script has released
    // is still there for the next request with the same id.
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
    // A column's slot is emptied but not erased, so the cells after it keep their column
    // positions.
    for (DispatchRef<DCell>& columnCell : columnCells_)
        if (columnCell.Get() == cell) columnCell.Detach();
}

void DCVObject::DisownCell(DCell* cell) {
    // A cell that is not in made_, because it was disowned before or belongs to another wrapper,
    // is left alone.
    if (!cell || !made_.erase(cell)) return;
    cell->ForgetOwner();
}

void DCVObject::ObjectDeleted() {
    // Cleared before the base class is told, so from here on GetObject raises instead of handing
    // out a dead pointer.
    object_ = nullptr;
    DObject::ObjectDeleted();
}

// --- Wrapping

const std::array<FourCC, 7>& DCVObject::WrapperKinds() {
    // 'Sphr' has to stand before 'Mass': a sphere is a mass body too, and the first match decides.
    static const std::array<FourCC, 7> kinds = {tags::kSphr, tags::kMass, tags::kCoord, tags::kmetr,
                                                tags::kInpt, tags::kCnst, tags::kViewWindowRecord};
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
        // The search ends at the first matching kind even without a maker: a sphere with no 'Sphr'
        // maker gets null, not the wrapper for 'Mass'.
        return maker ? maker(object) : DispatchPtr();
    }
    return DispatchPtr();
}
