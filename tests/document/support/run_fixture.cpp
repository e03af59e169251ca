/*
 * Wires a world, its frame history and a message loop together so that runs can be driven without
 * a user interface. Messages posted by a run reach the loop's target, which notes them and passes
 * them to HandleRunMessage, while the idle hook resumes a pending run. The meter and the notice
 * recorder let a test see what the history stored, erased and announced. Both the loop and the
 * fixture stop the run thread before their parts are destroyed.
 */
#include "support/run_fixture.h"

#include <algorithm>

#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "document/DocumentClasses.h"
#include "document/run/RunThreadControl.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"

namespace run_test {

const ClassTagEntry& TestMeter::GetClassEntry() const { return ClassEntryFor(FourCC("metr")); }

long TestMeter::StoreFrameState(long frame, const double* v) {
    // Storing a frame again replaces its earlier values.
    values[frame].assign(v, v + columns_);
    return columns_;
}

long TestMeter::LoadFrameState(long frame, double* v) {
    auto found = values.find(frame);
    // A frame that was never stored, or was erased, loads as zeros.
    for (long i = 0; i < columns_; ++i) v[i] = found == values.end() ? 0.0 : found->second[size_t(i)];
    return columns_;
}

// upper_bound finds the first frame past the given one, so that frame itself is kept: with frames
// 0 to 5 stored, erasing after 3 removes 4 and 5.
void TestMeter::EraseHistoryAfter(long frame) { values.erase(values.upper_bound(frame), values.end()); }

NoticeRecorder::NoticeRecorder(KHistory* history) : history_(history) { history_->AddObserver(this, true); }

NoticeRecorder::~NoticeRecorder() {
    if (history_) history_->RemoveObserver(this, true);
}

void NoticeRecorder::Notify(const FourCC& tag, const ChangeNotice& /*notice*/, Observable* /*sender*/) {
    const std::string text = tag.ToString();
    // Other notices are dropped here, so they reach neither the lists nor the hook.
    if (text != "sTRT" && text != "sTOP" && text != "dFRM" && text != "nFRM") return;
    tags.push_back(text);
    if (text == "dFRM") shown.push_back(history_->GetCurrentFrame());
    if (onNotice) onNotice(text);
}

void NoticeRecorder::OnObjectDeleted(Observable* object, bool flag) {
    // Forgetting a deleted history keeps the destructor from removing an observer from an object
    // that is gone.
    if (object == static_cast<Observable*>(history_)) history_ = nullptr;
    // The recorder belongs to its test, never to the history.
    (void)flag;
    Observable::OnObjectDeleted(object, false);
}

long NoticeRecorder::Count(const std::string& tag) const {
    return static_cast<long>(std::count(tags.begin(), tags.end(), tag));
}

RunLoop::RunLoop() {
    RegisterRunMessages();
    target_ = std::make_unique<ui::MessageTarget>(
        [this](const ui::Message& message) {
            // Noted before it is handled, so the list keeps the order of delivery even if handling
            // leads to further messages.
            delivered.push_back(message.id);
            HandleRunMessage(message);
        },
        &loop);
    SetRunMessageTarget(target_->GetId());
    idleHook_ = loop.AddIdleHook([](int) {
        KHistory::ResumePendingRun();
        return false;
    });
}

RunLoop::~RunLoop() {
    // Nothing of a run may outlive the loop it posts to.
    RunThreadControl::Global().Stop();
    SetRunMessageTarget(0);
    loop.RemoveIdleHook(idleHook_);
}

bool RunLoop::PumpUntilStopped() {
    return loop.PumpUntil([] { return RunThreadControl::Global().GetRunningHistory() == nullptr; });
}

HistoryTest::HistoryTest() {
    RegisterDocumentClasses();
    scripted::SetScript(scripted::Script{});
    world.GetObjectByTag(FourCC("KEng"));
    history = dynamic_cast<KHistory*>(world.GetObjectByTag(FourCC("Hist")));
}

// Runs before the members are destroyed, so the thread has stopped while the world and its history
// are still there.
HistoryTest::~HistoryTest() { RunThreadControl::Global().Stop(); }

TSphereBody* HistoryTest::AddBody(int32_t id, double x, double y, double z) {
    auto* body = new TSphereBody();
    // The identifier is set before the body joins the world, so it enters under the number the
    // test chose.
    body->SetId(id);
    world.AddChild(body);
    body->SetMass(TFormulaField(1.0));
    body->SetRadius(0.1);
    const double origin[3] = {x, y, z};
    body->SetWorldFrame(CoordinateFrame(origin));
    return body;
}

TCoord* HistoryTest::AddCoord(int32_t id, TSphereBody* body) {
    auto* coord = new TCoord();
    coord->SetId(id);
    world.AddChild(coord);
    coord->SetBody(body, false);
    return coord;
}

TestMeter* HistoryTest::AddMeter(int32_t id, long columns) {
    auto* meter = new TestMeter(columns);
    meter->SetId(id);
    world.AddChild(meter);
    return meter;
}

}  // namespace run_test
