#pragma once
// The document's camera manager ("CMgr"). The cameras themselves are
// children of the world; the manager finds them there. Documents of an
// older form mark the manager with a record of its own: their cameras then
// frame the whole world when they join it.

#include "core/TGroup.h"
#include "document/EditActionPartners.h"

class TCameraBase;

class TCameraMgr : public TGroup, public CameraManagerServices {
public:
    // Marks a manager whose cameras re-frame the world; its contents are
    // not used.
    static constexpr long kReframeRecord = 100006;

    TCameraMgr();

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;

    bool ReframesCameras() const { return reframe_; }

    // The first camera of the world, or null.
    TCameraBase* GetFirstCamera();
    // View All on the first camera; false when there is none.
    bool ResetFirstCameraView() override;
    // The first camera's current view becomes its home; false when there is
    // none.
    bool RehomeFirstCamera() override;
    void ApplyViewCommandToAll() override;
    void UpdateAllCameras() override;

private:
    bool reframe_ = false;
};
