/*
 * Builds the aging modifier's parameter block descriptor from one table. Each row of kRows becomes
 * one parameter with its type, its animation flag, a default, an optional range and at most one
 * rollout control. The constructor then adds the rollout dialog with its group boxes, the apply
 * button and the status text. The static_assert ties the table length to kAgingParamCount, so
 * adding or dropping a row without changing the count fails to compile.
 */
#include "aging/aging_params.h"

#include <initializer_list>

namespace {

enum class Ui { None, Spin, ISpin, Check, Pick };

// One row per parameter, in the block's order. lo > hi: no range.
struct Row {
  ParamID id;
  const wchar_t* name;
  ParamType2 type;
  bool animatable;
  // Held as double for every type. The constructor casts it to float for TYPE_FLOAT rows and to
  // int for the other rows, except TYPE_INODE rows, which get no default.
  double def;
  double lo, hi;
  Ui ui;
  // Spinner rows pass both ids to Spinner; check box and pick rows read only ctrl0.
  int ctrl0, ctrl1;
  float step;
  const wchar_t* label;
};

// Rows with lo 1 and hi 0 (follow, both booleans, followHandle) get no range. followHandle has
// Ui::None, so it is stored in the block but shows no control.
constexpr Row kRows[] = {
    {ag_years, L"years", TYPE_FLOAT, true, 20.0, 0, 200, Ui::Spin, 1501, 1502, 0.1f, L"Years"},
    {ag_follow, L"follow", TYPE_INODE, false, 0, 1, 0, Ui::Pick, IDC_AGING_FOLLOW, 0, 0.0f,
     L"Pick the OstluneWildhold object whose years these buildings follow"},
    {ag_pace, L"pace", TYPE_FLOAT, true, 1.0, 0.1, 5, Ui::Spin, 1504, 1505, 0.01f, L"Pace"},
    {ag_grime, L"grime", TYPE_FLOAT, true, 1.0, 0, 3, Ui::Spin, 1506, 1507, 0.01f, L"Grime"},
    {ag_streaks, L"streaks", TYPE_FLOAT, true, 1.0, 0, 3, Ui::Spin, 1508, 1509, 0.01f, L"Rain streaks"},
    {ag_moss, L"moss", TYPE_FLOAT, true, 1.0, 0, 3, Ui::Spin, 1510, 1511, 0.01f, L"Moss"},
    {ag_wet, L"wet", TYPE_FLOAT, true, 1.0, 0, 3, Ui::Spin, 1512, 1513, 0.01f, L"Wet"},
    {ag_mapChannel, L"mapChannel", TYPE_INT, false, 0, 0, 99, Ui::ISpin, 1514, 1515, 1.0f, L"Map channel"},
    {ag_breakGlass, L"breakGlass", TYPE_BOOL, false, 1, 1, 0, Ui::Check, 1516, 0, 0.0f, L"Break glass"},
    {ag_breakage, L"breakage", TYPE_FLOAT, true, 1.0, 0, 3, Ui::Spin, 1517, 1518, 0.01f, L"Breakage"},
    {ag_gone, L"gone", TYPE_FLOAT, false, 0.4, 0, 1, Ui::Spin, 1519, 1520, 0.01f, L"Gone"},
    {ag_boarded, L"boarded", TYPE_FLOAT, false, 0.25, 0, 1, Ui::Spin, 1521, 1522, 0.01f, L"Boarded (low)"},
    {ag_seed, L"seed", TYPE_INT, false, 11, 0, 99999, Ui::ISpin, 1523, 1524, 1.0f, L"Seed"},
    {ag_grimeOn, L"grimeOn", TYPE_BOOL, false, 1, 1, 0, Ui::Check, 1527, 0, 0.0f, L"Grime, moss, wet"},
    {ag_ruinEvery, L"ruinEvery", TYPE_INT, false, 3, 0, 50, Ui::ISpin, 1528, 1529, 1.0f, L"Every Nth tower"},
    {ag_towerHeight, L"towerHeight", TYPE_FLOAT, false, 40.0, 5, 1000, Ui::Spin, 1530, 1531, 1.0f, L"Tower from (m)"},
    {ag_collapse, L"collapse", TYPE_FLOAT, true, 1.0, 0, 2, Ui::Spin, 1532, 1533, 0.01f, L"Collapse"},
    {ag_rubble, L"rubble", TYPE_FLOAT, false, 1.0, 0, 3, Ui::Spin, 1534, 1535, 0.01f, L"Rubble"},
    {ag_followHandle, L"followHandle", TYPE_INT, false, 0, 1, 0, Ui::None, 0, 0, 0.0f, L""},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kAgingParamCount);

}  // namespace

AgingParamsDesc::AgingParamsDesc(ClassDesc2* owner)
    : ParamBlockDesc2(kAgingParamsId, L"params", 0, owner, P_AUTO_CONSTRUCT | P_AUTO_UI, 0) {
  for (const Row& row : kRows) {
    // Only rows marked animatable get P_ANIMATABLE. For example, years is animatable and
    // mapChannel is not.
    ParamDef& d = AddParam(row.id, row.name, row.type, row.animatable ? P_ANIMATABLE : 0);
    // Integer and boolean rows take the default truncated to int, for example 1 for breakGlass and
    // 11 for seed.
    if (row.type == TYPE_FLOAT) d.Default(static_cast<float>(row.def));
    else if (row.type != TYPE_INODE) d.Default(static_cast<int>(row.def));
    // For example, years gets the float range 0 to 200 and mapChannel the int range 0 to 99.
    if (row.lo <= row.hi) {
      if (row.type == TYPE_FLOAT) d.Range(static_cast<float>(row.lo), static_cast<float>(row.hi));
      else d.Range(static_cast<int>(row.lo), static_cast<int>(row.hi));
    }
    switch (row.ui) {
      // Spin and ISpin differ only in the edit type they pass.
      case Ui::Spin: d.Spinner(0, EDITTYPE_FLOAT, row.ctrl0, row.ctrl1, row.step, row.label); break;
      case Ui::ISpin: d.Spinner(0, EDITTYPE_INT, row.ctrl0, row.ctrl1, row.step, row.label); break;
      case Ui::Check: d.CheckBox(0, row.ctrl0, row.label); break;
      case Ui::Pick: d.PickNode(0, row.ctrl0, row.label); break;
      case Ui::None: break;
    }
  }
  // Rollout 0 matches the map index 0 that every control above was registered on.
  RolloutDef& r = AddRollout(0, IDD_AGING, kAgingTitle, 108, 359);
  // Entries with id 0 are decoration only. The apply button and status ids are the ones the dialog
  // procedure listens for and writes to.
  for (const ControlTemplateRef& c : std::initializer_list<ControlTemplateRef>{
           {0, L"GROUPBOX", L"Time"},
           {0, L"STATIC", L"Follow:"},
           {0, L"GROUPBOX", L"Facade"},
           {0, L"GROUPBOX", L"Glass"},
           {0, L"GROUPBOX", L"Ruins"},
           {IDC_APPLY_AGED_MATERIALS, L"BUTTON", L"APPLY AGED MATERIALS"},
           {IDC_AGING_STATUS, L"STATIC", L""},
       })
    r.extraControls.push_back(c);
}
