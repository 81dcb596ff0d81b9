// Whole-file access of the image code. Paths are used as given (no search path), as the file system does for a
// null path id.
#pragma once

#include <plinth0/platform.h>

class CUtlBuffer;

// Appends the file's bytes to the buffer; false when it cannot be read.
bool BitmapReadFile(const char* pFileName, CUtlBuffer& buffer);
bool BitmapFileExists(const char* pFileName);
// Reads at most nBytes from the start of the file into pOut; returns the count read, -1 when it cannot be opened.
int BitmapReadFileHead(const char* pFileName, void* pOut, int nBytes);
