// Whole-file reading for start-up code that runs before the file-system module is loaded.
#pragma once

#include <plinth0/platform.h>

class CUtlBuffer;

// Appends the bytes of the file at path ('\' or '/' separators, any letter case) to the buffer. Returns 0 on
// success, else an errno value: the open's own, EFBIG when the file holds more than maxBytes (a negative maxBytes
// sets no limit), EISDIR for a folder, EIO for a failed read, ENOMEM when the buffer refuses the bytes (a read-only
// buffer). A failed open, size check or read leaves the buffer untouched.
PLINTH0_API int FioReadFileToBuffer(const char* path, CUtlBuffer& buffer, int maxBytes);
