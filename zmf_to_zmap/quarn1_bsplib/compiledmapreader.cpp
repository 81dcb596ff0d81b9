// Compiled-map reader: the file image, the lump table, the lumps with a loading step of their own, and unloading.
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1_bsplib/entitylumptokenizer.h>

#include "compiledmapstate.h"

#include <plinth0/color.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <zip/zip_utils.h>

#include <cstring>

namespace
{
constexpr Color kCompiledMapErrorColor(255, 0, 0);
// A version 1 leaf lump holds 32-byte records, the size the table uses. A version 0 lump holds
// 56-byte records with a 24-byte light sample inside each.
constexpr int kLeafRecordSize = 32;
constexpr int kOldLeafRecordSize = 56;
// A table entry is four bytes longer than a bare sample from the file; those four stay zero when
// entries are built from 24-byte samples.
constexpr int kLeafSampleSize = 28;
constexpr int kLeafSampleFileSize = 24;

enum LumpRule_t
{
	// Copied even when empty: the table then has no records and the lump still counts as read.
	LUMP_ALWAYS,
	LUMP_IF_PRESENT,  // only when its length is above 0
	LUMP_UNCHECKED,   // no size check
	LUMP_UNLESS_BRIX, // skipped for an old mod whose name holds "brix"
	// LoadLeafs picks the record size from the lump's version, so the sizes in this row are not
	// used.
	LUMP_LEAFS,
	LUMP_LEAF_SAMPLES, // not a lump: the leaf sample lumps are loaded at this point
	LUMP_FLAGS,
	LUMP_ARCHIVE,
	LUMP_GAME,
};

// One loading step. LoadLumps runs the rows in order, and LUMP_LEAF_SAMPLES has to stay behind
// LUMP_LEAFS because it sizes its tables by the leaf count.
struct LumpLayout_t
{
	int m_nLump;
	// Divides the lump's length into records, so it must be above 0 in each row that goes through
	// CopyLump.
	int m_nRecordSize;
	int m_nCapacity; // records; 0 for a table that takes what the lump holds
	int m_nVersion;	 // required lump version, -1 for any
	LumpRule_t m_Rule;
};

// In the order the loader takes them.
constexpr LumpLayout_t kLumpLayouts[] = {
    {14, 48, 1024, -1, LUMP_ALWAYS},
    {3, 12, 65536, -1, LUMP_ALWAYS},
    {1, 20, 65536, -1, LUMP_ALWAYS},
    {10, kLeafRecordSize, 65536, -1, LUMP_LEAFS},
    {5, 32, 65536, -1, LUMP_ALWAYS},
    {6, 72, 0, -1, LUMP_ALWAYS},
    {2, 32, 4096, -1, LUMP_ALWAYS},
    {26, 176, 0, -1, LUMP_ALWAYS},
    {33, 20, 0, -1, LUMP_ALWAYS},
    {48, 2, 0, -1, LUMP_ALWAYS},
    {34, 1, 0, -1, LUMP_UNCHECKED},
    {47, 2, 0, -1, LUMP_ALWAYS},
    {7, 56, 65536, 1, LUMP_ALWAYS},
    {58, 56, 65536, 1, LUMP_IF_PRESENT},
    {11, 2, 0, -1, LUMP_IF_PRESENT},
    {37, 10, 32768, -1, LUMP_ALWAYS},
    {38, 12, 65536, -1, LUMP_ALWAYS},
    {39, 2, 65536, -1, LUMP_ALWAYS},
    {27, 56, 65536, -1, LUMP_ALWAYS},
    {16, 2, 65536, -1, LUMP_ALWAYS},
    {17, 2, 65536, -1, LUMP_ALWAYS},
    {22, 2, 0, -1, LUMP_ALWAYS},
    {23, 4, 0, -1, LUMP_ALWAYS},
    {13, 4, 512000, -1, LUMP_ALWAYS},
    {12, 4, 256000, -1, LUMP_ALWAYS},
    {18, 12, 8192, -1, LUMP_ALWAYS},
    {19, 8, 81920, -1, LUMP_UNLESS_BRIX},
    {20, 8, 256, -1, LUMP_ALWAYS},
    {21, 12, 1024, -1, LUMP_ALWAYS},
    {4, 1, 16777216, -1, LUMP_ALWAYS},
    {8, 1, 0, 1, LUMP_IF_PRESENT},
    {53, 1, 0, 1, LUMP_IF_PRESENT},
    {-1, 0, 0, -1, LUMP_LEAF_SAMPLES},
    {0, 1, 0, -1, LUMP_ALWAYS},
    {15, 88, 8192, -1, LUMP_ALWAYS},
    {54, 88, 8192, -1, LUMP_ALWAYS},
    {36, 12, 32768, -1, LUMP_ALWAYS},
    {29, 1, 0, -1, LUMP_ALWAYS},
    {28, 1, 0, -1, LUMP_ALWAYS},
    {30, 12, 256000, -1, LUMP_ALWAYS},
    {31, 2, 256000, -1, LUMP_ALWAYS},
    {41, 12, 128000, -1, LUMP_ALWAYS},
    {42, 16, 1024, -1, LUMP_ALWAYS},
    {43, 1, 0, -1, LUMP_ALWAYS},
    {44, 4, 0, -1, LUMP_ALWAYS},
    {45, 352, 1024, -1, LUMP_ALWAYS},
    {50, 1120, 16384, -1, LUMP_ALWAYS},
    {60, 8, 1536, -1, LUMP_ALWAYS},
    {59, 4, 0, -1, LUMP_FLAGS},
    {46, 2, 65536, -1, LUMP_ALWAYS},
    {40, 1, 0, -1, LUMP_ARCHIVE},
    {35, 1, 0, -1, LUMP_GAME},
};

// The format must take a string first and an int second.
void ReportCompiledMapError(const char* fmt, const char* name, int value)
{
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_ERROR, kCompiledMapErrorColor, fmt, name, value);
}

// The file image and its directory while one load runs.
struct CompiledMapImage_t
{
	// Borrowed from the caller, who must keep it alive for the whole load.
	const uint8* m_pData;
	int64 m_nSize;
	const char* m_pName;

	// The directory follows the 4-byte ident and the 4-byte version. The index is not checked
	// here, so the row with lump -1 must never reach this, and CheckHeader must first have shown
	// that the image holds a full header.
	const CompiledLumpDirEntry_t& Dir(int lump) const
	{
		return reinterpret_cast<const CompiledLumpDirEntry_t*>(m_pData + 8)[lump];
	}
	// An empty lump's offset is never checked against the file, so it is not followed either.
	const uint8* Bytes(int lump) const { return Dir(lump).m_nLength > 0 ? m_pData + Dir(lump).m_nOffset : m_pData; }
	int Length(int lump) const { return Dir(lump).m_nLength; }
	int Version(int lump) const { return Dir(lump).m_nVersion; }
};

// Reports an odd size and an old version; neither stops the load.
void ValidateLump(const CompiledMapImage_t& image, int lump, int recordSize, int requiredVersion)
{
	if (image.Length(lump) % recordSize != 0)
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_ERROR, kCompiledMapErrorColor, "ValidateLump: odd size for lump %d\n",
		                  lump);
	// A required version of -1 turns this test off.
	if (requiredVersion >= 0 && image.Version(lump) != requiredVersion)
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_ERROR, kCompiledMapErrorColor,
		                  "ValidateLump: old version for lump %d in map!\n", lump);
}

// Whole records only: the bytes of a trailing partial record are left out. False when the table has no room.
bool CopyLump(const CompiledMapImage_t& image, int lump, int recordSize, int capacity, int requiredVersion,
              bool sizeChecked)
{
	CompiledMapState_t& state = CompiledMapState();
	// A length of 100 with 48-byte records gives 2 records: 96 bytes are copied and the last 4
	// dropped. CheckHeader has already refused negative lengths.
	const int count = image.Length(lump) / recordSize;
	// Keeps the lump out of the raw pass at the end of LoadLumps.
	state.m_bRead[lump] = true;
	if (sizeChecked)
		ValidateLump(image, lump, recordSize, requiredVersion);
	// A capacity of 0 means no limit, so such a table cannot fail here.
	if (capacity > 0 && count > capacity)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_ERROR, kCompiledMapErrorColor,
		                  "%s: lump %d holds %d records, more than its table's %d\n", image.m_pName, lump, count,
		                  capacity);
		return false;
	}
	CompiledLumpTable_t& table = state.m_Tables[lump];
	table.m_RecordSize = recordSize;
	table.m_Bytes.assign(image.Bytes(lump), image.Bytes(lump) + static_cast<size_t>(count) * recordSize);
	table.m_nCount = count;
	return true;
}

// Fills the leaf table from either layout. Version 0 leaves carry their light samples inside, so
// this step also builds the sample and index tables for them, and LoadLeafSampleLumps then has
// nothing to do.
bool LoadLeafs(const CompiledMapImage_t& image)
{
	CompiledMapState_t& state = CompiledMapState();
	const int lump = COMPILED_LUMP_LEAFS;
	const int version = image.Version(lump);
	if (version == 1)
		return CopyLump(image, lump, kLeafRecordSize, 65536, -1, true);
	if (version != 0)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_ERROR, kCompiledMapErrorColor, "Unknown LUMP_LEAFS version\n");
		return true; // left unconsumed: kept raw
	}

	if (image.Length(lump) % kOldLeafRecordSize != 0)
		Msg("odd size for LUMP_LEAFS\n");
	const int count = image.Length(lump) / kOldLeafRecordSize;
	state.m_bRead[lump] = true;
	// The limit also keeps the leaf number within the uint16 used for the sample index below: the
	// last leaf is 65535.
	if (count > 65536)
	{
		ReportCompiledMapError("%s: too many leaves (%d)\n", image.m_pName, count);
		return false;
	}
	CompiledLumpTable_t& leaves = state.m_Tables[lump];
	CompiledLumpTable_t& samples = state.m_Tables[COMPILED_LUMP_LEAF_AMBIENT_LIGHTING];
	CompiledLumpTable_t& indices = state.m_Tables[COMPILED_LUMP_LEAF_AMBIENT_INDEX];
	leaves.m_RecordSize = kLeafRecordSize;
	samples.m_RecordSize = kLeafSampleSize;
	indices.m_RecordSize = sizeof(CompiledLeafAmbientIndex_t);
	// Zero-filled first, so the four bytes behind each 24-byte sample have a defined value.
	leaves.m_Bytes.assign(static_cast<size_t>(count) * kLeafRecordSize, 0);
	samples.m_Bytes.assign(static_cast<size_t>(count) * kLeafSampleSize, 0);
	indices.m_Bytes.assign(static_cast<size_t>(count) * sizeof(CompiledLeafAmbientIndex_t), 0);
	const uint8* source = image.Bytes(lump);
	for (int i = 0; i < count; ++i)
	{
		// Splits one old record. Leaf 1 starts at byte 56 of the lump; its first 32 bytes go to
		// the leaf table and the 24 bytes from 86 on to the sample table. Bytes 30 and 31 of a
		// record therefore land in both.
		const uint8* record = source + static_cast<size_t>(i) * kOldLeafRecordSize;
		std::memcpy(&leaves.m_Bytes[static_cast<size_t>(i) * kLeafRecordSize], record, kLeafRecordSize);
		std::memcpy(&samples.m_Bytes[static_cast<size_t>(i) * kLeafSampleSize], record + 30, kLeafSampleFileSize);
		// Each leaf has exactly one sample, and its number equals the leaf's: leaf 7 gets count 1
		// and first sample 7.
		const CompiledLeafAmbientIndex_t index = {1, static_cast<uint16>(i)};
		std::memcpy(&indices.m_Bytes[static_cast<size_t>(i) * sizeof(index)], &index, sizeof(index));
	}
	// The three tables run in parallel, so their counts must be equal.
	leaves.m_nCount = samples.m_nCount = indices.m_nCount = count;
	return true;
}

// One sample array filled per leaf: zeros, with the file's 24-byte record i in front when the lump has one.
void FillLeafSamples(const CompiledMapImage_t& image, int lump, int leafCount)
{
	CompiledLumpTable_t& samples = CompiledMapState().m_Tables[lump];
	samples.m_RecordSize = kLeafSampleSize;
	samples.m_Bytes.assign(static_cast<size_t>(leafCount) * kLeafSampleSize, 0);
	samples.m_nCount = leafCount;
	// Rounded down, so a partial record at the end is ignored. With 10 leaves and 240 bytes or
	// more each leaf gets a sample; with 100 bytes only the first 4 do and the rest stay zero.
	const int fileRecords = image.Length(lump) / kLeafSampleFileSize;
	for (int i = 0; i < leafCount && i < fileRecords; ++i)
		std::memcpy(&samples.m_Bytes[static_cast<size_t>(i) * kLeafSampleSize],
		            image.Bytes(lump) + static_cast<size_t>(i) * kLeafSampleFileSize, kLeafSampleFileSize);
}

// Writes the one-to-one mapping for files without an index lump: leaf i has one sample, at
// position i, which matches the layout FillLeafSamples makes.
void FillLeafIndices(int lump, int leafCount)
{
	CompiledLumpTable_t& indices = CompiledMapState().m_Tables[lump];
	indices.m_RecordSize = sizeof(CompiledLeafAmbientIndex_t);
	indices.m_Bytes.resize(static_cast<size_t>(leafCount) * sizeof(CompiledLeafAmbientIndex_t));
	for (int i = 0; i < leafCount; ++i)
	{
		const CompiledLeafAmbientIndex_t index = {1, static_cast<uint16>(i)};
		std::memcpy(&indices.m_Bytes[static_cast<size_t>(i) * sizeof(index)], &index, sizeof(index));
	}
	indices.m_nCount = leafCount;
}

// Has three outcomes: tables already made from old leaves, tables copied because the file has an
// index lump, or tables made up with one sample per leaf.
bool LoadLeafSampleLumps(const CompiledMapImage_t& image)
{
	CompiledMapState_t& state = CompiledMapState();
	if (image.Version(COMPILED_LUMP_LEAFS) == 0)
		return true;
	// The plain index lump alone decides for both sets. When it has data, the samples are taken as
	// full 28-byte records, and the HDR lumps are copied only if they hold something.
	if (image.Length(COMPILED_LUMP_LEAF_AMBIENT_INDEX) > 0)
	{
		bool ok = true;
		if (image.Length(COMPILED_LUMP_LEAF_AMBIENT_LIGHTING) > 0)
			ok &= CopyLump(image, COMPILED_LUMP_LEAF_AMBIENT_LIGHTING, kLeafSampleSize, 0, -1, true);
		if (image.Length(COMPILED_LUMP_LEAF_AMBIENT_LIGHTING_HDR) > 0)
			ok &= CopyLump(image, COMPILED_LUMP_LEAF_AMBIENT_LIGHTING_HDR, kLeafSampleSize, 0, -1, true);
		ok &= CopyLump(image, COMPILED_LUMP_LEAF_AMBIENT_INDEX, sizeof(CompiledLeafAmbientIndex_t), 0, -1, true);
		if (image.Length(COMPILED_LUMP_LEAF_AMBIENT_INDEX_HDR) >= 1)
			ok &= CopyLump(image, COMPILED_LUMP_LEAF_AMBIENT_INDEX_HDR, sizeof(CompiledLeafAmbientIndex_t), 0, -1,
			               true);
		return ok;
	}
	// 0 when the leaf lump had an unknown version, as no leaf table was filled; the tables made
	// here are then empty too.
	const int leafCount = state.m_Tables[COMPILED_LUMP_LEAFS].m_nCount;
	FillLeafIndices(COMPILED_LUMP_LEAF_AMBIENT_INDEX, leafCount);
	FillLeafIndices(COMPILED_LUMP_LEAF_AMBIENT_INDEX_HDR, leafCount);
	FillLeafSamples(image, COMPILED_LUMP_LEAF_AMBIENT_LIGHTING, leafCount);
	FillLeafSamples(image, COMPILED_LUMP_LEAF_AMBIENT_LIGHTING_HDR, leafCount);
	// Marked by hand because the fill functions do not do it; otherwise a non-empty sample lump
	// would be stored a second time as raw bytes.
	for (int lump : {COMPILED_LUMP_LEAF_AMBIENT_INDEX, COMPILED_LUMP_LEAF_AMBIENT_INDEX_HDR,
	                 COMPILED_LUMP_LEAF_AMBIENT_LIGHTING, COMPILED_LUMP_LEAF_AMBIENT_LIGHTING_HDR})
		state.m_bRead[lump] = true;
	return true;
}

// Cannot fail the load: an empty or short lump leaves the flags at 0.
void LoadFlags(const CompiledMapImage_t& image)
{
	CompiledMapState_t& state = CompiledMapState();
	state.m_bRead[COMPILED_LUMP_FLAGS] = true;
	state.m_nFlags = 0;
	const int length = image.Length(COMPILED_LUMP_FLAGS);
	if (length < 1)
		return;
	ValidateLump(image, COMPILED_LUMP_FLAGS, 4, -1);
	// Only the first value is kept; a lump too short to hold one gives nothing rather than bytes past its end.
	if (length >= 4)
		std::memcpy(&state.m_nFlags, image.Bytes(COMPILED_LUMP_FLAGS), 4);
}

// Cannot fail the load either. Without an archive object the lump is marked as read and its
// content is dropped, so GetCompiledMapArchive gives null.
void LoadArchive(const CompiledMapImage_t& image)
{
	CompiledMapState_t& state = CompiledMapState();
	state.m_bRead[COMPILED_LUMP_ARCHIVE] = true;
	if (!state.m_pArchive)
		state.m_pArchive = CreateZipArchive();
	if (!state.m_pArchive)
		return;
	// An empty lump still leaves an archive object behind, with nothing in it, so callers can tell
	// this from a map that is not loaded.
	if (image.Length(COMPILED_LUMP_ARCHIVE) < 1)
		state.m_pArchive->Reset();
	else
		state.m_pArchive->LoadFromBuffer(image.Bytes(COMPILED_LUMP_ARCHIVE), image.Length(COMPILED_LUMP_ARCHIVE));
}

// The lump holds only a count and a directory; the game lumps' own bytes lie elsewhere in the
// file. Each is copied into the state, so the getters do not depend on the image.
bool LoadGameLumps(const CompiledMapImage_t& image)
{
	CompiledMapState_t& state = CompiledMapState();
	state.m_GameLumps.clear();
	state.m_bRead[COMPILED_LUMP_GAME_LUMPS] = true;
	const int length = image.Length(COMPILED_LUMP_GAME_LUMPS);
	if (length <= 0)
		return true;
	int32 count = 0;
	// The length is tested before the count is read, and the count before the division is
	// compared. Dividing the space left, instead of multiplying the count, keeps a huge count from
	// overflowing.
	if (length < 4 || (std::memcpy(&count, image.Bytes(COMPILED_LUMP_GAME_LUMPS), 4), count < 0) ||
	    count > (length - 4) / static_cast<int>(sizeof(CompiledGameLumpDirEntry_t)))
	{
		ReportCompiledMapError("%s: the game-lump directory does not fit its lump (%d bytes)\n", image.m_pName,
		                       length);
		return false;
	}
	// Handles are positions in this list and 0xffff is the invalid one, so at most 65534 entries
	// are accepted.
	if (count >= 0xffff)
	{
		ReportCompiledMapError("%s: too many game lumps (%d)\n", image.m_pName, count);
		return false;
	}
	const uint8* entries = image.Bytes(COMPILED_LUMP_GAME_LUMPS) + 4;
	state.m_GameLumps.resize(count);
	for (int i = 0; i < count; ++i)
	{
		CompiledGameLumpDirEntry_t entry;
		std::memcpy(&entry, entries + static_cast<size_t>(i) * sizeof(entry), sizeof(entry));
		// Offsets count from the start of the file, not of this lump. The length is subtracted
		// from the size so that no 32-bit sum can overflow: in a 1000-byte file a length of 300
		// allows offsets up to 700.
		if (entry.m_nOffset < 0 || entry.m_nLength < 0 || entry.m_nOffset > image.m_nSize - entry.m_nLength)
		{
			ReportCompiledMapError("%s: game lump %d lies outside the file\n", image.m_pName, i);
			return false;
		}
		CompiledGameLump_t& lump = state.m_GameLumps[i];
		lump.m_nId = entry.m_nId;
		lump.m_nFlags = entry.m_nFlags;
		lump.m_nVersion = entry.m_nVersion;
		lump.m_Bytes.assign(image.m_pData + entry.m_nOffset, image.m_pData + entry.m_nOffset + entry.m_nLength);
	}
	return true;
}

// Works from the entity table, so it must run after LoadLumps. Entities read before a failure stay
// in the state until the caller unloads it.
bool ParseEntities(const CompiledMapImage_t& image)
{
	CompiledMapState_t& state = CompiledMapState();
	const CompiledLumpTable_t& text = state.m_Tables[COMPILED_LUMP_ENTITIES];
	// The tokenizer reads the text with one terminating NUL, as the text file had it.
	std::string entityText(reinterpret_cast<const char*>(text.m_Bytes.data()), text.m_Bytes.size());
	entityText.push_back('\0');
	CEntityLumpTokenizer tokenizer(entityText.data(), static_cast<int64>(entityText.size()));
	// The call returns false both at the end of the text and on an error, which is why HasFailed
	// is asked afterwards.
	while (tokenizer.ParseEntity(state.m_Entities, &state.m_nEntities, MAX_MAP_ENTITIES))
	{
	}
	if (tokenizer.HasFailed())
	{
		ReportCompiledMapError("%s: the entity lump cannot be read (line %d)\n", image.m_pName, tokenizer.Line());
		return false;
	}
	return true;
}

// Runs the layout rows in order and stops at the first that fails, leaving the tables filled so
// far for the caller to clear. What no row consumed is kept as raw bytes at the end.
bool LoadLumps(const CompiledMapImage_t& image, const char* oldModName)
{
	CompiledMapState_t& state = CompiledMapState();
	// The match ignores case and may be anywhere in the name. The skipped lump is not marked as
	// read, so its bytes are still available through GetRawLump.
	const bool brix = oldModName && Z_stristr_fast(oldModName, "brix") != nullptr;
	for (const LumpLayout_t& layout : kLumpLayouts)
	{
		bool ok = true;
		switch (layout.m_Rule)
		{
		case LUMP_ALWAYS:
			ok = CopyLump(image, layout.m_nLump, layout.m_nRecordSize, layout.m_nCapacity, layout.m_nVersion, true);
			break;
		case LUMP_IF_PRESENT:
			if (image.Length(layout.m_nLump) > 0)
				ok = CopyLump(image, layout.m_nLump, layout.m_nRecordSize, layout.m_nCapacity, layout.m_nVersion, true);
			break;
		case LUMP_UNCHECKED:
			ok = CopyLump(image, layout.m_nLump, layout.m_nRecordSize, layout.m_nCapacity, layout.m_nVersion, false);
			break;
		case LUMP_UNLESS_BRIX:
			if (!brix)
				ok = CopyLump(image, layout.m_nLump, layout.m_nRecordSize, layout.m_nCapacity, layout.m_nVersion, true);
			break;
		case LUMP_LEAFS: ok = LoadLeafs(image); break;
		case LUMP_LEAF_SAMPLES: ok = LoadLeafSampleLumps(image); break;
		case LUMP_FLAGS: LoadFlags(image); break;
		case LUMP_ARCHIVE: LoadArchive(image); break;
		case LUMP_GAME: ok = LoadGameLumps(image); break;
		}
		if (!ok)
			return false;
		// Done right after the copy, before anything reads a name. The record count is left alone,
		// so the added byte is not part of the reported length.
		if (layout.m_nLump == COMPILED_LUMP_STRING_DATA)
		{
			// A damaged file's last string runs to the end of the lump: the load goes on, and the string ends there
			// through a terminator kept after the counted bytes, so no name is read past the table.
			std::vector<uint8>& strings = state.m_Tables[COMPILED_LUMP_STRING_DATA].m_Bytes;
			if (!strings.empty() && strings.back() != 0)
			{
				Msg("Cannot load corrupted bsp file %s", image.m_pName);
				strings.push_back(0);
			}
		}
	}

	// Also picks up a leaf lump of unknown version, since LoadLeafs leaves that one unmarked.
	for (int lump = 0; lump < COMPILED_MAP_LUMP_COUNT; ++lump)
	{
		if (state.m_bRead[lump] || image.Length(lump) == 0)
			continue;
		state.m_bRead[lump] = true;
		state.m_Raw[lump].assign(image.Bytes(lump), image.Bytes(lump) + image.Length(lump));
		DevMsg("Reading unknown lump #%d (%d bytes)\n", lump, image.Length(lump));
	}
	return true;
}

// The header's checks: a file too short for its header has no directory to read and is refused; another ident or
// version is reported and the load goes on, as the directory's own checks keep every read inside the file.
bool CheckHeader(const CompiledMapImage_t& image)
{
	if (image.m_nSize < COMPILED_MAP_HEADER_SIZE)
	{
		Msg("%s is not a IBSP file", image.m_pName);
		return false;
	}
	if (std::memcmp(image.m_pData, "ZBSP", 4) != 0)
		Msg("%s is not a IBSP file", image.m_pName);
	int32 version = 0;
	std::memcpy(&version, image.m_pData + 4, 4);
	if (version != 19 && version != 20)
		Msg("%s is version %i, not %i", image.m_pName, version, 20);
	for (int lump = 0; lump < COMPILED_MAP_LUMP_COUNT; ++lump)
	{
		const CompiledLumpDirEntry_t& dir = image.Dir(lump);
		// An empty lump may have any offset, because Bytes never uses it.
		if (dir.m_nLength == 0)
			continue;
		// This one test is what lets the later steps copy from a lump without looking at the file
		// size again. A negative length is refused first, as it would raise the limit for the
		// offset.
		if (dir.m_nLength < 0 || dir.m_nOffset < 0 || dir.m_nOffset > image.m_nSize - dir.m_nLength)
		{
			ReportCompiledMapError("%s: lump %d lies outside the file\n", image.m_pName, lump);
			return false;
		}
	}
	return true;
}
} // namespace

namespace CompiledMapReader
{
// Replaces whatever map was loaded, even if the new one fails; after a failure nothing is left
// loaded. The order is fixed: header, lumps, entities, then the index checks, which need the
// finished tables.
bool LoadCompiledMapFromMemory(const void* data, int64 size, const char* name, const char* oldModName)
{
	UnloadCompiledMap();
	if (!data || size < 0)
		return false;
	CompiledMapState_t& state = CompiledMapState();
	const CompiledMapImage_t image = {static_cast<const uint8*>(data), size, name ? name : ""};
	// The directory is read where it lies, so the image must be at least a header long before anything else.
	bool ok = CheckHeader(image) && LoadLumps(image, oldModName);
	if (ok && state.m_nEntities == 0)
		ok = ParseEntities(image);
	if (ok)
		ok = CheckCompiledMapIndices(image.m_pName);
	// Throws away the tables and entities filled before the failure, so the getters never show
	// half a map.
	if (!ok)
		UnloadCompiledMap();
	return ok;
}

// The old map is gone even when the file cannot be opened. A missing file system is treated like a
// file that does not open.
bool LoadCompiledMapFile(const char* path)
{
	UnloadCompiledMap();
	FileHandle_t file = g_pFullFileSystem ? g_pFullFileSystem->Open(path, "rb") : FILESYSTEM_INVALID_HANDLE;
	if (file == FILESYSTEM_INVALID_HANDLE)
	{
		Msg("Error opening %s", path);
		return false;
	}
	const int64 size = g_pFullFileSystem->Size(file);
	// The extra byte gives even an empty file a non-null pointer, so it is reported by the header
	// check instead of failing silently.
	std::vector<uint8> bytes(static_cast<size_t>(size > 0 ? size : 0) + 1, 0);
	int64 read = 0;
	while (read < size)
	{
		// The chunk is an int, so files are read in pieces of at most 1 GiB; a 2.5 GiB file takes
		// at least three reads.
		const int chunk = static_cast<int>(size - read > (1 << 30) ? (1 << 30) : size - read);
		const int got = g_pFullFileSystem->Read(bytes.data() + read, chunk, file);
		if (got <= 0)
			break;
		read += got;
	}
	g_pFullFileSystem->Close(file);
	// A short read is reported but not fatal here: only the bytes that arrived are passed on, and
	// the bounds checks refuse the map if a lump reaches past them.
	if (read < size)
		Msg("File read failure");
	return LoadCompiledMapFromMemory(bytes.data(), read, path, GetImportModName());
}

// Can be called with nothing loaded, as each step accepts an empty state. Pointers obtained from
// the getters are invalid afterwards.
void UnloadCompiledMap()
{
	CompiledMapState_t& state = CompiledMapState();
	for (int lump = 0; lump < COMPILED_MAP_LUMP_COUNT; ++lump)
	{
		state.m_Tables[lump] = CompiledLumpTable_t();
		// Swapping with an empty vector gives the memory back, which clear would not do.
		std::vector<uint8>().swap(state.m_Raw[lump]);
		state.m_bRead[lump] = false;
	}
	state.m_nFlags = 0;
	state.m_GameLumps.clear();
	state.m_BlendRecords.clear();
	if (state.m_pArchive)
	{
		ReleaseZipArchive(state.m_pArchive);
		state.m_pArchive = nullptr;
	}
	// Must run before the count is reset, since the count tells which entities own key and value
	// text.
	for (int i = 0; i < state.m_nEntities; ++i)
		state.m_Entities[i].Free();
	state.m_nEntities = 0;
}
} // namespace CompiledMapReader
