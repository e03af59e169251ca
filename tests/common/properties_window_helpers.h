#pragma once
// What the properties window's tests (tests/document without the toolkit,
// tests/app with it) ask of a document: its world's selection, window item
// and undo list, the program's sheet, objects added to the world, and the
// pages settled as idle time leaves them. A fixture derives from it beside
// its own base and sets `document_`.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/FourCC.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/CPropertiesSheet.h"
#include "document/dialogs/DialogValueBinder.h"
#include "document/dialogs/PropertiesWindowItem.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TWorld.h"
#include "platform/DialogModel.h"
#include "platform/Loop.h"

class PropertiesWindowHelpers {
protected:
    using Ids = std::vector<uint32_t>;

    TWorld& World(C3DDoc* doc = nullptr) { return (doc ? doc : document_)->GetWorld(); }
    TSelectMgr* Selection(C3DDoc* doc = nullptr) {
        return dynamic_cast<TSelectMgr*>(World(doc).FindObjectByTag(FourCC("Sele")));
    }
    PropertiesWindowItem* Item(C3DDoc* doc = nullptr) {
        return dynamic_cast<PropertiesWindowItem*>(FindPropertiesWindow(&World(doc)));
    }
    static CPropertiesSheet* Sheet() { return CPropertiesSheet::Get(); }
    TActionMgr* Actions() { return FindActionMgr(&World(), true); }

    template <class T>
    T* Add(T* object, C3DDoc* doc = nullptr) {
        object->SetId(World(doc).NewObjectId());
        World(doc).AddChild(object);
        return object;
    }
    TBoxBody* AddBox(double x, C3DDoc* doc = nullptr) {
        auto* box = new TBoxBody();
        const double size[3] = {1, 1, 1};
        box->SetSize(size);
        const double origin[3] = {x, 0, 0.5};
        box->SetLocalFrame(CoordinateFrame(Orientation(), origin));
        return Add(box, doc);
    }
    TConstraint* AddConstraint(long code) { return Add(new TConstraint(code)); }

    // The pages settled as idle time leaves them.
    static void Settle() {
        if (ui::Loop* loop = ui::Loop::Current()) loop->PumpUntilIdle();
        DialogValueBinder::RefreshStaleBinders();
    }
    static std::set<uint32_t> AsSet(const Ids& ids) { return std::set<uint32_t>(ids.begin(), ids.end()); }
    static std::string Description(TWorldObject* object) {
        std::string text;
        object->GetDescription(text);
        return text;
    }

    // The controls of the page in front that a user could press, type into
    // or choose from.
    static std::set<int> EnabledInputs() {
        std::set<int> ids;
        CPropertiesPage* page = Sheet() ? dynamic_cast<CPropertiesPage*>(Sheet()->GetActivePage()) : nullptr;
        if (!page || !page->HasPageWindow()) return ids;
        for (const auto& control : page->GetModel().GetControls()) {
            switch (control->GetKind()) {
                case ui::ControlKind::StaticText:
                case ui::ControlKind::GroupBox:
                    break;
                default:
                    if (control->GetId() != ui::kIdNone && control->IsEnabled()) ids.insert(control->GetId());
            }
        }
        return ids;
    }

    C3DDoc* document_ = nullptr;
};
