// Place names and the place directory of a navigation file.
#include <navlib/navplaces.h>

#include <navlib/navfilereader.h>

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kPlaceLineLimit = 128; // characters of one line of "navplace.db", terminator included
} // namespace

void NavPlaceNameTable_t::Clear()
{
	for (uint32 i = 0; i < m_nCount; ++i)
		g_pMemAlloc->Free(m_ppNames[i]);
	if (m_ppNames)
		g_pMemAlloc->Free(m_ppNames);
	m_ppNames = nullptr;
	m_nCount = 0;
}

void NavPlaceNameTable_t::Add(const char* name, int length)
{
	if (!name)
		return;
	if (length < 0)
		length = int(std::strlen(name));
	char* copy = static_cast<char*>(g_pMemAlloc->Alloc(size_t(length) + 1));
	std::memcpy(copy, name, size_t(length));
	copy[length] = 0;
	m_ppNames = static_cast<char**>(g_pMemAlloc->Realloc(m_ppNames, sizeof(char*) * (m_nCount + 1)));
	m_ppNames[m_nCount++] = copy;
}

int NavPlaceNameTable_t::Find(const char* name) const
{
	for (uint32 i = 0; i < m_nCount; ++i)
	{
		if (std::strcmp(m_ppNames[i], name) == 0)
			return int(i);
	}
	return -1;
}

void LoadPlaceNames(NavPlaceNameTable_t& table, bool bUsePopulationFile)
{
	table.Clear();
	if (!g_pFullFileSystem)
		return;
	if (bUsePopulationFile)
	{
		KeyValues* pRoot = new KeyValues("population");
		const bool bLoaded = pRoot->LoadFromFile(g_pFullFileSystem, "scripts/population.txt", "GAME");
		if (bLoaded)
		{
			for (KeyValues* pKey = pRoot->GetFirstTrueSubKey(); pKey; pKey = pKey->GetNextTrueSubKey())
			{
				if (Z_stricmp_fast(pKey->GetName(), "default") != 0)
					table.Add(pKey->GetName());
			}
		}
		pRoot->deleteThis();
		if (bLoaded)
			return;
	}
	CUtlBuffer file;
	if (!g_pFullFileSystem->ReadFile("navplace.db", "GAME", file))
		return;
	const char* p = static_cast<const char*>(file.Base());
	const char* const end = p + file.TellMaxPut();
	while (p < end)
	{
		// One line as a read of at most 127 characters takes it: through its line feed, or cut at the limit.
		const char* stop = p;
		while (stop < end && stop - p < kPlaceLineLimit - 1)
		{
			if (*stop++ == '\n')
				break;
		}
		int length = int(stop - p);
		const char* line = p;
		p = stop;
		if (length < 2)
			continue;
		if (line[length - 1] == '\n' || line[length - 1] == '\r')
		{
			--length;
			if (length > 0 && line[length - 1] == '\r')
				--length;
		}
		table.Add(line, length);
	}
}

void ResetPlaceDirectory(NavPlaceDirectory_t& directory)
{
	directory.m_Places.RemoveAll();
	directory.m_bHasUnnamedAreas = false;
}

int32 EntryToPlace(const NavPlaceDirectory_t& directory, uint16 entry)
{
	if (entry >= 1 && entry <= directory.m_Places.Count())
		return directory.m_Places[entry - 1];
	return 0;
}

bool LoadPlaceDirectory(NavPlaceDirectory_t& directory, const NavPlaceNameTable_t& table, CNavFileReader& in,
	int version)
{
	in.SetBlock("places");
	directory.m_Places.RemoveAll();
	const uint16 count = in.GetUInt16();
	if (!in.CheckCount(count, 2, "place"))
		return false;
	// Many names against a long table are looked up through an index of the table (the first position of each
	// name, as the table's own search finds it) rather than a search of the table and the directory per name.
	const bool bIndexed = count > 16 && table.m_nCount > 16;
	std::unordered_map<std::string_view, int> positions;
	std::vector<bool> entered;
	if (bIndexed)
	{
		positions.reserve(table.m_nCount);
		for (uint32 t = 0; t < table.m_nCount; ++t)
			positions.emplace(std::string_view(table.m_ppNames[t]), int(t));
		entered.assign(table.m_nCount, false);
	}
	char name[kNavPlaceNameMaxBytes + 1];
	for (uint16 i = 0; i < count; ++i)
	{
		const uint16 stored = in.GetUInt16();
		const uint32 consumed = stored < kNavPlaceNameMaxBytes ? stored : kNavPlaceNameMaxBytes;
		if (!in.Get(name, consumed))
			return false;
		// A name held in 256 bytes without a terminator ends where those bytes end.
		name[consumed] = 0;
		int position = -1;
		if (bIndexed)
		{
			const auto it = positions.find(std::string_view(name));
			position = it != positions.end() ? it->second : -1;
		}
		else
			position = table.Find(name);
		if (position >= 0)
		{
			if (bIndexed ? !entered[size_t(position)] : directory.m_Places.Find(position + 1) < 0)
				directory.m_Places.AddToTail(position + 1);
			if (bIndexed)
				entered[size_t(position)] = true;
		}
		else
		{
			Warning("Warning: NavMesh place %s is undefined?\n", name);
			directory.m_bHasUnnamedAreas = true;
		}
	}
	if (version >= 12)
		directory.m_bHasUnnamedAreas = in.GetUInt8() != 0;
	return in.IsValid();
}
