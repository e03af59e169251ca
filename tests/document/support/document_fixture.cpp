/*
 * Prepares the process for the document tests and supplies the fake windows they use. The
 * environment registers the classes, resets the script and makes a combined engine table current
 * until teardown. The shell makes frames on request, and a frame owns its views and joins them to
 * the document.
 */
#include "support/document_fixture.h"

#include "core/TMemoryStream.h"
#include "core/linked/LinkedEngine.h"
#include "document/DocumentClasses.h"
#include "scripted_engine.h"

namespace doc_test {

namespace {
// The scripted engine runs the worlds; formulas and the numbers typed into
// dialog fields are checked by the engine's own parser.
const EngineApi& DocumentEngineApi() {
    // Built once, on the first call, from a copy, so the scripted table itself keeps its own
    // parser. Being static, it stays valid at the address handed to SetCurrent.
    static const EngineApi api = [] {
        EngineApi table = scripted::ScriptedEngineApi();
        table.parse_equation = LinkedEngineApi().parse_equation;
        return table;
    }();
    return api;
}
}  // namespace

void DocumentEnvironment::SetUp() {
    RegisterDocumentClasses();
    scripted::SetScript(scripted::Script{});
    EngineApi::SetCurrent(&DocumentEngineApi());
}

void DocumentEnvironment::TearDown() { EngineApi::SetCurrent(nullptr); }

// --- Document bytes

Bytes SerializedBytes(C3DDoc& document) {
    TMemoryStream stream(NewMemoryHandle(0));
    document.Serialize(stream, C3DDoc::ArchiveDirection::Store);
    // The length is taken after the store, when the stream has its full size; the read then starts
    // from offset 0.
    Bytes bytes(static_cast<size_t>(stream.GetLength()));
    stream.ReadAt(0, stream.GetLength(), bytes.data(), false);
    return bytes;
}

// --- Windows

DocumentFrame* FakeView::GetParentFrame() const { return frame_; }

// The views point back to this frame, so they are destroyed while it is still a complete
// FakeFrame, before its base part goes.
FakeFrame::~FakeFrame() { views.clear(); }

FakeView* FakeFrame::AddView(C3DDoc& document, bool visible) {
    views.push_back(std::make_unique<FakeView>(this, visible));
    document.AddView(views.back().get());
    return views.back().get();
}

void FakeFrame::InitialUpdateFrame(C3DDoc* /*document*/, bool makeVisible) {
    ++initialUpdates;
    for (auto& view : views) view->OnInitialUpdate();
    if (makeVisible) shown = true;
}

void FakeFrame::DestroyFrame() {
    destroyed = true;
    shown = false;
    views.clear();
    // A closed window tells its document as its destruction would.
    if (C3DDoc* document = GetDocument()) document->OnFrameDestroyed(this);
    // Comes last because the notice to the document needs the pointer that this clears.
    SetDocument(nullptr);
}

DocumentFrame* FakeShell::CreateChildFrame(C3DDoc& document, DocumentFrame* other) {
    copiedFrom.push_back(other);
    frames.push_back(std::make_unique<FakeFrame>(frameStyle));
    if (framesWithView) frames.back()->AddView(document);
    return frames.back().get();
}

std::vector<std::string> DocumentTest::Messages() const {
    std::vector<std::string> texts;
    for (const UserMessage& message : sink_.messages) texts.push_back(message.text);
    return texts;
}

}  // namespace doc_test
