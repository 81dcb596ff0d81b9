// The importer's usage text.
#pragma once

#include <plinth0/utlstring.h>

// The whole text, naming the program as it was started (programName, e.g. argv[0]); the developer-only lines are
// left out on a customer machine.
CUtlString BuildUsageText(const char* programName, bool customerMachine);

// Logs the usage text, named after the command line's first argument, on the importer channel; with waitForKey, then
// asks for a key and reads one character.
void PrintUsage(bool waitForKey);

// "Press Any key to finish.\n" and one character read from standard input.
void WaitForKeyToFinish();
