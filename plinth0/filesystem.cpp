/*
 * Holds the process-wide file system pointer, null until it is assigned.
 */
#include <plinth0/filesystem.h>

IFileSystem* g_pFullFileSystem = nullptr;
