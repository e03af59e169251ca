// A view in its document: the world it shows, and the properties window
// refreshed when the view becomes active.

#include <gtest/gtest.h>

#include "core/ClassRegistry.h"
#include "core/EngineApi.h"
#include "core/TGroup.h"
#include "document/C3DDoc.h"
#include "document/DocumentClasses.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "model/TWorld.h"
#include "scripted_engine.h"
#include "support/scripted_view.h"

namespace view_document_test_cpp {
namespace {

namespace {

// Stands in for the shell's properties window ("Flot").
class PropertiesStandIn : public TGroup, public PropertiesWindowServices {
public:
    PropertiesStandIn() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Flot")); }
    void UpdatePages() override { ++updates; }
    void ShowWindow() override {}
    bool HasSelection() override { return false; }
    // Counts the UpdatePages calls, so a test can tell one refresh from none or from two.
    int updates = 0;
};

class ViewDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The classes are registered and the scripted engine is made current before the document
        // is constructed; TearDown clears the engine only after the document has gone.
        RegisterDocumentClasses();
        scripted::SetScript(scripted::Script{});
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        document = std::make_unique<C3DDoc>();
        view.SetHost(&host);
    }
    void TearDown() override {
        view.SetHost(nullptr);
        document.reset();
        EngineApi::SetCurrent(nullptr);
    }

    std::unique_ptr<C3DDoc> document;
    RecordingViewHost host;
    // Declared after the host, so it is destroyed before the host it may point to.
    ScriptedPickView view;
};

TEST_F(ViewDocumentTest, AViewShowsItsDocumentsWorldUnlessAnotherWasAttached) {
    EXPECT_EQ(view.GetWorld(), nullptr);
    document->AddView(&view);
    EXPECT_EQ(view.GetDocument(), document.get());
    EXPECT_EQ(view.GetWorld(), &document->GetWorld());
    auto* other = new TWorld;
    // An attached world takes precedence over the document's, even while the view still belongs to
    // that document.
    view.AttachWorld(other);
    EXPECT_EQ(view.GetWorld(), other);
    // Detached before the world is destroyed, so the view is not left attached to a dead object.
    view.AttachWorld(nullptr);
    other->Destroy();
    // Visibility follows the host's flag.
    host.shown = false;
    EXPECT_FALSE(view.IsVisible());
    document->RemoveView(&view);
    EXPECT_EQ(view.GetWorld(), nullptr);
}

TEST_F(ViewDocumentTest, ActivationRefreshesThePropertiesWindowAndClearsTheOverlay) {
    document->AddView(&view);
    auto* properties = new PropertiesStandIn;
    document->GetWorld().AddChild(properties);
    // Never added to a world, so the test destroys it itself at the end.
    auto* object = new TWorldObject;
    view.SetOverlayObject(object);

    view.OnActivateView(true);
    EXPECT_EQ(properties->updates, 1);
    EXPECT_EQ(view.GetOverlayObject(), nullptr);
    // Clearing the overlay must also end the view's observation of the object, not just drop the
    // pointer.
    EXPECT_EQ(object->GetObserverCount(), 0);
    // Deactivation must not refresh the pages: the count stays at 1.
    view.OnActivateView(false);
    EXPECT_EQ(properties->updates, 1);
    object->Destroy();
    document->RemoveView(&view);
}

}  // namespace

}  // namespace
}  // namespace view_document_test_cpp
