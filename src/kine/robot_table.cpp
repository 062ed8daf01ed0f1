// The robot table: model-name prefixes and the solvers of their arm family.
//
// The identifiers below are this project's own (the family word in capitals
// and a series number); a product's own model data replaces this file as a
// whole, keeping the per-family row counts. A robot binds to the first row
// whose name is a prefix of its model name, so no identifier may be a prefix
// of another, and none may begin with "NOT", which marks a controller
// without robots. The gop variant of yam is recognised by its "GOP" prefix.
//
// Each family's row macro carries its solvers; a model without kinematics
// has null pointers, so its robots bind and answer MIVO_E_NOTSUPPORT.
#include "kine/am_dax_internal.h"
#include "kine/am_dov_internal.h"
#include "kine/am_duv_internal.h"
#include "kine/am_gep_internal.h"
#include "kine/am_gix_internal.h"
#include "kine/am_hib_internal.h"
#include "kine/am_hova_internal.h"
#include "kine/am_jiv_internal.h"
#include "kine/am_jor_internal.h"
#include "kine/am_lok_internal.h"
#include "kine/am_lumo_internal.h"
#include "kine/am_mab_internal.h"
#include "kine/am_nilo_internal.h"
#include "kine/am_nur_internal.h"
#include "kine/am_oku_internal.h"
#include "kine/am_rul3r_internal.h"
#include "kine/am_rulbbr_internal.h"
#include "kine/am_tyk_internal.h"
#include "kine/am_vop_internal.h"
#include "kine/am_wal_internal.h"
#include "kine/am_wix_internal.h"
#include "kine/am_yam_internal.h"
#include "kine/am_yat_internal.h"
#include "kine/am_zeb_internal.h"
#include "kine/kineapi_internal.h"

// A row without solvers: the models without kinematics, and the empty name
// that ends the table.
#define ROW_NO_SOLVERS(id) MAT_ROW(id, TMatSolvers{})

// zeb: jatot6_zeb, t6toja_zeb, config_zeb, negjnt_zeb
#define ROW_ZEB(id) MAT_ROW(id, kSolversZeb)
// dov
#define ROW_DOV(id) MAT_ROW(id, kSolversDov)
// duv: jatot6_duv, t6toja_duv, config_duv
#define ROW_DUV(id) MAT_ROW(id, kSolversDuv)
// qir: jatot6_Qir, t6toja_Qir, config_Qir, negjnt_qir
#define ROW_QIR(id) MAT_ROW(id, kSolversQir)
// nur: jatot6_Nur, t6toja_Nur, config_Nur, hytoja_Nur
#define ROW_NUR(id) MAT_ROW(id, kSolversNur)
// nur without hybrid: jatot6_Nur, t6toja_Nur, config_Nur
#define ROW_NURX(id) MAT_ROW(id, kSolversNurNoHybrid)
// mab: jatot6_Mab, t6toja_Mab, config_Mab, negjnt_Mab
#define ROW_MAB(id) MAT_ROW(id, kSolversMab)
// lok: jatot6_Lok, t6toja_Lok, config_Lok, negjnt_lok
#define ROW_LOK(id) MAT_ROW(id, kSolversLok)
// rulBBR: jatot6_RulBBR, t6toja_RulBBR, config_RulBBR
#define ROW_RULBBR(id) MAT_ROW(id, kSolversRulBBR)
// rul3R: jatot6_Rul3R, t6toja_Rul3R, config_Rul3R, hytoja_Nur
#define ROW_RUL3R(id) MAT_ROW(id, kSolversRul3R)
// lumo: jatot7_lumo, t7toja_lumo
#define ROW_LUMO(id) MAT_ROW(id, kSolversLumo)
// yam: jatot6_yam, t6toja_yam, config_yam, negjnt_yam
#define ROW_YAM(id) MAT_ROW(id, kSolversYam)
// yam with the gop configuration: jatot6_yam, t6toja_yam, config_gop, negjnt_yam
#define ROW_GOP(id) MAT_ROW(id, kSolversGop)
// tuv: jatot6_tuv, t6toja_tuv, config_tuv, negjnt_tuv
#define ROW_TUV(id) MAT_ROW(id, kSolversTuv)
// oku: jatot6_oku, t6toja_oku, config_oku, negjnt_oku
#define ROW_OKU(id) MAT_ROW(id, kSolversOku)
// gix: jatot6_gix, t6toja_gix, config_gix
#define ROW_GIX(id) MAT_ROW(id, kSolversGix)
// wal: jatot6_wal, t6toja_wal, jacobi_wal, ja_inv_wal, config_wal, negjnt_wal
#define ROW_WAL(id) MAT_ROW(id, kSolversWal)
// rul: jatot6_Rul, t6toja_Rul, config_Rul
#define ROW_RUL(id) MAT_ROW(id, kSolversRul)
// dovpara: jatot6_dovpara, t6toja_dovpara, config_dovpara
#define ROW_DOVPARA(id) MAT_ROW(id, kSolversDovpara)
// hib: jatot6_hib, t6toja_hib, config_hib
#define ROW_HIB(id) MAT_ROW(id, kSolversHib)
// wix: jatot6_wix, t6toja_wix, config_wix, negjnt_wix
#define ROW_WIX(id) MAT_ROW(id, kSolversWix)
// yat: jatot6_Yat, t6toja_Yat, config_Yat
#define ROW_YAT(id) MAT_ROW(id, kSolversYat)
// dax: jatot6_dax, t6toja_dax, config_dax
#define ROW_DAX(id) MAT_ROW(id, kSolversDax)
// gep: jatot6_gep, t6toja_gep, config_gep
#define ROW_GEP(id) MAT_ROW(id, kSolversGep)
// wum: jatot6_wum, t6toja_wum, config_wum
#define ROW_WUM(id) MAT_ROW(id, kSolversWum)
// jiv: jatot6_jiv, t6toja_jiv, config_jiv, negjnt_jiv
#define ROW_JIV(id) MAT_ROW(id, kSolversJiv)
// jor: jatot6_jor, t6toja_jor, config_jor, negjnt_jor
#define ROW_JOR(id) MAT_ROW(id, kSolversJor)
// MabX: jatot6_MabX, t6toja_MabX, config_MabX, negjnt_MabX
#define ROW_MABX(id) MAT_ROW(id, kSolversMabX)
// nilo: jatot6_nilo, t6toja_nilo, negjnt_nilo
#define ROW_NILO(id) MAT_ROW(id, kSolversNilo)
// vemo: jatot6_vemo, t6toja_vemo, negjnt_vemo
#define ROW_VEMO(id) MAT_ROW(id, kSolversVemo)
// tyk: jatot7_tyk, t7toja_tyk
#define ROW_TYK(id) MAT_ROW(id, kSolversTyk)
// ibe: jatot6_ibe, t6toja_ibe, config_ibe
#define ROW_IBE(id) MAT_ROW(id, kSolversIbe)
// vop: jatot6_vop, t6toja_vop, config_vop
#define ROW_VOP(id) MAT_ROW(id, kSolversVop)
// hux: t6toja_hux, config_hux, negjnt_hux
#define ROW_HUX(id) MAT_ROW(id, kSolversHux)
// hova: jatot6_hova, t6toja_hova, config_hova
#define ROW_HOVA(id) MAT_ROW(id, kSolversHova)
// Models without kinematics: bound, and every call answers MIVO_E_NOTSUPPORT.
#define ROW_NOKIN(id) ROW_NO_SOLVERS(id)

extern "C" {

extern MIVO_EXPORT const TMatRobotTable MatRobotTable[MAT_ROBOT_TABLE_ROWS] = {
    ROW_ZEB("ZEB001"),
    ROW_ZEB("ZEB002"),
    ROW_ZEB("ZEB003"),
    ROW_ZEB("ZEB004"),
    ROW_ZEB("ZEB005"),
    ROW_ZEB("ZEB006"),
    ROW_ZEB("ZEB007"),
    ROW_ZEB("ZEB008"),
    ROW_ZEB("ZEB009"),
    ROW_ZEB("ZEB010"),
    ROW_ZEB("ZEB011"),
    ROW_ZEB("ZEB012"),
    ROW_ZEB("ZEB013"),
    ROW_ZEB("ZEB014"),
    ROW_ZEB("ZEB015"),
    ROW_ZEB("ZEB016"),
    ROW_ZEB("ZEB017"),
    ROW_ZEB("ZEB018"),
    ROW_ZEB("ZEB019"),
    ROW_ZEB("ZEB020"),
    ROW_ZEB("ZEB021"),
    ROW_ZEB("ZEB022"),
    ROW_ZEB("ZEB023"),
    ROW_ZEB("ZEB024"),
    ROW_ZEB("ZEB025"),
    ROW_ZEB("ZEB026"),
    ROW_ZEB("ZEB027"),
    ROW_ZEB("ZEB028"),
    ROW_ZEB("ZEB029"),
    ROW_ZEB("ZEB030"),
    ROW_ZEB("ZEB031"),
    ROW_ZEB("ZEB032"),
    ROW_ZEB("ZEB033"),
    ROW_ZEB("ZEB034"),
    ROW_ZEB("ZEB035"),
    ROW_ZEB("ZEB036"),
    ROW_ZEB("ZEB037"),
    ROW_ZEB("ZEB038"),
    ROW_ZEB("ZEB039"),
    // The last DOV identifier stands twice; its second row is never reached.
    ROW_DOV("DOV001"),
    ROW_DOV("DOV002"),
    ROW_DOV("DOV003"),
    ROW_DOV("DOV004"),
    ROW_DOV("DOV005"),
    ROW_DOV("DOV006"),
    ROW_DOV("DOV007"),
    ROW_DOV("DOV008"),
    ROW_DOV("DOV009"),
    ROW_DOV("DOV010"),
    ROW_DOV("DOV011"),
    ROW_DOV("DOV012"),
    ROW_DOV("DOV013"),
    ROW_DOV("DOV014"),
    ROW_DOV("DOV015"),
    ROW_DOV("DOV016"),
    ROW_DOV("DOV017"),
    ROW_DOV("DOV018"),
    ROW_DOV("DOV019"),
    ROW_DOV("DOV020"),
    ROW_DOV("DOV021"),
    ROW_DOV("DOV022"),
    ROW_DOV("DOV023"),
    ROW_DOV("DOV024"),
    ROW_DOV("DOV024"),
    ROW_DUV("DUV001"),
    ROW_DUV("DUV002"),
    ROW_DUV("DUV003"),
    ROW_DUV("DUV004"),
    ROW_DUV("DUV005"),
    ROW_DUV("DUV006"),
    ROW_DUV("DUV007"),
    ROW_DUV("DUV008"),
    ROW_DUV("DUV009"),
    ROW_DUV("DUV010"),
    ROW_DUV("DUV011"),
    ROW_DUV("DUV012"),
    ROW_DUV("DUV013"),
    ROW_DUV("DUV014"),
    ROW_DUV("DUV015"),
    ROW_DUV("DUV016"),
    ROW_DUV("DUV017"),
    ROW_DUV("DUV018"),
    ROW_DUV("DUV019"),
    ROW_DUV("DUV020"),
    ROW_DUV("DUV021"),
    ROW_DUV("DUV022"),
    ROW_DUV("DUV023"),
    ROW_DUV("DUV024"),
    ROW_QIR("QIR001"),
    ROW_QIR("QIR002"),
    ROW_QIR("QIR003"),
    ROW_QIR("QIR004"),
    ROW_QIR("QIR005"),
    ROW_QIR("QIR006"),
    ROW_QIR("QIR007"),
    ROW_QIR("QIR008"),
    ROW_QIR("QIR009"),
    ROW_QIR("QIR010"),
    ROW_QIR("QIR011"),
    ROW_QIR("QIR012"),
    ROW_QIR("QIR013"),
    ROW_QIR("QIR014"),
    ROW_QIR("QIR015"),
    ROW_QIR("QIR016"),
    ROW_QIR("QIR017"),
    ROW_NUR("NUR001"),
    ROW_NUR("NUR002"),
    ROW_NUR("NUR003"),
    ROW_NUR("NUR004"),
    ROW_NUR("NUR005"),
    ROW_NUR("NUR006"),
    ROW_NUR("NUR007"),
    ROW_NUR("NUR008"),
    ROW_NUR("NUR009"),
    ROW_NUR("NUR010"),
    ROW_NUR("NUR011"),
    ROW_NUR("NUR012"),
    ROW_NUR("NUR013"),
    ROW_NUR("NUR014"),
    ROW_NUR("NUR015"),
    ROW_NUR("NUR016"),
    ROW_NURX("NUR017"),
    ROW_NURX("NUR018"),
    ROW_MAB("MAB001"),
    ROW_MAB("MAB002"),
    ROW_MAB("MAB003"),
    ROW_MAB("MAB004"),
    ROW_MAB("MAB005"),
    ROW_MAB("MAB006"),
    ROW_MAB("MAB007"),
    ROW_MAB("MAB008"),
    ROW_LOK("LOK001"),
    ROW_LOK("LOK002"),
    ROW_LOK("LOK003"),
    ROW_LOK("LOK004"),
    ROW_LOK("LOK005"),
    ROW_LOK("LOK006"),
    ROW_RULBBR("RULBBR001"),
    ROW_RULBBR("RULBBR002"),
    ROW_RULBBR("RULBBR003"),
    ROW_RULBBR("RULBBR004"),
    ROW_RULBBR("RULBBR005"),
    ROW_RULBBR("RULBBR006"),
    ROW_RUL3R("RUL3R001"),
    ROW_RUL3R("RUL3R002"),
    ROW_RUL3R("RUL3R003"),
    ROW_RUL3R("RUL3R004"),
    ROW_RUL3R("RUL3R005"),
    ROW_RUL3R("RUL3R006"),
    ROW_LUMO("LUMO001"),
    ROW_LUMO("LUMO002"),
    ROW_LUMO("LUMO003"),
    ROW_LUMO("LUMO004"),
    ROW_LUMO("LUMO005"),
    ROW_YAM("YAM001"),
    ROW_YAM("YAM002"),
    ROW_YAM("YAM003"),
    ROW_YAM("YAM004"),
    ROW_GOP("GOP001"),
    ROW_TUV("TUV001"),
    ROW_TUV("TUV002"),
    ROW_TUV("TUV003"),
    ROW_TUV("TUV004"),
    ROW_OKU("OKU001"),
    ROW_OKU("OKU002"),
    ROW_OKU("OKU003"),
    ROW_GIX("GIX001"),
    ROW_GIX("GIX002"),
    ROW_GIX("GIX003"),
    ROW_GIX("GIX004"),
    ROW_WAL("WAL001"),
    ROW_WAL("WAL002"),
    ROW_WAL("WAL003"),
    ROW_RUL("RUL001"),
    ROW_RUL("RUL002"),
    ROW_RUL("RUL003"),
    ROW_DOVPARA("DOVPARA001"),
    ROW_DOVPARA("DOVPARA002"),
    ROW_DOVPARA("DOVPARA003"),
    ROW_HIB("HIB001"),
    ROW_HIB("HIB002"),
    ROW_HIB("HIB003"),
    ROW_WIX("WIX001"),
    ROW_WIX("WIX002"),
    ROW_YAT("YAT001"),
    ROW_YAT("YAT002"),
    ROW_DAX("DAX001"),
    ROW_DAX("DAX002"),
    ROW_GEP("GEP001"),
    ROW_GEP("GEP002"),
    ROW_WUM("WUM001"),
    ROW_WUM("WUM002"),
    ROW_JIV("JIV001"),
    ROW_JIV("JIV002"),
    ROW_JOR("JOR001"),
    ROW_MABX("MABX001"),
    ROW_NILO("NILO001"),
    ROW_VEMO("VEMO001"),
    ROW_TYK("TYK001"),
    ROW_IBE("IBE001"),
    ROW_VOP("VOP001"),
    ROW_HUX("HUX001"),
    ROW_HOVA("HOVA001"),
    ROW_NOKIN("NOKIN001"),
    ROW_NOKIN("NOKIN002"),
    ROW_NOKIN("NOKIN003"),
    ROW_NOKIN("NOKIN004"),
    ROW_NOKIN("NOKIN005"),
    ROW_NOKIN("NOKIN006"),
    ROW_NOKIN("NOKIN007"),
    ROW_NOKIN("NOKIN008"),
    ROW_NOKIN("NOKIN009"),
    ROW_NO_SOLVERS(""),
};

}  // extern "C"

static_assert(sizeof MatRobotTable / sizeof MatRobotTable[0] == MAT_ROBOT_TABLE_ROWS,
              "212 model rows and the end row");
