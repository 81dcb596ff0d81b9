// printf-style formatting into a fixed buffer of 128 characters, always terminated.
#pragma once

#include <plinth0/platform.h>

constexpr int FIXED_FORMAT_BUFFER_SIZE = 128;

void FormatIntoFixedBuffer(char* buffer, const char* format, ...) PLINTH0_PRINTF(2, 3);
