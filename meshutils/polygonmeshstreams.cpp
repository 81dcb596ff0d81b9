// Stream tables, subdivision block pools and packed values of the polygon mesh's data sets.
#include "polygonmeshusedslots.h"

#include <meshutils/polygonmeshstreams.h>

#include <plinth0/strtools_text.h>
#include <plinth0/utlmemorypool.h>

#include <cstring>
#include <new>
#include <type_traits>

namespace
{
const PolygonMeshStandardAttributeInfo_t s_StandardAttributes[POLYGONMESH_STANDARD_ATTRIBUTE_COUNT] = {
	{"position", "position", 0, 3},
	{"normal", "normal", 0, 1},
	{"tangent", "tangent", 0, 1},
	{"color", "color", 0, 1},
	{"texcoord", "texcoord", 0, 1},
	{"texcoord1", "texcoord", 1, 1},
	{"materialindex", "materialindex", 0, 1},
	{"blendweight0", "blendweight", 0, 1},
	{"blendweight1", "blendweight", 1, 1},
	{"blendweight2", "blendweight", 2, 1},
	{"blendweight3", "blendweight", 3, 1},
	{"blendindex0", "blendindex", 0, 1},
	{"blendindex1", "blendindex", 1, 1},
	{"blendindex2", "blendindex", 2, 1},
	{"blendindex3", "blendindex", 3, 1},
	{"textureAxisU", "textureAxisU", 0, 0},
	{"textureAxisU1", "textureAxisU", 1, 0},
	{"textureAxisV", "textureAxisV", 0, 0},
	{"textureAxisV1", "textureAxisV", 1, 0},
	{"textureScale", "textureScale", 0, 0},
	{"textureScale1", "textureScale", 1, 0},
	{"flags", "flags", 0, 3},
	{"lightmapScaleBias", "lightmapScaleBias", 0, 1},
};

// Blocks per allocation chunk of the pools of levels 1..5.
constexpr int s_StreamBlocksPerChunk[POLYGONMESH_SUBDIVISION_LEVELS] = {2048, 1024, 512, 256, 128};
const char* const s_StreamPoolNames[POLYGONMESH_SUBDIVISION_LEVELS] = {
	"Polygon Mesh Data Pool - level 1",
	"Polygon Mesh Data Pool - level 2",
	"Polygon Mesh Data Pool - level 3",
	"Polygon Mesh Data Pool - level 4",
	"Polygon Mesh Data Pool - level 5",
};

// The equality of Z_stricmp_fast (ASCII letters case-blind), here where it inlines into the table's searches. Names
// of one family share long prefixes of the same case ("textureAxisU", "textureAxisV", "textureScale"): equal bytes
// pass without the case folding.
bool NamesEqualIgnoringCase(const char* pa, const char* pb)
{
	for (;; ++pa, ++pb)
	{
		const char ca = *pa;
		const char cb = *pb;
		if (ca == cb)
		{
			if (!ca)
				return true;
			continue;
		}
		if (Z_ToLowerAscii(ca) != Z_ToLowerAscii(cb))
			return false;
	}
}

// The entry in use of that name (ignoring case) and semantic index, -1 when none: the search of a declaration for its
// duplicate and of a look-up by name. Most entries are unused, of another semantic index or of another first letter,
// and those are passed over without a comparison of the names.
int FindNamedEntry(const PolygonMeshStreamTable_t& table, const char* pszName, int nSemanticIndex)
{
	if (nSemanticIndex < 0 || nSemanticIndex > 0xFF)
		return -1;
	const uint8 nSemantic = static_cast<uint8>(nSemanticIndex);
	const char* pszSought = pszName ? pszName : "";
	const char cFirst = Z_ToLowerAscii(*pszSought);
	static_assert(POLYGONMESH_STREAM_SLOTS == 6);
	for (int nFirst = 0; nFirst < POLYGONMESH_STREAM_ENTRIES; nFirst += POLYGONMESH_STREAM_SLOTS)
	{
		// A data type without streams, common in every table, is passed over as a whole.
		const PolygonMeshStreamInfo_t* pInfo = &table.m_Info[nFirst];
		if ((pInfo[0].m_bInUse | pInfo[1].m_bInUse | pInfo[2].m_bInUse | pInfo[3].m_bInUse | pInfo[4].m_bInUse |
				pInfo[5].m_bInUse) == 0)
			continue;
		for (int i = nFirst; i < nFirst + POLYGONMESH_STREAM_SLOTS; ++i)
		{
			const PolygonMeshStreamInfo_t& info = table.m_Info[i];
			if (!info.m_bInUse || info.m_nSemanticIndex != nSemantic)
				continue;
			// The first letters are compared already: a match goes on from the second (an empty name is whole).
			const char* pszEntry = table.m_Names[i].Get();
			if (Z_ToLowerAscii(*pszEntry) == cFirst && (!cFirst || NamesEqualIgnoringCase(pszEntry + 1, pszSought + 1)))
				return i;
		}
	}
	return -1;
}
} // namespace

int GetPolygonMeshDataTypeComponents(int nDataType)
{
	static constexpr int s_Components[POLYGONMESH_DATA_TYPE_COUNT] = {1, 2, 3, 4, 1};
	return nDataType >= 0 && nDataType < POLYGONMESH_DATA_TYPE_COUNT ? s_Components[nDataType] : 0;
}

const PolygonMeshStandardAttributeInfo_t* GetPolygonMeshStandardAttribute(int nIndex)
{
	return nIndex >= 0 && nIndex < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT ? &s_StandardAttributes[nIndex] : nullptr;
}

const PolygonMeshStreamInfo_t& GetInvalidPolygonMeshStreamInfo()
{
	static const PolygonMeshStreamInfo_t s_Invalid{};
	return s_Invalid;
}

int GetSubdivisionBlockValueCount(int nLevel)
{
	if (nLevel < 1 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS)
		return 0;
	const int nSide = (1 << (nLevel - 1)) + 1;
	return nSide * nSide;
}

// ---- Stream table ----

void PolygonMeshStreamTable_t::Reset()
{
	// Most entries are unnamed, with nothing to give back; the descriptors are plain data and go back in one block.
	static const PolygonMeshStreamInfo_t s_Unused[POLYGONMESH_STREAM_ENTRIES] = {};
	static_assert(std::is_trivially_copyable_v<PolygonMeshStreamInfo_t>);
	for (CUtlString& name : m_Names)
	{
		if (name.Access())
			name.Purge();
	}
	std::memcpy(static_cast<void*>(m_Info), s_Unused, sizeof(m_Info));
	for (PolygonMeshStreamId_t& id : m_StandardIds)
		id = POLYGONMESH_INVALID_STREAM;
	m_nInterleavedSize = 0;
	++m_nRevision;
}

void PolygonMeshStreamTable_t::CopyFrom(const PolygonMeshStreamTable_t& other)
{
	if (this == &other)
		return;
	// Most entries are unnamed on both sides, and a copy onto a table of the same streams finds its names in place:
	// only a name that differs is given back or set anew. A null name and an empty one stay distinct.
	for (int i = 0; i < POLYGONMESH_STREAM_ENTRIES; ++i)
	{
		CUtlString& name = m_Names[i];
		const CUtlString& from = other.m_Names[i];
		if (from.IsNull())
		{
			if (!name.IsNull())
				name.Purge();
		}
		else if (name.IsNull() || std::strcmp(name.Get(), from.Get()) != 0)
		{
			name.Set(from.Get());
		}
	}
	static_assert(std::is_trivially_copyable_v<PolygonMeshStreamInfo_t>);
	std::memcpy(static_cast<void*>(m_Info), other.m_Info, sizeof(m_Info));
	std::memcpy(m_StandardIds, other.m_StandardIds, sizeof(m_StandardIds));
	m_nRevision = other.m_nRevision;
	UpdateInterleavedOffsets();
}

PolygonMeshStreamId_t PolygonMeshStreamTable_t::AddStream(int nDataType, const char* pszName, int nSemanticIndex,
	int nVertexBufferLocation, int nDataStateFlags, const void* pDefaultValue, int nStandardAttribute)
{
	const PolygonMeshStreamId_t id = AddStreamKeepingOffsets(nDataType, pszName, nSemanticIndex, nVertexBufferLocation,
		nDataStateFlags, pDefaultValue, nStandardAttribute);
	if (id != POLYGONMESH_INVALID_STREAM)
		UpdateInterleavedOffsets();
	return id;
}

PolygonMeshStreamId_t PolygonMeshStreamTable_t::AddStreamKeepingOffsets(int nDataType, const char* pszName,
	int nSemanticIndex, int nVertexBufferLocation, int nDataStateFlags, const void* pDefaultValue, int nStandardAttribute)
{
	if (!pszName || nSemanticIndex < 0 || nDataType < 0 || nDataType >= POLYGONMESH_DATA_TYPE_COUNT)
		return POLYGONMESH_INVALID_STREAM;
	if (FindNamedEntry(*this, pszName, nSemanticIndex) >= 0)
		return POLYGONMESH_INVALID_STREAM;
	int nSlot = 0;
	while (nSlot < POLYGONMESH_STREAM_SLOTS && m_Info[EntryIndex(nDataType, nSlot)].m_bInUse)
		++nSlot;
	if (nSlot == POLYGONMESH_STREAM_SLOTS)
		return POLYGONMESH_INVALID_STREAM;
	const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(nDataType, nSlot);
	if (nStandardAttribute != -1)
	{
		if (nStandardAttribute < 0 || nStandardAttribute >= POLYGONMESH_STANDARD_ATTRIBUTE_COUNT ||
			m_StandardIds[nStandardAttribute] != POLYGONMESH_INVALID_STREAM)
			return POLYGONMESH_INVALID_STREAM;
		m_StandardIds[nStandardAttribute] = id;
	}
	const int nEntry = EntryIndex(nDataType, nSlot);
	PolygonMeshStreamInfo_t& info = m_Info[nEntry];
	info = PolygonMeshStreamInfo_t{};
	info.m_bInUse = 1;
	info.m_nSemanticIndex = static_cast<uint8>(nSemanticIndex);
	info.m_nVertexBufferLocation = nVertexBufferLocation;
	info.m_nDataStateFlags = nDataStateFlags;
	if (pDefaultValue)
		std::memcpy(info.m_DefaultValue, pDefaultValue, sizeof(uint32) * GetPolygonMeshDataTypeComponents(nDataType));
	m_Names[nEntry].Set(pszName);
	++m_nRevision;
	return id;
}

void PolygonMeshStreamTable_t::UpdateInterleavedOffsets()
{
	// Every declaration and table copy comes here: the value sizes are read from a table at hand.
	static constexpr int s_ValueSizes[POLYGONMESH_DATA_TYPE_COUNT] = {4, 8, 12, 16, 4};
	int nTotal = 0;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		const int nValueSize = s_ValueSizes[nType];
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			PolygonMeshStreamInfo_t& info = m_Info[EntryIndex(nType, nSlot)];
			if (info.m_bInUse)
			{
				info.m_nInterleavedOffset = nTotal;
				nTotal += nValueSize;
			}
			else
			{
				info.m_nInterleavedOffset = -1;
			}
		}
	}
	m_nInterleavedSize = nTotal;
}

const PolygonMeshStreamInfo_t* PolygonMeshStreamTable_t::GetEntry(PolygonMeshStreamId_t id) const
{
	const int nType = GetStreamDataType(id);
	const int nSlot = GetStreamSlot(id);
	if (nType >= POLYGONMESH_DATA_TYPE_COUNT || nSlot >= POLYGONMESH_STREAM_SLOTS)
		return nullptr;
	return &m_Info[EntryIndex(nType, nSlot)];
}

const char* PolygonMeshStreamTable_t::GetName(PolygonMeshStreamId_t id) const
{
	const int nType = GetStreamDataType(id);
	const int nSlot = GetStreamSlot(id);
	if (nType >= POLYGONMESH_DATA_TYPE_COUNT || nSlot >= POLYGONMESH_STREAM_SLOTS)
		return nullptr;
	return m_Names[EntryIndex(nType, nSlot)].Get();
}

PolygonMeshStreamId_t PolygonMeshStreamTable_t::FindStream(const char* pszName, int nSemanticIndex) const
{
	// No name asks for no stream: it must not find one declared with the empty name.
	if (!pszName)
		return POLYGONMESH_INVALID_STREAM;
	const int nEntry = FindNamedEntry(*this, pszName, nSemanticIndex);
	return nEntry < 0 ? POLYGONMESH_INVALID_STREAM
	                  : MakePolygonMeshStreamId(nEntry / POLYGONMESH_STREAM_SLOTS, nEntry % POLYGONMESH_STREAM_SLOTS);
}

PolygonMeshStreamId_t PolygonMeshStreamTable_t::GetStandardStream(int nStandardAttribute) const
{
	if (nStandardAttribute < 0 || nStandardAttribute >= POLYGONMESH_STANDARD_ATTRIBUTE_COUNT)
		return POLYGONMESH_INVALID_STREAM;
	return m_StandardIds[nStandardAttribute];
}

// ---- Subdivision block pools ----

CPolygonMeshDataPoolSet::CPolygonMeshDataPoolSet(int nDataType)
	: m_nDataType(nDataType), m_nValueSize(4 * GetPolygonMeshDataTypeComponents(nDataType))
{
}

CPolygonMeshDataPoolSet::~CPolygonMeshDataPoolSet()
{
	if (!m_pPools)
		return;
	// The blocks still held go back first, so the pools' own count at their end reports only lost blocks.
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		for (void* pBlock : m_Blocks[nSlot])
			FreeBlock(pBlock);
	}
	for (int i = POLYGONMESH_SUBDIVISION_LEVELS - 1; i >= 0; --i)
		m_pPools[i].~CUtlMemoryPoolBase();
	::operator delete(m_pPools);
}

// Most meshes never subdivide: the pools are made when the first block is asked for.
CUtlMemoryPoolBase& CPolygonMeshDataPoolSet::GetPool(int nLevel)
{
	if (!m_pPools)
	{
		m_pPools = static_cast<CUtlMemoryPoolBase*>(::operator new(sizeof(CUtlMemoryPoolBase) * POLYGONMESH_SUBDIVISION_LEVELS));
		for (int i = 0; i < POLYGONMESH_SUBDIVISION_LEVELS; ++i)
		{
			const int nBlockSize = 4 + m_nValueSize * GetSubdivisionBlockValueCount(i + 1);
			::new (&m_pPools[i]) CUtlMemoryPoolBase(nBlockSize, s_StreamBlocksPerChunk[i], CUtlMemoryPoolBase::GROW_SLOW, 4, s_StreamPoolNames[i]);
		}
	}
	return m_pPools[nLevel - 1];
}

void* CPolygonMeshDataPoolSet::AllocateBlock(int nLevel)
{
	if (nLevel < 1 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS)
		return nullptr;
	int32* pWord = static_cast<int32*>(GetPool(nLevel).AllocZero());
	if (!pWord)
		return nullptr;
	*pWord = nLevel;
	return pWord + 1;
}

void CPolygonMeshDataPoolSet::FreeBlock(void* pBlock)
{
	if (!pBlock)
		return;
	int32* pWord = static_cast<int32*>(pBlock) - 1;
	const int nLevel = *pWord;
	if (m_pPools && nLevel >= 1 && nLevel <= POLYGONMESH_SUBDIVISION_LEVELS && m_pPools[nLevel - 1].IsAllocationWithinPool(pWord))
		m_pPools[nLevel - 1].Free(pWord);
}

bool CPolygonMeshDataPoolSet::SetSlotUsed(int nSlot, bool bUsed)
{
	if (nSlot < 0 || nSlot >= POLYGONMESH_STREAM_SLOTS || (m_bUsed[nSlot] != 0) == bUsed)
		return false;
	if (!bUsed)
	{
		for (void* pBlock : m_Blocks[nSlot])
			FreeBlock(pBlock);
		m_Blocks[nSlot].Purge();
	}
	else
	{
		m_Blocks[nSlot].SetCount(m_nCount);
		for (int i = 0; i < m_nCount; ++i)
			m_Blocks[nSlot][i] = nullptr;
	}
	m_bUsed[nSlot] = bUsed ? 1 : 0;
	return true;
}

int CPolygonMeshDataPoolSet::GetAllocatedBlockCount(int nLevel) const
{
	if (!m_pPools || nLevel < 1 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS)
		return 0;
	return m_pPools[nLevel - 1].Count();
}

int CPolygonMeshDataPoolSet::AppendElement()
{
	PolygonMeshUsedSlots::ForEachUsedSlot(m_bUsed, [this](int nSlot) {
		CUtlVector<void*>& blocks = m_Blocks[nSlot];
		blocks.Emplace(blocks.Count(), m_pDefault[nSlot]);
	});
	return m_nCount++;
}

void CPolygonMeshDataPoolSet::RemoveElement(int nElement)
{
	// The element's blocks go back to their pools; the last element's pointers move into its place.
	PolygonMeshUsedSlots::ForEachUsedSlot(m_bUsed, [&](int nSlot) {
		CUtlVector<void*>& blocks = m_Blocks[nSlot];
		FreeBlock(blocks[nElement]);
		blocks.FastRemove(nElement);
	});
	--m_nCount;
}

void CPolygonMeshDataPoolSet::FreeElementBlocks(int nElement)
{
	PolygonMeshUsedSlots::ForEachUsedSlot(m_bUsed, [&](int nSlot) {
		void*& pBlock = m_Blocks[nSlot][nElement];
		FreeBlock(pBlock);
		pBlock = nullptr;
	});
}

void CPolygonMeshDataPoolSet::CopyElementFrom(int nDest, const CPolygonMeshDataPoolSet& other, int nFrom)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!m_bUsed[nSlot])
			continue;
		// A slot the source lacks has no values for the copied element: its old block goes.
		const void* pFrom = other.m_bUsed[nSlot] ? other.m_Blocks[nSlot][nFrom] : nullptr;
		void*& pDest = m_Blocks[nSlot][nDest];
		if (pDest == pFrom)
			continue; // an element copied onto itself keeps its block
		FreeBlock(pDest);
		pDest = nullptr;
		const int nLevel = pFrom ? GetBlockLevel(pFrom) : 0;
		if (nLevel >= 1 && nLevel <= POLYGONMESH_SUBDIVISION_LEVELS)
		{
			pDest = AllocateBlock(nLevel);
			if (pDest)
				std::memcpy(pDest, pFrom, static_cast<size_t>(m_nValueSize) * GetSubdivisionBlockValueCount(nLevel));
		}
	}
}

namespace
{
// Resamples a block of one level into a block of another: a coarser target takes every s-th sample, a finer
// one the bilinear interpolation inside each source cell (ints truncate each product toward zero).
template <class T>
void ResampleBlock(T* pTarget, int nTargetLevel, const T* pFrom, int nFromLevel, int nComponents)
{
	const int ks = 1 << (nFromLevel - 1), kd = 1 << (nTargetLevel - 1);
	const auto from = [&](int i, int j, int c) { return pFrom[(size_t(i) * size_t(ks + 1) + size_t(j)) * size_t(nComponents) + size_t(c)]; };
	const auto target = [&](int i, int j, int c) -> T& { return pTarget[(size_t(i) * size_t(kd + 1) + size_t(j)) * size_t(nComponents) + size_t(c)]; };
	if (ks == kd)
	{
		memcpy(pTarget, pFrom, sizeof(T) * size_t(ks + 1) * size_t(ks + 1) * size_t(nComponents));
		return;
	}
	if (kd < ks)
	{
		const int nStep = ks / kd;
		for (int i = 0; i <= kd; ++i)
			for (int j = 0; j <= kd; ++j)
				for (int c = 0; c < nComponents; ++c)
					target(i, j, c) = from(i * nStep, j * nStep, c);
		return;
	}
	const int r = kd / ks;
	const float t = 1.0f / float(r);
	for (int i = 0; i < ks; ++i)
		for (int j = 0; j < ks; ++j)
			for (int k = 0; k <= r; ++k)
				for (int l = 0; l <= r; ++l)
					for (int c = 0; c < nComponents; ++c)
					{
						const T a = from(i, j, c), b = from(i + 1, j, c), d = from(i, j + 1, c), e = from(i + 1, j + 1, c);
						const T left = a + T((b - a) * (float(k) * t));
						const T right = d + T((e - d) * (float(k) * t));
						target(i * r + k, j * r + l, c) = left + T((right - left) * (float(l) * t));
					}
}
} // namespace

void CPolygonMeshDataPoolSet::SetElementLevel(int nElement, int nLevel)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!m_bUsed[nSlot])
			continue;
		void*& pBlock = m_Blocks[nSlot][nElement];
		if (pBlock && GetBlockLevel(pBlock) == nLevel)
			continue;
		void* pNew = AllocateBlock(nLevel);
		const int nOldLevel = pBlock ? GetBlockLevel(pBlock) : 0;
		// The samples a record already had are kept, resampled to the new level.
		if (pNew && nOldLevel >= 1 && nOldLevel <= POLYGONMESH_SUBDIVISION_LEVELS)
		{
			if (m_nDataType == POLYGONMESH_DATA_INT)
				ResampleBlock(static_cast<int*>(pNew), nLevel, static_cast<const int*>(pBlock), nOldLevel, 1);
			else
				ResampleBlock(static_cast<float*>(pNew), nLevel, static_cast<const float*>(pBlock), nOldLevel, m_nValueSize / 4);
		}
		FreeBlock(pBlock);
		pBlock = pNew;
	}
}

void CPolygonMeshDataPoolSet::Reserve(int n)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (m_bUsed[nSlot] && m_Blocks[nSlot].NumAllocated() < n && !m_Blocks[nSlot].IsExternallyAllocated())
			m_Blocks[nSlot].EnsureCapacityExact(n);
	}
}

void CPolygonMeshDataPoolSet::CopyFrom(const CPolygonMeshDataPoolSet& other)
{
	if (this == &other)
		return;
	Clear();
	m_nCount = other.m_nCount;
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		m_bUsed[nSlot] = other.m_bUsed[nSlot];
		m_bChanged[nSlot] = 0;
		if (!m_bUsed[nSlot])
			continue;
		m_Blocks[nSlot].SetCount(m_nCount);
		for (int i = 0; i < m_nCount; ++i)
		{
			const void* pFrom = other.m_Blocks[nSlot][i];
			const int nLevel = pFrom ? GetBlockLevel(pFrom) : 0;
			void* pBlock = AllocateBlock(nLevel);
			if (pBlock)
				std::memcpy(pBlock, pFrom, static_cast<size_t>(m_nValueSize) * GetSubdivisionBlockValueCount(nLevel));
			m_Blocks[nSlot][i] = pBlock;
		}
	}
}

void CPolygonMeshDataPoolSet::AppendFrom(const CPolygonMeshDataPoolSet& other, const int* pOtherSlot)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!m_bUsed[nSlot])
			continue;
		const int nOther = pOtherSlot ? pOtherSlot[nSlot] : -1;
		const bool bMatched = nOther >= 0 && nOther < POLYGONMESH_STREAM_SLOTS && other.m_bUsed[nOther];
		for (int i = 0; i < other.m_nCount; ++i)
		{
			const void* pFrom = bMatched ? other.m_Blocks[nOther][i] : nullptr;
			const int nLevel = pFrom ? GetBlockLevel(pFrom) : 0;
			void* pBlock = AllocateBlock(nLevel);
			if (pBlock)
				std::memcpy(pBlock, pFrom, static_cast<size_t>(m_nValueSize) * GetSubdivisionBlockValueCount(nLevel));
			m_Blocks[nSlot].AddToTail(pBlock);
		}
	}
	m_nCount += other.m_nCount;
}

void CPolygonMeshDataPoolSet::Clear()
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		for (int i = 0; i < m_Blocks[nSlot].Count(); ++i)
			m_Blocks[nSlot][i] = nullptr;
		m_Blocks[nSlot].RemoveAll();
	}
	for (int i = 0; m_pPools && i < POLYGONMESH_SUBDIVISION_LEVELS; ++i)
		m_pPools[i].Clear();
	m_nCount = 0;
}

// ---- Packed values ----

CPolygonMeshPackedValues::~CPolygonMeshPackedValues()
{
	// Most records fit the inline buffer and have nothing to give back.
	if (m_pHeap)
		Release();
}

void CPolygonMeshPackedValues::Release()
{
	delete[] m_pHeap;
	m_pHeap = nullptr;
	m_nSize = 0;
}

void CPolygonMeshPackedValues::SetLayout(const PolygonMeshStreamTable_t* pLayout)
{
	m_pLayout = pLayout;
	if (!pLayout)
		return;
	Release();
	m_nSize = pLayout->m_nInterleavedSize;
	if (m_nSize > static_cast<int>(sizeof(m_Inline)))
		m_pHeap = new uint8[static_cast<size_t>(m_nSize)]();
	else
		std::memset(m_Inline, 0, sizeof(m_Inline));
}

const void* CPolygonMeshPackedValues::GetValue(int nDataType, int nSlot) const
{
	if (!m_pLayout || nDataType < 0 || nDataType >= POLYGONMESH_DATA_TYPE_COUNT || nSlot < 0 || nSlot >= POLYGONMESH_STREAM_SLOTS)
		return nullptr;
	const int nOffset = m_pLayout->m_Info[PolygonMeshStreamTable_t::EntryIndex(nDataType, nSlot)].m_nInterleavedOffset;
	if (nOffset < 0 || nOffset + 4 * GetPolygonMeshDataTypeComponents(nDataType) > m_nSize)
		return nullptr;
	return Base() + nOffset;
}

void* CPolygonMeshPackedValues::GetValue(int nDataType, int nSlot)
{
	return const_cast<void*>(static_cast<const CPolygonMeshPackedValues*>(this)->GetValue(nDataType, nSlot));
}
