// A process-wide registry of named objects shared between modules.
#pragma once

#include <plinth0/platform.h>

// Registers (or with null, removes) the object under name; names compare exactly. Returns false for a null or empty
// name.
PLINTH0_API bool RegisterGlobalObject(const char* name, void* pObject);
// The object registered under name, or null.
PLINTH0_API void* FindRegisteredGlobalObjectInternal(const char* name);
