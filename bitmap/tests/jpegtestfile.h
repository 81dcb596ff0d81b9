// JPEG files encoded in memory for the loader tests.
#pragma once

#include <cstdint>
#include <vector>

// Encodes w x h pixels of nComponents bytes each (1: grey, 3: RGB), rows top to bottom, at the given quality.
std::vector<std::uint8_t> EncodeJPEG(const std::vector<std::uint8_t>& pixels, int w, int h, int nComponents, int quality);
