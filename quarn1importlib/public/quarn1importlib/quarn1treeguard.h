// The old trees are read-only to the importer: nothing below IMPORT_GAME or IMPORT_CONTENT is ever written,
// changed or deleted.
#pragma once

// True when path lies below a folder of IMPORT_GAME or IMPORT_CONTENT (whole components, case- and
// separator-blind), however it is written: relative to the working folder, with "." or ".." parts or doubled
// separators.
bool IsPathInQuarn1Tree(const char* path);
// For a path in an old tree: reverts the unchanged files of the pending changelist and ends the process with
// "Importer cannot modify quarn 1 files! %s\n". Returns for any other path.
void RefuseQuarn1Modification(const char* path);
