// Process-wide access to the game's gameinfo tree, registered by the application once it is loaded.
#pragma once

#include <plinth0/platform.h>

class KeyValues;

// Registers the tree the accessors read (not owned; null unregisters).
PLINTH0_API void Plat_SetGameInfoKeyValues(KeyValues* tree);
PLINTH0_API KeyValues* Plat_GetGameInfoKeyValues();

// "a/b/c" key paths; the default when no tree is registered, the key is absent or it is a block.
PLINTH0_API bool GetGameInfoBool(const char* keyPath, bool defaultValue = false);
PLINTH0_API float GetGameInfoFloat(const char* keyPath, float defaultValue = 0.0f);
PLINTH0_API int GetGameInfoInt(const char* keyPath, int defaultValue = 0);

// World size set-up from gameinfo. No key of ours changes the world size, so the maximum coordinate stays 16384.
PLINTH0_API void Worldsize_Init(KeyValues* gameInfo);
