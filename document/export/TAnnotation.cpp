/*
 * Keeps a document's descriptive texts and carries them between the record stream, the attribute
 * calls and an edit dialog. The menu command arrives at a handler that the annotation owns while
 * it has a world; the handler calls EditProperties, which commits an action that creates the
 * dialog. The path, the title and the read-only state are not stored: each call asks the document
 * or the file system again. Attributes and records that are not handled here go on to TGroup.
 */
#include "document/export/TAnnotation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/StringHelpers.h"
#include "core/TObjectStreamWriter.h"
#include "document/C3DDoc.h"
#include "document/ProgramSettings.h"
#include "model/TWorld.h"
#include "platform/SettingsStore.h"
#include "platform/VersionInfo.h"

namespace {

}  // namespace

// --- Command

CDocPropertiesHandler::CDocPropertiesHandler(TAnnotation* annotation, TWorldObject* world)
    : CCohandler(annotation, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CDocPropertiesHandler::ClassCommandTable() {
    // Built on the first call and shared by the handlers of this class.
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CDocPropertiesHandler::OnDocumentProperties),
        ui::Update(kCommand, &CDocPropertiesHandler::OnUpdateDocumentProperties),
    });
    return table;
}

void CDocPropertiesHandler::OnDocumentProperties() {
    // The owner is known here by a base type, so the cast decides: without an annotation as owner
    // the command does nothing.
    if (auto* annotation = dynamic_cast<TAnnotation*>(GetOwner())) annotation->EditProperties();
}

void CDocPropertiesHandler::OnUpdateDocumentProperties(ui::CmdUI& state) { state.Enable(GetOwner() != nullptr); }

// --- Dialog

CDocPropertiesDlg::CDocPropertiesDlg(TWorldObject* annotation, std::string documentTitle)
    : CValueEditDialog(kTemplate, CDocPropertiesHandler::kCommand, annotation), title_(std::move(documentTitle)) {}

void CDocPropertiesDlg::OnInitDialog() {
    CValueEditDialog::OnInitDialog();
    std::string caption = GetModel().GetCaption();
    // Just the first placeholder is replaced, and the inserted title is not searched again, so a
    // title that contains %1 itself stays as it is. With the title Car, "%1 Properties" becomes
    // "Car Properties".
    const size_t at = caption.find("%1");
    if (at != std::string::npos) caption.replace(at, 2, title_);
    GetModel().SetCaption(caption);
}

TDocPropertiesAction::TDocPropertiesAction(TAnnotation* annotation)
    : TDialogEditAction(CDocPropertiesHandler::kCommand, CDocPropertiesDlg::kTemplate, annotation, true, true) {
    // Describing the document does not change the model: the run stays.
    SetModifies(true, false);
}

std::unique_ptr<CValueEditDialog> TDocPropertiesAction::CreateDialog(uint32_t /*templateId*/, unsigned /*commandId*/) {
    // The title is read when the dialog is made, so the caption shows the document's name at that
    // moment. Both id arguments are ignored because CDocPropertiesDlg brings its own.
    auto* annotation = dynamic_cast<TAnnotation*>(GetTarget());
    return std::make_unique<CDocPropertiesDlg>(GetTarget(), annotation ? annotation->GetDocumentTitle() : std::string());
}

// --- Annotation

TAnnotation::TAnnotation() : TGroup(true, true) {
    // Describing the document leaves a computed run as it is.
    for (uint32_t attribute : {kCreatorAttr, kCompanyAttr, kCommentsAttr})
        NoRewindAttributeSet::Add(FourCC(attribute), &ObjectIsA<TAnnotation>);
}

// The handler has this object as its owner, so it goes first, while the texts and the TGroup part
// still exist.
TAnnotation::~TAnnotation() { handler_.reset(); }

std::unique_ptr<TaggedObject> TAnnotation::CreateObject() { return std::make_unique<TAnnotation>(); }

const ClassTagEntry& TAnnotation::GetClassEntry() const {
    // The comma makes the registration run before the lookup, and the static makes both happen on
    // the first call alone.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kAnnotationTag));
    return entry;
}

std::string TAnnotation::LoginName() {
    // getpwuid_r places the strings that the entry points to in this buffer, so the name is
    // returned as a copy. An entry too big for the buffer makes the call fail, which gives an
    // empty name.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user id without an account entry is not an error: the call returns 0 and leaves found
    // null, so both have to be checked.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

void TAnnotation::InitNewDocument() {
    // Cleared first, so that nothing of the earlier values survives when there is no settings
    // store. The creator then falls back to the login name; the company has no such fallback and
    // may stay empty.
    creator_.clear();
    company_.clear();
    if (ui::SettingsStore* store = GetProgramSettingsStore()) {
        creator_ = store->GetText(ui::SettingsStore::kSettings, ui::SettingsStore::kUserName);
        company_ = store->GetText(ui::SettingsStore::kSettings, ui::SettingsStore::kCompanyName);
    }
    version_ = VersionInfo().GetString("FileVersion");
    if (creator_.empty()) creator_ = LoginName();
}

void TAnnotation::EditProperties() {
    try {
        (new TDocPropertiesAction(this))->Commit();
    } catch (const CVException& e) {
        // Cancelled, or reported already.
        if (e.GetCode() != 0) throw;
    }
}

std::string TAnnotation::GetDocumentPath() const {
    TWorld* world = GetWorldOf(const_cast<TAnnotation*>(this));
    C3DDoc* document = world ? world->GetDocument() : nullptr;
    return document ? document->GetPathName() : std::string();
}

std::string TAnnotation::GetDocumentTitle() const {
    TWorld* world = GetWorldOf(const_cast<TAnnotation*>(this));
    C3DDoc* document = world ? world->GetDocument() : nullptr;
    return document ? document->GetTitle() : std::string();
}

bool TAnnotation::IsDocumentReadOnly() const {
    const std::string path = GetDocumentPath();
    struct stat status {};
    // A document without a path, or whose file cannot be examined, counts as writable. Of existing
    // files, mode 0444 has no write bit and gives true, while 0644 has the owner's and gives
    // false.
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return false;
    // The permission bits, not access(): the superuser may write anything.
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool TAnnotation::GetStringAttr(FourCC attribute, std::string* value, bool* editable) {
    const uint32_t tag = attribute.GetValue();
    const std::string* field = nullptr;
    bool canEdit = true;
    // Declared outside the switch because field may point to it until the value is copied out
    // below.
    std::string path;
    switch (tag) {
        case kPathAttr: path = GetDocumentPath(), field = &path, canEdit = false; break;
        case kCommentsAttr: field = &comments_; break;
        case kCreatorAttr: field = &creator_; break;
        case kCompanyAttr: field = &company_; break;
        case kVersionAttr: field = &version_, canEdit = false; break;
        default: return TGroup::GetStringAttr(attribute, value, editable);
    }
    // Either output may be null when the caller wants just the other answer.
    if (value) *value = *field;
    if (editable) *editable = canEdit;
    return true;
}

// The path and the version have no case here, in keeping with GetStringAttr, which reports them as
// not editable.
bool TAnnotation::SetStringAttr(FourCC attribute, const std::string& value) {
    // A text field may hold more than a document can: kept to what it holds,
    // or every later save would fail.
    const auto kept = [&value] { return CutToBytes(value, TObjectStreamWriter::kMaxTextLength); };
    switch (attribute.GetValue()) {
        case kCommentsAttr: comments_ = kept(); return true;
        case kCreatorAttr: creator_ = kept(); return true;
        case kCompanyAttr: company_ = kept(); return true;
        default: return TGroup::SetStringAttr(attribute, value);
    }
}

bool TAnnotation::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute.GetValue() != kReadOnlyAttr) return TGroup::GetBoolAttr(attribute, value, editable);
    if (value) *value = IsDocumentReadOnly();
    if (editable) *editable = false;
    return true;
}

bool TAnnotation::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kCommentsRecord: comments_ = reader->ReadString(); return true;
        case kCreatorRecord: {
            // Both strings are read before either field changes, so a read that throws between
            // them leaves the old pair together.
            std::string creator = reader->ReadString();
            std::string company = reader->ReadString();
            creator_ = std::move(creator);
            company_ = std::move(company);
            return true;
        }
        case kVersionRecord: version_ = reader->ReadString(); return true;
        case kNewDocumentRecord: InitNewDocument(); return true;
        default: return TGroup::ReadRecord(kind, reader);
    }
}

bool TAnnotation::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kCommentsRecord: writer->WriteString(comments_); return true;
        case kCreatorRecord:
            // The order must stay as ReadRecord takes it, since the two strings follow each other
            // with nothing to tell them apart.
            writer->WriteString(creator_);
            writer->WriteString(company_);
            return true;
        case kVersionRecord: writer->WriteString(version_); return true;
        default: return TGroup::WriteRecord(kind, writer);
    }
}

void TAnnotation::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kAnnotationTag); }

void TAnnotation::WriteRecords(ObjectStreamWriter* writer) {
    // The new-document record is left out on purpose of the format: reading it calls
    // InitNewDocument, which would replace the stored creator, company and version with those of
    // the reading program.
    writer->WriteRecord(this, kCommentsRecord, 0);
    writer->WriteRecord(this, kCreatorRecord, 0);
    writer->WriteRecord(this, kVersionRecord, 0);
    TGroup::WriteRecords(writer);
}

void TAnnotation::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler goes before a new one is made, so the two do not exist side by side. A null
    // world leaves the annotation without a handler.
    handler_.reset();
    if (world) handler_ = std::make_unique<CDocPropertiesHandler>(this, world);
}
