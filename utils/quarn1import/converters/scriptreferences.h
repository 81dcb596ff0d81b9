// References to old material and model files inside script text, and their names in the new tree.
#pragma once

#include <string>

class CBufferString;

namespace scriptconv
{
enum AssetReferenceKinds_t
{
	REFERENCE_MATERIALS = 0x1, // ".zmt" becomes ".zmat"
	REFERENCE_MODELS = 0x2,    // ".mdl" becomes ".zmdl"
	REFERENCE_ALL = REFERENCE_MATERIALS | REFERENCE_MODELS,
};

struct ReferenceRewrite_t
{
	int m_nKinds = REFERENCE_ALL;
	// Quoted text uses KeyValues escape sequences (\n \t \\ \"): a quote after a backslash does not end it, and
	// the reference is read decoded and written encoded.
	bool m_bEscapes = false;
};

// When text names an old file of one of the kinds (by its extension, case-blind), out receives the name the path
// mapping gives the new file, with '/' separators, and the result is true. Otherwise out is untouched. Old material
// names are relative to the materials folder; the new name is relative to the game tree, so it gains "materials/"
// unless it starts with it.
bool MapAssetReference(const char* text, const ReferenceRewrite_t& rules, CBufferString& out);

// Copies KeyValues text to out, rewriting every quoted or bare token that is a reference (keys included: a list
// keyed by model names refers to them as much as a value does). Comments, layout and every other byte are kept.
// Returns the number of tokens changed.
int RewriteKeyValuesReferences(const char* text, int length, const ReferenceRewrite_t& rules, std::string& out);
} // namespace scriptconv
