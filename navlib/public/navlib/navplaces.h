// Places: the names a mesh knows (from "scripts/population.txt" or "navplace.db") and the place directory of a
// loaded navigation file, whose entries are 1-based indices into those names.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CNavFileReader;

struct NavPlaceNameTable_t
{
	char** m_ppNames = nullptr; // owned; the place with value v (v >= 1) is name v - 1
	uint32 m_nCount = 0;

	NavPlaceNameTable_t() = default;
	~NavPlaceNameTable_t() { Clear(); }
	NavPlaceNameTable_t(const NavPlaceNameTable_t&) = delete;
	NavPlaceNameTable_t& operator=(const NavPlaceNameTable_t&) = delete;

	void Clear();
	void Add(const char* name, int length = -1);
	// The table position of a name (exact, case-sensitive), or -1.
	int Find(const char* name) const;
};

struct NavPlaceDirectory_t
{
	CUtlVector<int32> m_Places; // entry e (e >= 1) is m_Places[e - 1]
	bool m_bHasUnnamedAreas = false;
};

// The longest stored place name that is consumed.
inline constexpr int kNavPlaceNameMaxBytes = 256;

void LoadPlaceNames(NavPlaceNameTable_t& table, bool bUsePopulationFile);
// The place block of a navigation file; false when it is corrupt or ends early.
bool LoadPlaceDirectory(NavPlaceDirectory_t& directory, const NavPlaceNameTable_t& table, CNavFileReader& reader,
	int version);
void ResetPlaceDirectory(NavPlaceDirectory_t& directory);
int32 EntryToPlace(const NavPlaceDirectory_t& directory, uint16 entry);
