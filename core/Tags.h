#pragma once
// Program-wide tag constants. Names follow the tag's text mechanically: "k",
// then the text as written, with a leading '_' dropped, '.' spelled "Dot",
// '|' "Bar", '#' "Hash" and blanks dropped ("_CV_" -> kCV_, "ICN#" ->
// kICNHash, "unit" -> kunit, "Unit" -> kUnit); numeric tags are kN followed by
// the number. Constant-initialised, so usable during any static initialisation.

#include "core/FourCC.h"

namespace tags {

// Shared tags of dialogs, views and the stream.
inline constexpr FourCC kpos_("pos_");
inline constexpr FourCC kposW("posW");
inline constexpr FourCC kPrnt("Prnt");
inline constexpr FourCC kPFOR("PFOR");
inline constexpr FourCC kEul0("Eul0");
inline constexpr FourCC kEul1("Eul1");
inline constexpr FourCC kEul2("Eul2");
inline constexpr FourCC kAmbi("Ambi");
inline constexpr FourCC kSpecular("Spec");  // specular colour of a body surface
inline constexpr FourCC kDiff("Diff");
inline constexpr FourCC kmmSh("mmSh");
inline constexpr FourCC kUMom("UMom");
inline constexpr FourCC kUPos("UPos");
inline constexpr FourCC kURot("URot");
inline constexpr FourCC kUVel("UVel");
inline constexpr FourCC kUVRt("UVRt");

// Class tags used across the system (the classes register themselves under
// the same tags).
inline constexpr FourCC kCV_("_CV_");
inline constexpr FourCC kbush("bush");
inline constexpr FourCC kunit("unit");
inline constexpr FourCC kMass("Mass");
inline constexpr FourCC kMBox("MBox");
inline constexpr FourCC k3Obj("3Obj");
inline constexpr FourCC kGrup("Grup");
inline constexpr FourCC kPoit("Poit");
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
inline constexpr FourCC kRoSD("RoSD");
inline constexpr FourCC kCyli("Cyli");
inline constexpr FourCC kSphr("Sphr");
inline constexpr FourCC kPoly("Poly");
inline constexpr FourCC kPMsh("PMsh");
inline constexpr FourCC kFRen("FRen");
inline constexpr FourCC kR_3D("R_3D");
inline constexpr FourCC kWrld("Wrld");
inline constexpr FourCC kCMgr("CMgr");
inline constexpr FourCC kSMgr("SMgr");
inline constexpr FourCC kJoin("Join");  // the joiner, its notice and its join operation
inline constexpr FourCC kSele("Sele");  // the selection manager
inline constexpr FourCC kGlCn("GlCn");  // global constants
inline constexpr FourCC kPars("Pars");  // the equation parser
inline constexpr FourCC kgRID("gRID");  // the edit plane's grid
inline constexpr FourCC kInpt("Inpt");  // inputs

// Change notices and property tags.
inline constexpr FourCC kengX("engX");
inline constexpr FourCC kName("Name");
inline constexpr FourCC kAnch("Anch");
inline constexpr FourCC kMove("Move");
inline constexpr FourCC kLKsl("LKsl");
inline constexpr FourCC kLKcl("LKcl");
inline constexpr FourCC kIAdd("IAdd");
inline constexpr FourCC kIRem("IRem");
inline constexpr FourCC kBRep("BRep");
inline constexpr FourCC kVisi("Visi");
inline constexpr FourCC kTran("Tran");
inline constexpr FourCC kCold("Cold");
inline constexpr FourCC kVecd("Vecd");
inline constexpr FourCC kClpP("ClpP");
inline constexpr FourCC kUnit("Unit");
inline constexpr FourCC kUDec("UDec");
inline constexpr FourCC kAttA("AttA");
inline constexpr FourCC kFrAm("FrAm");
inline constexpr FourCC khIst("hIst");
inline constexpr FourCC kTrak("Trak");
inline constexpr FourCC kTrkX("TrkX");
inline constexpr FourCC ksTRT("sTRT");
inline constexpr FourCC ksTOP("sTOP");
inline constexpr FourCC knFRM("nFRM");
inline constexpr FourCC kdFRM("dFRM");
inline constexpr FourCC kclDL("clDL");
inline constexpr FourCC kclAD("clAD");
inline constexpr FourCC kiNpT("iNpT");
inline constexpr FourCC kiNmm("iNmm");
inline constexpr FourCC kiNst("iNst");
inline constexpr FourCC ksCOM("sCOM");  // a body's centre of mass moved
inline constexpr FourCC kcolv("colv");  // a meter column shown or hidden
inline constexpr FourCC ksnap("snap");  // the grid snap changed
inline constexpr FourCC kXwld("Xwld");  // the world transformed as a whole

}  // namespace tags
