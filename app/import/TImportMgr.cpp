#include "app/import/TImportMgr.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "app/SmallDialogs.h"
#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/FileLayer.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/ReferenceFormula.h"
#include "core/StringTable.h"
#include "core/Tags.h"
#include "core/UnitFormatter.h"
#include "core/UserMessages.h"
#include "document/EditActionPartners.h"
#include "document/TEditAction.h"
#include "document/TImportAction.h"
#include "model/InteractionServices.h"
#include "model/TMeshBody.h"
#include "model/TWorld.h"
#include "platform/WaitCursor.h"

namespace import_mgr_cpp {
namespace {

// The kinds a document import takes, in the order they are tested.
const FourCC kImportedKinds[] = {tags::kMass, tags::kCoord, tags::kCnst, tags::kmetr};

struct DestroyBody {
    void operator()(TMeshBody* body) const { body->Destroy(); }
};

// Tells the user that the file could not be opened or read, naming it and
// the system's reason.
void ReportUnreadableFile(const FileException& error, const std::string& path) {
    const std::string reason = error.GetOsError() > 0 ? std::string(std::strerror(error.GetOsError())) : error.what();
    const std::string clause = FormatStringResource(TImportMgr::kFileNotReadableString, {path, reason});
    ShowUserMessage(FormatStringResource(strings::kCouldNotCompleteRequest, {clause}));
}

// A file error as the import's failure: data that ends too soon is the
// format's own refusal (`damagedCode`), anything else is told here and
// leaves as the silent refusal.
[[noreturn]] void ThrowFileError(const FileException& error, const std::string& path, int32_t damagedCode) {
    if (error.GetCause() == FileException::endOfFile) ThrowCVException(damagedCode);
    ReportUnreadableFile(error, path);
    ThrowCVException(0);
}

// The document import: its file errors reach the user in the program's
// terms instead of as unexpected errors.
class DocumentImportAction : public TImportAction {
public:
    using TImportAction::TImportAction;

    void Apply() override {
        try {
            TImportAction::Apply();
        } catch (const FileException& e) {
            ThrowFileError(e, GetLoader().GetPath(), strings::kFileContainsErrors);
        }
    }
};

// Whether the formula names, with every id in its text, an object the import
// brought in and is linked to it. An id that matches nothing imported belongs
// to an object the import left out.
bool NamesOnlyImportedObjects(const ReferenceFormula& formula, const std::vector<TWorldObject*>& imported) {
    for (int32_t id : FormulaReferenceIds(formula.GetText())) {
        bool found = false;
        for (TWorldObject* object : imported)
            if (object->GetId() == id && formula.ReferencesObject(object)) found = true;
        if (!found) return false;
    }
    return true;
}

bool HasLeftOutReferences(TWorldObject* object, const std::vector<TWorldObject*>& imported) {
    for (const ReferenceNode* node = object->Next(nullptr); node; node = object->Next(node)) {
        const auto* formula = dynamic_cast<const ReferenceFormula*>(node);
        if (formula && formula->IsFormula() && !NamesOnlyImportedObjects(*formula, imported)) return true;
    }
    return false;
}

// The stream reader links a formula only to objects it loaded, so a formula
// that names an object the filter left out (an input, say) keeps its text and
// would quietly follow whatever object of the document has that number. One
// warning lists the imported objects that hold such formulas.
void WarnOfLeftOutReferences(TWorld& world, const std::unordered_set<const TWorldObject*>& before) {
    std::vector<TWorldObject*> imported;
    const ObservableList& children = world.GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i)
        if (TWorldObject* child = children[i]; child && !before.count(child)) imported.push_back(child);
    std::string names;
    for (TWorldObject* object : imported)
        if (HasLeftOutReferences(object, imported)) {
            names += '\n';
            names += object->GetName();
        }
    if (names.empty()) return;
    ShowUserMessage(FormatStringResource(TImportMgr::kLeftOutReferencesString, {names}), MessageIcon::Warning);
}

}  // namespace
}  // namespace import_mgr_cpp

// --- Command handler

CImportCommandHandler::CImportCommandHandler(TImportMgr* manager, TWorldObject* world)
    : CCohandler(manager, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CImportCommandHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CImportCommandHandler::OnImport),
        ui::Update(kCommand, &CImportCommandHandler::OnUpdateImport),
    });
    return table;
}

void CImportCommandHandler::OnImport() {
    auto* manager = dynamic_cast<TImportMgr*>(GetOwner());
    if (!manager) return;
    CDocFileDialog dialog(manager->GetOption() ? 1 : 0);
    const std::optional<std::string> path = dialog.DoModal();
    if (!path) return;
    manager->SetOption(dialog.GetCallerValue() != 0);
    manager->Import(kCommand, *path);
}

void CImportCommandHandler::OnUpdateImport(ui::CmdUI& state) { state.Enable(true); }

// --- Manager

TImportMgr::TImportMgr() : TGroup(true, true) {}

TImportMgr::~TImportMgr() { handler_.reset(); }

const ClassTagEntry& TImportMgr::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kImportManagerTag));
    return entry;
}

int TImportMgr::GetFileKind(const std::string& path) {
    std::string last = path.substr(path.size() < 4 ? 0 : path.size() - 4);
    for (char& c : last)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (last == ".stl") return kStlFile;
    if (last == ".sat") return kSatFile;
    return kDocumentFile;
}

bool TImportMgr::IsClassSkipped(FourCC* tag) {
    if (!tag) return true;
    for (const FourCC& kind : import_mgr_cpp::kImportedKinds)
        if (IsTagDerivedFrom(*tag, kind)) return false;
    return true;
}

void TImportMgr::Import(uint32_t commandId, const std::string& path) {
    switch (GetFileKind(path)) {
        case kStlFile:
            ImportStl(path);
            break;
        case kSatFile:
            // Recognised, but there is no reader for it.
            break;
        default:
            ImportDocument(commandId, path);
            break;
    }
}

std::unique_ptr<TEditAction> TImportMgr::CreateImportAction(uint32_t commandId, const std::string& path) {
    TWorld* world = GetWorldOf(this);
    if (path.empty()) return std::make_unique<TObjectListAction>(world, false);
    // Every document numbers its objects from the same first id, so reading
    // blocks into the document's objects of the same ids would overwrite
    // unrelated objects: the option is carried, never taken as a merge.
    auto action = std::make_unique<import_mgr_cpp::DocumentImportAction>(commandId, world, false, path, false);
    ThrowIfNull(action);
    action->SetCallback(&TImportMgr::IsClassSkipped);
    return action;
}

void TImportMgr::ImportDocument(uint32_t commandId, const std::string& path) {
    TWorld* world = GetWorldOf(this);
    ThrowIfNull(world);
    // The file is read once into a scratch world before the action stops the
    // run and goes back to frame 0: one that cannot be opened or read is told
    // while the run the user computed is still shown as it was.
    if (!path.empty()) {
        try {
            TWorld scratch;
            TFileLoader trial(&scratch, false, path);
            trial.SetTagFilter(&TImportMgr::IsClassSkipped);
            trial.Load(nullptr);
        } catch (const FileException& e) {
            import_mgr_cpp::ThrowFileError(e, path, strings::kFileContainsErrors);
        }
    }
    std::unordered_set<const TWorldObject*> before;
    const ObservableList& children = world->GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) before.insert(children[i]);
    CommitAction(CreateImportAction(commandId, path));
    import_mgr_cpp::WarnOfLeftOutReferences(*world, before);
}

void TImportMgr::ImportStl(const std::string& path) {
    TWorld* world = GetWorldOf(this);
    ThrowIfNull(world);
    // The body is read before it joins the world: a refused file leaves
    // nothing behind.
    std::unique_ptr<TMeshBody, import_mgr_cpp::DestroyBody> body(new TMeshBody());
    {
        ui::WaitCursor wait;
        try {
            body->ReadStlFile(path, false, true);
        } catch (const FileException& e) {
            import_mgr_cpp::ThrowFileError(e, path, strings::kStlNotReadable);
        }
        body->ConvertImportUnits(dynamic_cast<UnitFormatter*>(world->FindObjectByTag(tags::kUnitSystem)));
    }
    // Marks the document modified, sends the run back to frame 0 and ends
    // what could be undone; a failure there is told and leaves the body out.
    CommitAction(std::make_unique<TObjectListAction>(world, true));
    body->SetId(world->NewObjectId());
    world->AddChild(body.get());
    body.release();
    ShowNewExtent(world);
}

void TImportMgr::ShowNewExtent(TWorld* world) {
    if (SpaceManagerServices* space = FindSpaceManager(world)) {
        space->InvalidateSpace(false);
        space->PublishWorldExtentSize();
    }
    if (CameraManagerServices* cameras = FindCameraManager(world)) {
        cameras->ApplyViewCommandToAll();
        cameras->UpdateAllCameras();
    }
}

// --- World object

bool TImportMgr::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kOptionRecord) return TGroup::ReadRecord(kind, reader);
    option_ = reader->ReadBool();
    return true;
}

bool TImportMgr::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kOptionRecord) return TGroup::WriteRecord(kind, writer);
    writer->WriteBool(option_);
    return true;
}

void TImportMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kImportManagerTag); }

void TImportMgr::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kOptionRecord, 0);
    TGroup::WriteRecords(writer);
}

void TImportMgr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    handler_.reset();
    if (world) handler_ = std::make_unique<CImportCommandHandler>(this, world);
}
