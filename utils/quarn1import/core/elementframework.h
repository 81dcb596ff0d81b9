// The element framework's life cycle as the importer drives it. Until the DMX work wires the framework in, these
// calls succeed and do nothing.
#pragma once

bool ConnectElementFramework();
bool InitElementFramework();
bool StartElementFramework();
void ShutdownElementFramework();
void DisconnectElementFramework();
// Writes what the last converter left pending.
void FlushElementFrameworkChanges();
// The data model's default element factory set to none and its undo switched off.
void ConfigureElementFrameworkForImport();
