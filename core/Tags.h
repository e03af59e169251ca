#pragma once
// Program-wide tag constants. Names follow the tag's text mechanically: "k",
// then the text as written, with a leading '_' dropped, '.' spelled "Dot",
// '|' "Bar", '#' "Hash" and blanks dropped ("_CV_" -> kCV_, "ICN#" ->
// kICNHash, "unit" -> kunit, "Unit" -> kUnit); numeric tags are kN followed by
// the number. Constant-initialised, so usable during any static initialisation.

#include "core/FourCC.h"

namespace tags {

// Shared tags of dialogs, views and the stream.
inline constexpr FourCC keye_("eye_");
inline constexpr FourCC kpos_("pos_");
inline constexpr FourCC kposW("posW");
inline constexpr FourCC kPrnt("Prnt");
inline constexpr FourCC kPFOR("PFOR");
// Dialog-control tags: the tag is the control's number.
inline constexpr FourCC kN1340(1340u);
inline constexpr FourCC kN1167(1167u);
inline constexpr FourCC kN1264(1264u);
inline constexpr FourCC kN1342(1342u);
inline constexpr FourCC kN1343(1343u);
inline constexpr FourCC kN1279(1279u);
inline constexpr FourCC kN1046(1046u);
inline constexpr FourCC kN1055(1055u);
inline constexpr FourCC kN1196(1196u);
inline constexpr FourCC kN1197(1197u);
inline constexpr FourCC kN1198(1198u);
inline constexpr FourCC kN1199(1199u);
inline constexpr FourCC kN1200(1200u);
inline constexpr FourCC kN1201(1201u);
inline constexpr FourCC kN1030(1030u);
inline constexpr FourCC kN1270(1270u);
inline constexpr FourCC kN1053(1053u);
inline constexpr FourCC kN1283(1283u);
inline constexpr FourCC kN1314(1314u);
inline constexpr FourCC kN1290(1290u);
inline constexpr FourCC kN1059(1059u);
inline constexpr FourCC kN1293(1293u);
inline constexpr FourCC kN1069(1069u);
inline constexpr FourCC kN1031(1031u);
inline constexpr FourCC kN1084(1084u);
inline constexpr FourCC kN1033(1033u);
inline constexpr FourCC kN1018(1018u);
inline constexpr FourCC kN1024(1024u);
inline constexpr FourCC kN1017(1017u);
inline constexpr FourCC kN1026(1026u);
inline constexpr FourCC kN1028(1028u);
inline constexpr FourCC kN1027(1027u);
inline constexpr FourCC kN1029(1029u);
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
inline constexpr FourCC kCmd("Cmd ");
inline constexpr FourCC krIDBar("rID|");
inline constexpr FourCC kflDl("flDl");
inline constexpr FourCC kchik("chik");
inline constexpr FourCC kXfrm("Xfrm");
inline constexpr FourCC kLkDg("LkDg");
inline constexpr FourCC kIPRe("IPRe");
inline constexpr FourCC kICNHash("ICN#");

// Class tags used across the system (the classes register themselves under
// the same tags).
inline constexpr FourCC kCV_("_CV_");
inline constexpr FourCC kbush("bush");
inline constexpr FourCC kpLan("pLan");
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
inline constexpr FourCC kSlot("Slot");
inline constexpr FourCC kRSlt("RSlt");
inline constexpr FourCC kRidJ("RidJ");
inline constexpr FourCC kSphJ("SphJ");
inline constexpr FourCC kRevJ("RevJ");
inline constexpr FourCC kSpDm("SpDm");
inline constexpr FourCC kSpng("Spng");
inline constexpr FourCC kRope("Rope");
inline constexpr FourCC kRod_("Rod_");
inline constexpr FourCC kSep_("Sep_");
inline constexpr FourCC kActr("Actr");
inline constexpr FourCC kMotr("Motr");
inline constexpr FourCC kRoSD("RoSD");
inline constexpr FourCC kSpSl("SpSl");
inline constexpr FourCC kCyli("Cyli");
inline constexpr FourCC kSphr("Sphr");
inline constexpr FourCC kRIso("RIso");
inline constexpr FourCC kPoly("Poly");
inline constexpr FourCC kPMsh("PMsh");
inline constexpr FourCC kVV3D("VV3D");
inline constexpr FourCC kSt3D("St3D");
inline constexpr FourCC kFRen("FRen");
inline constexpr FourCC kR_3D("R_3D");
inline constexpr FourCC kROrt("ROrt");
inline constexpr FourCC kWrld("Wrld");
inline constexpr FourCC ktest("test");
inline constexpr FourCC kOutl("Outl");
inline constexpr FourCC kCMgr("CMgr");
inline constexpr FourCC kSMgr("SMgr");
inline constexpr FourCC kAxAl("AxAl");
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
inline constexpr FourCC kVSiz("VSiz");
inline constexpr FourCC kGWld("GWld");
inline constexpr FourCC kTool("Tool");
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
