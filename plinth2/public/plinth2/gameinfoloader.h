// Loading a mod's "gameinfo.gi": the file found in the first game folder that holds it, its branch file folded in,
// and the chain of mods it is layered on merged underneath it.
#pragma once

class CUtlString;
class KeyValues;

// Longest "LayeredOnMod" chain followed; a longer one is reported as a loop.
constexpr int kMaxLayeredModDepth = 32;

// The merged tree (owned by the caller), or null with the reason in error (when given).
KeyValues* LoadGameInfoFile(const char* modName, CUtlString* error);

// Conditional blocks of gameinfo files: "$WINDOWS", "$WIN", "$WIN32" and "$PC" hold, "$CPU_EMULATED" follows the
// processor, everything else (and anything without '$') does not.
bool EvaluateGameInfoCondition(const char* condition);
