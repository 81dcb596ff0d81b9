// The colour lookup files of old color_correction entities.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

// Bytes in an old colour lookup file: 32 x 32 x 32 entries of red, green and blue, red running fastest, no header.
inline constexpr int kColorCorrectionRawDim = 32;
inline constexpr int kColorCorrectionRawBytes = 3 * kColorCorrectionRawDim * kColorCorrectionRawDim * kColorCorrectionRawDim;

// Reads the file at fullPath (no search path) into values (each byte / 255, in file order) and dim (32). False,
// values and dim untouched, when the file cannot be read or is not exactly kColorCorrectionRawBytes long.
bool LoadColorCorrectionRaw(const char* fullPath, CUtlVector<float>& values, int32& dim);
