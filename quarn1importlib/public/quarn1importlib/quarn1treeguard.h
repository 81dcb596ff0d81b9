// The old trees are read-only to the importer: nothing below IMPORT_GAME or IMPORT_CONTENT is ever written,
// changed or deleted.
#pragma once

// True when path lies below a folder of IMPORT_GAME or IMPORT_CONTENT (whole components, case- and
// separator-blind), however it is written: relative to the working folder, with "." or ".." parts or doubled
// separators.
bool IsPathInQuarn1Tree(const char* path);
// The workshop import adds files to the old trees; the files it created, and only those, it may change and remove
// again. Paths are compared as the operating system resolves them, ignoring case.
void PermitQuarn1Modification(const char* path);
bool IsQuarn1ModificationPermitted(const char* path);
void ClearQuarn1ModificationPermits();
// For a path in an old tree that is not permitted: reverts the unchanged files of the pending changelist and ends the process with
// "Importer cannot modify quarn 1 files! %s\n". Returns for any other path.
void RefuseQuarn1Modification(const char* path);
