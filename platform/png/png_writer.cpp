/*
 * Encodes an 8-bit RGBA image into PNG bytes in memory with libpng's simplified API. It checks the
 * size and data length first. It then encodes once with no buffer to learn the needed size, and a
 * second time into a buffer of that size, freeing the image on every path.
 */
#include "platform/png/png_writer.h"

#include <png.h>

#include <cstring>

namespace wh::png {

bool EncodePngRgba8(int width, int height, const std::vector<uint8_t>& rgba, std::string& png, std::string& error) {
    // Each side must be 1 to 1,000,000 pixels, which keeps the row stride within png_int_32: at
    // most 4,000,000.
    if (width <= 0 || height <= 0 || width > 1000000 || height > 1000000) {
        error = "PNG: bad image size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * 4;
    // Longer pixel data is accepted; only the first stride × height bytes are encoded.
    if (rgba.size() < stride * static_cast<size_t>(height)) {
        error = "PNG: the pixel data is shorter than the image";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;

    png_alloc_size_t size = 0;
    // With no output buffer, this call only computes the encoded size into size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), static_cast<png_int_32>(stride), nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    png.assign(size, '\0');
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), static_cast<png_int_32>(stride),
                                   nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        // A failed second pass leaves png empty.
        png.clear();
        return false;
    }
    // Trims to the size the second pass actually wrote.
    png.resize(size);
    png_image_free(&image);
    return true;
}

}  // namespace wh::png
