// Writes a picture of a window as PNG into the build tree when the
// environment asks for it (WH_WINDOW_PICTURES=1): a test's pictures are for
// eyes; its assertions read chosen pixels.
#pragma once

#include "platform/png/png_writer.h"
#include "platform/win/win_test_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#ifndef WH_PICTURE_DIR
#define WH_PICTURE_DIR "."
#endif

namespace wintest {

inline void MaybeWritePicture(HWND window, const std::string& name) {
  const char* on = std::getenv("WH_WINDOW_PICTURES");
  if (!on || std::string(on) != "1") return;
  const simwin::testcontrol::Picture p = simwin::testcontrol::WindowPicture(window);
  std::string png;
  std::string error;
  ASSERT_TRUE(wh::png::EncodePngRgba8(p.width, p.height, p.rgba, png, error)) << error;
  const std::string path = std::string(WH_PICTURE_DIR) + "/" + name + ".png";
  std::ofstream out(path, std::ios::binary);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace wintest
