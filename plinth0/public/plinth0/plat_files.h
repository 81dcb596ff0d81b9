// File queries at the OS boundary: separators fixed, letter case resolved when the exact path does not exist.
#pragma once

#include <plinth0/platform.h>

PLINTH0_API bool Plat_FileExists(const char* path);
PLINTH0_API bool Plat_IsDirectory(const char* path);
PLINTH0_API bool Plat_RemoveFile(const char* path);
