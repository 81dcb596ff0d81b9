// What the conversion of one old file writes into the new trees, so that a conversion that fails leaves them as they
// were: a file it made is removed with the folders made for it, a file it replaced gets its old bytes back. The record
// starts with each file of the import loop (ClearCurrentResults), is dropped when the file converts
// (MergeCurrentResultsIntoMaster) and undone when it fails (RevertCurrentResults), beside the depot's revert.
#pragma once

// Starts the record of a conversion (dropping any earlier one).
void BeginConversionOutputs();
// Called before path is written or replaced by the current conversion; a path noted again keeps its first state.
// Outside a conversion it does nothing.
void NoteConversionOutput(const char* path);
// Ends the record and drops it (the outputs stay).
void ForgetConversionOutputs();
// Removes the files the current conversion made, gives the files it replaced their old bytes back, and ends the
// record. Returns how many files it removed or restored.
int RevertConversionOutputs();
