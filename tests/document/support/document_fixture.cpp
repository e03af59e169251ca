#include "support/document_fixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/TMemoryStream.h"
#include "document/DocumentClasses.h"
#include "engine/linked/LinkedEngine.h"
#include "engine/scripted/ScriptedEngine.h"

namespace doc_test {

namespace {
// The scripted engine runs the worlds; formulas and the numbers typed into
// dialog fields are checked by the engine's own parser.
const EngineApi& DocumentEngineApi() {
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

// --- Files

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-document-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // Folders a test made read-only are opened up again first.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error))
        if (entry.is_directory()) MakeFolderWritable(entry.path().string());
    MakeFolderWritable(path_);
    std::filesystem::remove_all(path_, error);
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

void WriteFileText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

Bytes SerializedBytes(C3DDoc& document) {
    TMemoryStream stream(NewMemoryHandle(0));
    document.Serialize(stream, C3DDoc::ArchiveDirection::Store);
    Bytes bytes(static_cast<size_t>(stream.GetLength()));
    stream.ReadAt(0, stream.GetLength(), bytes.data(), false);
    return bytes;
}

namespace {

bool SetImmutable(const std::string& path, bool immutable) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool CanCreateFileIn(const std::string& folder) {
    const std::string probe = folder + "/.probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace

bool MakeFolderReadOnly(const std::string& path) {
    ::chmod(path.c_str(), 0555);
    if (!CanCreateFileIn(path)) return true;
    return SetImmutable(path, true) && !CanCreateFileIn(path);
}

void MakeFolderWritable(const std::string& path) {
    SetImmutable(path, false);
    ::chmod(path.c_str(), 0755);
}

// --- Windows

DocumentFrame* FakeView::GetParentFrame() const { return frame_; }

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
