#pragma once
// A document as scripts see it: its name and file, its frame history (run,
// step, scrub, stop, reset, erase), the collections and settings objects of
// its world, save, save as, close and CAD merge.
//
// One per document while anybody holds it (ForDocument), kept in the
// document's dispatcher list: when the document goes, the object only forgets
// it and answers every later call with dispatch error 1010.
//
// Saving never fails quietly: a save that fails raises dispatch error 1011
// with what the save reported (which is then not shown), and the document
// keeps its path, title and modified state. A Close whose save fails leaves
// the document open.

#include <cstdint>
#include <string>

#include "app/automation/DDocDispatchers.h"
#include "platform/dispatch/Variant.h"

class KHistory;

class DDocument : public DDocDispatchers {
public:
    // What the windows of a document and its GL contexts are made by; the
    // application installs them (until then those members raise a dispatch
    // error).
    using WindowsMaker = DispatchPtr (*)(C3DDoc* document);
    using GLContextMaker = DispatchPtr (*)(C3DDoc* document, int32_t first, int32_t second);

    // The document's object: the one held already, with a new reference, or
    // a new one with its first. Null for no document.
    static DispatchRef<DDocument> ForDocument(C3DDoc* document);
    // The document's object while somebody holds it; null otherwise.
    static DDocument* Find(const C3DDoc* document);
    // A path a script gives, made full against the current directory (as
    // File Save As gives one), so that a later change of directory does not
    // move the document; unchanged when it cannot be made full.
    static std::string FullPath(const std::string& path);

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members (in their dispatch order)
    std::string GetName() const;
    std::string GetFullName() const;
    bool GetIsRunning() const;
    DispatchPtr GetMeters();
    DispatchPtr GetInputs();
    DispatchPtr GetBodies();
    // The last computed frame + 1; 0 for an empty history.
    int32_t GetNumFrames() const;
    DispatchPtr GetGravity();
    DispatchPtr GetUnitSettings();
    DispatchPtr GetSelectSet();
    DispatchPtr GetConstraints();
    // The simulation time of the current frame; 0 while there is none.
    double GetTime() const;
    // 0 while there is no current frame.
    int32_t GetCurrentFrame() const;
    // As GoTo; error 1007 when GoTo would answer false.
    void SetCurrentFrame(int32_t frame);
    DispatchPtr GetWindows();
    bool GetMaintainHistory() const;
    // A different value erases the history; refused (1009) while a frame
    // after the first is shown, whose state would become the starting state.
    void SetMaintainHistory(bool maintain);
    // File Save to the document's file; a document that has none yet
    // raises 1011 saying so (nobody can be asked for a name here).
    void Save();
    // Text: saved under that path, which the document then takes (the recent
    // file list with it); anything else does nothing.
    void SaveAs(const Variant& fileName);
    // Runs on the run thread until stopped.
    void Run();
    // wait missing or true: computes or replays up to the frame before
    // returning, and answers whether the engine got there; false: starts the
    // run thread towards the frame and answers true at once.
    bool RunTo(int32_t frame, const Variant& wait);
    void Stop();
    // Stops the run and shows frame 0. Without a maintained history, once a
    // frame after the first was reached, the starting state is gone: error
    // 1007 (the run stopped all the same).
    void Reset();
    // File name as text: SaveAs with it. Otherwise a modified document is
    // saved when saveChanges is true and its changes dropped when it is false
    // or missing. Then the document closes; this object stays with its
    // holders, detached once the document is gone. A failed save raises 1011
    // and closes nothing.
    void Close(const Variant& saveChanges, const Variant& fileName);
    // Stops a run and merges the CAD model file through the world's "CAD_"
    // object; its failure is a dispatch error.
    void Merge(const std::string& path);
    void EraseHistory();
    // False unless 0 <= frame <= the last computed frame (without a
    // maintained history: unless it is the one frame kept); else stops a run
    // going on and shows the frame.
    bool GoTo(int32_t frame);
    DispatchPtr GLContextAdd(int32_t first, int32_t second);
    // RunTo the frame after the current one (as CurrentFrame reads it).
    bool Step(const Variant& wait);

    // The document's frame history; 1010 once the document is gone.
    KHistory* GetHistory() const;

    // Install a maker (null: none) and answer the previous one.
    static WindowsMaker SetWindowsMaker(WindowsMaker maker);
    static GLContextMaker SetGLContextMaker(GLContextMaker maker);

    // --- DocumentDispatcher
    void DetachFromDocument() override;

protected:
    ~DDocument() override;

private:
    explicit DDocument(C3DDoc* document);

    // Saves to the path (empty: File Save); error 1011 unless it worked.
    void SaveOrThrow(const std::string& path);
};
