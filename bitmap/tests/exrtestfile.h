// Small float EXR files made in memory for the loader tests.
#pragma once

#include <vector>

// A width x height scanline file of three float channels, planes[i] named names[i] (stored in that order), in the
// encoder's compression type (0: none). Empty when the encoder refuses.
std::vector<unsigned char> SaveFloatEXR(int width, int height, const float* const planes[3],
	const char* const names[3] = nullptr, int compression = 0);
