// What the map converter's fuzz targets share besides the scratch folder: a quiet start of the file-system module.
#pragma once

#include "common/fuzzfilesystem.h"
#include "common/fuzzscratch.h"

#include <plinth0/logging.h>


// The file-system module with the console quiet (the warnings of odd inputs are expected); false when the module does
// not load.
inline bool ZmfFuzzStartQuiet(const char* binDir)
{
	LoggingSystem_PushLoggingState(false, true);
	return StartFuzzFileSystem(binDir);
}
