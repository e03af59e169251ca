/*
 * Builds a document, a camera and a 3D view for a test, feeds mouse and key input to the view, and
 * turns the world into bytes that can be compared. The fixture installs the scripted engine and
 * the tool makers before it makes the document and the view, and takes them down in the reverse
 * order. Gestures enter through the view's own message entries while picks are answered from the
 * scripted hits, so a test chooses its camera first, then scripts hits, then gestures. Snapshots
 * taken before and after a gesture show which objects it changed.
 */
#include "support/tool_harness.h"

#include <cmath>

#include "core/CoordinateFrame.h"
#include "core/MemoryBlock.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"
#include "core/EngineApi.h"
#include "document/TActionMgr.h"
#include "interaction/InteractionClasses.h"
#include "interaction/ToolMakers.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "render/views/ViewTools.h"
#include "scripted_engine.h"

namespace tool_test {

namespace {

CoordinateFrame FrameAt(double x, double y, double z, const Orientation& rotation = Orientation()) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(rotation, origin);
}

}  // namespace

ScriptedHit ScriptedHit::At(TWorldObject* object, int left, int top, int right, int bottom, const Vector3& inCamera,
                            int32_t secondName, int32_t thirdName) {
    ScriptedHit hit;
    hit.object = object;
    hit.left = left;
    hit.top = top;
    hit.right = right;
    hit.bottom = bottom;
    hit.secondName = secondName;
    hit.thirdName = thirdName;
    hit.nearPoint = hit.farPoint = inCamera;
    return hit;
}

void ScriptedToolView::PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int flags,
                                   int extra, const PickHitList* restrict) {
    pickFlags.push_back(flags);
    // Callers may pass the same list to several picks, so old results go first. The parameter
    // hides the member of the same name, which is why the loop below says this->hits.
    hits.Clear();
    const bool workaround = GetWorkaroundFlags() != 0;
    for (const ScriptedHit& s : this->hits) {
        if (restrict && restrict->ContainsObject(s.object)) continue;
        // Both rectangles are half-open, so sharing only an edge is no overlap: a hit from 197 to
        // 203 meets a pick starting at 202 but not one starting at 203.
        if (!(s.left < right && left < s.right && s.top < bottom && top < s.bottom)) continue;
        PickHit hit;
        hit.object = s.object;
        hit.secondName = s.secondName;
        hit.thirdName = s.thirdName;
        hit.filled = true;
        // With extra set, the point is taken at the middle of the pick rectangle whatever the
        // workaround flag says. Otherwise the scripted points are used, and with the workaround on
        // the hit keeps its default points.
        if (extra != 0) {
            hit.firstPoint = hit.secondPoint = GetHitPoint(hit, (left + right) / 2, (top + bottom) / 2);
            hit.pointsValid = true;
        } else if (!workaround) {
            hit.firstPoint = s.nearPoint;
            hit.secondPoint = s.farPoint;
            hit.pointsValid = true;
        }
        hits.Append(hit);
    }
}

std::vector<std::string> RecordingMainWindow::TextsOf(int paneId) const {
    std::vector<std::string> texts;
    for (const auto& [pane, text] : paneTexts)
        if (pane == paneId) texts.push_back(text);
    return texts;
}

// --- ToolFixture

ToolFixture::ToolFixture() {
    RegisterInteractionClasses();
    // An empty script replaces whatever an earlier test left, before the engine that answers from
    // it becomes current.
    scripted::SetScript(scripted::Script{});
    EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
    C3DOpenGLView::ResetSharedState();
    // Another test of the process may have changed them.
    ClearToolMakers();
    RegisterToolMakers();
    document = std::make_unique<C3DDoc>();

    camera = new TCameraBase();
    // World() goes through the document, so the camera can only be set up once the document
    // exists.
    camera->SetId(World().NewObjectId());
    World().AddChild(camera);
    camera->SetLocalFrame(FrameAt(0, 0, 5));

    view = std::make_unique<ScriptedToolView>();
    host.view = view.get();
    host.width = kWidth;
    host.height = kHeight;
    view->SetHost(&host);
    view->SetParentFrame(&frame);
    view->OnSize(kWidth, kHeight);
    document->AddView(view.get());
    view->AttachWorld(&World());
    view->AttachCamera(camera);
    // As if just saved.
    document->SetModifiedFlag(false);
}

ToolFixture::~ToolFixture() {
    // The view (and the tools it holds) before the world they work on.
    view.reset();
    document.reset();
    // The makers, the shared view state and the engine go last, because the view and the document
    // are destroyed while these are still in place.
    ClearToolMakers();
    C3DOpenGLView::ResetSharedState();
    EngineApi::SetCurrent(nullptr);
}

// Looked up anew on each call, since the manager may not exist until a gesture has committed.
TActionMgr* ToolFixture::Actions() { return FindActionMgr(&World(), false); }

// --- Gestures

void ToolFixture::Press(int x, int y) { view->OnButtonDown(0, x, y, false); }

void ToolFixture::DoubleClick(int x, int y) { view->OnButtonDown(0, x, y, true); }

void ToolFixture::Move(int x, int y) { view->OnMouseMove(x, y); }

void ToolFixture::Release(int x, int y) { view->OnButtonUp(0, x, y); }

// No time passes between press and release, so the drag delay cannot run out.
void ToolFixture::Click(int x, int y) {
    Press(x, y);
    Release(x, y);
}

void ToolFixture::Drag(int fromX, int fromY, int toX, int toY) {
    Press(fromX, fromY);
    // The delay is checked when a move arrives, so the time must pass before the move. A move 180
    // ms after the press is still held at the press point; 200 ms is enough.
    Tick(200);
    Move(toX, toY);
    Release(toX, toY);
}

void ToolFixture::RightClick(int x, int y) {
    view->OnButtonDown(1, x, y, false);
    view->OnButtonUp(1, x, y);
}

bool ToolFixture::Key(int keyCode) { return view->OnKeyDown(keyCode); }

void ToolFixture::Tick(uint32_t ms) {
    // Timers fall due by this clock, so it must advance before the loop is pumped.
    clock.Advance(ms);
    loop.PumpUntilIdle();
}

void ToolFixture::LoseCapture() { host.ReleaseCapture(); }

// --- Camera presets

void ToolFixture::UseTopOrthographic() {
    camera->SetLocalFrame(FrameAt(0, 0, 5));
    camera->SetPerspective(false, false);
    // 300 pixels over 4 units gives 75 pixels a unit. World (1, 1, 0) therefore shows at (275,
    // 75), as window y grows downwards.
    camera->SetIsoZoom(4.0);
}

void ToolFixture::UsePerspective() {
    camera->SetLocalFrame(FrameAt(0, 0, 5));
    camera->SetPerspective(true, false);
}

void ToolFixture::UseTilted() {
    // acos(-1) is pi. For 30 degrees the origin below becomes (0, -2.5, 4.33), still 5 units from
    // the world's origin.
    const double angle = 30.0 * std::acos(-1.0) / 180.0;
    // Turned about x, the camera's -z axis still passes through the origin.
    camera->SetLocalFrame(FrameAt(0, -5 * std::sin(angle), 5 * std::cos(angle), Orientation(angle, 0.0, 0.0)));
    camera->SetPerspective(true, false);
}

ScriptedHit ToolFixture::HitAt(TWorldObject* object, const Vector3& world, int32_t secondName, int32_t thirdName,
                               int halfSize) {
    ScreenPoint at;
    view->ProjectToWindow(world, at);
    // The rectangle and the camera-frame point are fixed with the camera of this moment; moving
    // the camera later does not update them.
    return ScriptedHit::At(object, at.x - halfSize, at.y - halfSize, at.x + halfSize, at.y + halfSize,
                           view->WorldToCamera(world), secondName, thirdName);
}

// --- World

Bytes ToolFixture::WorldBytes() {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    World().WriteObjects(writer);
    const MemoryBlock* block = writer.GetBuffer();
    // The block is the writer's buffer, so the bytes are copied out before the writer goes out of
    // scope.
    return Bytes(block->Data(), block->Data() + block->GetSize());
}

Blocks ToolFixture::WorldBlocks() {
    Blocks blocks;
    const ObservableList& children = World().GetChildren();
    // The list counts from 1.
    for (long i = 1; i <= children.GetCount(); ++i) {
        TWorldObject* child = children[i];
        if (!child || !child->IsPersistent()) continue;
        // A fresh writer for each object keeps its block free of its neighbours' bytes, so a
        // difference points to one object.
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.WriteObject(child);
        const MemoryBlock* block = writer.GetBuffer();
        blocks[child->GetId()] = Bytes(block->Data(), block->Data() + block->GetSize());
    }
    return blocks;
}

::testing::AssertionResult SameBlocks(const Blocks& actual, const Blocks& expected, TWorld& world) {
    if (actual == expected) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "objects that differ:";
    auto describe = [&](int32_t id) {
        TWorldObject* object = world.FindObjectById(id);
        std::string name;
        if (object) object->GetDescription(name);
        failure << " " << id << " (" << (object ? name : std::string("gone")) << ")";
    };
    // This pass names changed and added objects, the next one only those that are gone, so no
    // identifier is listed twice.
    for (const auto& [id, bytes] : actual) {
        auto found = expected.find(id);
        if (found == expected.end() || found->second != bytes) describe(id);
    }
    for (const auto& [id, bytes] : expected)
        if (!actual.count(id)) describe(id);
    return failure;
}

TBoxBody* ToolFixture::AddBox(double x, double y, double z, double side) {
    auto* box = new TBoxBody();
    box->SetId(World().NewObjectId());
    const double size[3] = {side, side, side};
    box->SetSize(size);
    box->SetLocalFrame(FrameAt(x, y, z));
    World().AddChild(box);
    // A body works out its mass properties when first written; from then on
    // its bytes change only with the body.
    WorldBlocks();
    return box;
}

TCoord* ToolFixture::AddCoord(double x, double y, double z) {
    auto* coord = new TCoord();
    coord->SetId(World().NewObjectId());
    coord->SetLocalFrame(FrameAt(x, y, z));
    World().AddChild(coord);
    return coord;
}

std::vector<std::string> ToolFixture::MessageTexts() const {
    std::vector<std::string> texts;
    for (const UserMessage& message : messages.messages) texts.push_back(message.text);
    return texts;
}

}  // namespace tool_test
