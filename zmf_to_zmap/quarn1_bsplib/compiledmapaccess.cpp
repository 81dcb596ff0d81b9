// Read access to the loaded tables, game lumps and strings.
#include <quarn1_bsplib/compiledmapreader.h>

#include "compiledmapstate.h"

#include <cstring>

// Created on first use and never deleted, so the reference stays valid even while static objects
// are being destroyed. The loader fills this one object and the getters below read it.
CompiledMapState_t& CompiledMapState()
{
	static CompiledMapState_t* s_pState = new CompiledMapState_t;
	return *s_pState;
}

int32 CompiledDispInfo_t::Power() const
{
	// Copied byte by byte because the record is held as raw bytes, which need not be aligned for
	// an int32.
	int32 value;
	std::memcpy(&value, m_Bytes + 20, sizeof(value));
	return value;
}

int32 CompiledDispInfo_t::Flags() const
{
	int32 value;
	std::memcpy(&value, m_Bytes + 24, sizeof(value));
	return value;
}

namespace CompiledMapReader
{
// The pointer leads into the loaded table itself, so it dies with the next load or unload. A bad
// lump number and an empty table look the same: null and a count of 0.
const void* GetLumpRecords(int lump, int* count)
{
	if (lump < 0 || lump >= COMPILED_MAP_LUMP_COUNT || CompiledMapState().m_Tables[lump].m_nCount == 0)
	{
		if (count)
			*count = 0;
		return nullptr;
	}
	const CompiledLumpTable_t& table = CompiledMapState().m_Tables[lump];
	if (count)
		*count = table.m_nCount;
	return table.m_Bytes.data();
}

// Finds only lumps that no loading step consumed; a lump that went into a table gives null here.
const uint8* GetRawLump(int lump, int* length)
{
	const bool has = lump >= 0 && lump < COMPILED_MAP_LUMP_COUNT && !CompiledMapState().m_Raw[lump].empty();
	if (length)
		*length = has ? static_cast<int>(CompiledMapState().m_Raw[lump].size()) : 0;
	return has ? CompiledMapState().m_Raw[lump].data() : nullptr;
}

int32 GetCompiledMapFlags()
{
	return CompiledMapState().m_nFlags;
}

// The state keeps ownership: UnloadCompiledMap releases the archive, so callers must not hold the
// pointer across a load.
IZip* GetCompiledMapArchive()
{
	return CompiledMapState().m_pArchive;
}

const CompiledDispBlendRecord_t* GetDispBlendRecords(int* count)
{
	const std::vector<CompiledDispBlendRecord_t>& records = CompiledMapState().m_BlendRecords;
	if (count)
		*count = static_cast<int>(records.size());
	return records.empty() ? nullptr : records.data();
}

GameLumpHandle InvalidGameLumpHandle()
{
	// LoadGameLumps refuses 65535 or more game lumps, so no real handle can equal this value.
	return 0xffff;
}

GameLumpHandle FirstGameLumpHandle()
{
	return CompiledMapState().m_GameLumps.empty() ? InvalidGameLumpHandle() : 0;
}

GameLumpHandle NextGameLumpHandle(GameLumpHandle handle)
{
	// Widened before adding, so the sum cannot wrap. With three lumps the handles run 0, 1, 2 and
	// then the invalid one, which leads only to itself.
	const size_t next = static_cast<size_t>(handle) + 1;
	return handle == InvalidGameLumpHandle() || next >= CompiledMapState().m_GameLumps.size()
	           ? InvalidGameLumpHandle()
	           : static_cast<GameLumpHandle>(next);
}

// When ids repeat, the lump that comes first in the directory is found.
GameLumpHandle FindGameLump(int32 id)
{
	const std::vector<CompiledGameLump_t>& lumps = CompiledMapState().m_GameLumps;
	for (size_t i = 0; i < lumps.size(); ++i)
		if (lumps[i].m_nId == id)
			return static_cast<GameLumpHandle>(i);
	return InvalidGameLumpHandle();
}

namespace
{
const CompiledGameLump_t* GameLumpOf(GameLumpHandle handle)
{
	const std::vector<CompiledGameLump_t>& lumps = CompiledMapState().m_GameLumps;
	// The invalid handle needs no test of its own, as it is beyond any list the loader accepts.
	return handle < lumps.size() ? &lumps[handle] : nullptr;
}
} // namespace

int GetGameLumpSize(GameLumpHandle handle)
{
	const CompiledGameLump_t* lump = GameLumpOf(handle);
	return lump ? static_cast<int>(lump->m_Bytes.size()) : 0;
}

const void* GetGameLumpData(GameLumpHandle handle)
{
	const CompiledGameLump_t* lump = GameLumpOf(handle);
	return lump && !lump->m_Bytes.empty() ? lump->m_Bytes.data() : nullptr;
}

int32 GetGameLumpId(GameLumpHandle handle)
{
	const CompiledGameLump_t* lump = GameLumpOf(handle);
	return lump ? lump->m_nId : 0;
}

// 0 is also the answer for a bad handle, so it does not prove that the lump exists.
int GetGameLumpVersion(GameLumpHandle handle)
{
	const CompiledGameLump_t* lump = GameLumpOf(handle);
	return lump ? lump->m_nVersion : 0;
}

int GetEntityCount()
{
	return CompiledMapState().m_nEntities;
}

const CompiledMapEntity* GetEntity(int index)
{
	return index >= 0 && index < CompiledMapState().m_nEntities ? &CompiledMapState().m_Entities[index] : nullptr;
}

// Goes from index to offset to text, and gives an empty string instead of null for anything out of
// range. The text lies in the string table and is lost on unload.
const char* GetCompiledMapString(int index)
{
	int tableCount = 0;
	const int32* table = GetLump<int32>(COMPILED_LUMP_STRING_TABLE, &tableCount);
	int dataLength = 0;
	const char* data = GetLump<char>(COMPILED_LUMP_STRING_DATA, &dataLength);
	if (!table || !data || index < 0 || index >= tableCount)
		return "";
	int32 offset;
	std::memcpy(&offset, table + index, sizeof(offset));
	// Offsets were checked at load; the string data ends in a NUL.
	return offset >= 0 && offset < dataLength ? data + offset : "";
}
} // namespace CompiledMapReader
