// What the log file tests compare written files with.
#pragma once

#include <string>

// A new log file starts with the UTF-8 byte-order mark.
inline const std::string kLogFileBom = "\xEF\xBB\xBF";
