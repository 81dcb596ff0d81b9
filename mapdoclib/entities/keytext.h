// The fixed text forms of typed entity keys, written and read the same way under every locale.
#pragma once

#include <plinth0/platform.h>

// "%g": six significant digits.
int FormatKeyFloat(char* out, int size, float value);
// "%f %f %f": six decimals each.
int FormatKeyFloats(char* out, int size, const float* values, int count, bool fixed);
// Reads up to count blank-separated numbers as scanf's "%f %f ..." does; answers how many it read.
int ScanKeyFloats(const char* text, float* out, int count);
// Reads "%f %f %f, %f %f %f": answers how many of the six numbers it read.
int ScanKeyAxis(const char* text, float* out);
