#pragma once
// The properties window's manager in each document ("Flot"): it follows the
// document's objects that have properties and, while its document is the
// active one, tells the program's one properties sheet which of them are
// selected. Each selected object counts up every page its kind needs, so
// the sheet carries the union of the pages of the selection.
//
// Only one item (the active one) feeds the sheet at a time; activating
// another document's item empties the sheet and fills it from that
// document's selection.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/TGroup.h"
#include "document/CCohandler.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "resources/CommandIds.h"

class CPropertiesSheet;
class PropertiesWindowItem;

// "P&roperties\tAlt+Enter" (cmd::kProperties): enabled while something is selected;
// shows the window.
class CPropertiesHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kProperties;

    CPropertiesHandler(PropertiesWindowItem* item, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    void OnProperties();
    void OnUpdateProperties(ui::CmdUI& state);
};

class PropertiesWindowItem : public TGroup, public PropertiesWindowServices {
public:
    // Object kinds, by the classes they are tested against.
    enum Kind : int {
        kNoKind = 0,
        kBox = 1,      // "MBox"
        kSphere = 2,   // "Sphr"
        kCylinder = 3, // "Cyli"
        kPolygon = 4,  // "Poly", "PMsh"
        kCoord = 5,    // "Poit"
        kConstraint = 6,  // "Cnst": constraints, forces and torques
        kMeter = 7,    // "metr"
        kCamera = 8,   // "CAMR"
        kInput = 9,    // "Inpt"
    };

    // The first item makes the program's sheet, with its page order and
    // control handlers, and becomes the active item.
    PropertiesWindowItem();
    // No active item any more when this was it: the sheet lets go of the
    // document's objects.
    ~PropertiesWindowItem() override;

    const ClassTagEntry& GetClassEntry() const override;

    // Makes the document's Properties command handler.
    void SetSubject(TWorldObject* world) override;
    // Activated: the sheet shows this document's selection.
    void Activate(bool active) override;

    // An object with a kind becomes a child (a constraint's type code is
    // kept).
    void OnObjectAdded(TWorldObject* object) override;
    void OnChildAdded(TWorldObject* child) override;
    void OnChildRemoved(TWorldObject* child) override;
    // Selection changes and constraint type changes.
    void OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) override;

    // --- PropertiesWindowServices
    // Makes this the active item when it is not (the sheet is then filled
    // from the selection), then brings the sheet's pages up to date.
    void UpdatePages() override;
    // With a selection: the pages, then the window made, shown and active.
    void ShowWindow() override;
    bool HasSelection() override;

    // The item whose document the sheet shows, or null.
    static PropertiesWindowItem* GetActiveItem();

    // The kind of an object's class; kNoKind for classes without one.
    static int KindOf(const TWorldObject* object);
    // The pages (dialog ids) of a kind; a constraint's by its type code.
    static std::vector<uint32_t> PagesOfKind(int kind, long typeCode = 0);
    // The constraint pages of a type code (before Color and Appearance).
    static std::vector<uint32_t> ConstraintPages(long typeCode);

    // What the item keeps: the kind and, for constraints, the type code it
    // counts by.
    int GetStoredKind(const TWorldObject* object) const;
    long GetStoredTypeCode(const TWorldObject* object) const;
    // Whether the object's pages are counted in the sheet now.
    bool IsCounted(const TWorldObject* object) const { return counted_.count(object) != 0; }

private:
    // Adds the object to the sheet's objects and counts its pages up, once.
    void Count(TWorldObject* object);
    // The reverse, for a counted object.
    void Uncount(TWorldObject* object);
    void AdjustPages(const TWorldObject* object, int delta);

    std::unordered_map<const TWorldObject*, int> kinds_;
    std::unordered_map<const TWorldObject*, long> typeCodes_;
    std::unordered_set<const TWorldObject*> counted_;
    std::unique_ptr<CPropertiesHandler> handler_;
};
