// Stream layouts of a data set: listing, comparing, taking over and extending them, and the whole-array set-up
// a builder uses (layout reset, record count, bulk values).
#include "polygonmesh_internal.h"

#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

using namespace PolygonMeshInternal;

namespace
{
bool NamesMatch(const CUtlString& a, const CUtlString& b)
{
	return Z_stricmp_fast(a.Get(), b.Get()) == 0;
}

// First entry of any type and slot (in use or not) with that semantic index and name; -1 when none.
int FindCounterpart(const PolygonMeshStreamTable_t& table, const CUtlString& name, uint8 nSemanticIndex)
{
	for (int e = 0; e < POLYGONMESH_STREAM_ENTRIES; ++e)
	{
		if (table.m_Info[e].m_nSemanticIndex == nSemanticIndex && NamesMatch(table.m_Names[e], name))
			return e;
	}
	return -1;
}

bool HasBinding(const PolygonMeshStreamInfo_t& info)
{
	return info.m_nSubdivisionBindingKind != 0 || info.m_nBindingTargetDataType != 0xFF || info.m_nBindingTargetSlot != 0xFF;
}

// Appends elements up to a count of n, each a copy of value, writing each once (a default-made element would be
// written twice); a longer vector is cut to n.
template <class T>
void GrowFilled(CUtlVector<T>& values, int n, const T& value)
{
	const int nOld = values.Count();
	if (n <= nOld)
	{
		values.SetCount(n);
		return;
	}
	if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>)
	{
		values.AddMultipleToTailUninitialized(n - nOld);
		std::fill(values.Base() + nOld, values.Base() + n, value);
	}
	else
	{
		values.SetCount(n);
		for (int i = nOld; i < n; ++i)
			values[i] = value;
	}
}

// Every element a copy of value, n of them.
template <class T>
void SetCountFilled(CUtlVector<T>& values, int n, const T& value)
{
	values.RemoveAll();
	GrowFilled(values, n, value);
}

template <class T>
void ResizeTyped(PolygonMeshTypedStreams_t<T>& block, int n)
{
	block.m_nCount = n;
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		if (block.m_bUsed[s])
			GrowFilled(block.m_Values[s], n, block.m_Default[s]);
	}
}

template <class T>
bool SetSlotFromLayout(PolygonMeshTypedStreams_t<T>& block, int nSlot, const PolygonMeshStreamInfo_t& info)
{
	T value{};
	static_assert(sizeof(T) <= sizeof(info.m_DefaultValue));
	memcpy(&value, info.m_DefaultValue, sizeof(T));
	return block.SetStreamUsed(nSlot, info.m_bInUse != 0, &value);
}

template <class T>
bool CopyValuesIntoSlot(CPolygonMeshComponentData& data, PolygonMeshTypedStreams_t<T>& block, const CUtlVector<T>& values,
	PolygonMeshStreamId_t id)
{
	const int nSlot = GetStreamSlot(id);
	if (id >= 0xFF00 || nSlot >= POLYGONMESH_STREAM_SLOTS || !block.m_bUsed[nSlot])
		return false;
	const int nCount = data.GetElementCount();
	if (values.Count() < nCount)
		return false;
	block.m_Values[nSlot].CopyArray(values.Base(), nCount);
	data.BumpChangeCounters(data.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(GetStreamDataType(id), nSlot)].m_nDataStateFlags);
	return true;
}

// Adds the descriptor of another table's entry to this table; 0xFFFF when it cannot be added.
PolygonMeshStreamId_t AddDescriptorFrom(PolygonMeshStreamTable_t& table, const PolygonMeshStreamTable_t& other, int nType, int nSlot)
{
	const int e = PolygonMeshStreamTable_t::EntryIndex(nType, nSlot);
	const PolygonMeshStreamInfo_t& info = other.m_Info[e];
	const PolygonMeshStreamId_t otherId = MakePolygonMeshStreamId(nType, nSlot);
	int nStandard = -1;
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT && nStandard < 0; ++k)
	{
		if (other.m_StandardIds[k] == otherId)
			nStandard = k;
	}
	const int nSemantic = info.m_nSemanticIndex == 0xFF ? -1 : info.m_nSemanticIndex;
	return table.AddStream(nType, other.m_Names[e].Get(), nSemantic, info.m_nVertexBufferLocation, info.m_nDataStateFlags,
		info.m_DefaultValue, nStandard);
}

bool AddMissingFromTable(PolygonMeshStreamTable_t& table, const PolygonMeshStreamTable_t& other)
{
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			const int e = PolygonMeshStreamTable_t::EntryIndex(t, s);
			const PolygonMeshStreamInfo_t& info = other.m_Info[e];
			if (!info.m_bInUse)
				continue;
			int nMatch = info.m_nSemanticIndex != 0xFF ? FindCounterpart(table, other.m_Names[e], info.m_nSemanticIndex) : -1;
			if (nMatch < 0)
			{
				const PolygonMeshStreamId_t id = AddDescriptorFrom(table, other, t, s);
				if (id == POLYGONMESH_INVALID_STREAM)
					return false;
				nMatch = PolygonMeshStreamTable_t::EntryIndex(GetStreamDataType(id), GetStreamSlot(id));
			}
			PolygonMeshStreamInfo_t& mine = table.m_Info[nMatch];
			if (!HasBinding(mine))
			{
				mine.m_nSubdivisionBindingKind = info.m_nSubdivisionBindingKind;
				mine.m_nBindingTargetDataType = info.m_nBindingTargetDataType;
				mine.m_nBindingTargetSlot = info.m_nBindingTargetSlot;
			}
		}
	}
	return true;
}
} // namespace

void CPolygonMeshComponentData::GetStreamIds(CUtlVector<PolygonMeshStreamId_t>& out) const
{
	int nUsed = 0;
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			nUsed += IsSlotUsed(*this, t, s) ? 1 : 0;
	out.EnsureCapacity(nUsed);
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			if (IsSlotUsed(*this, t, s))
				out.AddToTail(MakePolygonMeshStreamId(t, s));
		}
	}
}

void CPolygonMeshComponentData::GetStreamLayout(int nDataType, PolygonMeshStreamLayout_t& out) const
{
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		out.m_pInfo[s] = nullptr;
		out.m_nSemanticIndex[s] = -1;
		if (nDataType < 0 || nDataType >= POLYGONMESH_DATA_TYPE_COUNT)
			continue;
		const PolygonMeshStreamInfo_t& info = m_Table.m_Info[PolygonMeshStreamTable_t::EntryIndex(nDataType, s)];
		if (!info.m_bInUse)
			continue;
		out.m_pInfo[s] = &info;
		out.m_nSemanticIndex[s] = info.m_nSemanticIndex == 0xFF ? -1 : info.m_nSemanticIndex;
	}
}

namespace
{
// True when some stream in use in the other table can be neither matched here nor placed in a free slot.
bool TablesConflict(const PolygonMeshStreamTable_t& table, const PolygonMeshStreamTable_t& otherTable)
{
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		int nFree = 0;
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			nFree += table.m_Info[PolygonMeshStreamTable_t::EntryIndex(t, s)].m_bInUse ? 0 : 1;
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			const int e = PolygonMeshStreamTable_t::EntryIndex(t, s);
			const PolygonMeshStreamInfo_t& incoming = otherTable.m_Info[e];
			if (!incoming.m_bInUse)
				continue;
			const int nMatch =
				incoming.m_nSemanticIndex != 0xFF ? FindCounterpart(table, otherTable.m_Names[e], incoming.m_nSemanticIndex) : -1;
			if (nMatch < 0)
			{
				if (nFree <= 0)
					return true;
				--nFree;
				continue;
			}
			if (nMatch / POLYGONMESH_STREAM_SLOTS != t)
				return true;
			const PolygonMeshStreamInfo_t& mine = table.m_Info[nMatch];
			if (mine.m_nVertexBufferLocation != incoming.m_nVertexBufferLocation || mine.m_nDataStateFlags != incoming.m_nDataStateFlags)
				return true;
			if (HasBinding(mine) && HasBinding(incoming) &&
				(mine.m_nSubdivisionBindingKind != incoming.m_nSubdivisionBindingKind ||
					mine.m_nBindingTargetDataType != incoming.m_nBindingTargetDataType))
				return true;
		}
	}
	return false;
}
} // namespace

bool CPolygonMeshComponentData::StreamLayoutConflicts(const CPolygonMeshComponentData& other) const
{
	return TablesConflict(m_Table, other.m_Table);
}

bool CPolygonMeshComponentData::SubdivisionLayoutConflicts(const CPolygonMeshComponentData& other) const
{
	return TablesConflict(m_SubdivisionTable, other.m_SubdivisionTable);
}

void CPolygonMeshComponentData::SetStreamLayout(const PolygonMeshStreamTable_t& layout)
{
	if (&layout != &m_Table)
		m_Table.CopyFrom(layout);
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			const PolygonMeshStreamInfo_t& info = m_Table.m_Info[PolygonMeshStreamTable_t::EntryIndex(t, s)];
			bool bChanged = false;
			switch (t)
			{
			case POLYGONMESH_DATA_FLOAT:
				bChanged = SetSlotFromLayout(m_Floats, s, info);
				break;
			case POLYGONMESH_DATA_VEC2:
				bChanged = SetSlotFromLayout(m_Vec2, s, info);
				break;
			case POLYGONMESH_DATA_VEC3:
				bChanged = SetSlotFromLayout(m_Vec3, s, info);
				break;
			case POLYGONMESH_DATA_VEC4:
				bChanged = SetSlotFromLayout(m_Vec4, s, info);
				break;
			default:
				bChanged = SetSlotFromLayout(m_Ints, s, info);
				break;
			}
			if (bChanged)
				BumpChangeCounters(3);
		}
	}
	BumpChangeCounters(3);
}

bool CPolygonMeshComponentData::AddMissingStreams(const CPolygonMeshComponentData& other)
{
	if (StreamLayoutConflicts(other))
		return false;
	const bool bAdded = AddMissingFromTable(m_Table, other.m_Table);
	if (bAdded)
		m_Table.UpdateInterleavedOffsets();
	return bAdded;
}

bool CPolygonMeshComponentData::AddMissingSubdivisionStreams(const CPolygonMeshComponentData& other)
{
	if (!m_bFaceVertex)
		return false;
	const bool bAdded = AddMissingFromTable(m_SubdivisionTable, other.m_SubdivisionTable);
	if (bAdded)
		m_SubdivisionTable.UpdateInterleavedOffsets();
	return bAdded;
}

void CPolygonMeshComponentData::ResetLayout()
{
	m_Table.Reset();
}

void CPolygonMeshComponentData::ResetSubdivisionLayout()
{
	if (!m_bFaceVertex)
		return;
	m_SubdivisionTable.Reset();
}

void CPolygonMeshComponentData::SetRecordCount(int n)
{
	if (n < 0)
		n = 0;
	if (m_pPoolSets)
	{
		for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
		{
			CPolygonMeshDataPoolSet& pools = m_pPoolSets[t];
			for (int e = 0; e < pools.m_nCount; ++e)
				pools.FreeElementBlocks(e);
			pools.m_nCount = n;
			for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			{
				if (!pools.m_bUsed[s])
					continue;
				SetCountFilled(pools.m_Blocks[s], n, static_cast<void*>(nullptr));
			}
		}
	}
	ResizeTyped(m_Floats, n);
	ResizeTyped(m_Vec2, n);
	ResizeTyped(m_Vec3, n);
	ResizeTyped(m_Vec4, n);
	ResizeTyped(m_Ints, n);
	SetCountFilled(m_Owners, n, m_hKind);
	BumpChangeCounters(3);
	if (IsFaceVertexData())
	{
		m_nSubdividedElements = 0;
		SetCountFilled(m_SubdivisionLevels, n, uint8(0));
	}
}

bool CPolygonMeshComponentData::SetIntStreamValues(const CUtlVector<int>& values, PolygonMeshStreamId_t id)
{
	if (GetStreamDataType(id) != POLYGONMESH_DATA_INT)
		return false;
	return CopyValuesIntoSlot(*this, m_Ints, values, id);
}

bool CPolygonMeshComponentData::SetVec2DStreamValues(const CUtlVector<Vector2D>& values, PolygonMeshStreamId_t id)
{
	if (GetStreamDataType(id) != POLYGONMESH_DATA_VEC2)
		return false;
	return CopyValuesIntoSlot(*this, m_Vec2, values, id);
}

PolygonMeshStreamId_t CPolygonMeshComponentData::GetBoundSubdivisionStream(PolygonMeshStreamId_t id) const
{
	const PolygonMeshStreamInfo_t* pInfo = m_Table.GetEntry(id);
	if (!pInfo || !pInfo->m_bInUse || pInfo->m_nSubdivisionBindingKind != 0)
		return POLYGONMESH_INVALID_STREAM;
	return static_cast<PolygonMeshStreamId_t>(pInfo->m_nBindingTargetDataType | (pInfo->m_nBindingTargetSlot << 8));
}
