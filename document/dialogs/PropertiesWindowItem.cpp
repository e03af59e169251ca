/*
 * Keeps the shared properties sheet in step with the selection of the active document.
 * OnObjectAdded sorts an object into a kind, stores it and makes the object a child; child and
 * selection notices then lead to Count or Uncount, which move the object in or out of the sheet
 * and adjust the count of each page its kind needs. One static pointer names the active item, and
 * selection notices reach the sheet only through that item. UpdatePages switches the pointer and
 * recounts from the new item's selected children. Stored kinds and type codes must stay unchanged
 * between counting up and counting down.
 */
#include "document/dialogs/PropertiesWindowItem.h"

#include "core/ClassRegistry.h"
#include "core/ObservableList.h"
#include "core/Tags.h"
#include "document/dialogs/CColorPickHandler.h"
#include "document/dialogs/CPosPageHandler.h"
#include "document/dialogs/CPropertiesSheet.h"
#include "document/dialogs/ConstraintTypeListener.h"
#include "model/DocumentServices.h"
#include "model/TConstraint.h"
#include "model/TWorld.h"

namespace properties_window_item_cpp {

// Returns a reference so that callers can assign through it. The pointer owns nothing; the
// destructor of the active item sets it back to null.
PropertiesWindowItem*& ActiveItem() {
    static PropertiesWindowItem* item = nullptr;
    return item;
}

// Several tags may lead to one kind, as kPoly and kPMsh both give kPolygon.
struct KindTest {
    FourCC tag;
    int kind;
};

// Tested in this order; the first class the object is of wins.
constexpr KindTest kKindTests[] = {
    {tags::kMBox, PropertiesWindowItem::kBox},     {tags::kCyli, PropertiesWindowItem::kCylinder},
    {tags::kSphr, PropertiesWindowItem::kSphere},  {tags::kPoly, PropertiesWindowItem::kPolygon},
    {tags::kPMsh, PropertiesWindowItem::kPolygon}, {tags::kCnst, PropertiesWindowItem::kConstraint},
    {tags::kCoord, PropertiesWindowItem::kCoord},  {tags::kCAMR, PropertiesWindowItem::kCamera},
    {tags::kmetr, PropertiesWindowItem::kMeter},   {tags::kInpt, PropertiesWindowItem::kInput},
};

// The pages and the preference of a new sheet.
void SetUpPages(CPropertiesSheet& sheet) {
    // Registering and preferring are separate calls on the sheet, and a page may get both, as 1066
    // and 152 do.
    for (uint32_t id : {149u, 1066u, 151u, 147u, 1305u, 1068u, 1307u, 1313u, 148u, 1322u, 1074u, 168u})
        sheet.RegisterPage(id);
    sheet.PreferPage(1320);
    for (uint32_t id : {167u, 150u, 152u}) sheet.RegisterPage(id);
    for (uint32_t id : {152u, 1077u, 160u, 161u, 162u, 163u, 164u, 165u, 166u, 1072u, 1309u, 168u, 1320u, 1066u})
        sheet.PreferPage(id);
    sheet.RegisterPage(1326);
}

}  // namespace properties_window_item_cpp

// --- CPropertiesHandler

CPropertiesHandler::CPropertiesHandler(PropertiesWindowItem* item, TWorldObject* world)
    : CCohandler(item, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CPropertiesHandler::ClassCommandTable() {
    // The base table is the parent, so commands without an entry here are looked up there.
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CPropertiesHandler::OnProperties),
        ui::Update(kCommand, &CPropertiesHandler::OnUpdateProperties),
    });
    return table;
}

void CPropertiesHandler::OnProperties() {
    if (auto* item = dynamic_cast<PropertiesWindowItem*>(GetOwner())) item->ShowWindow();
}

void CPropertiesHandler::OnUpdateProperties(ui::CmdUI& state) {
    auto* item = dynamic_cast<PropertiesWindowItem*>(GetOwner());
    state.Enable(item && item->HasSelection());
}

// --- PropertiesWindowItem

PropertiesWindowItem::PropertiesWindowItem() : TGroup(true, true) {
    // Later items find the sheet made and leave it alone; they become active through UpdatePages.
    if (CPropertiesSheet::Get()) return;
    CPropertiesSheet& sheet = CPropertiesSheet::GetOrCreate();
    properties_window_item_cpp::SetUpPages(sheet);
    // The handlers register with the sheet, which deletes them.
    new ConstraintTypeListener(&sheet);
    new CColorPickHandler(&sheet);
    new CPosPageHandler(&sheet);
    UpdatePages();
}

PropertiesWindowItem::~PropertiesWindowItem() {
    // The handler goes first, while the item it points to as owner is still whole.
    handler_.reset();
    if (properties_window_item_cpp::ActiveItem() == this) {
        // Cleared before the sheet lets go, so a selection or removal notice arriving meanwhile
        // finds this item inactive and changes no page counts.
        properties_window_item_cpp::ActiveItem() = nullptr;
        if (CPropertiesSheet* sheet = CPropertiesSheet::Get()) {
            // The document goes: what was typed for its objects goes with it.
            sheet->ForgetDocument();
        }
    }
    counted_.clear();
    kinds_.clear();
    typeCodes_.clear();
}

const ClassTagEntry& PropertiesWindowItem::GetClassEntry() const { return ClassEntryFor(kPropertiesWindowTag); }

PropertiesWindowItem* PropertiesWindowItem::GetActiveItem() { return properties_window_item_cpp::ActiveItem(); }

void PropertiesWindowItem::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // Drops the old handler before the new one is built, so that two never exist together. A null
    // world leaves the item without a handler.
    handler_.reset();
    if (world) handler_ = std::make_unique<CPropertiesHandler>(this, world);
}

void PropertiesWindowItem::Activate(bool active) {
    TGroup::Activate(active);
    // Deactivation leaves the sheet as it is; it is refilled when another item becomes active.
    if (active) UpdatePages();
}

int PropertiesWindowItem::KindOf(const TWorldObject* object) {
    if (!object) return kNoKind;
    for (const auto& test : properties_window_item_cpp::kKindTests)
        if (object->IsKindOfTag(test.tag)) return test.kind;
    return kNoKind;
}

std::vector<uint32_t> PropertiesWindowItem::ConstraintPages(long typeCode) {
    std::vector<uint32_t> pages;
    // Page 152 leads except for two codes, and 1317 always closes the list: 3206 gives 1309, 1317;
    // 2064 gives 152, 164, 1317; a code without a case gives 152, 1317.
    if (typeCode != 3206 && typeCode != 3213) pages.push_back(152);
    switch (typeCode) {
        case 2000: pages.push_back(1077); break;
        case 2064: case 2128: case 2192: pages.push_back(164); break;
        case 2256: case 2512: case 2768: case 3208: pages.push_back(163); break;
        case 3200: pages.push_back(165); break;
        case 3201: pages.push_back(161); break;
        case 3202: pages.push_back(160); break;
        case 3203: pages.push_back(162); break;
        case 3206: pages.push_back(1309); break;
        case 3209: case 3210: case 3211: pages.push_back(166); break;
        case 3213: pages.push_back(1072); break;
        default: break;
    }
    pages.push_back(1317);
    return pages;
}

// The list must depend on the arguments alone, since the same call serves counting up and counting
// down. A constraint of code 3200 gets 152, 165, 1317, 1326, 149; a kind without a case gets no
// pages.
std::vector<uint32_t> PropertiesWindowItem::PagesOfKind(int kind, long typeCode) {
    switch (kind) {
        case kBox:
        case kPolygon: return {1066, 151, 147, 1322, 1305, 1326, 148, 1313, 149};
        case kSphere: return {1066, 151, 147, 1322, 1068, 1326, 148, 1313, 149};
        case kCylinder: return {1066, 151, 147, 1322, 1307, 1326, 148, 1313, 149};
        case kCoord: return {1066, 1074, 1326, 1322, 149};
        case kConstraint: {
            std::vector<uint32_t> pages = ConstraintPages(typeCode);
            pages.push_back(1326);
            pages.push_back(149);
            return pages;
        }
        case kMeter: return {168, 167, 149};
        case kCamera: return {150, 1066, 149};
        case kInput: return {1320, 149};
        default: return {};
    }
}

int PropertiesWindowItem::GetStoredKind(const TWorldObject* object) const {
    // Uses find because indexing the map would add an entry for an unknown object.
    auto found = kinds_.find(object);
    return found == kinds_.end() ? kNoKind : found->second;
}

long PropertiesWindowItem::GetStoredTypeCode(const TWorldObject* object) const {
    auto found = typeCodes_.find(object);
    return found == typeCodes_.end() ? 0 : found->second;
}

void PropertiesWindowItem::AdjustPages(const TWorldObject* object, int delta) {
    CPropertiesSheet* sheet = CPropertiesSheet::Get();
    if (!sheet) return;
    // Goes by the stored kind and code, not the object's present ones, so a count down matches the
    // earlier count up.
    for (uint32_t page : PagesOfKind(GetStoredKind(object), GetStoredTypeCode(object)))
        sheet->AdjustPageCount(page, delta);
}

void PropertiesWindowItem::Count(TWorldObject* object) {
    CPropertiesSheet* sheet = CPropertiesSheet::Get();
    // The insert fails for an object already counted, which keeps repeated notices from counting
    // twice. With a box and a sphere selected, page 1066 has gained 2, while 1305 and 1068 have
    // gained 1 each.
    if (!sheet || !counted_.insert(object).second) return;
    sheet->AddObject(object);
    AdjustPages(object, +1);
}

void PropertiesWindowItem::Uncount(TWorldObject* object) {
    CPropertiesSheet* sheet = CPropertiesSheet::Get();
    if (!sheet || !counted_.erase(object)) return;
    // Leaving the sheet commits what was typed for the object; its pages
    // stay for that, and are counted down only afterwards.
    sheet->RemoveObject(object);
    AdjustPages(object, -1);
}

void PropertiesWindowItem::OnObjectAdded(TWorldObject* object) {
    TGroup::OnObjectAdded(object);
    const int kind = KindOf(object);
    if (kind == kNoKind) return;
    // Kind and code are stored before AddChild, because OnChildAdded may count the object and
    // needs both to find its pages.
    kinds_[object] = kind;
    if (auto* constraint = dynamic_cast<TConstraint*>(object)) typeCodes_[object] = constraint->GetTypeCode();
    if (!HasChild(object)) AddChild(object);
}

void PropertiesWindowItem::OnChildAdded(TWorldObject* child) {
    TGroup::OnChildAdded(child);
    // Covers a child that is already selected when it arrives.
    if (GetActiveItem() == this && child && child->IsSelected()) Count(child);
}

void PropertiesWindowItem::OnChildRemoved(TWorldObject* child) {
    // Must come before the erasures below: without the stored kind AdjustPages would find no
    // pages, and their counts would stay too high.
    if (GetActiveItem() == this) Uncount(child);
    counted_.erase(child);
    kinds_.erase(child);
    typeCodes_.erase(child);
    TGroup::OnChildRemoved(child);
}

void PropertiesWindowItem::OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) {
    TGroup::OnChildChanged(tag, notice, child);
    if (!child) return;
    if (tag == TConstraint::kGoalNotice) {
        // The code is kept current whatever the state of the constraint, so
        // that its pages are always counted by the code they were counted
        // up by.
        auto* constraint = dynamic_cast<TConstraint*>(child);
        auto stored = typeCodes_.find(child);
        if (!constraint || stored == typeCodes_.end() || stored->second == constraint->GetTypeCode()) return;
        // For a change from 2000 to 2064 the old pages go down and the new ones up: 1077 loses
        // one, 164 gains one, and the shared 152, 1317, 1326 and 149 end where they were. An
        // uncounted constraint only has its code updated.
        const bool counted = IsCounted(child);
        if (counted) AdjustPages(child, -1);
        stored->second = constraint->GetTypeCode();
        if (counted) AdjustPages(child, +1);
        if (counted) {
            if (CPropertiesSheet* sheet = CPropertiesSheet::Get()) sheet->MarkOutOfDate();
        }
    } else if (tag == tags::kSelectionChanged) {
        // An inactive item may ignore selection changes, since UpdatePages reads the selection
        // afresh when it takes over.
        if (GetActiveItem() != this) return;
        if (child->IsSelected()) Count(child);
        else Uncount(child);
    }
}

void PropertiesWindowItem::UpdatePages() {
    CPropertiesSheet* sheet = CPropertiesSheet::Get();
    if (!sheet) return;
    if (GetActiveItem() != this) {
        sheet->ClearObjects();
        // The previous item's set is emptied too. If it stayed filled, a type change in that
        // document would still adjust page counts, now in a sheet showing another document.
        if (PropertiesWindowItem* previous = GetActiveItem()) previous->counted_.clear();
        counted_.clear();
        // This count belongs to no object, so deselecting objects does not take it away.
        sheet->AdjustPageCount(CPropertiesSheet::kAppearancePage, +1);
        properties_window_item_cpp::ActiveItem() = this;
        const ObservableList& children = GetChildren();
        // Children are numbered from 1. Those selected while the item was inactive are picked up
        // here.
        for (long i = 1; i <= children.GetCount(); ++i) {
            auto* child = dynamic_cast<TWorldObject*>(children[i]);
            if (child && child->IsSelected()) Count(child);
        }
    }
    // Runs for an item that was already active as well, as Count and Uncount change counts without
    // syncing the pages.
    sheet->SyncPages();
}

bool PropertiesWindowItem::HasSelection() {
    // Asks the world's selection rather than counted_, so an inactive item can answer, and objects
    // without a kind count as well.
    SelectionManagerServices* selection = FindSelectionManager(dynamic_cast<TWorld*>(GetWorld()));
    return selection && selection->GetSelection().GetCount() > 0;
}

void PropertiesWindowItem::ShowWindow() {
    if (!HasSelection()) return;
    // The item takes over the sheet and syncs its pages before the window is made or shown.
    UpdatePages();
    CPropertiesSheet* sheet = CPropertiesSheet::Get();
    if (!sheet) return;
    if (!sheet->HasWindow()) sheet->Create();
    sheet->ShowAndActivate();
}
