#pragma once
// What a 3D window item needs of the child frame it opens: the frame's 3D
// view, its list pane, the splitters between the panes and the frame's
// placement. The application's child frame implements it; tests fake it.

#include <functional>

class C3DOpenGLView;
class TWorldObject;
class ViewWindowFrame;

// Window show states, as stored.
namespace show_commands {
inline constexpr int kNormal = 1;
inline constexpr int kMinimized = 2;
inline constexpr int kMaximized = 3;
}  // namespace show_commands

// A frame's show state and its normal (restored) position, in pixels of the
// area that holds it.
struct FramePlacement {
    int showCommand = show_commands::kNormal;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const FramePlacement&, const FramePlacement&) = default;
};

// The list pane's columns.
class ListViewColumns {
public:
    virtual ~ListViewColumns() = default;
    virtual int GetSortColumn() const = 0;
    virtual void SortByColumn(int column) = 0;
    virtual int GetColumnWidth(int column) const = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
};

class ViewWindowFrame {
public:
    virtual ~ViewWindowFrame() = default;

    virtual C3DOpenGLView* GetView3D() const = 0;
    // Null when the frame has no list pane.
    virtual ListViewColumns* GetListColumns() const = 0;

    // Column 0 of the first splitter (the list pane's width).
    virtual int GetSplitterColumnWidth() const = 0;
    // Keeps the column's minimum and lays the splitter out again.
    virtual void SetSplitterColumnWidth(int width) = 0;
    // Row 0 of the second splitter, when the frame has one.
    virtual bool HasSecondSplitter() const = 0;
    virtual int GetSecondSplitterRowHeight() const = 0;
    virtual void SetSecondSplitterRowHeight(int height) = 0;

    virtual FramePlacement GetPlacement() const = 0;
    virtual void SetPlacement(const FramePlacement& placement) = 0;
};

// Makes the object that keeps a frame's list rows in step with the world
// (it is added to the world as a child); installed by the application.
using ListRowModelFactory = std::function<TWorldObject*(ViewWindowFrame& frame)>;
void SetListRowModelFactory(ListRowModelFactory factory);
const ListRowModelFactory& GetListRowModelFactory();
