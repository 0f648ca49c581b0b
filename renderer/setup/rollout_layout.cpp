/*
 * Builds the in-memory dialog templates for the settings rollouts and the About page, and
 * registers them with the renderer module. Each rollout is laid out from its rows of kSettingTable
 * in table order, at a running y position. A group box opens before the row whose control starts a
 * group in kGroups, and each row adds the controls its kind needs. A box's height is fixed when
 * the next group starts or the rows end. Labels come from kLabels by control id, while the About
 * layout is fixed. Ids must agree with the dialog procedures: a numeric row's spinner is control +
 * 1, and a preset row's buttons are control to control + 3.
 */
#include "renderer/setup/rollout_layout.h"

#include "engines/records/render_settings.h"
#include "renderer/version.h"

#include <vector>

namespace {

// Indexed by rollout number; RolloutTitle answers null outside the table.
constexpr const wchar_t* kTitles[kSettingsRollouts] = {
    L"Output", L"Quality and speed", L"Sun and lighting", L"Sky and atmosphere",
    L"Meshes and lights", L"Weather", L"Playback window",
};

// A group box opens before the row whose control it names, with an optional note
// under its title.
struct Group {
  // The control id of the first row inside the box; a group opens only when a row of the rollout
  // has exactly this id.
  int firstControl;
  const wchar_t* title;
  // Optional; when set, a static text kNoteHeight high sits under the title, before the first row.
  const wchar_t* note;
};

// Groups open in kSettingTable order, not in the order listed here, because GroupStartingAt
// searches the whole list.
constexpr Group kGroups[] = {
    {7100, L"Image", nullptr},
    {7140, L"Render elements (passes)",
     L"Render Setup > Render Elements > Add >  OW ...  (Alpha, Clouds Only, Sky, Direct Sun, Skylight GI, Ground "
     L"Bounce, Haze, Z Depth, Velocity, Thickness, Sun Shadow, Raw Depth)."},
    {7250, L"Preset", nullptr},
    {7254, L"Engine", nullptr},
    {7262, L"Live stats (every second)", nullptr},
    {7286, L"Sampling", nullptr},
    {7310, L"Light march", nullptr},
    {7318, L"Density grids (on the card)", nullptr},
    {7400, L"Sun", nullptr},
    {7424, L"Scattering", nullptr},
    {7440, L"Ambient / global illumination", nullptr},
    {7550, L"Sky", nullptr},
    {7574, L"Atmosphere", nullptr},
    {7582, L"Lightning", nullptr},
    {7700, L"Meshes (OstluneCity, OstluneLiquid, any geometry)", nullptr},
    {7736, L"Environment map (HDRI)",
     L"Rendering > Environment > Environment Map. Lights the meshes, shows in reflections and behind."},
    {7850, L"Snow on the surfaces", nullptr},
    {7902, L"Rain: wet surfaces", nullptr},
    {8000, L"Preview", nullptr},
};

// The text beside each row's control (on the control for check boxes and buttons).
struct Label {
  // Matched against SettingDesc::control; a row without an entry gets an empty label.
  int control;
  const wchar_t* text;
};

constexpr Label kLabels[] = {
    {7100, L"Background"},
    {7104, L"Scene units"},
    {7108, L"Output colour"},
    {7112, L"Exposure"},
    {7116, L"Use Max's exposure control (EV)"},
    {7120, L"Tone mapping"},
    {7124, L"Gamma"},
    {7128, L"Contrast"},
    {7132, L"Saturation"},
    {7140, L"Z depth: white at"},
    {7144, L"Z depth: range"},
    {7148, L"Velocity range (px)"},
    {7152, L"Thickness range"},
    {7254, L"Engine"},
    {7286, L"Samples per pixel"},
    {7290, L"Show every pass in the frame buffer"},
    {7294, L"Step quality"},
    {7298, L"Step vs pixel size"},
    {7302, L"Max steps per ray"},
    {7306, L"Skip empty space (faster)"},
    {7310, L"Light steps (0 = cloud's)"},
    {7314, L"Light march length"},
    {7318, L"Fine grid voxels (M)"},
    {7322, L"Whole-domain voxels (M)"},
    {7326, L"Fine grid range (m)"},
    {7330, L"Grid quality"},
    {7334, L"Density multiplier"},
    {7400, L"Take the sun from a scene light"},
    {7404, L"Azimuth (deg)"},
    {7408, L"Elevation (deg)"},
    {7412, L"Intensity"},
    {7416, L"Warmth (-1 .. 1)"},
    {7420, L"Tint"},
    {7424, L"Silver lining"},
    {7428, L"Powder (dark edges)"},
    {7432, L"Shadow density"},
    {7436, L"Multiple scattering"},
    {7440, L"Skylight GI"},
    {7444, L"Skylight amount"},
    {7448, L"Ground bounce"},
    {7452, L"GI quality"},
    {7456, L"Ambient floor"},
    {7550, L"Sky follows the sun (sunset, dusk, night)"},
    {7554, L"Zenith"},
    {7558, L"Horizon"},
    {7562, L"Ground"},
    {7566, L"Sun glow"},
    {7570, L"Sun disc size"},
    {7574, L"Haze distance (0 = off)"},
    {7578, L"Haze amount"},
    {7582, L"Lightning"},
    {7586, L"Mode"},
    {7590, L"Strikes per frame"},
    {7594, L"Strikes per minute"},
    {7598, L"Brightness"},
    {7602, L"Colour"},
    {7606, L"Branches"},
    {7610, L"Reach the ground"},
    {7614, L"Glow in cloud (km)"},
    {7618, L"Ground height"},
    {7622, L"Seed"},
    {7626, L"Strike tall objects (buildings, masts)"},
    {7630, L"Tall from (m above ground)"},
    {7634, L"Slow motion (x)"},
    {7638, L"Bolt thickness x"},
    {7642, L"Zig-zag x"},
    {7646, L"Flickers (0 = random)"},
    {7650, L"Flicker fade (ms)"},
    {7654, L"Afterglow x"},
    {7658, L"Lights the cloud x"},
    {7662, L"Halo x"},
    {7700, L"Render meshes"},
    {7704, L"Clouds cast shadows on meshes"},
    {7708, L"Contact shadows: reach"},
    {7712, L"Contact shadows: amount"},
    {7716, L"Reflections"},
    {7720, L"Max lights light the meshes"},
    {7724, L"Emission x (lit windows, signs)"},
    {7728, L"Denoise (final renders)"},
    {7736, L"Use Max's environment map"},
    {7740, L"Brightness x"},
    {7744, L"Rotation (degrees)"},
    {7748, L"Show it behind (background)"},
    {7752, L"Sun"},
    {7850, L"Snow"},
    {7854, L"Amount (0 dusting .. 1 deep)"},
    {7858, L"Holds up to slope (deg)"},
    {7862, L"Slope blend (deg)"},
    {7866, L"Patchy (0 even .. 1)"},
    {7870, L"Patch size (m)"},
    {7874, L"Colour"},
    {7878, L"Roughness"},
    {7882, L"Sparkle"},
    {7886, L"None under roofs and bridges"},
    {7890, L"Shelter: look up (m)"},
    {7894, L"Snow line (m above 0)"},
    {7898, L"Snow line blend (m)"},
    {7902, L"Wet"},
    {7906, L"Wetness"},
    {7910, L"Puddles"},
    {7914, L"Puddle size (m)"},
    {8000, L"Resolution (x window)"},
    {8004, L"Samples per refresh"},
    {8008, L"Grid voxels (M)"},
    {8012, L"Keep refining when idle"},
    {8016, L"Refine up to (samples)"},
    {8020, L"Re-bake every N frames"},
    {8024, L"Show speed in the title"},
    {8028, L"Open playback window"},
    {8032, L"Reset every setting to default"},
};

// Captions of the four preset buttons, left to right. The button at control + i carries name i,
// and Command passes i to ApplyQualityPreset.
constexpr const wchar_t* kPresetNames[4] = {L"Draft", L"Preview", L"Production", L"Ultra"};

const wchar_t* LabelOf(int control) {
  for (const Label& l : kLabels)
    if (l.control == control) return l.text;
  // An empty string rather than null, so Add always gets text.
  return L"";
}

const Group* GroupStartingAt(int control) {
  for (const Group& g : kGroups)
    if (g.firstControl == control) return &g;
  return nullptr;
}

// Geometry, in dialog units.
constexpr int kPageWidth = 218;
constexpr int kGroupX = 3;
// Group boxes span the page less a 3-unit margin on each side: 218 - 6 = 212.
constexpr int kGroupWidth = kPageWidth - 2 * kGroupX;
constexpr int kGroupTitleHeight = 11;
constexpr int kGroupBottomPad = 5;
constexpr int kGroupGap = 3;
constexpr int kRowX = 10;
// Rows are indented 10 units on each side, which leaves 198.
constexpr int kRowWidth = kPageWidth - 2 * kRowX;
constexpr int kRowStep = 14;
constexpr int kLabelWidth = 104;
// Edits, drop-downs and swatches start here, right of the 104-unit label that begins at 10.
constexpr int kFieldX = 116;
constexpr int kEditWidth = 52;
// An edit box and its spinner together end at 116 + 52 + 9 = 177.
constexpr int kSpinnerWidth = 9;
constexpr int kComboWidth = 92;
constexpr int kSwatchWidth = 40;
constexpr int kControlHeight = 12;
constexpr int kNoteHeight = 26;

using Controls = std::vector<simwin::ControlTemplate>;

// A null text becomes empty. Id 0 is used for labels and group boxes that no handler looks up.
void Add(Controls& c, int id, const wchar_t* cls, const wchar_t* text, int x, int y, int w, int h, DWORD style = 0) {
  simwin::ControlTemplate t;
  t.id = id;
  t.className = cls;
  t.text = text ? text : L"";
  t.x = x;
  t.y = y;
  t.width = w;
  t.height = h;
  t.style = style;
  c.push_back(std::move(t));
}

// One row's controls at y; answers the height it took.
int AddRow(Controls& c, const SettingDesc& row, int y) {
  const wchar_t* label = LabelOf(row.control);
  switch (row.kind) {
    case kSettingFloat:
    case kSettingInt:
      // Labels sit 2 units lower than their field, so the text lines up with the 12-unit control.
      Add(c, 0, L"STATIC", label, kRowX, y + 2, kLabelWidth, 10);
      Add(c, row.control, L"EDIT", L"", kFieldX, y, kEditWidth, kControlHeight);
      Add(c, row.control + 1, L"SPINNER", L"", kFieldX + kEditWidth, y, kSpinnerWidth, kControlHeight);
      return kRowStep;
    case kSettingChoice:
      Add(c, 0, L"STATIC", label, kRowX, y + 2, kLabelWidth, 10);
      // A combo box's height includes its drop-down list, hence 80 rather than the row height.
      Add(c, row.control, L"COMBOBOX", L"", kFieldX, y, kComboWidth, 80);
      return kRowStep;
    case kSettingBool:
      Add(c, row.control, L"CHECKBOX", label, kRowX, y, kRowWidth, kControlHeight);
      return kRowStep;
    case kSettingColour:
      Add(c, 0, L"STATIC", label, kRowX, y + 2, kLabelWidth, 10);
      Add(c, row.control, L"ColorSwatch", L"", kFieldX, y, kSwatchWidth, kControlHeight);
      return kRowStep;
    case kSettingText:
      // Statistics and device lines start empty; the dialog procedure fills them on refresh and,
      // for statistics rows, every second.
      Add(c, row.control, L"STATIC", L"", kRowX, y + 1, kRowWidth, 10);
      // Text rows take 12 units instead of 14.
      return kRowStep - 2;
    case kSettingPresets: {
      // Four buttons share the row width with 4-unit gaps: (198 - 12) / 4 = 46 each, at x 10, 60,
      // 110 and 160.
      const int w = (kRowWidth - 3 * 4) / 4;
      for (int i = 0; i < 4; ++i) Add(c, row.control + i, L"BUTTON", kPresetNames[i], kRowX + i * (w + 4), y, w, 14);
      return kRowStep + 2;
    }
    case kSettingButton:
      Add(c, row.control, L"BUTTON", label, kRowX, y, kRowWidth, 14);
      return kRowStep + 2;
    // Kinds without a layout add nothing and take no height.
    default:
      return 0;
  }
}

}  // namespace

const wchar_t* RolloutTitle(int index) { return index >= 0 && index < kSettingsRollouts ? kTitles[index] : nullptr; }

simwin::DialogTemplate BuildRolloutTemplate(int index) {
  simwin::DialogTemplate tmpl;
  tmpl.resourceId = kFirstRolloutDialog + index;
  // An index outside the titles table gives an empty title rather than null.
  tmpl.title = RolloutTitle(index) ? RolloutTitle(index) : L"";
  tmpl.width = kPageWidth;
  Controls& c = tmpl.controls;
  int y = kGroupGap;
  // Only read while grouped is true, so its starting value does not matter.
  std::size_t openGroup = c.size();  // the open group box's control, or none
  bool grouped = false;
  auto closeGroup = [&] {
    if (!grouped) return;
    // The box height is fixed once its last row is known. For example, a box opened at y 3 takes
    // its rows from 14; after two numeric rows y is 42, so the box is 42 + 5 - 3 = 44 high, and
    // the next content starts at 42 + 5 + 3 = 50.
    c[openGroup].height = y + kGroupBottomPad - c[openGroup].y;
    y += kGroupBottomPad + kGroupGap;
    grouped = false;
  };
  for (const SettingDesc& row : kSettingTable) {
    if (row.rollout != index) continue;
    if (const Group* g = GroupStartingAt(row.control)) {
      closeGroup();
      openGroup = c.size();
      // Added with height 0; closeGroup sets the real height.
      Add(c, 0, L"BUTTON", g->title, kGroupX, y, kGroupWidth, 0, BS_GROUPBOX);
      grouped = true;
      y += kGroupTitleHeight;
      if (g->note) {
        Add(c, 0, L"STATIC", g->note, kRowX, y, kRowWidth, kNoteHeight);
        y += kNoteHeight + 2;
      }
    }
    y += AddRow(c, row, y);
  }
  // Closes the last box so that it covers the final rows; tmpl.height then includes that box's
  // bottom pad and gap.
  closeGroup();
  tmpl.height = y;
  return tmpl;
}

simwin::DialogTemplate BuildAboutTemplate() {
  simwin::DialogTemplate tmpl;
  tmpl.resourceId = kAboutDialog;
  tmpl.width = kPageWidth;
  Controls& c = tmpl.controls;
  // Owner-drawn, so the About procedure paints it with PaintAboutLogo on WM_DRAWITEM.
  Add(c, IDC_ABOUT_LOGO, L"STATIC", L"", 4, 4, kPageWidth - 8, 52, SS_OWNERDRAW);
  // This control gets the larger bold font when the About page initialises.
  Add(c, IDC_ABOUT_PRODUCT, L"STATIC", kRendererProductName, 4, 60, kPageWidth - 8, 14, SS_CENTER);
  Add(c, 0, L"STATIC", L"GPU renderer for abandoned worlds - OstluneWildhold", 4, 76, kPageWidth - 8, 10, SS_CENTER);
  // The version and engine lines start empty and are filled on WM_INITDIALOG.
  Add(c, IDC_ABOUT_VERSION, L"STATIC", L"", 4, 88, kPageWidth - 8, 10, SS_CENTER);
  Add(c, IDC_ABOUT_ENGINE, L"STATIC", L"", 4, 100, kPageWidth - 8, 10, SS_CENTER);
  Add(c, 0, L"STATIC", kMakerContactLine, 4, 114, kPageWidth - 8, 10, SS_CENTER);
  Add(c, 0, L"STATIC", kMakerNoticeLine, 4, 126, kPageWidth - 8, 10, SS_CENTER);
  // Two buttons with a 6-unit gap inside a 4-unit margin: (218 - 8 - 6) / 2 = 102 each, at x 4 and
  // 112.
  const int w = (kPageWidth - 8 - 6) / 2;
  Add(c, IDC_ABOUT_WEBSITE, L"BUTTON", L"Website", 4, 140, w, 14);
  Add(c, IDC_ABOUT_EMAIL, L"BUTTON", L"Email support", 4 + w + 6, 140, w, 14);
  // The buttons end at 140 + 14 = 154, and 4 more units give the bottom margin.
  tmpl.height = 158;
  return tmpl;
}

void RegisterSetupTemplates(HINSTANCE module) {
  // Once per handle: a deliverable that stays resident keeps its templates.
  static std::vector<HINSTANCE> registered;
  // A module handle seen before is skipped, so the templates are built and registered once per
  // handle.
  for (HINSTANCE m : registered)
    if (m == module) return;
  for (int i = 0; i < kSettingsRollouts; ++i) simwin::RegisterDialogTemplate(module, BuildRolloutTemplate(i));
  simwin::RegisterDialogTemplate(module, BuildAboutTemplate());
  // The handle is recorded only after all its templates have been registered.
  registered.push_back(module);
}
