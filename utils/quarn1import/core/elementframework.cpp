#include "elementframework.h"

bool ConnectElementFramework() { return true; }
bool InitElementFramework() { return true; }
bool StartElementFramework() { return true; }
void ShutdownElementFramework() {}
void DisconnectElementFramework() {}
void FlushElementFrameworkChanges() {}
void ConfigureElementFrameworkForImport() {}
