#pragma once
// The document's lists of its bodies, constraints, coords, meters and inputs,
// so that commands and views need not scan the world and test kinds each
// time. Every listed object is also a child of this manager, which is how the
// manager hears of its removal or destruction. The lists exist only while a
// document is open and are never saved.

#include "core/TGroup.h"
#include "core/TIndexedArray.h"
#include "core/TPlacedArray.h"

class TWorld;

class TObjectLists : public TGroup {
public:
    // The lists' class tag.
    static constexpr FourCC kListsTag{"oLis"};

    using List = TIndexedArray<TWorldObject*>;

    TObjectLists();

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // Each list holds its objects in order of arrival (1-based).
    const List& GetBodies() const { return bodies_; }
    const List& GetConstraints() const { return constraints_; }
    const List& GetCoords() const { return coords_; }
    const List& GetMeters() const { return meters_; }
    const List& GetInputs() const { return inputs_; }

    // Sorts an object entering the document into the first list whose kind it
    // is (coords, bodies, constraints, meters, inputs, in that order) and
    // makes it a child; objects of other kinds are ignored.
    void AddObject(TWorldObject* object);

    void OnObjectAdded(TWorldObject* object) override { AddObject(object); }
    // The object leaves every list, then "IRem" is announced.
    void OnChildRemoved(TWorldObject* child) override;

private:
    // Each knows where its objects stand: an object that leaves is looked
    // for in all five.
    using PlacedList = TPlacedArray<TWorldObject>;
    PlacedList bodies_{6};
    PlacedList constraints_{6};
    PlacedList coords_{6};
    PlacedList meters_{6};
    PlacedList inputs_{6};
};

// The world's lists, created (and filled with the objects already there) the
// first time anybody asks; null for a null world.
TObjectLists* FindObjectLists(TWorld* world);
