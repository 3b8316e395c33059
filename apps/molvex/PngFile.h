// PNG pictures written whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Writes `rgb` (width x height pixels of three bytes, top row first) as an 8-bit RGB PNG to
/// `path`, through a temporary file beside it that replaces the target only when complete.
/// False with `error` (what went wrong) when it cannot be written; the target is untouched.
bool WritePngFile(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                  std::string* error);
