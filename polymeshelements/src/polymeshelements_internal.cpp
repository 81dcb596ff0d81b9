/*
 * Maps between stream data types, attribute array types and interned symbols for the polygon-mesh
 * element form. A fixed set of symbols is interned on first use into one static table, which the
 * symbol getters and the standard-attribute search then only read. Stream and material names vary,
 * so each has a small per-thread table that is tried before interning; an entry there may be
 * overwritten at any time, which costs a new look-up but never changes the answer.
 * CreateStreamElement takes the names that GetStreamNameSymbols returns.
 */
#include "polymeshelements_internal.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/datamodel.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace PolyMeshElements
{
namespace
{
// Indexed by stream data type, so the order must follow the numbering of those types;
// ArrayTypeToDataType searches the same table, which keeps both directions in step.
constexpr int s_ArrayTypes[POLYGONMESH_DATA_TYPE_COUNT] = {
	AT_FLOAT_ARRAY, AT_VECTOR2_ARRAY, AT_VECTOR3_ARRAY, AT_VECTOR4_ARRAY, AT_INT_ARRAY};

constexpr SubdivisionStandardAttribute_t s_SubdivisionStandard[SUBDIVISION_STANDARD_ATTRIBUTE_COUNT] = {
	{"displacement", 3},
	{"texcoord", 1},
};
} // namespace

int DataTypeToArrayType(int nDataType)
{
	return nDataType >= 0 && nDataType < POLYGONMESH_DATA_TYPE_COUNT ? s_ArrayTypes[nDataType] : AT_UNKNOWN;
}

// Returns the table position of the match: AT_VECTOR3_ARRAY is found at 2, and
// DataTypeToArrayType(2) gives it back.
int ArrayTypeToDataType(int nArrayType)
{
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		if (s_ArrayTypes[t] == nArrayType)
			return t;
	}
	return -1;
}

// nIndex selects the row directly, so it must be 0 or 1.
const SubdivisionStandardAttribute_t& GetSubdivisionStandardAttribute(int nIndex)
{
	return s_SubdivisionStandard[nIndex];
}

int GetPatchValueCount(int nLevel)
{
	// Level 0 has no patch and is answered here, because the range test below would let it
	// through.
	if (nLevel == 0)
		return 0;
	if (nLevel < 0 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS)
		return -1;
	return GetSubdivisionBlockValueCount(nLevel);
}

namespace
{
CUtlSymbolLarge Intern(const char* pszText)
{
	return GetDmElementTypeSymbolMap().AddString(pszText);
}

// "%s:%i" cut to 255 characters, put together by hand.
CUtlSymbolLarge MakeStreamElementName(const char* pszName, int nSemanticIndex)
{
	char name[256];
	// The longest int, -2147483648, takes 11 characters. to_chars writes no terminator, so the
	// length comes from its end pointer.
	char digits[16];
	const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), nSemanticIndex);
	size_t nLength = 0;
	const auto append = [&](const char* p, size_t n) {
		// One byte stays reserved for the terminator. A 300-character name fills all 255 places,
		// so the colon and the index are then dropped; "texcoord" with index 1 fits whole and
		// gives "texcoord:1".
		const size_t nTake = std::min(n, sizeof(name) - 1 - nLength);
		std::memcpy(name + nLength, p, nTake);
		nLength += nTake;
	};
	append(pszName, std::strlen(pszName));
	append(":", 1);
	append(digits, size_t(end.ptr - digits));
	name[nLength] = '\0';
	return Intern(name);
}

// The standard attributes that carry one name, as a set of bits (bit k: standard attribute k), under that name's
// symbol: a table placed by the symbol's address answers a read's look-up of a stream's names in a probe or two.
struct NamedStandards_t
{
	CUtlSymbolLarge m_Name;
	uint32 m_nStandards = 0;
};
constexpr uint32 NAMED_STANDARD_SLOTS = 64;
// The first bound lets every standard attribute have its own bit in a uint32. The second keeps at
// least half the slots free, and the probe loops rely on a free slot to end.
static_assert(POLYGONMESH_STANDARD_ATTRIBUTE_COUNT <= 32 && 2 * POLYGONMESH_STANDARD_ATTRIBUTE_COUNT <= NAMED_STANDARD_SLOTS);

// Hashing the address works because an interned text has a single address. The shift by 58 leaves
// the top 6 bits of the product, a slot from 0 to 63.
uint32 NamedStandardSlot(CUtlSymbolLarge name)
{
	const uint64 address = reinterpret_cast<uintptr_t>(name.String());
	return uint32((address * 0x9E3779B97F4A7C15ull) >> 58) & (NAMED_STANDARD_SLOTS - 1);
}

// Linear probing in which an invalid symbol marks a free slot, so an invalid name is never stored.
// Attributes that share a name gather in one entry: numbers 1 and 3 under the same name give the
// mask 0b1010.
void AddNamedStandard(NamedStandards_t (&table)[NAMED_STANDARD_SLOTS], CUtlSymbolLarge name, int nStandard)
{
	if (!name.IsValid())
		return;
	for (uint32 nSlot = NamedStandardSlot(name);; nSlot = (nSlot + 1) & (NAMED_STANDARD_SLOTS - 1))
	{
		NamedStandards_t& entry = table[nSlot];
		if (!entry.m_Name.IsValid() || entry.m_Name == name)
		{
			entry.m_Name = name;
			entry.m_nStandards |= 1u << nStandard;
			return;
		}
	}
}

// Follows the same probe path as AddNamedStandard. Entries are never removed, so the first free
// slot proves the name is absent.
uint32 NamedStandards(const NamedStandards_t (&table)[NAMED_STANDARD_SLOTS], CUtlSymbolLarge name)
{
	for (uint32 nSlot = NamedStandardSlot(name);; nSlot = (nSlot + 1) & (NAMED_STANDARD_SLOTS - 1))
	{
		const NamedStandards_t& entry = table[nSlot];
		if (!entry.m_Name.IsValid())
			return 0;
		if (entry.m_Name == name)
			return entry.m_nStandards;
	}
}

struct StandardSymbols_t
{
	CUtlSymbolLarge m_Empty;
	CUtlSymbolLarge m_Data;
	CUtlSymbolLarge m_SubdivisionBinding;
	CUtlSymbolLarge m_StandardNames[POLYGONMESH_STANDARD_ATTRIBUTE_COUNT];
	CUtlSymbolLarge m_StreamNames[POLYGONMESH_STANDARD_ATTRIBUTE_COUNT];
	CUtlSymbolLarge m_SubdivisionNames[SUBDIVISION_STANDARD_ATTRIBUTE_COUNT];
	NamedStandards_t m_ByStandardName[NAMED_STANDARD_SLOTS];
	NamedStandards_t m_ByStreamName[NAMED_STANDARD_SLOTS];
};

const StandardSymbols_t& GetStandardSymbols()
{
	// The initializer of a local static runs once even when several threads arrive together, and
	// the table is const afterwards, so reading it needs no lock.
	static const StandardSymbols_t s_Symbols = [] {
		StandardSymbols_t symbols;
		symbols.m_Empty = Intern("");
		symbols.m_Data = Intern("data");
		symbols.m_SubdivisionBinding = Intern("subdivisionBinding");
		for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
		{
			symbols.m_StandardNames[k] = Intern(GetPolygonMeshStandardAttribute(k)->m_pszStandardName);
			symbols.m_StreamNames[k] = Intern(GetPolygonMeshStandardAttribute(k)->m_pszStreamName);
			AddNamedStandard(symbols.m_ByStandardName, symbols.m_StandardNames[k], k);
			AddNamedStandard(symbols.m_ByStreamName, symbols.m_StreamNames[k], k);
		}
		for (int k = 0; k < SUBDIVISION_STANDARD_ATTRIBUTE_COUNT; ++k)
			symbols.m_SubdivisionNames[k] = Intern(s_SubdivisionStandard[k].m_pszName);
		return symbols;
	}();
	return s_Symbols;
}

// A small memory of stream names, placed by a hash of the semantic name and index.
struct StreamNameEntry_t
{
	StreamNameSymbols_t m_Names;
	int m_nSemanticIndex = -1;
};
constexpr uint32 STREAM_NAME_ENTRIES = 128;

uint32 HashStreamName(const char* pszName, int nSemanticIndex)
{
	// The index seeds the hash, so one semantic name with different indices tends to spread over
	// different entries.
	uint32 nHash = 2166136261u ^ static_cast<uint32>(nSemanticIndex);
	for (const char* p = pszName; *p; ++p)
		nHash = (nHash ^ static_cast<uint8>(*p)) * 16777619u;
	return (nHash ^ (nHash >> 15)) & (STREAM_NAME_ENTRIES - 1);
}
} // namespace

CUtlSymbolLarge GetDataAttributeSymbol()
{
	return GetStandardSymbols().m_Data;
}

CUtlSymbolLarge GetSubdivisionBindingNameSymbol()
{
	return GetStandardSymbols().m_SubdivisionBinding;
}

CUtlSymbolLarge GetStandardAttributeNameSymbol(int nStandard)
{
	const StandardSymbols_t& symbols = GetStandardSymbols();
	return nStandard >= 0 && nStandard < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT ? symbols.m_StandardNames[nStandard]
																			 : symbols.m_Empty;
}

CUtlSymbolLarge GetSubdivisionStandardNameSymbol(int nIndex)
{
	const StandardSymbols_t& symbols = GetStandardSymbols();
	return nIndex >= 0 && nIndex < SUBDIVISION_STANDARD_ATTRIBUTE_COUNT ? symbols.m_SubdivisionNames[nIndex]
																		: symbols.m_Empty;
}

// The symbol selects a mask of candidates. Clearing the lowest set bit each round visits them in
// increasing order: 0b1010 yields 1, then 3. The semantic index decides only for stream names; for
// a standard name the first candidate is returned.
int FindStandardAttributeBySymbol(CUtlSymbolLarge symbol, bool bStreamName, int nSemanticIndex)
{
	if (!symbol.IsValid())
		return -1;
	const StandardSymbols_t& symbols = GetStandardSymbols();
	// The lowest-numbered standard attribute of that name (and, for a stream name, that index).
	for (uint32 nStandards = NamedStandards(bStreamName ? symbols.m_ByStreamName : symbols.m_ByStandardName, symbol);
		 nStandards != 0; nStandards &= nStandards - 1)
	{
		const int k = std::countr_zero(nStandards);
		if (!bStreamName || GetPolygonMeshStandardAttribute(k)->m_nSemanticIndex == nSemanticIndex)
			return k;
	}
	return -1;
}

StreamNameSymbols_t GetStreamNameSymbols(const char* pszSemanticName, int nSemanticIndex)
{
	// A name is looked for in a few neighbouring entries, so two names that hash alike do not keep pushing each
	// other out; a new name takes the first free one, or the first when all are taken.
	constexpr uint32 PROBES = 4;
	thread_local StreamNameEntry_t s_Entries[STREAM_NAME_ENTRIES];
	const char* pszName = pszSemanticName ? pszSemanticName : "";
	const uint32 nFirst = HashStreamName(pszName, nSemanticIndex);
	StreamNameEntry_t* pFree = nullptr;
	for (uint32 i = 0; i < PROBES; ++i)
	{
		// The mask wraps the probe round the end of the table: from entry 126 the four tried are
		// 126, 127, 0 and 1.
		StreamNameEntry_t& entry = s_Entries[(nFirst + i) & (STREAM_NAME_ENTRIES - 1)];
		if (!entry.m_Names.m_SemanticName.IsValid())
		{
			if (!pFree)
				pFree = &entry;
			continue;
		}
		// Compares the whole semantic name, not the cut element name, so long names that differ
		// only past the cut are still told apart.
		if (entry.m_nSemanticIndex == nSemanticIndex && std::strcmp(entry.m_Names.m_SemanticName.String(), pszName) == 0)
			return entry.m_Names;
	}
	StreamNameSymbols_t names{Intern(pszName), MakeStreamElementName(pszName, nSemanticIndex)};
	// Both symbols must be valid to be remembered, since an invalid semantic name is what marks an
	// entry as free.
	if (names.m_SemanticName.IsValid() && names.m_ElementName.IsValid())
		*(pFree ? pFree : &s_Entries[nFirst]) = StreamNameEntry_t{names, nSemanticIndex};
	return names;
}

CUtlSymbolLarge GetMaterialNameSymbol(const char* pszName)
{
	struct MaterialNameEntry_t
	{
		CUtlSymbolLarge m_Name;
		size_t m_nLength = 0;
	};
	constexpr uint32 MATERIAL_NAME_ENTRIES = 32;
	thread_local MaterialNameEntry_t s_Entries[MATERIAL_NAME_ENTRIES];
	// Null and empty names skip the table, so every length below is at least 1.
	if (!pszName || !*pszName)
		return DmInternString(pszName);
	const size_t nLength = std::strlen(pszName);
	// Names of one folder share their start: the length and the last bytes tell them apart.
	uint32 nHash = uint32(nLength) * 2654435761u;
	// Hashes at most the last 8 bytes: a 20-character name starts at byte 12, a 5-character one at
	// byte 0.
	for (size_t i = nLength > 8 ? nLength - 8 : 0; i < nLength; ++i)
		nHash = (nHash ^ static_cast<uint8>(pszName[i])) * 16777619u;
	MaterialNameEntry_t& entry = s_Entries[(nHash ^ (nHash >> 15)) & (MATERIAL_NAME_ENTRIES - 1)];
	// An unused entry has length 0 and fails the first test, so its unset symbol is never read.
	// Equal lengths also bound the memcmp.
	if (entry.m_nLength == nLength && std::memcmp(entry.m_Name.String(), pszName, nLength) == 0)
		return entry.m_Name;
	const CUtlSymbolLarge name = DmInternString(pszName);
	if (name.IsValid())
		entry = MaterialNameEntry_t{name, nLength};
	return name;
}

// pOwner supplies only the file id and must not be null. The new element is not attached to it;
// that is left to the caller.
CDmElement* CreateStreamElement(const CDmElement* pOwner, const StreamNameSymbols_t& names)
{
	const DmElementHandle_t handle = g_pDataModel->CreateElement(
		CDmePolygonMeshDataStream::GetStaticTypeSymbol(), names.m_ElementName, pOwner->GetFileId(), nullptr);
	return g_pDataModel->GetElement(handle);
}
} // namespace PolyMeshElements
