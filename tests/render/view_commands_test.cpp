// The commands of the concrete 3D view: whether each is offered and how it
// is marked in five situations, and what the commands do.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/ObservableList.h"
#include "model/DocumentServices.h"
#include "model/TBoxBody.h"
#include "model/TEditPlaneMgr.h"
#include "model/TPlaneObject.h"
#include "render/camera/TGrid.h"
#include "render/camera/TLens.h"
#include "render/views/ViewTools.h"
#include "support/concrete_view.h"

namespace view_commands_test_cpp {
namespace {

using namespace view_test;
using camera_test::FrameAt;

namespace {

// Enabled ('E') or not ('-'), then the mark: radio on ('R') or off ('r'),
// checked ('C') or not ('c'), or none ('.').
std::string StateOf(C3DOpenGLView& view, unsigned id) {
    ui::CmdUI state(id);
    ui::UpdateCommandState(view, state);
    std::string cell(1, state.IsEnabled() ? 'E' : '-');
    if (state.radio)
        cell += *state.radio ? 'R' : 'r';
    else if (state.check)
        cell += *state.check == 1 ? 'C' : 'c';
    else
        cell += '.';
    return cell;
}

// The five situations, in the order of the table's columns:
//  A  camera, perspective, shaded, selecting, grid automatic
//  B  camera, isometric, wire frame, zoom tool (2005), grid on x
//  C  camera, perspective, kinematic, rotate-around tool (32862), grid on z
//  D  no camera, perspective, shaded, selecting
//  E  no camera, isometric, wire frame, selecting
struct Row {
    unsigned id;
    const char* cells[5];
};

const Row kTable[] = {
    {32807, {"ER", "Er", "Er", "ER", "Er"}},  // &Shaded
    {32806, {"-r", "-r", "-r", "-r", "-r"}},  // &Hidden Line
    {32805, {"Er", "ER", "Er", "Er", "ER"}},  // &Wire Frame
    {32961, {"Er", "Er", "ER", "Er", "Er"}},  // &Kinematic
    {32921, {"EC", "Ec", "Ec", "EC", "Ec"}},  // shaded / wire frame
    {32928, {"Ec", "EC", "Ec", "Ec", "EC"}},  // flat shaded / wire frame: pressed in wire frame
    {32813, {"ER", "Er", "ER", "-R", "-r"}},  // &Perspective
    {32814, {"Er", "ER", "Er", "-r", "-R"}},  // &Isometric
    {32893, {"EC", "Ec", "EC", "-C", "-c"}},  // perspective / isometric
    {32924, {"Ec", "EC", "Ec", "-c", "-C"}},  // isometric / perspective: pressed in isometric
    {32881, {"E.", "E.", "E.", "-.", "-."}},  // &Go Home
    {32886, {"E.", "E.", "E.", "-.", "-."}},  // Front View
    {32888, {"E.", "E.", "E.", "-.", "-."}},  // Top View
    {32887, {"E.", "E.", "E.", "-.", "-."}},  // Back View
    {32889, {"E.", "E.", "E.", "-.", "-."}},  // Bottom View
    {32891, {"E.", "E.", "E.", "-.", "-."}},  // Left View
    {32890, {"E.", "E.", "E.", "-.", "-."}},  // Right View
    {32882, {"E.", "E.", "E.", "-.", "-."}},  // &Set Home
    {32885, {"E.", "E.", "E.", "-.", "-."}},  // &Next View
    {32884, {"E.", "E.", "E.", "-.", "-."}},  // P&revious View
    {32883, {"E.", "E.", "E.", "-.", "-."}},  // &View All
    {32927, {"E.", "E.", "E.", "E.", "E."}},  // Selection
    {32844, {"ER", "Er", "Er", "-r", "-r"}},  // &Automatic
    {32841, {"Er", "ER", "Er", "-r", "-r"}},  // &X Grid
    {32842, {"Er", "Er", "Er", "-r", "-r"}},  // &Y Grid
    {32843, {"Er", "Er", "ER", "-r", "-r"}},  // &Z Grid
    {32925, {"Ec", "Ec", "Ec", "Ec", "Ec"}},  // Show &Grid
    {32846, {"E.", "E.", "E.", "E.", "E."}},  // Attach to &Selection
    {32962, {"E.", "E.", "E.", "E.", "E."}},  // Erase &Track
    {32896, {"-.", "-.", "-.", "-.", "-."}},  // Export Vi&deo...
    {32861, {"Ec", "-c", "Ec", "-c", "-c"}},  // move in or out
    {32860, {"Ec", "Ec", "Ec", "-c", "-c"}},  // pan
    {32862, {"Ec", "Ec", "EC", "-c", "-c"}},  // rotate around
    {32871, {"Ec", "Ec", "Ec", "-c", "-c"}},  // rotate the view plane
    {32897, {"Ec", "-c", "Ec", "-c", "-c"}},  // turn and move
    {32898, {"Ec", "-c", "Ec", "-c", "-c"}},  // pivot
    {2005, {"-c", "EC", "-c", "-c", "Ec"}},   // zoom
    {32892, {"Ec", "Ec", "Ec", "Ec", "Ec"}},  // zoom into a rectangle
    {32922, {"Ec", "Ec", "Ec", "Ec", "Ec"}},  // move in/out or zoom
    {32903, {"EC", "Ec", "Ec", "EC", "EC"}},  // Select objects
    {32870, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // drag parallel
    {32872, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // drag perpendicular
    {32899, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // rotate objects
    {32905, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // resize objects
    {32964, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // move without breaking constraints
    {32772, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // Draws a Box
    {32779, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // Draws a Cylinder
    {32775, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // Draws a Sphere
    {32774, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // Draws an Extruded Polygon
    {32868, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // Draws a Torque
    {32867, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // Draws a Force
    {32866, {"Ec", "Ec", "-c", "Ec", "Ec"}},  // Draws a Coord
};

// The tool commands, with the situations' states as long as their tools exist.
const unsigned kToolCommandIds[] = {32861, 32860, 32862, 32871, 32897, 32898, 2005,  32892, 32922,
                                    32903, 32870, 32872, 32899, 32905, 32964, 32772, 32779, 32775,
                                    32774, 32868, 32867, 32866};

class ViewCommandsTest : public ConcreteViewFixture {
protected:
    bool Run(unsigned id) { return ui::RouteCommand(*view, id); }
    // Every tool class has a maker (one that makes nothing will do here).
    static void RegisterEveryToolMaker() {
        for (int c = 0; c <= static_cast<int>(ToolClass::TContextMenuTracker); ++c)
            SetToolMaker(static_cast<ToolClass>(c), [](const ToolRequest&) { return std::unique_ptr<ViewTool>(); });
    }
};

TEST_F(ViewCommandsTest, EveryCommandIsOfferedAndMarkedAsItsSituationAsks) {
    RegisterEveryToolMaker();
    // A camera history with a view on either side of the current one.
    for (double x : {1.0, 2.0, 3.0}) {
        camera->SetLocalFrame(FrameAt(x, 0, 5));
        camera->UpdateView();
    }
    camera->PreviousView();
    ASSERT_TRUE(camera->CanGoBack() && camera->CanGoForward());

    RecordingViewHost bareHost;
    std::unique_ptr<C3DOpenGLView> bare = MakeView(bareHost, nullptr);
    ASSERT_EQ(bare->GetCamera(), nullptr);

    std::map<unsigned, std::vector<std::string>> seen;
    const auto observe = [&](C3DOpenGLView& v) {
        for (const Row& row : kTable) seen[row.id].push_back(StateOf(v, row.id));
    };
    view->SetShadingMode(1);
    observe(*view);

    camera->SetPerspective(false, false);
    view->SetShadingMode(0);
    C3DOpenGLView::SetToolMode(2005, false);
    view->GetGrid()->SetPlaneMode(TGrid::kXPlane);
    observe(*view);

    camera->SetPerspective(true, false);
    view->SetShadingMode(2);
    C3DOpenGLView::SetToolMode(32862, false);
    view->GetGrid()->SetPlaneMode(TGrid::kZPlane);
    observe(*view);

    C3DOpenGLView::SetToolMode(32903, false);
    bare->SetShadingMode(1);
    observe(*bare);

    bare->SetPerspective(false);
    bare->SetShadingMode(0);
    observe(*bare);

    for (const Row& row : kTable)
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(seen[row.id][s], row.cells[s]) << "command " << row.id << " in situation " << "ABCDE"[s];
}

TEST_F(ViewCommandsTest, AToolCommandIsOffUntilItsToolExists) {
    for (unsigned id : kToolCommandIds) EXPECT_EQ(StateOf(*view, id)[0], '-') << id;
    // The box tool arrives: its command follows the usual rule.
    SetToolMaker(ToolClass::TBoxTool, [](const ToolRequest&) { return std::unique_ptr<ViewTool>(); });
    EXPECT_EQ(StateOf(*view, 32772), "Ec");
    view->SetShadingMode(2);
    EXPECT_EQ(StateOf(*view, 32772), "-c");
    EXPECT_EQ(StateOf(*view, 32775)[0], '-');
    // "Moves the camera in/out or zooms" needs the tool of the projection.
    SetToolMaker(ToolClass::TZoomTool, [](const ToolRequest&) { return std::unique_ptr<ViewTool>(); });
    EXPECT_EQ(StateOf(*view, 32922)[0], '-');
    camera->SetPerspective(false, false);
    EXPECT_EQ(StateOf(*view, 32922)[0], 'E');
}

TEST_F(ViewCommandsTest, ShadingCommandsCycleTheModes) {
    const struct {
        unsigned command;
        int from, to;
    } steps[] = {
        {32921, 1, 0}, {32921, 0, 1}, {32921, 2, 1},  // shaded <-> wire frame
        {32928, 0, 1}, {32928, 1, 0}, {32928, 2, 1},  // kinematic goes to shaded
        {32807, 0, 1}, {32805, 1, 0}, {32961, 0, 2},
    };
    for (const auto& step : steps) {
        view->SetShadingMode(step.from);
        EXPECT_TRUE(Run(step.command));
        EXPECT_EQ(view->GetShadingMode(), step.to) << step.command << " from " << step.from;
    }
}

TEST_F(ViewCommandsTest, ProjectionCommandsSwitchTheCameraAndTradeTheZoomAndMoveTools) {
    C3DOpenGLView::SetToolMode(2005, false);
    EXPECT_TRUE(Run(32813));
    EXPECT_TRUE(camera->IsPerspective());
    EXPECT_EQ(C3DOpenGLView::GetToolMode(), 32861u);
    EXPECT_TRUE(Run(32814));
    EXPECT_FALSE(camera->IsPerspective());
    EXPECT_FALSE(view->IsPerspective());
    EXPECT_EQ(C3DOpenGLView::GetToolMode(), 2005u);
    // Other tools stay; the toggles flip the projection.
    C3DOpenGLView::SetToolMode(32860, false);
    EXPECT_TRUE(Run(32893));
    EXPECT_TRUE(camera->IsPerspective());
    EXPECT_TRUE(Run(32924));
    EXPECT_FALSE(camera->IsPerspective());
    EXPECT_EQ(C3DOpenGLView::GetToolMode(), 32860u);
}

TEST_F(ViewCommandsTest, CameraAndGridCommandsCommitTheirActions) {
    const CoordinateFrame home = FrameAt(-4, 0, 1, Orientation(0.3, 0, 0));
    camera->SetHome(home, 0.6, 2.0);
    document->SetModifiedFlag(false);
    EXPECT_TRUE(Run(32881));
    EXPECT_EQ(camera->GetLocalFrame(), home);
    camera->SetLocalFrame(FrameAt(1, 2, 3));
    camera->UpdateView();
    EXPECT_TRUE(Run(32884));
    EXPECT_EQ(camera->GetLocalFrame(), home);
    EXPECT_TRUE(Run(32885));
    EXPECT_EQ(camera->GetLocalFrame(), FrameAt(1, 2, 3));

    TGrid* grid = view->GetGrid();
    EXPECT_TRUE(Run(32842));
    EXPECT_EQ(grid->GetPlaneMode(), TGrid::kYPlane);
    EXPECT_TRUE(Run(32844));
    EXPECT_EQ(grid->GetPlaneMode(), TGrid::kAutomatic);
    EXPECT_FALSE(document->IsModified());
}

TEST_F(ViewCommandsTest, TheGridShowsWhileShowGridOrAnEditingToolIsOn) {
    TGrid* grid = view->GetGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->IsShown());
    EXPECT_TRUE(Run(32925));
    EXPECT_TRUE(grid->IsShown());
    EXPECT_TRUE(Run(32772));  // an editing tool
    EXPECT_TRUE(Run(32925));
    EXPECT_TRUE(grid->IsShown());
    EXPECT_TRUE(Run(32860));  // a camera tool
    EXPECT_FALSE(grid->IsShown());
}

// Collects the tags of the notices it hears.
class Listener : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable*) override {
        tags.push_back(tag.ToString());
        subjects.push_back(notice.GetSubject());
    }
    std::vector<std::string> tags;
    std::vector<Observable*> subjects;
};

TEST_F(ViewCommandsTest, EraseTrackTellsTheViewsObserversAndExportVideoDoesNothingYet) {
    Listener listener;
    view->AddObserver(&listener, true);
    EXPECT_TRUE(Run(32962));
    EXPECT_EQ(listener.tags, std::vector<std::string>{"TrkX"});
    EXPECT_EQ(listener.subjects, std::vector<Observable*>{static_cast<Observable*>(view.get())});
    view->RemoveObserver(&listener, true);

    EXPECT_TRUE(Run(32896));
    EXPECT_EQ(StateOf(*view, 32896), "-.");
}

TEST_F(ViewCommandsTest, AttachToSelectionPutsTheEditPlaneOnTheFaceTowardsTheCamera) {
    auto* box = new TBoxBody();
    box->SetId(World().NewObjectId());
    World().AddChild(box);
    const double size[3] = {2, 2, 2};
    box->SetDimensions(size);
    auto* planes = dynamic_cast<TEditPlaneMgr*>(World().GetObjectByTag(FourCC("plan")));
    ASSERT_NE(planes, nullptr);
    SelectionManagerServices* selection = GetSelectionManager(&World());
    ASSERT_NE(selection, nullptr);
    selection->GetSelection().Add(box);
    ASSERT_EQ(planes->GetCandidateBody(), box);

    // The camera looks down -z from above: the +z face.
    EXPECT_TRUE(Run(32846));
    EXPECT_EQ(planes->GetReference(), box);
    EXPECT_EQ(planes->GetPlaneObject()->GetLocalFrame().GetOrigin(), Vector3(0, 0, 1));

    // From the side, the face that side looks at.
    camera->SetLocalFrame(FrameAt(5, 0, 0, Orientation(0, 1.5707963267948966, 0)));
    EXPECT_TRUE(Run(32846));
    EXPECT_EQ(planes->GetPlaneObject()->GetLocalFrame().GetOrigin(), Vector3(1, 0, 0));
}

TEST_F(ViewCommandsTest, ALensThatGoesTakesTheCameraWithIt) {
    RegisterEveryToolMaker();
    ASSERT_NE(view->GetLens(), nullptr);
    view->GetLens()->Destroy();
    EXPECT_EQ(view->GetLens(), nullptr);
    EXPECT_EQ(view->GetCamera(), nullptr);
    for (unsigned id : {32813u, 32881u, 32883u, 32860u, 32862u})
        EXPECT_EQ(StateOf(*view, id)[0], '-') << id;
    // The grid stays.
    EXPECT_EQ(StateOf(*view, 32844), "ER");
}

}  // namespace

}  // namespace
}  // namespace view_commands_test_cpp
