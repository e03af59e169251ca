#pragma once
// A second engine world, made for one loop of constraints that the
// geometric solver could not close: the engine is given the loop's bodies,
// the coords its constraints attach and the constraints themselves, in its
// assembly mode, and each step moves the bodies closer to where the loop
// holds. The world's own run and history are not touched.
//
// Owned by the assembly that uses it, never by the world.

#include <vector>

#include "document/run/TEngineWorld.h"
#include "resources/CommandIds.h"

class TBodyBase;
class TConstraint;
class TCoord;
class TWorld;

class TDynamicAssembler : public TEngineWorld {
public:
    // Bytes of one body and of one coord in a frame record.
    static constexpr long kBodyRecordSize = 104;
    static constexpr long kCoordRecordSize = 56;
    // The description's purpose.
    static constexpr long kAssemblyPurpose = cmd::kJoin;

    // The bodies (null ones, the ground, are left out) and constraints of
    // the loop; the attachment coords are collected from the constraints,
    // each once. Throws CVException 100 when the engine gives no world.
    TDynamicAssembler(TWorld* world, const std::vector<TBodyBase*>& bodies,
                      const std::vector<TConstraint*>& constraints);
    ~TDynamicAssembler() override;

    // One step of the assembly: the first call hands the engine the loop and
    // runs it once; every call runs it once more, then the bodies take the
    // poses of the last frame. Returns the error the record reports: the
    // largest position error when it names a constraint for it, plus the
    // largest angle error when it names one for that. A failed run (told to
    // the user as a warning) throws CVException 0. A run that the progress
    // callback stopped before it gave a frame leaves the bodies as they were
    // and sets the record's stop indication.
    double Step(pd_progress_fn progress, terrors& record);

    // The error the engine assembles to: the world's assembly error, else
    // the engine's default.
    double GetTolerance() const { return tolerance_; }
    bool IsLoaded() const { return loaded_; }
    const std::vector<TBodyBase*>& GetBodies() const { return bodies_; }
    const std::vector<TConstraint*>& GetConstraints() const { return constraints_; }
    const std::vector<TCoord*>& GetCoords() const { return coords_; }

    // The loop's bodies, each attachment coord and each constraint, then the
    // world's engine settings with the assembly flag set.
    void WriteWorld(TObjectStreamWriter& writer, long& frameSize) override;
    // Every engine error is a warning: the assembly never asks to go on.
    bool HandleEngineError(long code, terrors& record) override;
    bool ReportError(uint32_t messageId, terrors& record, int kind, uint32_t helpId) override;

private:
    // One run with the record cleared; false when it failed.
    bool RunOnce(pd_progress_fn progress, terrors& record);
    // The bodies take their poses from the newest frame record.
    void ReadPoses();

    TWorld* world_;
    std::vector<TBodyBase*> bodies_;
    std::vector<TConstraint*> constraints_;
    std::vector<TCoord*> coords_;
    double tolerance_;
    bool loaded_ = false;
};
