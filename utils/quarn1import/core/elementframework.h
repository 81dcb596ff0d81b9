// The element framework's life cycle as the importer drives it: the data model, the element framework and the DMX
// serializers, connected, initialised, shut down and disconnected as one unit. The importer's steps live in their own
// namespace because the data model exports plain helpers of the same names for the two systems it owns.
#pragma once

#include <plinth0/interface.h>

namespace ImporterElementFramework
{
// Connects the data model, the element framework, then the serializers; once per run.
bool ConnectElementFramework(CreateInterfaceFn factory);
// Initialises the three in the same order; INIT_OK (1) on success.
int InitElementFramework();
// Installs the element factories of the static registration list (once).
bool StartElementFramework();
// Shuts the three down in reverse order.
void ShutdownElementFramework();
// Disconnects the three in reverse order.
void DisconnectElementFramework();
// Writes what the last converter left pending.
void FlushElementFrameworkChanges();
// The data model's default element factory set to none and its undo switched off.
void ConfigureElementFrameworkForImport();
// Whether a connect has happened without its disconnect.
bool IsElementFrameworkConnected();
} // namespace ImporterElementFramework
