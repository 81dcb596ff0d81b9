// Which sides of an old solid go into its mesh: tool materials, the brush exclusion list and the compiled-map mode
// of the importer decide.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CCoreDispInfo;
struct SolidSide_t;

// Compiled-map modes of the importer: none, geometry from the compiled map and the map text, the map text only,
// the compiled map only.
enum SolidMapMode_t : int
{
	SOLID_MAP_MODE_NONE = 0,
	SOLID_MAP_MODE_USE_COMPILED = 1,
	SOLID_MAP_MODE_TEXT_ONLY = 2,
	SOLID_MAP_MODE_COMPILED_ONLY = 3,
};

struct SolidSideFilter_t
{
	int m_nMapMode = SOLID_MAP_MODE_NONE;
	bool m_bInEntity = false;
	bool m_bWaterSolid = false;
	// Lines of the brush exclusion list; null when the list does not apply (the old mod is not brix).
	const CUtlVector<CUtlString>* m_pExclusionList = nullptr;
};

// The solid has a tools/toolsinvisibleladder side.
bool IsLadderSolid(const CUtlVector<SolidSide_t>& sides);

// Fills kept with the indices of the sides that stay, in order. False when the solid is dropped whole (a
// tools/toolshint side); kept is then empty.
bool SelectSolidSides(const CUtlVector<SolidSide_t>& sides, bool hasDisplacementSides, const SolidSideFilter_t& filter,
	CUtlVector<int>& kept);

// Reads a map import list: lines after leading white space, "//" comment lines skipped, each cut at 1024
// characters and at the end of its line.
void ReadSolidImportList(const char* fileName, const char* pathId, CUtlVector<CUtlString>& lines);
