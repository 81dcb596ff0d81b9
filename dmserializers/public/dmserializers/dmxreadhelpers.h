// Small readers shared by the DMX encodings: zero-terminated texts straight from a (possibly file-backed) buffer.
#pragma once

#include <plinth0/utlbuffer.h>

#include <string>

// Reads the zero-terminated text at the read position into out and moves past its zero. False (out holds what was
// read) when the buffer ends before a zero byte.
bool ReadDmxCString(CUtlBuffer& buf, std::string& out);

// The longest text the data model can intern. Its symbol table keeps a text in one record of at most 2 MB (a 4-byte
// hash, the text and its zero) and stops the program for a longer one, so the readers refuse a file that holds one.
constexpr int DMX_LONGEST_TEXT = 0x200000 - 5;
