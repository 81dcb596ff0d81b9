// C stdio wrappers: separator fix, case resolution for reading, console column tracking, temporary files.
#pragma once

#include <cstdio>
#include <plinth0/platform.h>

// Opens a file; '\' becomes '/', 't' in the mode is ignored, read modes find the file in any letter case.
PLINTH0_API FILE* Z_fopenUTF8(const char* path, const char* mode);
PLINTH0_API std::size_t Z_fwrite(const void* data, std::size_t size, std::size_t count, FILE* file);
PLINTH0_API int Z_fflush(FILE* file);
PLINTH0_API int Z_fclose(FILE* file);
PLINTH0_API long Z_ftell(FILE* file);
PLINTH0_API int Z_fileno(FILE* file);
PLINTH0_API FILE* Z_Get_stdout();
PLINTH0_API FILE* Z_Get_stderr();
// Column of the console cursor as counted from bytes written to stdout through Z_fwrite (0 after '\n').
PLINTH0_API int Z_GetStdoutColumn();
// Creates a new unique empty file (mode 0600) in $TMPDIR or /tmp and writes its path to out; null on failure.
PLINTH0_API char* Z_tmpnam(char* out, int size = MAX_PATH);
