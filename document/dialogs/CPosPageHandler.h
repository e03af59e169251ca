#pragma once
// The position fields and coordinate-system labels of the property pages.
//
// Fields 1279, 1046, 1055 (origin x, y, z) and 1030, 1270, 1053 (angles
// about x, y, z) of the position page (and the camera page): while the
// document's edit plane sits anywhere but at the world's origin, the values
// are those of the objects' world placement expressed in the plane's
// coordinate system (the user's own coordinate system), else those of their
// placement in their parent. A typed value becomes one change of that
// component on every edited object, in the same system.
//
// The labels beside the fields say in which system the values are given:
// "(Ref. coordinates)", "(Body-XYZ)", "(B coordinates)" and so on.
//
// Follows the edit plane of the binder's world: when the plane moves, the
// binder shows the fields again.

#include "core/Observable.h"
#include "document/dialogs/TListenerBase.h"

class T3DObject;

// Strings of the labels.
namespace strings {
inline constexpr uint32_t kSystemCoordinates = 1839;  // "(%1 coordinates)"
inline constexpr uint32_t kSeveralBodies = 1845;      // "Body"
inline constexpr uint32_t kMotorXAxis = 1878;         // "(%1 x-axis)"; 1879 y, 1880 z
inline constexpr uint32_t kCoordXYZ = 1884;           // "(Coord-XYZ)"
inline constexpr uint32_t kBodyXYZ = 1885;            // "(Body-XYZ)\n(Body coordinates)"
inline constexpr uint32_t kSystemWords = 1886;        // "Parent\nRef.\nWorld"
inline constexpr uint32_t kObjectXYZ = 1889;          // "(Object-XYZ)"
}  // namespace strings

class CPosPageHandler : public TListenerBase, public virtual Observable {
public:
    // Registers with the binder and follows the edit plane of its world.
    explicit CPosPageHandler(DialogValueBinder* binder);
    ~CPosPageHandler() override;

    // Follows the edit plane of the new world (none without a world).
    void SetTarget(TWorld* world) override;
    // The position fields (both ways) and the labels (shown only).
    bool ExchangeControl(ui::Control* control, int controlId, bool save) override;

    // The followed plane going away is forgotten.
    void OnObjectDeleted(Observable* object, bool flag) override;
    // "Move" of the plane: the binder's values are out of date.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

    // The coordinate system followed (the edit plane), or null.
    T3DObject* GetCoordinateSystem() const { return system_; }
    // Whether values are given in that system: it is not at the world's
    // origin in the world's axes.
    bool IsReferenced() const;

    // The component (0..5) of a position field, -1 for other controls.
    static int FieldComponent(int controlId);

private:
    void Follow(T3DObject* system);
    void ShowField(ui::Control* control, int component);
    void SaveField(ui::Control* control, int component);
    // The label's text; false for controls that are no label of this page.
    bool LabelText(int controlId, std::string* text);

    T3DObject* system_ = nullptr;
};
