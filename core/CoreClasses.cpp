#include "core/CoreClasses.h"
#include "core/TWorldObject.h"
#include "core/UnitSystemItem.h"

#include <iterator>
#include <mutex>

#include "core/ClassRegistry.h"

namespace {

struct ClassRow {
    const char* tag;
    const char* parent;  // null: no parent
    bool isAbstract;
};

// Parents come before their children.
constexpr ClassRow kClasses[] = {
    {"_CV_", nullptr, false},  // TWorldObject
    {"3Obj", "_CV_", false},   // T3DObject
    {"Cnst", "_CV_", false},   // TConstraint
    {"CADl", "_CV_", false},   // CadLink
    {"CADi", "_CV_", false},   // CAD import object
    {"Grup", "_CV_", true},    // TGroup
    {"GlCn", "_CV_", true},    // TGlobalConstant
    {"metr", "_CV_", false},   // TMeter
    {"Inpt", "_CV_", false},   // TInput
    {"Asyz", "_CV_", false},   // TWorldSizeNotifier
    {"Mass", "3Obj", true},    // TMassBody
    {"CAMR", "3Obj", false},   // TCameraBase
    {"Poit", "3Obj", false},   // TCoord
    {"gRID", "3Obj", false},   // TGrid
    {"MBox", "Mass", false},   // TBoxBody
    {"Cyli", "Mass", false},   // TCylinderBody
    {"Poly", "Mass", false},   // TPolygonBody
    {"Sphr", "Mass", false},   // TSphereBody
    {"PMsh", "Mass", false},   // TMeshBody
    {"Camr", "CAMR", false},   // TCamera
    {"forc", "Cnst", false},   // TForce
    {"torq", "Cnst", false},   // TTorque
    {"CADp", "CADl", false},   // CadLink subclasses
    {"CADo", "CADl", false},
    {"CADn", "CADl", false},
    {"Grav", "GlCn", false},   // TGravity
    {"R_3D", "Grup", false},   // TViewWindowRecord
    {"FRen", "R_3D", false},   // TFrameWindowRecord
    {"Wrld", "Grup", true},    // TWorld: built only as a document's own object
    {"Tree", "Grup", true},    // tree-view support item
    {"SMgr", "Grup", false},   // TSpaceMgr
    {"CMgr", "Grup", false},   // TCameraMgr
    {"Hist", "Grup", false},   // KHistory
    {"Join", "Grup", false},   // Joiner
    {"unit", "Grup", false},   // UnitSystemItem
    {"plan", "Grup", false},   // TEditPlaneMgr
    {"tile", "Grup", false},   // TFloorMgr
    {"mkbd", "Grup", false},   // TBodyBldr
    {"Coll", "Grup", false},   // TCollisionMgr
    {"iprt", "Grup", false},   // TImportMgr
    {"Ass_", "Grup", false},   // TAssembler
    {"PtBd", "Grup", false},   // TPointBodyJoiner
    {"Sele", "Grup", false},   // TSelectMgr
    {"Flot", "Grup", false},   // PropertiesWindowItem
    {"mtrC", "Grup", false},   // TMeterCreator
    {"Anno", "Grup", false},   // TAnnotation
    {".AVI", "Grup", false},   // TVideoExporter
    {".DAT", "Grup", false},   // TMeterExporter
    {"InMg", "Grup", false},   // TInputMgr
    {"RunX", "Grup", false},   // TRunControl
    {"ALT_", "Grup", false},   // TLoadTransferMgr
    {"KEng", "Grup", false},   // TEngineSettings
    {"Amgr", "Grup", false},   // TActionMgr
    {"oLis", "Grup", false},   // TObjectLists
    {"Stag", "Grup", false},   // TPasteStagger
    {"DcMm", "Grup", false},   // TDimensionMgr
    {"Pars", "Grup", false},   // TEquationParser
    {"CAD_", "Grup", false},   // TCadUpdate
    // Engine elements: created by tag from files, but outside the world-object
    // hierarchy, so never of kind "_CV_".
    {"bush", nullptr, false},  // BushingElement
    {"Jont", nullptr, false},  // TJointBase
    {"Spng", nullptr, false},  // TSpring
    {"Motr", nullptr, false},  // TMotor
    {"RoSD", nullptr, false},  // TRotSpringDamper
    {"SpDm", nullptr, false},  // TSpringDamper
    {"Actr", nullptr, false},  // TActuator
    {"FrcG", nullptr, false},  // ForceElement
    {"TrqG", nullptr, false},  // TorqueElement
    {"atch", nullptr, true},   // AttachmentElement
    {"Rope", nullptr, false},  // RopeElement
    {"Rod_", nullptr, false},  // RodElement
    {"Sep_", nullptr, false},  // SeparatorElement
};
static_assert(std::size(kClasses) == 71);

}  // namespace

void RegisterCoreClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassRegistry& registry = ClassRegistry::Global();
        for (const ClassRow& row : kClasses)
            registry.Register(FourCC(row.tag), row.parent ? FourCC(row.parent) : kNullTag, row.isAbstract);
        RegisterWorldObjectClass();
        RegisterUnitSystemClasses();
    });
}
