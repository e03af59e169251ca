/*
 * Builds the benchmark model in a new document, runs it through the frame history and shows it in
 * a GL widget. The order is fixed by what each step needs: classes are registered before the
 * document is made, the bodies exist before the space manager sizes itself, and the view has its
 * world and camera before it is asked to frame them. The scene object collects everything along
 * the way, so an early return with null also releases what was built so far. The view and history
 * pointers in it are borrowed, from the widget and the document's world respectively.
 */
#include "bench/ViewScene.h"

#include <stdlib.h>

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Orientation.h"
#include "core/TFormulaField.h"
#include "core/linked/LinkedEngine.h"
#include "document/DocumentClasses.h"
#include "document/run/KHistory.h"
#include "interaction/InteractionClasses.h"
#include "model/AttachmentElement.h"
#include "model/ForceElement.h"
#include "model/InteractionServices.h"
#include "model/ModelClasses.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TForce.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "model/TTrackAttribute.h"
#include "model/TWorld.h"
#include "render/RenderClasses.h"
#include "render/camera/TCameraBase.h"
#include "render/qt/ViewSurfaceFormat.h"
#include "private_runtime_dir.h"

namespace {

// The cross links in BuildModel index chains 0 to 3 by fixed numbers, so this must stay at 4 or
// more.
constexpr int kChains = 5;
constexpr int kLinks = 10;
constexpr double kChainGap = 3.0;

CoordinateFrame At(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// An L of side 0.4 extruded 0.15 along z, sketched at the origin.
TPolygonBody* MakeL() {
    auto* l = new TPolygonBody();
    const CoordinateFrame sketch;
    const double anchor[3] = {0, 0, 0};
    const double corners[6][2] = {{0, 0}, {0.4, 0}, {0.4, 0.2}, {0.2, 0.2}, {0.2, 0.4}, {0, 0.4}};
    for (const auto& corner : corners) {
        const double pointer[3] = {corner[0], corner[1], 0};
        l->AddOutlinePoint(sketch, anchor, pointer);
    }
    l->RemoveOutlinePoints(1);
    const double top[3] = {0, 0, 0.15};
    l->DragDepth(sketch, anchor, top);
    l->FinishOutline();
    return l;
}

// Kinds 0 to 2 pick a box, sphere or cylinder, and every other value gives the L. The body comes
// back without an id and outside the world; the caller hands it to Model::Add for both.
TMassBody* MakeBody(int kind) {
    switch (kind) {
        case 0: {
            auto* box = new TBoxBody();
            const double size[3] = {0.4, 0.3, 0.2};
            box->SetDimensions(size);
            return box;
        }
        case 1: {
            auto* sphere = new TSphereBody();
            sphere->SetRadius(0.2);
            return sphere;
        }
        case 2: {
            auto* cylinder = new TCylinderBody();
            cylinder->SetRadiusAndHeight(0.15, 0.4);
            return cylinder;
        }
        default:
            return MakeL();
    }
}

// Filled while the model is built: chains[c][i] is link i of chain c, with i = 0 next to the
// ground. The pointers serve to find bodies again when the chains are tied together.
struct Model {
    TWorld& world;
    std::vector<std::vector<TMassBody*>> chains;

    // Returns the pointer in its own type, so a new object can be made, registered and used in one
    // expression. The id is drawn from the world before the object becomes its child.
    template <class T>
    T* Add(T* object) {
        object->SetId(world.NewObjectId());
        world.AddChild(object);
        return object;
    }
    // A coord at a world point, on the body or on the ground.
    TCoord* CoordAt(TMassBody* body, const CoordinateFrame& at) {
        auto* coord = Add(new TCoord());
        // A null body leaves the coord on the ground. The body is set first, so the world frame is
        // applied to a coord that already has its owner.
        if (body) coord->SetBody(body, false);
        coord->SetWorldFrame(at);
        return coord;
    }
    // Joins two bodies at the origins of their own frames, so both must already be placed: the
    // length is taken from where they stand now.
    TConstraint* Connect(long code, TMassBody* a, TMassBody* b) {
        auto* element = Add(new TConstraint(code));
        element->AddAttachment(CoordAt(a, a->GetWorldFrame()));
        element->AddAttachment(CoordAt(b, b->GetWorldFrame()));
        // Elements that have no length to set fail this cast and keep their defaults.
        if (auto* link = dynamic_cast<AttachmentElement*>(element->GetElement())) {
            const double apart = (b->GetWorldFrame().GetOrigin() - a->GetWorldFrame().GetOrigin()).Length();
            // Code 3201 gets 20% slack, the others exactly the present distance. Between the
            // middle links of chains 0 and 1 the distance is about 3.05 m, so 3201 is given about
            // 3.66 m.
            link->SetLength(TFormulaField(code == 3201 ? 1.2 * apart : apart));
        }
        return element;
    }
};

// Each chain hangs from a ground pivot, its links 1 m apart and 1 kg each,
// joined about y, and starts swinging from a tilt of 0.2 to 0.6 rad.
void BuildModel(TWorld& world) {
    static const ColorRGB colors[4] = {ColorRGB(0.8, 0.2, 0.2), ColorRGB(0.2, 0.8, 0.2), ColorRGB(0.2, 0.2, 0.8),
                                       ColorRGB(0.8, 0.2, 0.8)};
    Model model{world, {}};
    for (int c = 0; c < kChains; ++c) {
        const double y = kChainGap * c;
        model.chains.emplace_back();
        TMassBody* previous = nullptr;
        for (int i = 0; i < kLinks; ++i) {
            // Shape and colour use the same index, so each shape has one colour. Chain 0 starts
            // with a box, chain 1 with a sphere, and so on, which mixes the shapes across
            // neighbouring chains.
            TMassBody* body = MakeBody((c + i) % 4);
            body->SetColor(colors[(c + i) % 4]);
            model.Add(body);
            body->SetBoolAttr(FourCC(1018u), true);  // mass given
            body->SetMass(TFormulaField(1.0));
            const double tilt = 0.2 + 0.1 * c;
            const double s = std::sin(tilt), k = std::cos(tilt);
            // Link i reaches from i to i + 1 metres down the tilted line, so its centre is at i +
            // 0.5. For c = 0 and i = 0 that is about (0.099, 0, -0.490).
            body->SetWorldFrame(At((i + 0.5) * s, y, -(i + 0.5) * k));
            // The joint i links down the chain: on the previous link (or
            // the ground) and on this one.
            auto* joint = model.Add(new TConstraint(2002));
            // Both coords are put at the same world point, so the joint starts closed. For i = 0
            // previous is still null and this coord becomes the ground pivot at (0, y, 0).
            joint->AddAttachment(model.CoordAt(previous, At(i * s, y, -i * k)));
            joint->AddAttachment(model.CoordAt(body, At(i * s, y, -i * k)));
            model.chains.back().push_back(body);
            previous = body;
        }
        // After the inner loop previous is the lowest link, the one whose path is tracked.
        previous->GetTrackAttribute()->SetTracking(true);
    }
    // Four links, pairing chains 0-1, 1-2, 2-3 and 3-4.
    for (int c = 0; c + 1 < kChains; ++c) model.Connect(3200, model.chains[c].back(), model.chains[c + 1].back());
    const long across[3] = {3201, 3203, 3208};  // rope, separator, actuator
    // Uses the pairs 0-1, 1-2 and 2-3 at link index 5, which leaves the pair 3-4 for the rod.
    for (int c = 0; c < 3; ++c) model.Connect(across[c], model.chains[c][kLinks / 2], model.chains[c + 1][kLinks / 2]);
    // The rod across the last two chains' middles closes a loop through the ground.
    model.Connect(3202, model.chains[kChains - 2][kLinks / 2], model.chains[kChains - 1][kLinks / 2]);
    TMassBody* pushed = model.chains.back().back();
    auto* force = model.Add(new TForce());
    force->AddAttachment(model.CoordAt(pushed, pushed->GetWorldFrame()));
    force->GetLoadElement()->SetComponent(2, TFormulaField(5.0));
}

}  // namespace

MessageReply GoOnSink::Show(const UserMessage& message) {
    // The count goes up on every call, but only the call that finds it at 0 prints, so repeated
    // warnings do not flood stderr.
    if (count++ == 0) std::fprintf(stderr, "%s: %s (going on)\n", who_.c_str(), message.text.c_str());
    last = message.text;
    return message.buttons == MessageButtons::YesNo ? MessageReply::Yes : message.defaultReply;
}

// The scope and sink members are initialised in the class from api and messages, so those two must
// stay declared ahead of them.
BenchViewScene::BenchViewScene(const std::string& who) : api(LinkedEngineApi()), messages(who) {}

BenchViewScene::~BenchViewScene() {
    // The view goes with its widget, before the document it shows.
    widget.reset();
    // Done in the destructor body, while the engine scope and message sink still exist; the
    // members are destroyed only after it. The history pointer dangles from here on.
    document.reset();
}

bool PrepareGLApplication(const char* who) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "%s: no X display; run it under xvfb-run\n", who);
        return false;
    }
    // The toolkit wants a private runtime folder.
    EnsurePrivateRuntimeDir();
    ApplyViewSurfaceFormat();
    return true;
}

std::unique_ptr<BenchViewScene> MakeBenchViewScene(const char* who, long frames, int width, int height) {
    RegisterDocumentClasses();
    RegisterModelClasses();
    RegisterRenderClasses();
    RegisterInteractionClasses();
    // Made before the document, so that its engine scope and message sink are already in place
    // when the document is created.
    auto s = std::make_unique<BenchViewScene>(who);
    s->document = std::make_unique<C3DDoc>();
    if (!s->document->OnNewDocument()) {
        std::fprintf(stderr, "%s: no new document\n", who);
        return nullptr;
    }
    TWorld& world = s->document->GetWorld();
    // A missing object and one of another type both end up as null here.
    s->history = dynamic_cast<KHistory*>(world.FindObjectByTag(FourCC("Hist")));
    if (!s->history) {
        std::fprintf(stderr, "%s: no frame history\n", who);
        return nullptr;
    }
    BuildModel(world);
    SpaceManagerServices* space = GetSpaceManager(&world);
    if (!space) {
        std::fprintf(stderr, "%s: no space manager\n", who);
        return nullptr;
    }
    // Comes after BuildModel because the extent has to cover the finished model.
    space->InvalidateSpace(false);
    space->PublishWorldExtentSize();

    auto* camera = new TCameraBase();
    camera->SetId(world.NewObjectId());
    world.AddChild(camera);
    // From in front of the chains and above them; View All places it.
    const double eye[3] = {5, -15, 15};
    camera->SetWorldFrame(CoordinateFrame(Orientation(0.9, 0.0, 0.0), eye));
    auto view = std::make_unique<C3DOpenGLView>();
    // The raw pointer is taken before the widget receives ownership; afterwards the local pointer
    // is empty.
    s->view = view.get();
    s->widget = std::make_unique<GLViewWidget>(std::move(view));
    s->document->AddView(s->view);
    s->view->AttachWorld(&world);
    s->view->AttachCamera(camera);
    s->view->SetShadingMode(1);
    camera->ShowStandardView(camera_commands::kViewAll);
    std::fprintf(stderr, "%s: computing %ld frames of %d bodies\n", who, frames, kChains * kLinks);
    s->history->Load();
    // Shown as it goes, so the engine's warnings are heard (and answered:
    // a warning the user may go on from goes on); the window is not up yet.
    if (!s->history->RunTo(frames - 1, true)) {
        std::fprintf(stderr, "%s: the run stopped at frame %ld\n", who, s->history->GetLastFrame());
        return nullptr;
    }
    // Frames count from 0: asking for 100 runs to frame 99, and 99 + 1 gives 100 again.
    s->frames = s->history->GetLastFrame() + 1;
    s->widget->resize(width, height);
    s->widget->show();
    // Gives the window up to 20 rounds of at most 50 ms each, about a second in total, to get its
    // GL context, and stops as soon as it is valid. The scene is returned either way.
    for (int i = 0; i < 20 && !s->widget->isValid(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    return s;
}
