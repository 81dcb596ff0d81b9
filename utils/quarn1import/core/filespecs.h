// File specifications of an import run: where they may point, and where a specification that matched nothing was
// looked for.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// The import reads the old mod through its search paths and nothing else: a relative specification must stay below
// them (no ".." that climbs out), an absolute one must lie in a folder of gamePath or contentPath. Fills resolved with
// each specification, dot segments resolved, in order. Every specification that leaves the old mod is refused by
// name; false when any was.
bool ConfineFileSpecs(const CUtlVector<CUtlString>& specs, const char* gamePath, const char* contentPath,
                      CUtlVector<CUtlString>& resolved);

// After the message that spec matched no file: the folders it was looked for in, each marked when it does not exist.
void LogWhereSpecWasLookedFor(const char* spec, const char* gamePath, const char* contentPath, bool recurse);
