#pragma once
// Ready-made edits that set one attribute to one value on a list of objects,
// through the objects' attribute interface: the properties window, the list
// views and automation change names, colours, numbers and positions of every
// selected object at once with them, as one undoable step. Changing a
// display attribute (one that leaves a computed run valid) does not rewind
// the run; the record rewinds as soon as one of its objects has the
// attribute and is not of a class that keeps the run for it (an object
// without it, in a selection of several kinds, is left unchanged).

#include <cstdint>
#include <memory>
#include <string>

#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/FourCC.h"
#include "core/TFormulaField.h"
#include "core/TIndexedArray.h"
#include "document/TEditAction.h"

class T3DObject;

class AttributeChangeRecord : public TEditAction {
public:
    // Modifies as undoable says; rewinds unless some class entered the
    // attribute as one that leaves a run intact (the objects decide later).
    AttributeChangeRecord(unsigned commandId, TWorld* world, bool undoable, FourCC attribute);
    ~AttributeChangeRecord() override;

    // Appends the object, then the objects it says the attribute changes too;
    // the record rewinds the run when one of them has the attribute and it
    // does not keep the run on that one.
    virtual void AddObject(TWorldObject* object);
    FourCC GetAttribute() const { return attribute_; }
    const TIndexedArray<TWorldObject*>& GetObjects() const { return objects_; }

    // The object's answer for the kind and this record's attribute.
    bool WantsRecord(long kind, TWorldObject* object) override;
    // When undoable, each object registers what the change touches.
    void Do() override;
    // Sets the value on each object in order.
    void Apply() override;

    // An object going away leaves the list.
    void OnObjectDeleted(Observable* object, bool flag) override;

protected:
    virtual void ApplyValue(TWorldObject* object) = 0;
    virtual void RegisterObject(TWorldObject* object);
    // Takes the object off the list (every place it holds) and stops
    // watching it; nothing for an object that is not listed.
    void RemoveObject(TWorldObject* object);

private:
    TIndexedArray<TWorldObject*> objects_{6};
    FourCC attribute_;
};

// Performs the operation the attribute names ("DO__").
class ObjectAttributeChange : public AttributeChangeRecord {
public:
    using AttributeChangeRecord::AttributeChangeRecord;

protected:
    void ApplyValue(TWorldObject* object) override;
};

class FormulaAttributeChange : public AttributeChangeRecord {
public:
    FormulaAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute,
                           const TFormulaField& value);

protected:
    void ApplyValue(TWorldObject* object) override;

private:
    TFormulaField value_;
};

class ColorAttributeChange : public AttributeChangeRecord {
public:
    ColorAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute, const ColorRGB& value);

protected:
    void ApplyValue(TWorldObject* object) override;

private:
    ColorRGB value_;
};

class LongAttributeChange : public AttributeChangeRecord {
public:
    LongAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute, int32_t value);

protected:
    void ApplyValue(TWorldObject* object) override;

private:
    int32_t value_;
};

class RealAttributeChange : public AttributeChangeRecord {
public:
    RealAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute, double value);
    double GetValue() const { return value_; }

protected:
    void ApplyValue(TWorldObject* object) override;

private:
    double value_;
};

class BoolAttributeChange : public AttributeChangeRecord {
public:
    BoolAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute, bool value);

protected:
    void ApplyValue(TWorldObject* object) override;

private:
    bool value_;
};

class StringAttributeChange : public AttributeChangeRecord {
public:
    StringAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute, std::string value);

protected:
    void ApplyValue(TWorldObject* object) override;

private:
    std::string value_;
};

// One component of an object's placement: the x, y or z of the origin
// (attributes 1279, 1046, 1055 and the attachment forms "At1X" ... "At2Z")
// or one of the three angles (1030, 1270, 1053, or "Eul0", "Eul1", "Eul2").
// The object's frame is read, the component replaced and the frame written
// back: the frame relative to the parent ("pos_"), or, with a reference
// system, the frame expressed in that system's coordinates (the system's
// world frame is taken when the record is made). For a constraint the
// attachment forms name the coord that is moved: its first ("At1.") or
// second ("At2.") attachment. An object without a frame of its own gets the
// value through the attribute itself.
class AttachmentAttributeChange : public RealAttributeChange {
public:
    AttachmentAttributeChange(unsigned commandId, TWorld* world, bool undoable, FourCC attribute, double value,
                              const T3DObject* reference = nullptr);
    bool HasReference() const { return hasReference_; }
    // The reference system's world frame; the identity without one.
    const CoordinateFrame& GetReferenceFrame() const { return referenceFrame_; }

    // 0, 1, 2 for the origin's x, y, z; 3, 4, 5 for the angles; -1 for any
    // other attribute.
    static int ComponentOf(FourCC attribute);

protected:
    void ApplyValue(TWorldObject* object) override;
    // The object whose frame changes registers what that touches; a change
    // made in a reference system also moves what hangs on the object's
    // world place.
    void RegisterObject(TWorldObject* object) override;
    // The object whose frame the record changes: the object itself, or the
    // constraint's attachment the attribute names.
    TWorldObject* PlacedObject(TWorldObject* object) const;

private:
    bool hasReference_;
    CoordinateFrame referenceFrame_;
};

// The record a typed position becomes (the position fields of the property
// pages). A library with a richer record, one that carries along what is
// joined to the moved bodies, installs its maker at start-up; without one the
// record is a plain AttachmentAttributeChange.
using PositionChangeMaker = std::unique_ptr<AttachmentAttributeChange> (*)(unsigned commandId, TWorld* world,
                                                                          bool undoable, FourCC attribute,
                                                                          double value,
                                                                          const T3DObject* reference);
// Installs a maker (null: back to the plain record); returns the one before.
PositionChangeMaker SetPositionChangeMaker(PositionChangeMaker maker);
std::unique_ptr<AttachmentAttributeChange> MakePositionChange(unsigned commandId, TWorld* world, bool undoable,
                                                              FourCC attribute, double value,
                                                              const T3DObject* reference);
