#pragma once
// Stand-ins for the tests of the editing managers (edit plane, joiner,
// floor): the document's selection, a grid, a space manager with a given
// workspace, and recorders for what the managers ask of the layers above
// (command handlers, edit actions, the joint page).

#include <string>
#include <vector>

#include "core/CommandSource.h"
#include "core/ObservableList.h"
#include "core/TBoundingBox.h"
#include "core/EditRecorder.h"
#include "core/TGroup.h"
#include "model/DocumentServices.h"
#include "model/InteractionServices.h"
#include "model/RenderServices.h"
#include "model/RunServices.h"
#include "model/T3DObject.h"
#include "support/space_manager_defaults.h"

namespace manager_test {

inline constexpr FourCC kGridTag("tGrd");  // under "gRID"

// Registers the model's classes and the stand-ins, and makes the stand-in
// selection the class behind "Sele" (idempotent). No class is put behind
// "SMgr": tests add a space manager themselves.
void RegisterManagerTestClasses();

// The document's selection. Like the document's own, it follows what the
// commands select and deselect, so an object deleted while selected is only
// dropped (without a notice) until a command deselects it.
class StandInSelection : public TGroup, public SelectionManagerServices {
public:
    StandInSelection();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    ObservableList& GetSelection() override { return selection_; }
    void DeselectAll() override;

    // Selects or deselects the object and announces the change of the list.
    void Select(TWorldObject* object);
    void Deselect(TWorldObject* object);

private:
    ObservableList selection_{false};
};

// A grid that records the plane modes it is given and its rebuilds.
class StandInGrid : public T3DObject, public GridPlaneControl {
public:
    StandInGrid();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    void SetPlaneMode(long mode) override { modes.push_back(mode); }
    void Update() override { ++updates; }

    std::vector<long> modes;
    int updates = 0;
};

// A space manager whose workspace the test sets.
class ExtentSpaceManager : public TGroup, public DefaultSpaceServices {
public:
    ExtentSpaceManager();
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    double GetSymbolSize() override { return 0.1; }
    bool IsSnapOn() override { return false; }
    bool SnapValue(double* /*value*/, bool /*onlyIfSnapOn*/) override { return false; }
    void PublishWorldExtentSize() override {}
    void GetWorkspaceExtent(TBoundingBox& out) override { out = workspace; }

    TBoundingBox workspace;
};

// Makes a plain command handler for each owner and remembers the owners.
class RecordingHandlerFactory : public FeatureHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override;
    std::vector<TWorldObject*> owners;
    std::vector<TWorldObject*> worlds;
};

// An edit action that records nothing; it only says what it was made for.
class MadeAction : public EditRecorder {
public:
    MadeAction(std::string kind, unsigned commandId) : EditRecorder(commandId), kind(std::move(kind)) {}
    void AddWholeObject(TWorldObject*, bool, bool) override {}
    void AddChange(TWorldObject*, long) override {}

    std::string kind;  // "list", "dialog", "floor" or "join"
    unsigned dialogId = 0;
    TWorldObject* target = nullptr;  // the dialog's target, the floor manager or the joiner
    TWorld* world = nullptr;
    bool undoable = false;
    bool modifies = false;
};

// Installs makers of MadeAction for every kind of action, for the length of
// a scope.
class ScopedActionMakers {
public:
    ScopedActionMakers();
    ~ScopedActionMakers();
    ScopedActionMakers(const ScopedActionMakers&) = delete;
    ScopedActionMakers& operator=(const ScopedActionMakers&) = delete;
};

// What an action the managers returned was made for; fails the test (null)
// for an action that is not a MadeAction.
const MadeAction* AsMade(const std::unique_ptr<EditRecorder>& action);

// Remembers every joiner the page was shown for, refreshed for or let go
// of.
class RecordingJointPage : public JointPageServices {
public:
    void ShowJointPage(Joiner& joiner) override { shown.push_back(&joiner); }
    void ReleaseJoiner(Joiner& joiner) override { released.push_back(&joiner); }
    void RefreshJointPage(Joiner& joiner) override { refreshed.push_back(&joiner); }
    std::vector<Joiner*> shown;
    std::vector<Joiner*> released;
    std::vector<Joiner*> refreshed;
};

// Points relative to frames, for comparing frames within a tolerance.
void ExpectSameFrame(const CoordinateFrame& actual, const CoordinateFrame& expected, double tolerance = 1e-12);

}  // namespace manager_test
