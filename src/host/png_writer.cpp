/*
 * Writes and reads 8-bit RGB pictures through libpng's simplified API. The writer checks the
 * frame, encodes it into a side file and renames that into place; a failed encode or rename
 * removes the side file and reports the reason.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

bool write_png(std::string const& path, ox3200::Frame const& frame, std::string& error)
{
    // The buffer must hold exactly three bytes a pixel: 640 by 480 needs 921600. The size_t cast
    // keeps the product from overflowing int.
    if (frame.width <= 0 || frame.height <= 0 || frame.rgb.size() != size_t(frame.width) * frame.height * 3) {
        error = "no picture to write";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.width);
    image.height = png_uint_32(frame.height);
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST; // a quick compression: a pass writes dozens
    // Written beside and renamed: whoever watches the directory sees whole files only.
    std::string part = path + ".part";
    if (!png_image_write_to_file(&image, part.c_str(), 0, frame.rgb.data(), 0, nullptr)) {
        error = image.message[0] ? image.message : "write failed";
        png_image_free(&image);
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

bool read_png(std::string const& path, ox3200::Frame& frame)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    frame.width = int(image.width);
    frame.height = int(image.height);
    // PNG_IMAGE_SIZE depends on the format, so the format must be set first; the buffer then fits
    // the tightly packed rows that a stride of 0 asks for.
    frame.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace host
