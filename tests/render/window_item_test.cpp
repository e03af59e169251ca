// A document's 3D windows kept as items: what the templates open, the
// records read into a frame and written back from it, the older form's
// records, an item that ends with its view, and documents opened without a
// frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineApi.h"
#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TTemplateLoader.h"
#include "document/C3DDoc.h"
#include "document/DocumentShell.h"
#include "model/TWorld.h"
#include "render/RenderClasses.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TViewWindowRecord.h"
#include "render/views/C3DOpenGLView.h"
#include "scripted_engine.h"
#include "support/scripted_view.h"

namespace window_item_test_cpp {
namespace {

namespace {

// A list pane reduced to its state. Sorting is logged as well as stored, because sortColumn starts
// at 0 and could not tell a sort by column 0 from no sort at all.
class FakeList : public ListViewColumns {
public:
    int GetSortColumn() const override { return sortColumn; }
    void SortByColumn(int column) override {
        sortColumn = column;
        sorts.push_back(column);
    }
    // The index is not checked, so column must be 0, 1 or 2, the three widths held below.
    int GetColumnWidth(int column) const override { return widths[static_cast<size_t>(column)]; }
    void SetColumnWidth(int column, int width) override { widths[static_cast<size_t>(column)] = width; }

    int sortColumn = 0;
    std::vector<int> sorts;
    std::vector<int> widths{100, 90, 80};
};

// A 3D window: its view on a recording host, a list pane when asked, two
// splitters, and a placement the framework gave it.
class FakeViewFrame : public DocumentFrame, public ViewWindowFrame {
public:
    // Members are built in the order of their declaration and not of this list, so host already
    // exists when the view is given its address. The view is declared last and is therefore also
    // the first member destroyed.
    explicit FakeViewFrame(bool withList = true) : withList_(withList), view(std::make_unique<C3DOpenGLView>()) {
        view->SetHost(&host);
    }
    ~FakeViewFrame() override {
        // The view may already be gone through DestroyFrame. If it is still there, it is detached
        // from the host before the members are destroyed.
        if (view) view->SetHost(nullptr);
    }

    C3DOpenGLView* GetView3D() const override { return view.get(); }
    // Null stands for a window without a list pane. The const_cast is needed because the getter is
    // const while the caller must be able to sort and resize the columns.
    ListViewColumns* GetListColumns() const override { return withList_ ? const_cast<FakeList*>(&list) : nullptr; }
    int GetSplitterColumnWidth() const override { return columnWidth; }
    void SetSplitterColumnWidth(int width) override { columnWidth = width; }
    bool HasSecondSplitter() const override { return true; }
    int GetSecondSplitterRowHeight() const override { return rowHeight; }
    void SetSecondSplitterRowHeight(int height) override { rowHeight = height; }
    FramePlacement GetPlacement() const override { return placement; }
    void SetPlacement(const FramePlacement& p) override { placement = p; }
    void InitialUpdateFrame(C3DDoc*, bool) override {}
    // Only the view is destroyed; the frame object stays, because the tests keep it on the stack.
    // After this GetView3D returns null.
    void DestroyFrame() override { view.reset(); }

    RecordingViewHost host;
    FakeList list;
    int columnWidth = 200;
    int rowHeight = 300;
    // The state comes first, then left, top, right and bottom. These starting values differ from
    // those in the tested records, so a placement that was really read can be told from one left
    // alone.
    FramePlacement placement{1, 30, 40, 330, 240};

private:
    bool withList_;

public:
    std::unique_ptr<C3DOpenGLView> view;
};

// A shell that offers no windows: it reports hidden mode and answers each request for a child
// frame with null.
class HiddenShell : public DocumentShell {
public:
    bool IsHiddenMode() const override { return true; }
    DocumentFrame* CreateChildFrame(C3DDoc&, DocumentFrame*) override { return nullptr; }
};

using Bytes = std::vector<uint8_t>;

Bytes Save(C3DDoc& document) {
    MemoryBlock block;
    TMemoryStream saved(block);
    document.Serialize(saved, C3DDoc::ArchiveDirection::Store);
    // The pointer is fetched after serializing and exactly GetLength bytes are copied, so the
    // result outlives the block and two saves can be compared with ==.
    const auto* data = static_cast<const uint8_t*>(block.Data());
    return Bytes(data, data + saved.GetLength());
}

void Load(C3DDoc& document, const Bytes& bytes) {
    MemoryHandle copy = NewMemoryHandle(static_cast<long>(bytes.size()));
    // The bytes must be copied before the handle is moved into the stream, because copy no longer
    // refers to the block after the move.
    std::memcpy(copy->Data(), bytes.data(), bytes.size());
    TMemoryStream input(std::move(copy));
    document.Serialize(input, C3DDoc::ArchiveDirection::Load);
}

// Looks for the characters at any offset, with no regard to record boundaries, which is enough to
// tell whether a four-letter tag was written.
bool Contains(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// A template of one window item with the given records (text form) and the
// camera it refers to.
long RegisterWindowTemplate(long id, const std::string& itemTag, const std::string& records) {
    // Registration receives a bare pointer and a length, so the texts are kept for the rest of the
    // run. Each string has its own allocation, so it stays in place when the vector grows.
    static std::vector<std::unique_ptr<std::string>> texts;
    auto text = std::make_unique<std::string>(
        "FZZX\n\"*3D*\"\t\"2\"\t\"IE80\"\t\"Wind\"\t\"\"\t\"\"\t\"\"\t\"\"\n"
        "{\n\t100\n\t\"" + itemTag + "\";\t\"    \";\n"
        "\t{\n\t\t100002;\n\t\t0;1\n\t\t102\n\t}\n" + records +
        "\t-1\n}\n"
        "{\n\t102\n\t\"Camr\";\t\"    \";\n\t-1\n}\n-1\n");
    RegisterResourceData(kTemplateResourceType, static_cast<int>(id), text->data(), text->size());
    // Moving the unique_ptr transfers ownership without moving the string, so the pointer
    // registered just before remains valid.
    texts.push_back(std::move(text));
    return id;
}

std::string RecordText(long kind, const std::string& values, int count) {
    return "\t{\n\t\t" + std::to_string(kind) + ";\n\t\t0;" + std::to_string(count) + "\n\t\t" + values + "\n\t}\n";
}

class WindowItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRenderClasses();
        scripted::SetScript(scripted::Script{});
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        // The tool mode and other view state are shared by all views of the process, so what an
        // earlier test left behind is reset before a document is made.
        C3DOpenGLView::ResetSharedState();
        document = std::make_unique<C3DDoc>();
    }
    void TearDown() override {
        // The document is closed while the engine is still set; only then is the engine taken
        // away.
        document.reset();
        EngineApi::SetCurrent(nullptr);
    }

    TViewWindowRecord* ItemOf(C3DDoc& doc) {
        TViewWindowRecord* found = nullptr;
        doc.GetWorld().ForEachOfKind(FourCC("R_3D"), [&](TWorldObject* object) {
            // Keeps the first match and ignores later ones. The result stays null when the world
            // has no such item, and it is a pointer to an object the caller does not own.
            if (!found) found = dynamic_cast<TViewWindowRecord*>(object);
        });
        return found;
    }
    void LoadInto(FakeViewFrame& frame, long templateId) {
        // The frame has to be offered before the template is loaded, because the window item takes
        // it from the document during the load.
        document->SetNewFrame(&frame);
        TTemplateLoader(&document->GetWorld(), templateId).Load(nullptr);
    }

    std::unique_ptr<C3DDoc> document;
};

TEST_F(WindowItemTest, TheNewDocumentTemplateOpensItsWindowWhereItWasStored) {
    FakeViewFrame frame;
    LoadInto(frame, kNewDocumentTemplate);
    TViewWindowRecord* item = ItemOf(*document);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetFrame(), &frame);
    EXPECT_EQ(frame.view->GetWindowItem(), item);
    // "FRen" bounds 0 0 400 550 are y, x, height, width; the width grows by 145.
    EXPECT_EQ(frame.placement, (FramePlacement{3, 0, 0, 695, 400}));
    EXPECT_EQ(frame.view->GetWorld(), &document->GetWorld());
    ASSERT_NE(frame.view->GetCamera(), nullptr);
    // The view's camera is matched with the item's by id, so the window looks through the camera
    // its item refers to.
    EXPECT_EQ(frame.view->GetCamera()->GetId(), item->GetCamera()->GetId());
    // The stored splitter sizes and the white background reach the window.
    EXPECT_EQ(frame.columnWidth, 180);
    EXPECT_EQ(frame.rowHeight, 280);
    EXPECT_EQ(frame.view->GetBackgroundColor(), ColorRGB(1.0, 1.0, 1.0));
    // Once the item has taken the frame, the document must no longer offer it, or a second item
    // could take the same window.
    EXPECT_EQ(document->GetNewFrame(), nullptr);
}

TEST_F(WindowItemTest, RecordsReadIntoTheFrame) {
    const struct {
        const char* name;
        std::string tag;
        std::string records;
        bool withList;
        // Records hold a position and a size, while the placement holds edges. "2 5 6 400 300"
        // gives right 5 + 400 = 405 and bottom 6 + 300 = 306. The old form has y before x: "10 20
        // 300 455" gives right 20 + 455 + 145 = 620 and bottom 10 + 300 = 310.
        FramePlacement placement;
        // The stored value is not the view's mode: 4 is read as mode 1 and 5 as mode 2, while a
        // stored 2 leaves the mode as it was.
        int shading;
    } cases[] = {
        {"old width 455", "FRen", RecordText(100006, "10 20 300 455", 4), true, {3, 20, 10, 620, 310}, 0},
        {"placement", "R_3D", RecordText(100020, "2 5 6 400 300", 5), true, {2, 5, 6, 405, 306}, 0},
        {"position keeps the state", "R_3D", RecordText(100015, "5 6 400 300", 4), true, {3, 5, 6, 405, 306}, 0},
        {"x of -1 leaves the frame", "R_3D", RecordText(100020, "1 -1 6 400 300", 5), true, {1, 30, 40, 330, 240}, 0},
        {"shaded", "R_3D", RecordText(100005, "4", 1), true, {1, 30, 40, 330, 240}, 1},
        {"shading 2 changes nothing", "R_3D", RecordText(100005, "4", 1) + RecordText(100005, "2", 1), true,
         {1, 30, 40, 330, 240}, 1},
        {"kinematic", "R_3D", RecordText(100005, "5", 1), true, {1, 30, 40, 330, 240}, 2},
        // Damaged documents: the edges stop at the ends of int.
        {"old width at the end of int", "FRen", RecordText(100006, "10 20 300 2147483647", 4), true,
         {3, 20, 10, std::numeric_limits<int>::max(), 310}, 0},
        {"edges beyond int", "R_3D", RecordText(100020, "2 2147483000 -2147483000 2000 -2000", 5), true,
         {2, 2147483000, -2147483000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}, 0},
    };
    // Every case registers its template under an id of its own, counting up from 30001; the other
    // tests use 30101 and 30201, so no registration replaces another.
    long id = 30001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document = std::make_unique<C3DDoc>();
        FakeViewFrame frame(c.withList);
        LoadInto(frame, RegisterWindowTemplate(id++, c.tag, c.records));
        EXPECT_EQ(frame.placement, c.placement);
        EXPECT_EQ(frame.view->GetShadingMode(), c.shading);
        // The document goes while its frame still exists. In the other tests the local frame
        // usually goes first and TearDown closes the document afterwards.
        document.reset();
    }
}

TEST_F(WindowItemTest, ColumnsSplittersGridAndBackgroundComeBackAndGoOutAgainUnchanged) {
    // The first value of record 100016 is the sort column and the other three are widths, so "2 55
    // 66 77" sorts by column 2 and sets 55, 66 and 77.
    const std::string records = RecordText(100016, "2 55 66 77", 4) + RecordText(100013, "0.25 0.5 0.75", 3) +
                                RecordText(100018, "1", 1) + RecordText(100014, "240", 1) +
                                RecordText(100017, "200", 1) + RecordText(100020, "1 12 14 500 350", 5);
    FakeViewFrame frame;
    LoadInto(frame, RegisterWindowTemplate(30101, "R_3D", records));
    // One entry means that the list was sorted exactly once while loading.
    EXPECT_EQ(frame.list.sorts, std::vector<int>{2});
    EXPECT_EQ(frame.list.widths, (std::vector<int>{55, 66, 77}));
    EXPECT_EQ(frame.columnWidth, 240);
    EXPECT_EQ(frame.rowHeight, 200);
    EXPECT_TRUE(frame.view->GetShowGrid());
    EXPECT_EQ(frame.view->GetBackgroundColor(), ColorRGB(0.25, 0.5, 0.75));
    EXPECT_EQ(frame.placement, (FramePlacement{1, 12, 14, 512, 364}));

    // Written, read into another frame and written again: the same bytes.
    const Bytes first = Save(*document);
    EXPECT_TRUE(Contains(first, "R_3D"));
    EXPECT_FALSE(Contains(first, "FRen"));
    auto reopened = std::make_unique<C3DDoc>();
    FakeViewFrame other;
    reopened->SetNewFrame(&other);
    Load(*reopened, first);
    EXPECT_EQ(other.columnWidth, 240);
    EXPECT_EQ(other.list.widths, (std::vector<int>{55, 66, 77}));
    // Comparing whole saves also catches values that no single check above looks at: anything lost
    // or altered in reading would change the second set of bytes.
    EXPECT_EQ(Save(*reopened), first);

    // The window changes; the next save takes the change from it, whichever
    // shading mode the user chose.
    frame.columnWidth = 260;
    // Mode 0 comes last, so it has to replace a mode chosen earlier and cannot pass merely because
    // the view started with it.
    for (int mode : {1, 2, 0}) {
        SCOPED_TRACE(mode);
        frame.view->SetShadingMode(mode);
        const Bytes changed = Save(*document);
        auto third = std::make_unique<C3DDoc>();
        FakeViewFrame thirdFrame;
        third->SetNewFrame(&thirdFrame);
        Load(*third, changed);
        EXPECT_EQ(thirdFrame.columnWidth, 260);
        EXPECT_EQ(thirdFrame.view->GetShadingMode(), mode);
    }
    // Closes the second document while the frame it was loaded into still exists; otherwise the
    // frame, declared later, would be destroyed first.
    reopened.reset();
}

TEST_F(WindowItemTest, WithoutAListPaneNoColumnsAreWrittenAndReadingLeavesTheColumnsAlone) {
    FakeViewFrame frame(false);
    LoadInto(frame, kNewWindowTemplate);
    const Bytes saved = Save(*document);
    // 100016 = 0x000186A0 + 16.
    const Bytes columnsKind = {0x00, 0x01, 0x86, 0xB0};
    EXPECT_EQ(std::search(saved.begin(), saved.end(), columnsKind.begin(), columnsKind.end()), saved.end());

    FakeViewFrame withList;
    // A sort column or width of -1 means there is nothing to apply, so the list must show no sort
    // and keep its widths of 100, 90 and 80.
    const std::string records = RecordText(100016, "-1 -1 -1 -1", 4);
    document = std::make_unique<C3DDoc>();
    LoadInto(withList, RegisterWindowTemplate(30201, "R_3D", records));
    EXPECT_TRUE(withList.list.sorts.empty());
    EXPECT_EQ(withList.list.widths, (std::vector<int>{100, 90, 80}));
}

TEST_F(WindowItemTest, ClosingTheViewRemovesItsItemFromTheNextSave) {
    FakeViewFrame frame;
    LoadInto(frame, kNewWindowTemplate);
    ASSERT_NE(ItemOf(*document), nullptr);
    EXPECT_TRUE(Contains(Save(*document), "R_3D"));
    // Destroying the view is what removes the item from the world; the frame object and the
    // document both live on.
    frame.DestroyFrame();
    EXPECT_EQ(ItemOf(*document), nullptr);
    const Bytes saved = Save(*document);
    EXPECT_FALSE(Contains(saved, "R_3D"));
    // The camera is an object of the world in its own right, so it is still written after the
    // window that used it has gone.
    EXPECT_TRUE(Contains(saved, "CAMR"));
}

TEST_F(WindowItemTest, WithoutAFrameNothingOpensAndTheItemStillSaves) {
    HiddenShell shell;
    // The shell is declared before the scope that installs it, so it is still alive when the scope
    // ends.
    ScopedDocumentShell scope(shell);
    FakeViewFrame unused;
    LoadInto(unused, kNewDocumentTemplate);
    TViewWindowRecord* item = ItemOf(*document);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetFrame(), nullptr);
    // The frame was offered through LoadInto all the same; the item must leave it untouched,
    // including its placement.
    EXPECT_EQ(unused.view->GetWindowItem(), nullptr);
    EXPECT_EQ(unused.placement, (FramePlacement{1, 30, 40, 330, 240}));
    const Bytes saved = Save(*document);
    EXPECT_TRUE(Contains(saved, "R_3D"));
    // No item took the frame, so the document still points to it. The pointer is withdrawn because
    // the frame dies with this function, before TearDown closes the document.
    document->SetNewFrame(nullptr);
}

// A frame with no 3D window (the application's stand-in frames) is not taken
// by the item: the document still owns it, and closing the document destroys
// it rather than leaving it behind with a dangling document.
TEST_F(WindowItemTest, AFrameWithoutA3DWindowStaysWithTheDocument) {
    // Derives from DocumentFrame alone, without ViewWindowFrame, so it has no 3D view to give.
    // DestroyFrame counts instead of deleting, since the object lives on the stack.
    class PlainFrame : public DocumentFrame {
    public:
        void InitialUpdateFrame(C3DDoc*, bool) override {}
        void DestroyFrame() override { ++destroyed; }
        int destroyed = 0;
    } plain;
    document->SetNewFrame(&plain);
    // Sets the link back from frame to document, so that the last check can see it cleared when
    // the document closes.
    plain.SetDocument(document.get());
    TTemplateLoader(&document->GetWorld(), kNewDocumentTemplate).Load(nullptr);
    TViewWindowRecord* item = ItemOf(*document);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetFrame(), nullptr);
    EXPECT_EQ(document->GetNewFrame(), &plain);
    document->OnCloseDocument();
    EXPECT_EQ(plain.destroyed, 1);
    EXPECT_EQ(plain.GetDocument(), nullptr);
}

}  // namespace

}  // namespace
}  // namespace window_item_test_cpp
