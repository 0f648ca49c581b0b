/*
 * Builds the plant object's parameter block descriptor from a single table of Rows, one per
 * parameter, giving its id, script name, type, animatability, accessor use, default, range,
 * rollout map, controls and label. The constructor walks the rows in table order and turns each
 * into an AddParam call followed by default, range, accessor and control setup. It then adds the
 * five rollouts and appends their extra buttons, group boxes and status texts. The table is built
 * on the first call to Rows() as a function-local static and is read by the constructor.
 */
#include "plants/wildhold_params.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Which control a row gets in its rollout; None leaves the parameter with no control at all, as
// for brush, brushSize and brushDensity.
enum class Ui { None, Spin, ISpin, Combo, Check, NodeList };

// One row per parameter, in the block's order.
struct Row {
  ParamID id;
  const wchar_t* name;
  ParamType2 type;
  bool anim;
  // When true, the shared PBAccessor passed to the constructor is attached to this parameter;
  // logoSize and the three brush rows are the only rows without one.
  bool accessor;
  // Kept as a double for every type and cast to float or int in the constructor; node-table rows
  // never use it.
  double def;
  // The targets, wind and cloudShadows rows use 1, 0, so they are given no range.
  double lo, hi;  // lo > hi: no range
  // The WildholdMap index of the rollout that holds the control.
  int map;
  Ui ui;
  // Dialog control ids: spinners use ctrl0 and ctrl1 as the edit and spinner pair, combo boxes and
  // check boxes use ctrl0 only, and the node list uses all three; unused ids are 0.
  int ctrl0, ctrl1, ctrl2;
  // Spinner increment; 0 for rows without a spinner.
  float step;
  const wchar_t* label;
  // Combo entries, whose index is the stored int value; for example show's default 6 selects
  // "Aging preview" and plantDisplay's default 3 selects "Mesh painting, cloud".
  std::vector<std::wstring> items;
};

// The table has 48 rows, matching kWildholdParamCount, grouped by rollout rather than in id order.
// The ids themselves come from the header, so reordering rows changes only the order in which they
// are added.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Main rollout.
      {pb_targets, L"targets", TYPE_INODE_TAB, false, true, 0, 1, 0, map_main, Ui::NodeList, 1001, 1002, 1003, 0,
       L"Objects to age (OstluneCity or any mesh)", {}},
      {pb_years, L"years", TYPE_FLOAT, true, true, 20.0, 0, 50, map_main, Ui::Spin, 1004, 1005, 0, 0.5f,
       L"Years abandoned", {}},
      {pb_show, L"show", TYPE_INT, false, true, 6, 0, 6, map_main, Ui::Combo, 1006, 0, 0, 0, L"Show",
       {L"Nothing", L"Sky view", L"Rain", L"Sun", L"Streaks", L"Sheltered", L"Aging preview"}},
      {pb_pointsPerSqMetre, L"pointsPerSqMetre", TYPE_FLOAT, false, true, 1.0, 0.001, 100, map_main, Ui::Spin, 1007,
       1008, 0, 0.05f, L"Points / m2", {}},
      {pb_maxPoints, L"maxPoints", TYPE_INT, false, true, 4000000, 1000, 60000000, map_main, Ui::ISpin, 1009, 1010, 0,
       10000.0f, L"Max points", {}},
      {pb_units, L"units", TYPE_INT, false, true, 0, 0, 2, map_main, Ui::Combo, 1013, 0, 0, 0, L"Units",
       {L"Auto", L"1 unit = 1 m", L"System units"}},
      {pb_logoSize, L"logoSize", TYPE_FLOAT, false, false, 1.0, 0.01, 100000, map_main, Ui::Spin, 1014, 1015, 0, 0.1f,
       L"Logo size", {}},
      {pb_brush, L"brush", TYPE_INT, false, false, 0, 0, 1000, map_main, Ui::None, 0, 0, 0, 0, L"", {}},
      {pb_brushSize, L"brushSize", TYPE_FLOAT, false, false, 1.0, 0.05, 20, map_main, Ui::None, 0, 0, 0, 0, L"", {}},
      {pb_brushDensity, L"brushDensity", TYPE_FLOAT, false, false, 1.0, 0.05, 20, map_main, Ui::None, 0, 0, 0, 0, L"",
       {}},
      // Time rollout.
      {pb_timeMode, L"timeMode", TYPE_INT, false, true, 0, 0, 1, map_time, Ui::Combo, 2001, 0, 0, 0, L"Mode",
       {L"Grow with timeline", L"Frozen at a year"}},
      {pb_startFrame, L"startFrame", TYPE_INT, false, true, 0, -100000, 100000, map_time, Ui::ISpin, 2002, 2003, 0,
       1.0f, L"Start frame", {}},
      {pb_endFrame, L"endFrame", TYPE_INT, false, true, 300, -100000, 100000, map_time, Ui::ISpin, 2004, 2005, 0, 1.0f,
       L"End frame", {}},
      {pb_yearsAtStart, L"yearsAtStart", TYPE_FLOAT, true, true, 0.0, 0, 200, map_time, Ui::Spin, 2006, 2007, 0, 0.5f,
       L"Years at start", {}},
      {pb_yearsAtEnd, L"yearsAtEnd", TYPE_FLOAT, true, true, 50.0, 0.5, 200, map_time, Ui::Spin, 2008, 2009, 0, 0.5f,
       L"Years at end", {}},
      {pb_frozenYear, L"frozenYear", TYPE_FLOAT, true, true, 20.0, 0, 200, map_time, Ui::Spin, 2010, 2011, 0, 0.5f,
       L"Frozen year", {}},
      {pb_pace, L"pace", TYPE_FLOAT, true, true, 1.0, 0.1, 5, map_time, Ui::Spin, 2012, 2013, 0, 0.05f, L"Pace", {}},
      {pb_seed, L"seed", TYPE_INT, false, true, 7, 0, 99999, map_time, Ui::ISpin, 2014, 2015, 0, 1.0f, L"Seed", {}},
      // Nature rollout.
      {pb_preset, L"preset", TYPE_INT, false, true, 1, 0, 7, map_nature, Ui::Combo, 2019, 0, 0, 0, L"Story",
       {L"Custom", L"I Am Legend", L"The Last of Us", L"Overgrown jungle", L"Dry wasteland", L"Autumn decay",
        L"Lived-in (few years)", L"Neglected"}},
      {pb_weeds, L"weeds", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2020, 2021, 0, 0.05f,
       L"Weeds in cracks", {}},
      {pb_grass, L"grass", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2022, 2023, 0, 0.05f, L"Grass", {}},
      {pb_meadow, L"meadow", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2024, 2025, 0, 0.05f,
       L"Tall grass", {}},
      {pb_moss, L"moss", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2026, 2027, 0, 0.05f, L"Moss", {}},
      {pb_ivyClimb, L"ivyClimb", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2028, 2029, 0, 0.05f,
       L"Climbing ivy", {}},
      {pb_ivyCurtains, L"ivyCurtains", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2030, 2031, 0, 0.05f,
       L"Hanging ivy", {}},
      {pb_balconies, L"balconies", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2032, 2033, 0, 0.05f,
       L"Balconies", {}},
      {pb_shrubs, L"shrubs", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2034, 2035, 0, 0.05f, L"Shrubs",
       {}},
      {pb_trees, L"trees", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2036, 2037, 0, 0.05f, L"Trees", {}},
      {pb_onCars, L"onCars", TYPE_FLOAT, true, true, 1.0, 0, 3, map_nature, Ui::Spin, 2038, 2039, 0, 0.05f,
       L"On / around cars", {}},
      {pb_plantSize, L"plantSize", TYPE_FLOAT, true, true, 1.0, 0.2, 4, map_nature, Ui::Spin, 2040, 2041, 0, 0.05f,
       L"Plant size", {}},
      {pb_areaRadius, L"areaRadius", TYPE_FLOAT, false, true, 150.0, 0, 100000, map_nature, Ui::Spin, 2042, 2043, 0,
       5.0f, L"Area radius (m)", {}},
      {pb_areaFalloff, L"areaFalloff", TYPE_FLOAT, false, true, 0.5, 0, 5, map_nature, Ui::Spin, 2044, 2045, 0, 0.05f,
       L"Area falloff", {}},
      {pb_budget, L"budget", TYPE_FLOAT, false, true, kDefaultBudgetMillions, 1, 300, map_nature, Ui::Spin, 2046, 2047,
       0, 1.0f, L"Budget (M tris)", {}},
      // Wind rollout.
      {pb_wind, L"wind", TYPE_BOOL, false, true, 1, 1, 0, map_wind, Ui::Check, 2048, 0, 0, 0, L"Wind on", {}},
      {pb_windSpeed, L"windSpeed", TYPE_FLOAT, true, true, 6.0, 0, 40, map_wind, Ui::Spin, 2049, 2050, 0, 0.1f,
       L"Speed (m/s)", {}},
      {pb_windDirection, L"windDirection", TYPE_FLOAT, true, true, 45.0, -360, 360, map_wind, Ui::Spin, 2051, 2052, 0,
       1.0f, L"Direction (deg)", {}},
      {pb_gusts, L"gusts", TYPE_FLOAT, true, true, 0.4, 0, 1, map_wind, Ui::Spin, 2053, 2054, 0, 0.01f, L"Gusts", {}},
      {pb_turbulence, L"turbulence", TYPE_FLOAT, true, true, 0.3, 0, 1, map_wind, Ui::Spin, 2055, 2056, 0, 0.01f,
       L"Turbulence", {}},
      {pb_trunkSway, L"trunkSway", TYPE_FLOAT, true, true, 1.0, 0, 3, map_wind, Ui::Spin, 2057, 2058, 0, 0.01f,
       L"Trunk sway", {}},
      {pb_branchSway, L"branchSway", TYPE_FLOAT, true, true, 1.0, 0, 3, map_wind, Ui::Spin, 2059, 2060, 0, 0.01f,
       L"Branch sway", {}},
      {pb_leafFlutter, L"leafFlutter", TYPE_FLOAT, true, true, 1.0, 0, 3, map_wind, Ui::Spin, 2061, 2062, 0, 0.01f,
       L"Leaf flutter", {}},
      {pb_windFrequency, L"windFrequency", TYPE_FLOAT, true, true, 1.0, 0.1, 5, map_wind, Ui::Spin, 2063, 2064, 0,
       0.01f, L"Frequency", {}},
      // Display rollout.
      {pb_plantDisplay, L"plantDisplay", TYPE_INT, false, true, 3, 0, 3, map_display, Ui::Combo, 2065, 0, 0, 0,
       L"Plants", {L"Mesh, always", L"Cloud, always", L"Hidden", L"Mesh painting, cloud"}},
      {pb_viewportBudget, L"viewportBudget", TYPE_FLOAT, false, true, 4.0, 0.1, 100, map_display, Ui::Spin, 2066, 2067,
       0, 0.1f, L"Max shown (M tris)", {}},
      {pb_cloudPoints, L"cloudPoints", TYPE_FLOAT, false, true, 12.0, 0.1, 60, map_display, Ui::Spin, 2068, 2069, 0,
       0.1f, L"Points (M)", {}},
      {pb_cloudPointSize, L"cloudPointSize", TYPE_FLOAT, false, true, 1.0, 1, 4, map_display, Ui::Spin, 2070, 2071, 0,
       0.1f, L"Point size", {}},
      {pb_cloudShadows, L"cloudShadows", TYPE_BOOL, false, true, 1, 1, 0, map_display, Ui::Check, 2072, 0, 0, 0,
       L"Building shadows", {}},
      {pb_cloudBrightness, L"cloudBrightness", TYPE_FLOAT, false, true, 1.0, 0.1, 4, map_display, Ui::Spin, 2073,
       2074, 0, 0.05f, L"Brightness", {}},
  };
  // A reference to the static table, which lives until program exit.
  return rows;
}

// Appends the control templates to the rollout's extraControls in the order given, after any
// already there.
void AddControls(RolloutDef& r, std::initializer_list<ControlTemplateRef> controls) {
  r.extraControls.insert(r.extraControls.end(), controls.begin(), controls.end());
}

}  // namespace

// P_MULTIMAP lets the block's controls be spread over several rollouts, selected by each row's map
// index, and P_AUTO_UI lets the block build those rollouts itself.
WildholdParamsDesc::WildholdParamsDesc(ClassDesc2* owner, PBAccessor* accessor)
    : ParamBlockDesc2(kWildholdParamsId, L"OstluneWildholdParams", 0, owner, P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP,
                      0) {
  for (const Row& row : Rows()) {
    // Only animatable rows get P_ANIMATABLE; the node table gets P_VARIABLE_SIZE so targets can be
    // added to and removed from the list.
    ParamDef& d = AddParam(row.id, row.name, row.type,
                           (row.anim ? P_ANIMATABLE : 0) | (row.type == TYPE_INODE_TAB ? P_VARIABLE_SIZE : 0));
    // Float rows take the default as a float, for example years 20.0 becomes 20.0f; int and bool
    // rows take it as an int, so wind's 1 becomes 1; the node table gets no default.
    if (row.type == TYPE_FLOAT) d.Default(static_cast<float>(row.def));
    else if (row.type != TYPE_INODE_TAB) d.Default(static_cast<int>(row.def));
    // Rows with lo greater than hi skip the range. The range uses the same float or int split as
    // the default, so maxPoints gets the int range 1000 to 60000000.
    if (row.lo <= row.hi) {
      if (row.type == TYPE_FLOAT) d.Range(static_cast<float>(row.lo), static_cast<float>(row.hi));
      else d.Range(static_cast<int>(row.lo), static_cast<int>(row.hi));
    }
    // Every row marked for the accessor shares the same accessor object, so one callback handles
    // changes to all of them.
    if (row.accessor) d.Accessor(accessor);
    switch (row.ui) {
      // Spin and ISpin both make a spinner and differ only in edit type; maxPoints, for example,
      // steps by 10000 as an integer.
      case Ui::Spin: d.Spinner(row.map, EDITTYPE_FLOAT, row.ctrl0, row.ctrl1, row.step, row.label); break;
      case Ui::ISpin: d.Spinner(row.map, EDITTYPE_INT, row.ctrl0, row.ctrl1, row.step, row.label); break;
      // The combo box takes the row's item list, whose order fixes the stored values.
      case Ui::Combo: d.ComboBox(row.map, row.ctrl0, row.items, row.label); break;
      case Ui::Check: d.CheckBox(row.map, row.ctrl0, row.label); break;
      // The node list needs three control ids (ctrl0, ctrl1 and ctrl2), which the targets row
      // gives as 1001, 1002 and 1003.
      case Ui::NodeList: d.NodeList(row.map, row.ctrl0, row.ctrl1, row.ctrl2, row.label); break;
      case Ui::None: break;
    }
  }

  // The status text, Measure Again and Age The Buildings controls use the IDC ids that the header
  // says the dialog procedures handle; they are appended after the controls created from the
  // parameter rows.
  AddControls(AddRollout(map_main, IDD_WILDHOLD_MAIN, L"OstluneWildhold", 108, 240),
              {{IDC_MEASURE_AGAIN, L"BUTTON", L"MEASURE AGAIN"},
               {IDC_AGE_BUILDINGS, L"BUTTON", L"AGE THE BUILDINGS"},
               {IDC_STATUS_TEXT, L"STATIC", L""}});
  // The Time rollout's Freeze and Rebuild Plan buttons and its plan text likewise use the header's
  // IDC ids; its group box has id 0.
  AddControls(AddRollout(map_time, IDD_WILDHOLD_TIME, L"Time", 108, 174),
              {{0, L"GROUPBOX", L"Growth over the timeline"},
               {IDC_FREEZE, L"BUTTON", L"FREEZE AT THIS FRAME"},
               {IDC_REBUILD_PLAN, L"BUTTON", L"REBUILD GROWTH PLAN"},
               {IDC_PLAN_TEXT, L"STATIC", L""}});
  // The Nature rollout adds only group boxes, all with id 0, so none of them is handled by id.
  AddControls(AddRollout(map_nature, IDD_WILDHOLD_NATURE, L"Nature", 108, 276),
              {{0, L"GROUPBOX", L"Preset"},
               {0, L"GROUPBOX", L"On the ground"},
               {0, L"GROUPBOX", L"On the buildings"},
               {0, L"GROUPBOX", L"Larger growth"},
               {0, L"GROUPBOX", L"Where and how much"}});
  AddControls(AddRollout(map_wind, IDD_WILDHOLD_WIND, L"Wind", 108, 153),
              {{0, L"GROUPBOX", L"Wind"}, {0, L"GROUPBOX", L"How plants answer"}});
  AddControls(AddRollout(map_display, IDD_WILDHOLD_DISPLAY, L"Display", 108, 114),
              {{0, L"GROUPBOX", L"Viewport"}, {0, L"GROUPBOX", L"Cloud view"}});
}
