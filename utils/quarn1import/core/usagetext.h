// The importer's usage text.
#pragma once

#include <plinth0/utlstring.h>

// The whole text; the developer-only lines are left out on a customer machine.
CUtlString BuildUsageText(bool customerMachine);

// Logs the usage text on the importer channel; with waitForKey, then asks for a key and reads one character.
void PrintUsage(bool waitForKey);

// "Press Any key to finish.\n" and one character read from standard input.
void WaitForKeyToFinish();
