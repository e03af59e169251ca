#pragma once
// What the world model's objects and managers need of the libraries above it:
// the world's frame history ("Hist") with its run control, the slider window
// of an input, the joint property page, and the command handlers that gravity,
// the input manager, the edit-plane manager, the floor manager and the joiner
// create when they join a document. The document, interaction and shell
// libraries implement these and install their factories at start-up; in a
// world without them (tests, a library not linked in) inputs simply have no
// slider, no history is erased, no page is shown and no command is offered.

#include <memory>

#include "core/FourCC.h"

class CommandSource;
class Joiner;
class TInput;
class TWorld;
class TWorldObject;

// The frame history of a world as the model sees it. The history object is
// a world object of class "Hist" that also derives from this interface.
class RunHistoryServices {
public:
    // The history's class tag.
    static constexpr FourCC kHistoryTag{"Hist"};

    virtual ~RunHistoryServices() = default;

    // The current frame, -1 when the history is empty.
    virtual long GetCurrentFrame() = 0;
    // Unless a run is going or the history is locked: stops the run, sets the
    // current and the last frame to -1 and discards every recorded frame.
    virtual void EraseHistory() = 0;
    // Stops a run in progress and returns only once the run thread no longer
    // calls the engine. Called before the run-parameter block is replaced.
    virtual void StopRun() = 0;
    // The run-parameter block that every later engine run receives (null for
    // none). The block belongs to the caller, which keeps it alive until it
    // hands over another one (after StopRun) or null. Its values may be
    // rewritten in place between frames; a run reads them on entry.
    virtual void SetRunParameters(const void* table) = 0;
    // Locks (true) or unlocks erasing: while locked, EraseHistory erases
    // nothing. The document locks it while a file is read into the world, so
    // the objects arriving do not erase frames. Returns the previous state.
    virtual bool SetEraseLock(bool locked) = 0;
    // Stops a run in progress and goes back to frame 0 (when there are
    // frames). Edits that invalidate the computed frames call it before they
    // change anything.
    virtual void Reset() = 0;

    // An edit that may yet be refused or fail holds the frames while it
    // works: from HoldFrames to ReleaseFrames, EraseHistory stops the run and
    // makes the engine load the world again, but only notes that the frames
    // are to go. Holds nest.
    struct FrameHold {
        long frame = -1;         // the frame shown when the hold began
        bool requested = false;  // an erase noted before it began
    };
    virtual FrameHold HoldFrames() { return FrameHold{GetCurrentFrame(), false}; }
    // Ends a hold. `reverted`: the world is back as it was when the hold
    // began, so what was noted during it is dropped. Once no hold remains, a
    // noted erase takes place. `showHeldFrame`: unless the frames went, the
    // frame shown when the hold began is shown again.
    virtual void ReleaseFrames(const FrameHold& /*hold*/, bool /*reverted*/, bool /*showHeldFrame*/) {}
};

// The world's frame history, or null; nothing is created.
RunHistoryServices* FindRunHistory(TWorld* world);

// The modeless slider window of one input.
class InputSliderWindow {
public:
    virtual ~InputSliderWindow() = default;
    // Shows the window, titled with the input's name, or hides it; announces
    // "Visi" on the input.
    virtual void ShowSlider(bool show) = 0;
    // Enables or disables the trackbar and the value field.
    virtual void EnableControls(bool enable) = 0;
    virtual bool IsShown() const = 0;
};

class InputSliderFactory {
public:
    virtual ~InputSliderFactory() = default;
    // A hidden slider window for the input, or null. The input owns it and
    // ends it before itself.
    virtual std::unique_ptr<InputSliderWindow> CreateSlider(TInput& input) = 0;
};

// Installs the factory (null removes it); it must outlive its use.
void SetInputSliderFactory(InputSliderFactory* factory);
InputSliderFactory* GetInputSliderFactory();

// Builds the command handler of a manager-like object for its world: the
// gravity object's "&Gravity..." command, the input manager's Insert Input
// commands.
class FeatureHandlerFactory {
public:
    virtual ~FeatureHandlerFactory() = default;
    // A handler for `owner`, bound to `world`; null for none. The owner keeps
    // the handler and ends it before itself.
    virtual std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) = 0;
};

// Installs the factories (null removes one); they must outlive their use.
void SetGravityHandlerFactory(FeatureHandlerFactory* factory);
FeatureHandlerFactory* GetGravityHandlerFactory();
void SetInsertInputHandlerFactory(FeatureHandlerFactory* factory);
FeatureHandlerFactory* GetInsertInputHandlerFactory();
void SetAttachCoordSystemHandlerFactory(FeatureHandlerFactory* factory);
FeatureHandlerFactory* GetAttachCoordSystemHandlerFactory();
void SetGroundPlaneHandlerFactory(FeatureHandlerFactory* factory);
FeatureHandlerFactory* GetGroundPlaneHandlerFactory();
void SetCreateConstraintHandlerFactory(FeatureHandlerFactory* factory);
FeatureHandlerFactory* GetCreateConstraintHandlerFactory();

// The program's one joint property page, shown in the modeless "Create
// Constraint" dialog. One page serves every document; it works on the joiner
// that last asked for it.
class JointPageServices {
public:
    virtual ~JointPageServices() = default;
    // Makes the page the first time and refreshes it for the joiner
    // afterwards, then shows and activates the dialog's window.
    virtual void ShowJointPage(Joiner& joiner) = 0;
    // The joiner the page works on is going away; the page lets go of it.
    virtual void ReleaseJoiner(Joiner& joiner) = 0;
    // The joiner's document became the active one: a page made before works
    // on it from now on, without showing a hidden dialog.
    virtual void RefreshJointPage(Joiner& /*joiner*/) {}
};

// Installs the page's services (null removes them); they must outlive their
// use.
void SetJointPageServices(JointPageServices* services);
JointPageServices* GetJointPageServices();
