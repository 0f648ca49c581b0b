// The PNG writer: what it encodes decodes back, and bad input is refused.
#include "platform/png/png_writer.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(PngWriter, EncodesWhatDecodesBack) {
    const int w = 5;
    const int h = 3;
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
    // i*7 wraps in 8 bits, giving varied bytes that include alpha values below 255.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
    std::string png;
    std::string error;
    ASSERT_TRUE(wh::png::EncodePngRgba8(w, h, rgba, png, error)) << error;

    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    // libpng decodes the result on its own; asking for PNG_FORMAT_RGBA gives the same byte layout
    // back to compare.
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_RGBA;
    EXPECT_EQ(image.width, 5u);
    EXPECT_EQ(image.height, 3u);
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, rgba);

    // A zero width is refused, and data one byte short of w*h*4 is refused with its own message.
    EXPECT_FALSE(wh::png::EncodePngRgba8(0, 3, rgba, png, error));
    rgba.pop_back();
    EXPECT_FALSE(wh::png::EncodePngRgba8(w, h, rgba, png, error));
    EXPECT_EQ(error, "PNG: the pixel data is shorter than the image");
}

}  // namespace
