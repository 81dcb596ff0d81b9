/*
 * Reads whole files or only their leading bytes and tests for existence, treating a null name as
 * an ordinary failure in each call.
 */
#include "bitmapfile.h"

#include <plinth0/fioreadfile.h>
#include <plinth0/plat_files.h>
#include <plinth0/strtools_file.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>

bool BitmapReadFile(const char* pFileName, CUtlBuffer& buffer)
{
	return pFileName && FioReadFileToBuffer(pFileName, buffer, -1) == 0;
}

bool BitmapFileExists(const char* pFileName)
{
	return pFileName && Plat_FileExists(pFileName) && !Plat_IsDirectory(pFileName);
}

int BitmapReadFileHead(const char* pFileName, void* pOut, int nBytes)
{
	FILE* fp = pFileName ? Z_fopenUTF8(pFileName, "rb") : nullptr;
	if (!fp)
		return -1;
	// A file shorter than nBytes gives a smaller count, not an error.
	int n = int(fread(pOut, 1, std::size_t(nBytes), fp));
	fclose(fp);
	return n;
}
