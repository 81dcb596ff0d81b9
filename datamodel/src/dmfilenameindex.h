// The file records by name: finding a file costs the same however many the table holds.
#pragma once

#include <datamodel/datamodel.h>

#include <unordered_map>
#include <vector>

struct DmFileNameIndex_t
{
	// Keyed by the name symbol's stored text (one per symbol). Two records may share a name (a rename can make them):
	// every live record's handle is kept under its name, and a look-up takes the one of the lowest table index.
	std::unordered_map<const char*, std::vector<uint32>> m_ByName;
};
