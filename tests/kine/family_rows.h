// Every family's rows of the family suite and the kinematics benchmark, in
// one table. A row starts from TFamilyCase's defaults and names the fields
// that differ; the chains, usable regions and binding extras that the rows
// name live in the fam_<family>.h headers.
#pragma once

#include <vector>

#include "kine/dov_chain.h"
#include "kine/fam_gix.h"
#include "kine/fam_hova.h"
#include "kine/fam_lok.h"
#include "kine/fam_lumo.h"
#include "kine/fam_mab.h"
#include "kine/fam_nilo.h"
#include "kine/fam_nur.h"
#include "kine/fam_oku.h"
#include "kine/fam_sixaxis.h"
#include "kine/fam_tyk.h"
#include "kine/fam_vop.h"
#include "kine/fam_wix.h"
#include "kine/fam_yam.h"
#include "kine/zeb_chain.h"

namespace famtab
{

// ---- the articulated arms ----------------------------------------------

const float kLo165 = -165 * kchain::kDeg, kHi165 = 165 * kchain::kDeg;

// Joints 1 to n, all in one box: the sampling box and the reported limits.
inline void box(TFamilyCase& c, float lo, float hi, int n = 6)
{
    for (int i = 0; i < n; ++i) {
        c.lo[i] = lo;
        c.hi[i] = hi;
    }
}

// An articulated arm's row: +-165 degrees for every joint.
inline TFamilyCase box_row(const char* family, const char* model, std::initializer_list<float> link,
                           kchain::H (*chain)(const float*, const float*),
                           bool (*usable)(const float*, const float*))
{
    TFamilyCase c = named(family, model, link);
    box(c, kLo165, kHi165);
    c.chain = chain;
    c.usable = usable;
    return c;
}

// dov's geometry. Joint 3 is never wrapped: its range is what the inverse
// gives back, the elbow angle within half a turn.
inline TFamilyCase dov_row(const char* family, const char* model, std::initializer_list<float> link)
{
    TFamilyCase c = box_row(family, model, link, dovchain::chain6, dovchain::usable6);
    c.lo[2] = -95 * kchain::kDeg;
    return c;
}

inline const TFamilyCase kDovRows[] = {
    dov_row("dov", "DOV006", {400, 150, 600, 120, 650, 100}),
};

inline const TFamilyCase kSixAxisRows[] = {
    [] {
        TFamilyCase c = box_row("gep", "GEP001", {400, 150, 600, 120, 650, 100}, sixaxis::gep,
                                sixaxis::gep_usable);
        c.lo[2] = -95 * kchain::kDeg;
        return c;
    }(),
    box_row("wum", "WUM001", {0, 150, 600, 120, 650, 100}, sixaxis::wum, sixaxis::wum_usable),
    box_row("rul", "RUL001", {0, 150, 600, 0, 650, 100}, sixaxis::rul, sixaxis::rul_usable),
    box_row("duv", "DUV001", {0, 150, 600, 120, 650, 100}, sixaxis::duv, sixaxis::duv_usable),
    [] {
        TFamilyCase c =
            box_row("duv_offset_model", kDuvOffsetModels[0], {0, 150, 600, 120, 650, 100},
                    sixaxis::duv, sixaxis::duv_offset_usable);
        c.compare_pose = true;
        return c;
    }(),
    [] {
        TFamilyCase c = named("duv_five_axis", kDuvFiveAxisModel, {0, 150, 600, 120, 650, 100});
        box(c, kLo165, kHi165, 5);
        c.axes = 5;
        c.chain = sixaxis::duv5;
        c.usable = sixaxis::duv5_usable;
        return c;
    }(),
};

// The articulated arms whose word comes from the old joints.
inline TFamilyCase zeb_row(const char* family, const char* model, std::initializer_list<float> link,
                           kchain::H (*chain)(const float*, const float*),
                           bool (*usable)(const float*, const float*))
{
    TFamilyCase c = box_row(family, model, link, chain, usable);
    c.way = kOldJointsWord;
    return c;
}

// Joint 3 is never wrapped; its range keeps the elbow angle -J3 - atan2(l3,
// l4) within half a turn, where the inverse gives it back.
inline const TFamilyCase kZebRows[] = {
    zeb_row("zeb", "ZEB012", {0, 150, 600, 120, 650, 100}, zebchain::zeb, zebchain::usable),
};

inline const TFamilyCase kJivRows[] = {
    zeb_row("jiv", "JIV002", {450, 150, 600, 120, 650, 100}, zebchain::jiv, zebchain::usable),
};

// dov's geometry with the caller's word.
inline const TFamilyCase kRowsHib[] = {
    dov_row("hib", "HIB002", {350, 100, 560, 90, 600, 80}),
};

// Five axes, joint 6 written as 0.
inline const TFamilyCase kJorRows[] = {
    [] {
        const float d = kchain::kDeg;
        TFamilyCase c = named("jor", "JOR001", {0, 100, 500, 80, 550, 90});
        set(c.lo, {-165 * d, -80 * d, -80 * d, -165 * d, -130 * d});
        set(c.hi, {165 * d, 80 * d, 80 * d, 165 * d, 130 * d});
        c.axes = 5;
        c.chain = zebchain::jor;
        c.way = kOldJointsWord;
        c.usable = zebchain::usable_jor;
        return c;
    }(),
};

// With the Jacobians. l3 is reported but the arm has no forearm offset.
inline const TFamilyCase kWalRows[] = {
    [] {
        TFamilyCase c = zeb_row("wal", "WAL002", {300, 150, 600, 120, 650, 100}, zebchain::wal,
                                zebchain::usable_wal);
        c.jacobian = true;
        return c;
    }(),
};

// ---- gantries, SCARA and palletizers -------------------------------------

inline const TFamilyCase kGantryRows[] = {
    [] {
        TFamilyCase c = named("nilo", "NILO001", {50, 20, 0, 0, 0, 80});
        set(c.lo, {-gantry::kTurn, -300, -400, -500, -gantry::kTurn});
        set(c.hi, {gantry::kTurn, 300, 400, 500, gantry::kTurn});
        c.axes = 5;  // joint 6 is written as the x travel
        c.chain = gantry::nilo;
        c.way = kWordIgnored;
        c.pos_tol = 2e-3;
        c.linear = 0xE;
        return c;
    }(),
    [] {
        TFamilyCase c = named("vemo", "VEMO001", {50, 20, 0, 0, 0, 80});
        set(c.lo, {-300, -500, -400, -gantry::kTurn, -gantry::kTurn});
        set(c.hi, {300, 500, 400, gantry::kTurn, gantry::kTurn});
        c.axes = 5;  // joint 6 is written as 0
        c.chain = gantry::vemo;
        c.way = kWordIgnored;
        c.pos_tol = 2e-3;
        c.linear = 0x7;
        return c;
    }(),
};

// Joint 3 of the SCARA arms is the vertical travel (mm).
inline TFamilyCase scara_row(const char* family, const char* model,
                             std::initializer_list<float> link,
                             kchain::H (*chain)(const float*, const float*))
{
    TFamilyCase c = named(family, model, link);
    set(c.lo, {-scara::kTurn, -scara::kTurn, -200, -scara::kTurn});
    set(c.hi, {scara::kTurn, scara::kTurn, 0, scara::kTurn});
    c.axes = 4;
    c.chain = chain;
    c.usable = scara::bent;
    c.pos_tol = 2e-3;
    c.linear = 0x4;
    return c;
}

inline const TFamilyCase kScaraRows[] = {
    scara_row("gix", "GIX001", {100, 350, 50, 300, 20, 60}, scara::gix),
    scara_row("gix_offset_model", kGixOffsetModels[3], {100, 350, 50, 300, 20, 60},
              scara::gix_offset4),
    [] {
        TFamilyCase c = scara_row("dax", "DAX001", {100, 50, 400, 30, 300, 60}, scara::dax);
        set(c.lo, {-scara::kTurn, -scara::kTurn, -200});
        set(c.hi, {scara::kTurn, scara::kTurn, 200});
        c.axes = 3;
        return c;
    }(),
};

inline TFamilyCase pallet_row(const char* family, const char* model, TWay way)
{
    TFamilyCase c = named(family, model, {400, 150, 600, 77, 700, 120});
    set(c.lo, {-pallet::kTurn, -1.5f, -1.4f, -pallet::kTurn});
    set(c.hi, {pallet::kTurn, 1.5f, 1.8f, pallet::kTurn});
    c.axes = 4;
    c.chain = pallet::chain;
    c.way = way;
    c.usable = pallet::usable;
    c.pos_tol = 2e-3;
    return c;
}

inline const TFamilyCase kPalletRows[] = {
    pallet_row("lok", "LOK003", kOldJointsWord),
    pallet_row("ibe", "IBE001", kCallerWord),
};

// ---- arms of their own ---------------------------------------------------

// The reported links are not read (only lt, through the frame); the word is
// ignored; the round trip compares poses, as the wrap turns joints 4 and 5
// together in about a fifth of the box. Where the linkage's two closures
// meet, the forward rounds to about 1e-3 in rotation.
inline const TFamilyCase kHovaRows[] = {
    [] {
        TFamilyCase c = named("hova", famhova::kModel, {1000, 2000, 3000, 4000, 5000, 120});
        set(c.lo, {-1.2f, -0.8f, -0.8f, -1.0f, -1.0f, -2.5f});
        set(c.hi, {1.2f, 0.8f, 0.8f, 1.0f, 1.0f, 2.5f});
        c.chain = famhova::chain;
        c.way = kWordIgnored;
        c.usable = famhova::usable;
        c.rot_tol = 1e-3;
        c.pos_tol = 2e-3;
        c.joint_tol = 1e-3;
        c.compare_pose = true;
        c.samples = 2000;
        c.samples_armel = 200;
        return c;
    }(),
};

// The painting arms share links, sampling box and tolerances.
inline TFamilyCase paint_row(const char* family, const char* model,
                             kchain::H (*chain)(const float*, const float*),
                             bool (*usable)(const float*, const float*))
{
    const float d = kchain::kDeg;
    TFamilyCase c = named(
        family, model,
        {kPaintLink[0], kPaintLink[1], kPaintLink[2], kPaintLink[3], kPaintLink[4], kPaintLink[5]});
    set(c.lo, {-170 * d, -70 * d, -75 * d, -170 * d, -170 * d, -170 * d});
    set(c.hi, {170 * d, 70 * d, 170 * d, 170 * d, 170 * d, 170 * d});
    c.chain = chain;
    c.usable = usable;
    c.rot_tol = 2e-5;
    c.pos_tol = 5e-2;
    return c;
}

inline const TFamilyCase kNurRows[] = {
    paint_row("nur", "NUR001", paintchain::nur, paintchain::usable_nur),
    paint_row("yat", "YAT001", paintchain::nur, paintchain::usable_nur),
    paint_row("rul3R", "RUL3R001", paintchain::nur, paintchain::usable_nur),
    paint_row("rulBBR", "RULBBR001", bbr_plus130, paintchain::usable_bbr),
};

// The keep rule (the initial joint-1 mode) with old = the joints.
inline const TFamilyCase kLumoRows[] = {
    [] {
        TFamilyCase c = named("lumo", "LUMO001", {310, 230, 250, 270, 110, 100});
        set(c.lo, {kLumoLo, kLumoLo, kLumoLo, kLumoLo, kLumoLo, kLumoLo, kLumoLo});
        set(c.hi, {kLumoHi, kLumoHi, kLumoHi, kLumoHi, kLumoHi, kLumoHi, kLumoHi});
        c.axes = 7;
        c.chain = famlumo::chain;
        c.way = kOwnTable;
        c.word = famlumo::row_word;
        c.usable = famlumo::usable;
        c.rot_tol = 2e-5;
        c.bend_joint = 5;      // the wrist bends about joint 6
        c.wrist_offset = 110;  // l4 beyond it
        return c;
    }(),
};

// The round trip starts the iteration at the joints themselves.
inline const TFamilyCase kTykRows[] = {
    [] {
        TFamilyCase c = named("tyk", "TYK001", {0, 0, 0, 0, 0, 100});
        set(c.lo, {kTykLo, kTykLo, kTykLo, kTykLo, kTykLo, kTykLo, kTykLo});
        set(c.hi, {kTykUp, kTykUp, kTykUp, kTykUp, kTykUp, kTykUp, kTykUp});
        c.axes = 7;
        c.chain = famtyk::chain;
        c.way = kWordIgnored;
        c.rot_tol = 2e-6;
        c.pos_tol = 2e-3;
        c.joint_tol = 1e-3;
        c.samples_armel = 30;
        return c;
    }(),
};

// ---- the parallelogram arms ----------------------------------------------

// Six axes in one box and the tolerances of a closed form whose elbow
// carries no bias.
inline TFamilyCase asin_row(const char* family, const char* model,
                            std::initializer_list<float> link,
                            kchain::H (*chain)(const float*, const float*), TWay way,
                            bool (*usable)(const float*, const float*))
{
    TFamilyCase c = named(family, model, link);
    set(c.lo, {-3, -1.5f, -2, -3, -3, -3.0f});
    set(c.hi, {3, 1.5f, 2, 3, 3, 3.0f});
    c.chain = chain;
    c.way = way;
    c.usable = usable;
    c.rot_tol = 2e-5;
    c.pos_tol = 2e-2;
    c.samples = 200;
    c.samples_armel = 20;
    return c;
}

// A five-axis robot: joint 6 held at 0.
inline TFamilyCase five_axis(TFamilyCase c)
{
    c.lo[5] = -0.0f;
    c.hi[5] = 0.0f;
    return c;
}

inline const TFamilyCase kWixRows[] = {
    asin_row("wix", "WIX001", {450, 150, 600, 0, 650, 100}, fam_wix::chain_wix, kOldJointsWord,
             fam_wix::usable_wix),
    asin_row("qir", "QIR001", {500, 0, 700, 0, 800, 0}, fam_wix::chain_wix, kOldJointsWord,
             fam_wix::usable_wix),
    asin_row("tuv", "TUV001", {400, 100, 560, 0, 620, 80}, fam_wix::chain_tuv, kOldJointsWord,
             fam_wix::usable_tuv),
};

inline const TFamilyCase kMabRows[] = {
    asin_row("mab", "MAB001", {500, 200, 650, 0, 700, 120}, fam_mab::chain_mab, kOldJointsWord,
             fam_mab::usable_mab),
    asin_row("MabX", "MABX001", {450, 150, 600, 0, 640, 100}, fam_mab::chain_mabx, kOldJointsWord,
             fam_mab::usable_mabx),
};

// gop: the same robot in two of its modes ("SW").
inline TFamilyCase gop_row(const char* family, void (*prepare)(TMatArmData&))
{
    TFamilyCase c = five_axis(asin_row(family, "GOP001", {400, 100, 560, 90, 600, 80},
                                       fam_yam::chain_gop, kOldJointsWord, fam_yam::usable_gop));
    c.prepare = prepare;
    c.bend_of = fam_yam::bend_gop;
    return c;
}

inline const TFamilyCase kYamRows[] = {
    asin_row("yam", "YAM001", {450, 150, 600, 120, 650, 100}, fam_yam::chain_yam, kOldJointsWord,
             fam_yam::usable_yam),
    gop_row("gop_no_joint4", fam_yam::sw_no_joint4),
    gop_row("gop_no_check", fam_yam::sw_no_check),
};

inline const TFamilyCase kOkuRows[] = {
    asin_row("oku", "OKU001", {420, 160, 600, 0, 700, 90}, fam_oku::chain_oku, kOldJointsWord,
             fam_oku::usable_oku),
    asin_row("oku_l3", "OKU002", {420, 160, 600, 100, 700, 90}, fam_oku::chain_oku, kOldJointsWord,
             fam_oku::usable_oku),
};

inline const TFamilyCase kVopRows[] = {
    asin_row("vop", "VOP001", {400, 100, 600, 700, 0, 90}, fam_vop::chain_vop_plain, kCallerWord,
             fam_vop::usable_vop_plain),
    asin_row("vop_hand_model", "VOP001-H", {400, 100, 600, 700, 0, 90}, fam_vop::chain_vop_hand,
             kCallerWord, fam_vop::usable_vop_hand),
    asin_row("dovpara", "DOVPARA002-H", {350, 0, 550, 600, 0, 70}, fam_vop::chain_dovpara,
             kCallerWord, fam_vop::usable_dovpara),
};

// ---- all of them ---------------------------------------------------------

inline std::vector<TFamilyCase> all_families()
{
    std::vector<TFamilyCase> v;
    auto add = [&v](const auto& rows) {
        for (const TFamilyCase& r : rows)
            v.push_back(r);
    };
    add(kDovRows);
    add(kSixAxisRows);
    add(kZebRows);
    add(kJivRows);
    add(kRowsHib);
    add(kJorRows);
    add(kWalRows);
    add(kGantryRows);
    add(kScaraRows);
    add(kPalletRows);
    add(kHovaRows);
    add(kNurRows);
    add(kLumoRows);
    add(kTykRows);
    add(kWixRows);
    add(kMabRows);
    add(kYamRows);
    add(kOkuRows);
    add(kVopRows);
    return v;
}

}  // namespace famtab
