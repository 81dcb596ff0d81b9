// The colours of the library's log messages, defined once for the folder: the sanitizer build compiles neighbouring
// files as one unit, where a colour of each file's own would be defined twice.
#pragma once

#include <plinth0/color.h>

inline constexpr Color kRed(255, 0, 0, 255);
inline constexpr Color kYellow(255, 255, 0, 255);
inline constexpr Color kCyan(0, 255, 255, 255);
