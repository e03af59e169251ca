#pragma once
// The load transfer ("ALT_"): for the frame the document shows, a text file
// with every body's inertial state and the loads at every coord that joins a
// body to constraints, each in the body's coordinate system, for
// finite-element packages. Every line ends with CR LF; values are indented by
// TABs under their labels.
//
// The file is written beside its target and replaces it only once complete.
//
// Records: 200302 the path of the last file written.

#include <cstdint>
#include <memory>
#include <string>

#include "core/TGroup.h"
#include "core/Vector3.h"
#include "document/CCohandler.h"
#include "resources/CommandIds.h"

class KHistory;
class TCoord;
class TLoadTransferMgr;
class TMassBody;
class TWorldObject;

// "Load Transfer...": enabled while the document shows a frame.
class CLoadTransferHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kLoadTransfer;

    CLoadTransferHandler(TLoadTransferMgr* manager, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    void OnLoadTransfer();
    void OnUpdateLoadTransfer(ui::CmdUI& state);
};

class TLoadTransferMgr : public TGroup {
public:
    // The manager's class tag.
    static constexpr FourCC kManagerTag{"ALT_"};
    static constexpr long kPathRecord = 200302;
    static constexpr uint32_t kNoticeString = 5113;
    static constexpr uint32_t kTitleString = 5114;
    static constexpr uint32_t kFilterString = 5117;

    TLoadTransferMgr();
    ~TLoadTransferMgr() override;

    static std::unique_ptr<TaggedObject> CreateObject();
    const ClassTagEntry& GetClassEntry() const override;

    // A history with a frame on show.
    bool HasFrame() const;
    // Explains the file, asks for its name and writes it.
    void Export();
    // Writes the file of the current frame (FileException on failure).
    void WriteLoadFile(const std::string& path);
    // The file's text for the current frame.
    std::string BuildLoadText();
    const std::string& GetLastPath() const { return lastPath_; }
    KHistory* GetHistory() const { return history_; }
    CLoadTransferHandler* GetHandler() const { return handler_.get(); }

    // Gravity, velocity and acceleration turned into the body's axes; the
    // angular values as recorded (already in body axes).
    bool ComputeInertialState(TMassBody* body, long frame, Vector3& gravity, Vector3& velocity,
                              Vector3& acceleration, Vector3& angularVelocity, Vector3& angularAcceleration);
    // False for a coord on the ground or without a constraint keeping loads.
    bool ComputeCoordLoad(long frame, TCoord* coord, TWorldObject*& body, Vector3& position, Vector3& force,
                          Vector3& torque);

    // --- Line writers: indent TABs, the content, CR LF.
    static void WriteTextLine(std::string& out, const std::string& text, int indent);
    static void WriteNumberLine(std::string& out, double value, int indent);
    static void WriteIntegerLine(std::string& out, long value, int indent);
    static void WriteVectorLine(std::string& out, const Vector3& v, int indent);
    static void WriteEmptyLine(std::string& out);
    // The local date and time as the user's locale writes them.
    static std::string LocalDateTimeText();

    // --- World object
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteClassTag(ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void SetSubject(TWorldObject* world) override;
    void OnObjectAdded(TWorldObject* object) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    KHistory* history_ = nullptr;
    std::string lastPath_;
    std::unique_ptr<CLoadTransferHandler> handler_;
};
