// The renderer's script functions, called by name as scripts call them.
#include "platform/host/render/render_setup_test_control.h"
#include "platform/win/win_test_control.h"
#include "renderer/cloud_renderer.h"
#include "renderer/playback/playback_state.h"
#include "tests/renderer/setup/setup_fixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace htc = simhost::testcontrol;

namespace {

// Calls script primitives by name through the host's test control, on top of the setup fixture.
class ScriptFunctionsTest : public SetupTest {
protected:
  // The call's result, or null with the script error in error_.
  Value* Call(const wchar_t* fn, std::vector<Value*> args) { return htc::CallPrimitive(fn, std::move(args), &error_); }
  // Set by Call when the primitive raises a script error; meaningful only after a null result.
  std::string error_;
};

// Wraps a wide string or a float as a script value for use as an argument.
Value* Str(const wchar_t* s) { return new String(s); }
Value* Num(float f) { return new Float(f); }

}  // namespace

// Sets each name with whdSet and reads it back with whdGet. Names match in any case, and colours
// given as 0-255 read back as 0-1, so 51 reads as 0.2. A single number fills all three parts of a
// three-part setting, exposure 100 reads back as 64, and aa 2.5 reads back as 3. Unknown names,
// st_gpu and gpuinfo are refused and change nothing.
TEST_F(ScriptFunctionsTest, SetAndGetByName) {
  struct Case {
    const wchar_t* name;
    Value* value;
    bool taken;
    const wchar_t* readName;
    std::vector<float> read;  // a Float, or a Point3's three; empty: undefined
  };
  const Case cases[] = {
      {L"sunTint", new Point3Value(Point3(0.2f, 0.4f, 0.6f)), true, L"sunTint", {0.2f, 0.4f, 0.6f}},
      {L"SUNTINT", new ColorValue(Point3(51.0f, 102.0f, 255.0f)), true, L"suntint", {0.2f, 0.4f, 1.0f}},
      {L"zenith", Num(0.5f), true, L"zenith", {0.5f, 0.5f, 0.5f}},
      {L"engine", new Integer(2), true, L"engine", {2.0f}},
      {L"Exposure", Num(100.0f), true, L"exposure", {64.0f}},
      {L"aa", Num(2.5f), true, L"aa", {3.0f}},
      {L"gi", &false_value, true, L"gi", {0.0f}},
      {L"ltOn", &true_value, true, L"ltOn", {1.0f}},
      {L"noSuchSetting", Num(1.0f), false, L"noSuchSetting", {}},
      {L"st_gpu", Num(1.0f), false, L"st_gpu", {}},
      {L"gpuinfo", Num(1.0f), false, L"gpuinfo", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.name));
    // A snapshot is taken before each set so a refused name can be shown to leave every field as
    // it was.
    const RenderSettings before = GlobalRenderSettings();
    Value* set = Call(L"whdSet", {Str(c.name), c.value});
    ASSERT_NE(set, nullptr) << error_;
    EXPECT_EQ(set->to_bool(), c.taken);
    if (!c.taken) {
      EXPECT_TRUE(SettingsEqual(GlobalRenderSettings(), before));
    }
    Value* got = Call(L"whdGet", {Str(c.readName)});
    ASSERT_NE(got, nullptr) << error_;
    if (c.read.empty()) {
      EXPECT_TRUE(got->is_undefined());
    } else if (c.read.size() == 3) {
      ASSERT_TRUE(got->is_point3());
      EXPECT_FLOAT_EQ(got->to_point3().x, c.read[0]);
      EXPECT_FLOAT_EQ(got->to_point3().y, c.read[1]);
      EXPECT_FLOAT_EQ(got->to_point3().z, c.read[2]);
    } else {
      ASSERT_TRUE(got->is_float());
      EXPECT_FLOAT_EQ(got->to_float(), c.read[0]);
    }
  }
  // An empty name reads as undefined too.
  EXPECT_TRUE(Call(L"whdGet", {Str(L"")})->is_undefined());
}

// Wrong argument counts and wrong types return null with the script engine's own error text. NaN
// and 1e30 cannot become an Integer preset, and no call changes a setting.
TEST_F(ScriptFunctionsTest, ErrorsAreTheScriptEnginesOwn) {
  struct Case {
    const wchar_t* fn;
    std::vector<Value*> args;
    const char* error;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {L"whdReset", {new Integer(1)}, "Argument count error: whdReset wanted 0, got 1"},
      {L"whdSet", {Str(L"exposure")}, "Argument count error: whdSet wanted 2, got 1"},
      {L"whdGet", {}, "Argument count error: whdGet wanted 1, got 0"},
      {L"whdPreset", {}, "Argument count error: whdPreset wanted 1, got 0"},
      {L"whdVersion", {Num(1.0f)}, "Argument count error: whdVersion wanted 0, got 1"},
      {L"whdPlayback", {Num(1.0f)}, "Argument count error: whdPlayback wanted 0, got 1"},
      {L"whdCloudPlayback", {Num(1.0f), Num(2.0f)}, "Argument count error: whdCloudPlayback wanted 0, got 2"},
      {L"whdPreset", {Num(nan)}, "Unable to convert: Float to type: Integer"},
      {L"whdPreset", {Num(1e30f)}, "Unable to convert: Float to type: Integer"},
      {L"whdSet", {Str(L"exposure"), Str(L"bright")}, "Unable to convert: String to type: Float"},
      {L"whdSet", {Num(3.0f), Num(1.0f)}, "Unable to convert: Float to type: String"},
  };
  const RenderSettings before = GlobalRenderSettings();
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.fn, c.args), nullptr);
    EXPECT_EQ(error_, c.error);
  }
  EXPECT_TRUE(SettingsEqual(GlobalRenderSettings(), before));
}

// A setup dialog stays open throughout, so its item checks show that presets, whdReset and whdSet
// refresh the open pages.
TEST_F(ScriptFunctionsTest, PresetResetPlaybackAndVersion) {
  OLCloudRenderer renderer;
  htc::RenderSetup setup(renderer);
  EXPECT_TRUE(Call(L"whdPreset", {new Integer(7)}) == &ok);
  EXPECT_EQ(GlobalRenderSettings().aa, 16);  // anything but 0 to 2 is Ultra
  EXPECT_EQ(GlobalRenderSettings().maxSteps, 1600);
  EXPECT_EQ(simwin::testcontrol::ItemText(setup.Page(7001), 7286), L"16");  // open pages follow
  Call(L"whdPreset", {Num(0.9f)});                                          // truncates to Draft
  EXPECT_EQ(GlobalRenderSettings().aa, 1);

  // A changed azimuth shows that whdReset restores the whole record to InitRenderSettings' values,
  // not just the fields a preset touches.
  GlobalRenderSettings().sunAzimuth = 90.0f;
  EXPECT_TRUE(Call(L"whdReset", {}) == &ok);
  RenderSettings defaults;
  InitRenderSettings(&defaults);
  EXPECT_TRUE(SettingsEqual(GlobalRenderSettings(), defaults));
  EXPECT_EQ(simwin::testcontrol::ItemText(setup.Page(7001), 7286), L"4");

  // Setting exposure by script updates the open page's field, shown with three decimals.
  Call(L"whdSet", {Str(L"exposure"), Num(3.0f)});
  EXPECT_EQ(simwin::testcontrol::ItemText(setup.Page(7000), 7112), L"3.000");

  // Both open the one playback window: the second call raises it.
  EXPECT_TRUE(Call(L"whdCloudPlayback", {}) == &ok);
  PlaybackState* opened = ActivePlayback();
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(Call(L"whdPlayback", {}) == &ok);
  EXPECT_EQ(ActivePlayback(), opened);
  EXPECT_EQ(GetForegroundWindow(), opened->hwnd);

  // whdVersion takes no arguments and returns a string.
  Value* version = Call(L"whdVersion", {});
  ASSERT_NE(version, nullptr);
  ASSERT_TRUE(version->is_string());
  EXPECT_STREQ(version->to_string(), L"0.2.0");
}
