#pragma once
// One display list of a drawable: compiled on the first draw that needs it,
// replayed after that, and rebuilt on the next draw once marked stale.
//
// Marking a list stale issues no GL, so change notices never have to switch
// contexts; the stale list is deleted and replaced during the next draw,
// inside the owner's pass where its context is current. Freeing outside a
// pass (the drawable going away) makes the owner's context current through
// the guard first.
//
// A list belongs to the GL context it was compiled in. When the owner's
// context has changed since (the window got a new one), the old name is
// forgotten, not deleted: it died with its context.
//
// When GL hands out no list name the geometry is drawn directly and nothing
// is cached; the next draw tries again.

#include <cstdint>

#include "render/gl/GLContextGuard.h"

class DisplayList {
public:
    explicit DisplayList(const GLContextProvider* owner) : owner_(owner) {}
    ~DisplayList() { Free(); }
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    // Draws what `geometry` issues, through the list: compiles it first when
    // there is none (or it is stale), then calls it. `geometry` runs only when
    // the list is compiled or cannot be.
    template <class Geometry>
    void Draw(Geometry&& geometry) {
        switch (Prepare()) {
            case Step::kCall:
                break;
            case Step::kDirect:
                geometry();
                return;
            case Step::kCompile:
                try {
                    geometry();
                } catch (...) {
                    AbandonCompile();
                    throw;
                }
                EndCompile();
                break;
        }
        Call();
    }

    // The next draw compiles anew.
    void MarkStale() { stale_ = name_ != 0; }
    // Deletes the list now, with the owner's context current.
    void Free();

    bool IsCompiled() const { return name_ != 0 && !stale_; }
    uint32_t GetName() const { return name_; }
    // How often this list was compiled.
    long GetCompileCount() const { return compiles_; }

    // Every list's compilations in the process.
    static long GetTotalCompileCount();
    // Tests: the next `count` allocations get no name from GL.
    static void FailNextAllocations(int count);

private:
    enum class Step { kCall, kCompile, kDirect };
    Step Prepare();
    void EndCompile();
    void AbandonCompile();
    void Call() const;

    const GLContextProvider* owner_;
    gl::ContextHandle compiledIn_ = nullptr;
    uint32_t name_ = 0;
    bool stale_ = false;
    long compiles_ = 0;
};
