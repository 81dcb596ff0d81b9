// One unsigned 32-bit number in a buffer: its decimal text in text mode, 4 bytes (swapped when the buffer swaps)
// in binary mode.
#pragma once

#include <plinth0/platform.h>

class CUtlBuffer;

// Past the end (binary) or without a number (text) the result is 0.
uint32 ReadBufferUInt32(CUtlBuffer& buffer);
void WriteBufferUInt32(CUtlBuffer& buffer, uint32 value);
