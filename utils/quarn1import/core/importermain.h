// The importer's entry: the process set-up around ImporterMain, and ImporterMain itself (options, application
// object, search paths, one job).
#pragma once

// The whole process: thread and command-line set-up, crash options, ImporterMain guarded against escaping
// exceptions (exit code 1), and the exit notification. Returns the exit code.
int RunImporterProcess(int argc, char** argv);

// Reads the process command line and runs one job; returns the exit code.
int ImporterMain();
