// Small readers shared by the DMX encodings: zero-terminated texts straight from a (possibly file-backed) buffer.
#pragma once

#include <plinth0/utlbuffer.h>

#include <string>

// Reads the zero-terminated text at the read position into out and moves past its zero. False (out holds what was
// read) when the buffer ends before a zero byte.
bool ReadDmxCString(CUtlBuffer& buf, std::string& out);
