#pragma once
// The automation wrapper of a world object (bound: it belongs to its
// object). Its members: ID, Name, Type and Selected, with Name as the
// default member. It keeps the value cells made for its object's properties
// (one per property id, for as long as the wrapper lives) and, for a meter,
// one cell per column. WrapObject gives any world object the wrapper of its
// kind, made by the makers the wrapper classes register.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/automation/DObject.h"
#include "core/FourCC.h"

class DCell;
class TWorld;
class TWorldObject;

// Makes a new wrapper for an object of its kind; the result holds the first
// reference.
using WrapperMaker = DispatchPtr (*)(TWorldObject* object);

class DCVObject : public DObject {
public:
    explicit DCVObject(TWorldObject* object);
    // Cells still held by scripts lose their owner.
    ~DCVObject() override;

    static const MemberTable& ClassMembers();
    const MemberTable& GetMemberTable() const override { return ClassMembers(); }

    // --- Members
    int32_t GetID() const;
    std::string GetName() const;
    // No change when the name is the object's already or another object of
    // the world has it.
    void SetName(const std::string& name);
    // 1 body, 2 coord, 3 constraint or force element, 4 meter, 5 input, 0
    // anything else.
    int32_t GetType() const;
    bool GetSelected() const;
    // Announces "LKsl" when the flag changes.
    void SetSelected(bool selected);

    // --- For the wrapper classes; each raises 1010 once the object is gone.
    TWorldObject* GetObject() const;
    TWorld* GetWorld() const;
    // Commits the not undoable edit that precedes a change of the world.
    void CommitEdit();
    // The cell of a property id, made on first request; with a new
    // reference.
    DispatchRef<DCell> GetCell(int32_t propertyId);
    // A cell of this wrapper ends (its destructor): it leaves the cache.
    void RemoveCell(DCell* cell);
    long GetCachedCellCount() const { return static_cast<long>(cells_.size()); }

    // The wrapper of the object's kind, tested in the order of
    // WrapperKinds: the registered one with a new reference, else a new one
    // from the kind's maker. Null for a null object, another kind, or a
    // kind without a maker.
    static DispatchPtr WrapObject(TWorldObject* object);
    // 'Sphr', 'Mass', 'Poit', 'metr', 'Inpt', 'Cnst', 'R_3D'.
    static const std::array<FourCC, 7>& WrapperKinds();
    // Gives a kind of WrapperKinds its maker (null: none) and answers the
    // previous one; a kind not in the list is ignored (null).
    static WrapperMaker SetWrapperMaker(FourCC kind, WrapperMaker maker);

    // --- DObject
    void ObjectDeleted() override;

protected:
    // A meter wrapper's cells, one per column in column order.
    std::vector<DispatchRef<DCell>>& GetColumnCells() { return columnCells_; }
    // The cell no longer belongs to this wrapper: it forgets its owner (and
    // answers 1010 from now on) before whoever holds it for the wrapper
    // drops that reference.
    void DisownCell(DCell* cell);

private:
    friend class DCell;
    // Every cell made for this wrapper, wherever it is held: each is told
    // when the wrapper goes.
    void CellMade(DCell* cell) { made_.insert(cell); }

    TWorldObject* object_;
    std::vector<DispatchRef<DCell>> columnCells_;
    std::unordered_map<int32_t, DispatchRef<DCell>> cells_;
    std::unordered_set<DCell*> made_;
};
