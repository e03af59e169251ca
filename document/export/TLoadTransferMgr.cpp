/*
 * Turns the frame on show into a text report of body motion and coord loads, and saves it to a
 * file the user picks. The command handler calls Export, which confirms, asks for a path and
 * passes it to WriteLoadFile; that composes the whole text in memory before it opens any output.
 * The manager keeps a pointer to the world's history, which it observes, and takes the frame
 * number, the time and the enabled state of the command from it. SetSubject attaches the manager
 * to a world and creates the handler, so without a world there is no command.
 */
#include "document/export/TLoadTransferMgr.h"

#include <cstdio>
#include <ctime>

#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/FileLayer.h"
#include "core/NumberFormat.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/Orientation.h"
#include "core/StringHelpers.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/export/TFrameExporter.h"
#include "document/run/KHistory.h"
#include "model/RunServices.h"
#include "model/TBodyBase.h"
#include "model/TCoord.h"
#include "model/TGravity.h"
#include "model/TMassBody.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"
#include "platform/Clock.h"
#include "platform/FilePicker.h"

namespace {

}  // namespace

// --- Command

CLoadTransferHandler::CLoadTransferHandler(TLoadTransferMgr* manager, TWorldObject* world)
    : CCohandler(manager, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CLoadTransferHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CLoadTransferHandler::OnLoadTransfer),
        ui::Update(kCommand, &CLoadTransferHandler::OnUpdateLoadTransfer),
    });
    return table;
}

void CLoadTransferHandler::OnLoadTransfer() {
    auto* manager = dynamic_cast<TLoadTransferMgr*>(GetOwner());
    if (!manager) return;
    try {
        // Only file errors are caught here; any other exception passes on to the caller.
        manager->Export();
    } catch (const FileException& e) {
        // WriteLoadFile stores the path before it opens the file, so after a failed write this
        // names the target the user chose. The name inside the exception serves only while no path
        // is known.
        ReportExportFileError(manager->GetLastPath().empty() ? e.GetFileName() : manager->GetLastPath(),
                              e.GetOsError());
    }
}

void CLoadTransferHandler::OnUpdateLoadTransfer(ui::CmdUI& state) {
    auto* manager = dynamic_cast<TLoadTransferMgr*>(GetOwner());
    state.Enable(manager && manager->HasFrame());
}

// --- Manager

TLoadTransferMgr::TLoadTransferMgr() : TGroup(true, true) {}

// The handler refers to the manager as its owner, so it goes first, while the manager is still
// whole. The history must then forget this observer, or it would later notify a destroyed object.
TLoadTransferMgr::~TLoadTransferMgr() {
    handler_.reset();
    if (history_) history_->RemoveObserver(this, true);
}

std::unique_ptr<TaggedObject> TLoadTransferMgr::CreateObject() { return std::make_unique<TLoadTransferMgr>(); }

const ClassTagEntry& TLoadTransferMgr::GetClassEntry() const {
    // The comma expression registers the core classes before the lookup, so the entry exists when
    // it is asked for. Being static, the reference is resolved once, on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kManagerTag));
    return entry;
}

// A history whose current frame is negative counts as showing nothing, which keeps the command
// disabled.
bool TLoadTransferMgr::HasFrame() const { return history_ && history_->GetCurrentFrame() >= 0; }

void TLoadTransferMgr::Export() {
    UserMessage notice;
    notice.text = LoadResString(kNoticeString);
    notice.icon = MessageIcon::Information;
    notice.buttons = MessageButtons::OkCancel;
    // Cancel is the preselected reply, and any answer but Ok ends the export before the picker
    // appears.
    notice.defaultReply = MessageReply::Cancel;
    if (ShowUserMessage(notice) != MessageReply::Ok) return;

    // The last path, which may come from a loaded record, is offered again. Without one the
    // document's title gets the new extension: a title "Test.abc" is offered as "Test.txt".
    std::string initialName = lastPath_;
    if (initialName.empty()) {
        TWorld* world = GetWorldOf(this);
        C3DDoc* document = world ? world->GetDocument() : nullptr;
        initialName = StripExtension(document ? document->GetTitle() : std::string()) + ".txt";
    }
    ui::FileRequest request;
    request.mode = ui::FileRequest::Mode::Save;
    request.defaultExtension = "txt";
    request.initialName = initialName;
    request.hideReadOnly = true;
    request.promptOverwrite = true;
    request.filter = LoadResString(kFilterString);
    request.title = LoadResString(kTitleString);
    std::optional<std::string> path = ui::PickFile(request);
    // A cancelled picker returns no path, and the remembered one stays as it was.
    if (path) WriteLoadFile(*path);
}

// A negative indent counts as 0, because cast to size_t it would ask for an enormous run of TABs.
// The text "Body" with indent 1 becomes TAB, "Body", CR, LF.
void TLoadTransferMgr::WriteTextLine(std::string& out, const std::string& text, int indent) {
    out.append(static_cast<size_t>(indent < 0 ? 0 : indent), '\t');
    out += text;
    out += "\r\n";
}

void TLoadTransferMgr::WriteNumberLine(std::string& out, double value, int indent) {
    WriteTextLine(out, FormatNumber(-1, 0, value), indent);
}

void TLoadTransferMgr::WriteIntegerLine(std::string& out, long value, int indent) {
    WriteTextLine(out, std::to_string(value), indent);
}

// The components are separated by single TABs, so at indent 2 a line holds two leading TABs and
// two more between its three numbers.
void TLoadTransferMgr::WriteVectorLine(std::string& out, const Vector3& v, int indent) {
    WriteTextLine(out, FormatNumber(-1, 0, v.x) + "\t" + FormatNumber(-1, 0, v.y) + "\t" + FormatNumber(-1, 0, v.z),
                  indent);
}

void TLoadTransferMgr::WriteEmptyLine(std::string& out) { WriteTextLine(out, std::string(), 0); }

std::string TLoadTransferMgr::LocalDateTimeText() {
    const ui::LocalDateTime now = ui::GetClock().LocalNow();
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    parts.tm_year = now.year - 1900;
    parts.tm_mon = now.month - 1;
    parts.tm_mday = now.day;
    parts.tm_hour = now.hour;
    parts.tm_min = now.minute;
    parts.tm_sec = now.second;
    parts.tm_wday = now.dayOfWeek;
    // A negative value tells the C library that it is not known whether daylight saving time
    // applies.
    parts.tm_isdst = -1;
    char text[256];
    // The user's own date and time format, as the locale the program runs in
    // writes it.
    const size_t length = std::strftime(text, sizeof text, "%c", &parts);
    // strftime returns 0 when the result does not fit, which gives an empty text here rather than
    // an undefined buffer.
    return std::string(text, length);
}

// The result is true in every case. The turn into body axes uses the body's frame as it stands
// now, not one looked up for the given frame number, so callers must pass the frame the document
// shows, as BuildLoadText does with the history's current frame.
bool TLoadTransferMgr::ComputeInertialState(TMassBody* body, long frame, Vector3& gravity, Vector3& velocity,
                                            Vector3& acceleration, Vector3& angularVelocity,
                                            Vector3& angularAcceleration) {
    // Gravity stays zero when there is no world or it holds no gravity object.
    gravity = Vector3();
    if (TWorld* world = GetWorldOf(this))
        if (auto* g = dynamic_cast<TGravity*>(world->FindObjectByTag(TGravity::kGravityTag))) gravity = g->GetGravityVector();
    const TVelocity v = body->GetFrameVelocity(frame);
    velocity = v.linear;
    angularVelocity = v.angular;
    // One buffer serves both calls, so the linear acceleration has to be copied out before the
    // angular one overwrites it.
    double a[3];
    body->GetFrameAcceleration(a, frame);
    acceleration = Vector3(a[0], a[1], a[2]);
    body->GetFrameAngularAcceleration(a, frame);
    angularAcceleration = Vector3(a[0], a[1], a[2]);
    // The linear quantities are recorded in world axes, the angular ones in
    // the body's own.
    const Orientation& toBody = body->GetInverseWorldFrame().GetOrientation();
    // The vectors are turned in place. The angular ones must stay out of this step, since a second
    // turn would falsify values already in body axes.
    toBody.RotateVector(gravity);
    toBody.RotateVector(velocity);
    toBody.RotateVector(acceleration);
    return true;
}

// The outputs count only when the result is true: the body is set before the first check, and the
// position before the loads are known to exist.
bool TLoadTransferMgr::ComputeCoordLoad(long frame, TCoord* coord, TWorldObject*& body, Vector3& position,
                                        Vector3& force, Vector3& torque) {
    TBodyBase* owner = coord->GetBody();
    body = dynamic_cast<TWorldObject*>(owner);
    if (!owner) return false;
    position = coord->GetLocalFrame().GetOrigin();
    double f[3] = {0, 0, 0};
    double t[3] = {0, 0, 0};
    // The owner is passed along as the object in whose axes the loads are wanted, to match the
    // position, which is local to the body too.
    if (!coord->SumConstraintLoads(frame, f, t, dynamic_cast<const T3DObject*>(owner))) return false;
    force = Vector3(f[0], f[1], f[2]);
    torque = Vector3(t[0], t[1], t[2]);
    return true;
}

std::string TLoadTransferMgr::BuildLoadText() {
    std::string out;
    TWorld* world = GetWorldOf(this);
    C3DDoc* document = world ? world->GetDocument() : nullptr;
    // Without a history the heading still gets written, with frame 0 and time 0.
    const long frame = history_ ? history_->GetCurrentFrame() : 0;

    WriteTextLine(out, "Automatic Load Transfer (ALT)", 0);
    WriteTextLine(out, LocalDateTimeText(), 1);
    WriteEmptyLine(out);
    WriteTextLine(out, "Pendula File", 0);
    WriteTextLine(out, document ? document->GetPathName() : std::string(), 1);
    WriteEmptyLine(out);
    WriteTextLine(out, "Time", 0);
    WriteNumberLine(out, history_ ? history_->GetCurrentTime() : 0.0, 1);
    WriteEmptyLine(out);
    WriteTextLine(out, "Frame", 0);
    WriteIntegerLine(out, frame, 1);
    WriteEmptyLine(out);

    TObjectLists* lists = world ? FindObjectLists(world) : nullptr;
    // The heading alone is a valid result when there is no world or it has no object lists.
    if (!lists) return out;
    const TObjectLists::List& bodies = lists->GetBodies();
    // These lists are indexed from 1, so the loop runs up to and including the count. Entries that
    // are not mass bodies are skipped.
    for (long i = 1; i <= bodies.GetCount(); ++i) {
        auto* body = dynamic_cast<TMassBody*>(bodies[i]);
        if (!body) continue;
        Vector3 gravity, velocity, acceleration, angularVelocity, angularAcceleration;
        ComputeInertialState(body, frame, gravity, velocity, acceleration, angularVelocity, angularAcceleration);
        WriteTextLine(out, "Inertial State", 0);
        WriteTextLine(out, "Body", 1);
        WriteTextLine(out, body->GetName(), 2);
        WriteTextLine(out, "Gravitational Acceleration", 1);
        WriteVectorLine(out, gravity, 2);
        WriteTextLine(out, "Translational Velocity", 1);
        WriteVectorLine(out, velocity, 2);
        WriteTextLine(out, "Translational Acceleration", 1);
        WriteVectorLine(out, acceleration, 2);
        WriteTextLine(out, "Rotational Velocity", 1);
        WriteVectorLine(out, angularVelocity, 2);
        WriteTextLine(out, "Rotational Acceleration", 1);
        WriteVectorLine(out, angularAcceleration, 2);
        WriteEmptyLine(out);
    }
    const TObjectLists::List& coords = lists->GetCoords();
    for (long i = 1; i <= coords.GetCount(); ++i) {
        auto* coord = dynamic_cast<TCoord*>(coords[i]);
        if (!coord) continue;
        TWorldObject* body = nullptr;
        Vector3 position, force, torque;
        // A coord without loads to report is left out entirely, so the text has no block of zeros
        // for it.
        if (!ComputeCoordLoad(frame, coord, body, position, force, torque)) continue;
        WriteTextLine(out, "Load", 0);
        WriteTextLine(out, "Body", 1);
        WriteTextLine(out, body ? body->GetName() : std::string(), 2);
        WriteTextLine(out, "Coord", 1);
        WriteTextLine(out, coord->GetName(), 2);
        WriteTextLine(out, "Position", 1);
        WriteVectorLine(out, position, 2);
        WriteTextLine(out, "Load", 1);
        WriteVectorLine(out, force, 2);
        WriteTextLine(out, "Torque", 1);
        WriteVectorLine(out, torque, 2);
        WriteEmptyLine(out);
    }
    return out;
}

void TLoadTransferMgr::WriteLoadFile(const std::string& path) {
    // Stored first, so that the error message in OnLoadTransfer can name this path if a later step
    // throws.
    lastPath_ = path;
    // The text is complete before the output is opened, so a failure while building it touches no
    // file.
    const std::string text = BuildLoadText();
    SafeFileSave save(path);
    save.GetFile().Write(text.data(), static_cast<int64_t>(text.size()));
    // Only this call puts the new file in place of the target. If the write throws, it is not
    // reached and the existing file stays.
    save.Commit();
}

// --- World object

void TLoadTransferMgr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler is bound to the former world, so it is dropped even when the new world is
    // null.
    handler_.reset();
    if (!world) return;
    // A history that is already in the world is passed to OnObjectAdded by hand, so that both ways
    // of finding one share the same registration code.
    if (auto* w = dynamic_cast<TWorld*>(world))
        if (auto* history = dynamic_cast<KHistory*>(w->FindObjectByTag(RunHistoryServices::kHistoryTag))) OnObjectAdded(history);
    handler_ = std::make_unique<CLoadTransferHandler>(this, world);
}

void TLoadTransferMgr::OnObjectAdded(TWorldObject* object) {
    auto* history = dynamic_cast<KHistory*>(object);
    // The comparison with the current history keeps the manager from registering twice with the
    // same object. When another history arrives, the old one is released before the pointer is
    // replaced.
    if (history && object->GetClassTag() == RunHistoryServices::kHistoryTag && history != history_) {
        if (history_) history_->RemoveObserver(this, true);
        history_ = history;
        history_->AddObserver(this, true);
    }
    TGroup::OnObjectAdded(object);
}

void TLoadTransferMgr::OnObjectDeleted(Observable* object, bool flag) {
    // The pointer is cleared so that HasFrame turns false and the destructor does not call into a
    // deleted history.
    if (history_ && object == static_cast<Observable*>(history_)) history_ = nullptr;
    TGroup::OnObjectDeleted(object, flag);
}

bool TLoadTransferMgr::ReadRecord(long kind, ObjectStreamReader* reader) {
    // Kinds other than the path record belong to the base class, here and in WriteRecord. Both
    // sides must keep the same layout, a single string.
    if (kind != kPathRecord) return TGroup::ReadRecord(kind, reader);
    lastPath_ = reader->ReadString();
    return true;
}

bool TLoadTransferMgr::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kPathRecord) return TGroup::WriteRecord(kind, writer);
    writer->WriteString(lastPath_);
    return true;
}

void TLoadTransferMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kManagerTag); }

void TLoadTransferMgr::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kPathRecord, 0);
    TGroup::WriteRecords(writer);
}
