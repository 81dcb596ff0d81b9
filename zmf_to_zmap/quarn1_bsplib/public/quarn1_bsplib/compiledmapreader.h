// The compiled old map reader: one compiled map at a time, loaded into process-wide tables that the map conversion
// reads while it converts the matching map text.
//
// A load checks the file before anything reaches a caller: the ident, every lump against the file, record counts
// against the tables' capacities, the game-lump directory, the string data's terminator, and every index one lump
// holds into another. A file that fails a check, or cannot be opened, is refused: the reader is left empty and the
// load returns false. Oddities the conversion can live with (another version, an odd lump size, an old lump version)
// are reported and the load goes on; the bytes of a trailing partial record are never taken.
#pragma once

#include <quarn1_bsplib/compiledmaprecords.h>

class IZip;

struct EntityKeyPair_t
{
	char* m_pKey = nullptr;
	char* m_pValue = nullptr;
};

// One entity of the entity lump. Pairs are kept in text order; lookups take the one written last.
struct CompiledMapEntity
{
	EntityKeyPair_t* m_pPairs = nullptr;
	int m_nPairs = 0;
	int m_nAllocated = 0;

	void AddPair(const char* key, const char* value);
	void Free();
};

using GameLumpHandle = uint16;

namespace CompiledMapReader
{
// Reads the file through the file system (absolute or relative path, no search path) and loads it. Whatever was
// loaded before is unloaded first.
bool LoadCompiledMapFile(const char* path);
// Loads a file image held in memory; name is used in messages, oldModName decides whether lump 19 is skipped (a
// name containing "brix"). LoadCompiledMapFile passes the importer's old mod name.
bool LoadCompiledMapFromMemory(const void* data, int64 size, const char* name, const char* oldModName);
void UnloadCompiledMap();

// Records of a lump and their count; null and 0 when the lump is empty or not kept as a table.
const void* GetLumpRecords(int lump, int* count);
template <class T>
const T* GetLump(int lump, int* count)
{
	return static_cast<const T*>(GetLumpRecords(lump, count));
}
// The bytes of a lump that no step consumed (kept as they were); null when there is none.
const uint8* GetRawLump(int lump, int* length);
// Lump 59's first 32-bit value; 0 when the lump is absent.
int32 GetCompiledMapFlags();
// The embedded archive; null before the first load.
IZip* GetCompiledMapArchive();
// The per-vertex blend records of displacements: no lump of the file supplies them, so the table stays empty.
const CompiledDispBlendRecord_t* GetDispBlendRecords(int* count);

GameLumpHandle InvalidGameLumpHandle();
GameLumpHandle FirstGameLumpHandle();
GameLumpHandle NextGameLumpHandle(GameLumpHandle handle);
GameLumpHandle FindGameLump(int32 id);
int GetGameLumpSize(GameLumpHandle handle);
const void* GetGameLumpData(GameLumpHandle handle);
int32 GetGameLumpId(GameLumpHandle handle);
int GetGameLumpVersion(GameLumpHandle handle);

int GetEntityCount();
const CompiledMapEntity* GetEntity(int index);
// The value of the last pair whose key equals key (letters in any case); "" when none.
const char* GetEntityKeyValue(const CompiledMapEntity* entity, const char* key);
// That value as a decimal integer (leading blanks, optional sign, digits; 0 when none).
int GetEntityKeyInt(const CompiledMapEntity* entity, const char* key);

// The material name at the string table's index; "" for an index outside the table.
const char* GetCompiledMapString(int index);
} // namespace CompiledMapReader
