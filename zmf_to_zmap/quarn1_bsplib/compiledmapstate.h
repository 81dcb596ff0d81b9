// The reader's process-wide state, shared by its units.
#pragma once

#include <quarn1_bsplib/compiledmapreader.h>

#include <vector>

struct CompiledLumpTable_t
{
	std::vector<uint8> m_Bytes;
	int m_RecordSize = 1;
	int m_nCount = 0;
};

struct CompiledGameLump_t
{
	int32 m_nId = 0;
	uint16 m_nFlags = 0;
	uint16 m_nVersion = 0;
	std::vector<uint8> m_Bytes;
};

struct CompiledMapState_t
{
	CompiledLumpTable_t m_Tables[COMPILED_MAP_LUMP_COUNT];
	std::vector<uint8> m_Raw[COMPILED_MAP_LUMP_COUNT];
	bool m_bRead[COMPILED_MAP_LUMP_COUNT] = {};
	int32 m_nFlags = 0;
	std::vector<CompiledGameLump_t> m_GameLumps;
	std::vector<CompiledDispBlendRecord_t> m_BlendRecords;
	IZip* m_pArchive = nullptr;
	CompiledMapEntity m_Entities[MAX_MAP_ENTITIES];
	int m_nEntities = 0;
};

CompiledMapState_t& CompiledMapState();

// The indices one lump holds into another, checked once all lumps are in. False (with the reason logged) when one
// points outside its target.
bool CheckCompiledMapIndices(const char* name);
