#pragma once
// What the frame-history and run tests share: a world with its frame history
// on the scripted engine, a message loop whose run-message target and idle
// processing are wired as the main frame and the application wire them, a
// recorder of the history's notices, and a meter stand-in that keeps its
// column values per frame.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineApi.h"
#include "core/TWorldObject.h"
#include "core/UserMessages.h"
#include "document/run/KHistory.h"
#include "model/TWorld.h"
#include "platform/HeadlessLoop.h"
#include "scripted_engine.h"

class TCoord;
class TSphereBody;

namespace run_test {

// A meter: `columns` state values per frame, kept by frame; remembers the
// frames it was asked to show.
class TestMeter : public TWorldObject {
public:
    explicit TestMeter(long columns = 2) : columns_(columns) {}
    const ClassTagEntry& GetClassEntry() const override;

    long GetStateValueCount() override { return columns_; }
    long StoreFrameState(long frame, const double* values) override;
    long LoadFrameState(long frame, double* values) override;
    void RestoreFrame(long frame) override { shown.push_back(frame); }
    void EraseHistoryAfter(long frame) override;

    std::map<long, std::vector<double>> values;
    std::vector<long> shown;

private:
    long columns_;
};

// Records the history's notices in order, with the current frame at each
// "dFRM".
class NoticeRecorder : public Observable {
public:
    explicit NoticeRecorder(KHistory* history);
    ~NoticeRecorder() override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

    long Count(const std::string& tag) const;
    // The frames shown, one per "dFRM".
    std::vector<long> shown;
    std::vector<std::string> tags;
    // Called at each notice, after it was recorded.
    std::function<void(const std::string& tag)> onNotice;

private:
    KHistory* history_;
};

// The message loop of the run tests: the run messages go to a target of the
// test's own that hands them to the histories, and idle processing releases
// the run thread, as the main frame and the application do.
class RunLoop {
public:
    RunLoop();
    ~RunLoop();
    // Pumps until no history runs (false when the watchdog ran out).
    bool PumpUntilStopped();

    ui::HeadlessLoop loop;
    // Run messages delivered to the target, in order.
    std::vector<ui::MessageId> delivered;

private:
    std::unique_ptr<ui::MessageTarget> target_;
    int idleHook_ = 0;
};

// A world with the document's managers' frame history and engine settings,
// on the scripted engine (reset for each test), with a recording message
// sink.
class HistoryTest : public ::testing::Test {
protected:
    HistoryTest();
    ~HistoryTest() override;

    // A sphere of 1 kg, radius 0.1, at the point.
    TSphereBody* AddBody(int32_t id, double x = 0, double y = 0, double z = 0);
    TCoord* AddCoord(int32_t id, TSphereBody* body);
    TestMeter* AddMeter(int32_t id, long columns = 2);

    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
    ScopedEngineApi engineScope{&scripted::ScriptedEngineApi()};
    TWorld world;
    KHistory* history = nullptr;
};

}  // namespace run_test
