// Fuzz target: any bytes, read as a scene-file stream by the renderer's Load, leave the
// settings in range: every valued row holds what a script could have set.
#include "engines/records/render_settings.h"
#include "renderer/cloud_renderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Prints the row's wide-character name with %ls and aborts, so the fuzzer keeps the current input
// as a crash. Because it is [[noreturn]], the checks below need no extra branch after a failure.
[[noreturn]] void Fail(const SettingDesc& row, const char* why) {
  std::fprintf(stderr, "setting %ls: %s\n", row.name, why);
  std::abort();
}

// Walks every row of kSettingTable and reads the bytes at row.offset inside the record with
// memcpy, so no typed pointer is made into the struct. The row's kind decides how many bytes are
// read and which rule applies.
void CheckInRange(const RenderSettings& s) {
  for (const SettingDesc& row : kSettingTable) {
    const unsigned char* field = reinterpret_cast<const unsigned char*>(&s) + row.offset;
    switch (row.kind) {
      case kSettingFloat: {
        float v;
        std::memcpy(&v, field, sizeof v);
        // isfinite must come first: every comparison with NaN is false. With a row of range 0..10
        // and v = NaN, both v < 0 and v > 10 are false, so only isfinite rejects it.
        if (!std::isfinite(v) || v < row.minimum || v > row.maximum) Fail(row, "float out of range");
        break;
      }
      case kSettingInt:
      case kSettingChoice:
      case kSettingBool: {
        int32_t v;
        std::memcpy(&v, field, sizeof v);
        // Int, choice and bool rows share one 32-bit layout and are held to the row's float
        // bounds. A bool row with range 0..1 that holds 2 fails here.
        if (static_cast<float>(v) < row.minimum || static_cast<float>(v) > row.maximum) Fail(row, "int out of range");
        break;
      }
      case kSettingColour: {
        float rgb[3];
        std::memcpy(rgb, field, sizeof rgb);
        // Colour rows have no bounds; each of the three channels only has to be finite.
        for (float c : rgb)
          if (!std::isfinite(c)) Fail(row, "colour channel not finite");
        break;
      }
      // Rows of any other kind hold no value to check.
      default:
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Resets the process-wide record to defaults before each input, so values from an earlier input
  // cannot carry over and a crash depends only on its own bytes.
  InitRenderSettings(&GlobalRenderSettings());
  ILoad load(std::vector<std::uint8_t>(data, data + size));
  OLCloudRenderer renderer;
  // Any answer other than IO_OK counts as a crash, so the property covers Load's result for any
  // bytes as well as the values it leaves behind.
  if (renderer.Load(&load) != IO_OK) {
    std::fprintf(stderr, "Load did not answer IO_OK\n");
    std::abort();
  }
  // The check reads the global record after Load, so only values that Load wrote there are
  // examined.
  CheckInRange(GlobalRenderSettings());
  return 0;
}
