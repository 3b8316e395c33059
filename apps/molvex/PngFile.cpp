/*
 * Encodes RGB pixels with libpng into a temporary file, which takes the target's place only after
 * encoding succeeds. WritePngFile checks the buffer size and handles the files, while Encode
 * drives libpng. A libpng error jumps from OnPngError back into Encode, which frees its structs
 * and returns false with the message in the caller's string.
 */
#include "PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "win/ReplacementFile.h"

namespace {

// libpng reports errors by longjmp; the message is kept for the caller.
void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr) *error = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Encodes the picture into an open file; false when libpng fails.
bool Encode(std::FILE* file, const std::vector<uint8_t>& rgb, int width, int height,
            std::string* error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns again, nonzero, when OnPngError jumps, so a failure in the calls below lands
    // here. Keep objects with destructors out of that stretch, because the jump would skip them.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: at width 4, row 1 starts at byte 12.
    for (int y = 0; y < height; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                  std::string* error) {
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) {
        *error = "no picture to write";
        return false;
    }
    std::string temporary;
    std::FILE* file = win::CreateReplacementFile(path, temporary);
    if (file == nullptr) {
        *error = "cannot create the file";
        return false;
    }
    if (!Encode(file, rgb, width, height, error)) {
        std::fclose(file);
        std::remove(temporary.c_str());
        // A failed struct allocation can return without a message, so a general one fills in.
        if (error->empty()) *error = "cannot encode the picture";
        return false;
    }
    if (!win::CommitReplacementFile(file, temporary, path, false)) {
        *error = "cannot write the file";
        return false;
    }
    return true;
}
