/*
 * Serves camera requests by searching the manager's world anew on every call, so no camera pointer
 * is kept that could go stale. Each request fetches the world first, gives up quietly when there
 * is none, and then visits the objects filed under kCAMR. Reading a document adds a single flag to
 * this, raised by the mere presence of one record.
 */
#include "render/camera/TCameraMgr.h"

#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"

TCameraMgr::TCameraMgr() : TGroup(true, true) {}

const ClassTagEntry& TCameraMgr::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kCameraManager));
    return entry;
}

void TCameraMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kCameraManager); }

bool TCameraMgr::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind == kReframeRecord) {
        reframe_ = true;
        // The body is skipped to leave the reader at the next record.
        reader->SkipRecord();
        return true;
    }
    return TGroup::ReadRecord(kind, reader);
}

TCameraBase* TCameraMgr::GetFirstCamera() {
    TWorld* world = GetWorldOf(this);
    if (!world) return nullptr;
    TCameraBase* first = nullptr;
    // The callback cannot stop the walk, so the null test keeps the first match. An object that
    // fails the cast leaves first null and the search goes on.
    world->ForEachOfKind(tags::kCAMR, [&first](TWorldObject* object) {
        if (!first) first = dynamic_cast<TCameraBase*>(object);
    });
    return first;
}

bool TCameraMgr::ResetFirstCameraView() {
    TCameraBase* camera = GetFirstCamera();
    if (!camera) return false;
    camera->ShowStandardView(camera_commands::kViewAll);
    return true;
}

bool TCameraMgr::RehomeFirstCamera() {
    TCameraBase* camera = GetFirstCamera();
    if (!camera) return false;
    camera->SetHomeToCurrent();
    return true;
}

void TCameraMgr::ApplyViewCommandToAll() {
    TWorld* world = GetWorldOf(this);
    if (!world) return;
    world->ForEachOfKind(tags::kCAMR, [](TWorldObject* object) {
        if (auto* camera = dynamic_cast<TCameraBase*>(object)) camera->ShowStandardView(camera_commands::kViewAll);
    });
}

void TCameraMgr::UpdateAllCameras() {
    TWorld* world = GetWorldOf(this);
    if (!world) return;
    world->ForEachOfKind(tags::kCAMR, [](TWorldObject* object) {
        if (auto* camera = dynamic_cast<TCameraBase*>(object)) camera->UpdateView();
    });
}
