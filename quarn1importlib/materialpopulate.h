// The populate steps of the new shaders: one function per populate name of the shader table, found by that name in
// tables kept as data, one per family of shaders.
#pragma once

#include <span>

class KeyValues;
struct MaterialSubrect_t;

// What a populate step may use. The step adds keys to the new material and only reads the rest.
struct MaterialPopulateArgs_t
{
	KeyValues* m_pNewMaterial;
	KeyValues* m_pOldMaterial;
	const MaterialSubrect_t& m_Subrect;
	const char* m_pOldPath;         // relative to the old game tree, for messages
	KeyValues* m_pFallbackMaterial; // the old material's fallback material, or null
	KeyValues** m_ppAttributes;     // the "Attributes" block of the tool step (null inside when it made none)
};

// False when the material cannot be converted as it stands: the caller gives it the error shader. Steps that have
// no result return true.
using MaterialPopulateFn_t = bool (*)(const MaterialPopulateArgs_t& args);

struct MaterialPopulateEntry_t
{
	const char* m_pName;
	MaterialPopulateFn_t m_pFunction;
};

std::span<const MaterialPopulateEntry_t> BrixPopulateTable();
std::span<const MaterialPopulateEntry_t> WorldPopulateTable();

// The populate function of that name from either table, null when this program has none yet.
MaterialPopulateFn_t FindMaterialPopulateFunction(const char* name);
