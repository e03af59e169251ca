#pragma once
// Program-wide tag constants: the tags several layers share. A tag's text is
// the program's own (documents store it, observers hear it) and never
// changes; a constant is named for its text where the text says what the tag
// is ("Rope" -> kRope, "Mass" -> kMass, "Sep_" -> kSep_), and otherwise for
// what the tag means ("LKsl", announced when an object is selected or
// deselected, -> kSelectionChanged). A tag one class owns is defined in that
// class's header instead. Constant-initialised, so usable during any static
// initialisation.

#include "core/FourCC.h"

namespace tags {

// Shared tags of dialogs, views and the stream.
inline constexpr FourCC kLocalFrame("pos_");
inline constexpr FourCC kWorldFrame("posW");
inline constexpr FourCC kParent("Prnt");
inline constexpr FourCC kParentReference("PFOR");
inline constexpr FourCC kEul0("Eul0");
inline constexpr FourCC kEul1("Eul1");
inline constexpr FourCC kEul2("Eul2");
inline constexpr FourCC kAmbient("Ambi");
inline constexpr FourCC kSpecular("Spec");  // specular colour of a body surface
inline constexpr FourCC kDiffuse("Diff");
inline constexpr FourCC kShapeInertia("mmSh");
inline constexpr FourCC kMomentOfInertiaUnit("UMom");
inline constexpr FourCC kPositionUnit("UPos");
inline constexpr FourCC kRotationUnit("URot");
inline constexpr FourCC kVelocityUnit("UVel");
inline constexpr FourCC kAngularVelocityUnit("UVRt");

// Class tags used across the system (the classes register themselves under
// the same tags).
inline constexpr FourCC kWorldObject("_CV_");
inline constexpr FourCC kbush("bush");
inline constexpr FourCC kUnitSystem("unit");
inline constexpr FourCC kMass("Mass");
inline constexpr FourCC kMBox("MBox");
inline constexpr FourCC k3Obj("3Obj");
inline constexpr FourCC kGrup("Grup");
inline constexpr FourCC kCoord("Poit");
inline constexpr FourCC kmetr("metr");
inline constexpr FourCC kCAMR("CAMR");
inline constexpr FourCC kCnst("Cnst");
inline constexpr FourCC kforc("forc");
inline constexpr FourCC ktorq("torq");
inline constexpr FourCC kSpDm("SpDm");
inline constexpr FourCC kSpng("Spng");
inline constexpr FourCC kRope("Rope");
inline constexpr FourCC kRod_("Rod_");
inline constexpr FourCC kSep_("Sep_");
inline constexpr FourCC kActr("Actr");
inline constexpr FourCC kMotr("Motr");
inline constexpr FourCC kRotarySpringDamper("RoSD");
inline constexpr FourCC kCyli("Cyli");
inline constexpr FourCC kSphr("Sphr");
inline constexpr FourCC kPoly("Poly");
inline constexpr FourCC kPMsh("PMsh");
inline constexpr FourCC kFrameWindowRecord("FRen");
inline constexpr FourCC kViewWindowRecord("R_3D");
inline constexpr FourCC kWrld("Wrld");
inline constexpr FourCC kCameraManager("CMgr");
inline constexpr FourCC kSpaceManager("SMgr");
inline constexpr FourCC kJoin("Join");  // the joiner, its notice and its join operation
inline constexpr FourCC kSelectionManager("Sele");  // the selection manager
inline constexpr FourCC kGlobalConstant("GlCn");    // global constants
inline constexpr FourCC kPars("Pars");  // the equation parser
inline constexpr FourCC kgRID("gRID");  // the edit plane's grid
inline constexpr FourCC kInpt("Inpt");  // inputs

// Change notices and property tags.
inline constexpr FourCC kEngineChange("engX");
inline constexpr FourCC kName("Name");
inline constexpr FourCC kAnch("Anch");
inline constexpr FourCC kMove("Move");
inline constexpr FourCC kSelectionChanged("LKsl");
inline constexpr FourCC kColorChanged("LKcl");
inline constexpr FourCC kChildAdded("IAdd");
inline constexpr FourCC kChildRemoved("IRem");
inline constexpr FourCC kShapeChanged("BRep");
inline constexpr FourCC kVisi("Visi");
inline constexpr FourCC kTransparencyChanged("Tran");
inline constexpr FourCC kCollisionsChanged("Cold");
inline constexpr FourCC kVectorDisplayChanged("Vecd");
inline constexpr FourCC kClippingChanged("ClpP");
inline constexpr FourCC kUnitsChanged("Unit");
inline constexpr FourCC kNumberFormatChanged("UDec");
inline constexpr FourCC kAttachmentsChanged("AttA");
inline constexpr FourCC kFrameRestored("FrAm");
inline constexpr FourCC kHistoryChanged("hIst");
inline constexpr FourCC kTrackChanged("Trak");
inline constexpr FourCC kEraseTrack("TrkX");
inline constexpr FourCC kRunStarted("sTRT");
inline constexpr FourCC kRunStopped("sTOP");
inline constexpr FourCC kNewestFrameShown("nFRM");
inline constexpr FourCC kFrameShown("dFRM");
inline constexpr FourCC kColumnsDeleted("clDL");
inline constexpr FourCC kColumnAdded("clAD");
inline constexpr FourCC kInputValueChanged("iNpT");
inline constexpr FourCC kInputRangeChanged("iNmm");
inline constexpr FourCC kInputStepsChanged("iNst");
inline constexpr FourCC kCentreOfMassMoved("sCOM");        // a body's centre of mass moved
inline constexpr FourCC kColumnVisibilityChanged("colv");  // a meter column shown or hidden
inline constexpr FourCC kSnapChanged("snap");              // the grid snap changed
inline constexpr FourCC kWorldTransformed("Xwld");         // the world transformed as a whole

}  // namespace tags
