// Reading image files into host bitmaps (PNG: 8 or 16 bits per channel, any
// colour type, each channel as a float of 0..1).
#pragma once

#include "platform/host/core/strings.h"
#include "platform/host/render/bitmap.h"

#include <memory>
#include <string>

namespace simhost {

// The image of the file, or null with a reason in error.
std::unique_ptr<Bitmap> ReadBitmapFile(const MSTR& path, std::string& error);

// The count behind testcontrol::BitmapFileReads.
void ResetBitmapFileReads();

}  // namespace simhost
