// Finding and removing streams of a data array: the removal frees the slot for a later stream of any name, so the
// descriptor goes back to a free slot's state and every reference to the stream goes with it.
#include <mapdoclib/meshes/dravikmeshstreams.h>

#include <plinth0/strtools_text.h>

namespace
{
PolygonMeshStreamId_t FindInTable(const PolygonMeshStreamTable_t& table, const char* pszName, int nSemanticIndex)
{
	if (!pszName || !*pszName || nSemanticIndex < 0)
		return POLYGONMESH_INVALID_STREAM;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			const int nEntry = PolygonMeshStreamTable_t::EntryIndex(nType, nSlot);
			const PolygonMeshStreamInfo_t& info = table.m_Info[nEntry];
			const char* pszStream = table.m_Names[nEntry].Get();
			if (info.m_bInUse && info.m_nSemanticIndex == nSemanticIndex &&
			    !Z_stricmp_fast(pszStream ? pszStream : "", pszName))
				return MakePolygonMeshStreamId(nType, nSlot);
		}
	}
	return POLYGONMESH_INVALID_STREAM;
}

// The descriptor of a free slot; the name and the standard ids naming it go too.
bool ResetTableEntry(PolygonMeshStreamTable_t& table, PolygonMeshStreamId_t id)
{
	const int nType = GetStreamDataType(id);
	const int nSlot = GetStreamSlot(id);
	if (nType >= POLYGONMESH_DATA_TYPE_COUNT || nSlot >= POLYGONMESH_STREAM_SLOTS)
		return false;
	const int nEntry = PolygonMeshStreamTable_t::EntryIndex(nType, nSlot);
	if (!table.m_Info[nEntry].m_bInUse)
		return false;
	table.m_Info[nEntry] = PolygonMeshStreamInfo_t{};
	table.m_Names[nEntry].Purge();
	for (PolygonMeshStreamId_t& standard : table.m_StandardIds)
	{
		if (standard == id)
			standard = POLYGONMESH_INVALID_STREAM;
	}
	return true;
}
} // namespace

PolygonMeshStreamId_t FindDataStream(const CPolygonMeshComponentData& data, const char* pszName, int nSemanticIndex)
{
	return FindInTable(data.m_Table, pszName, nSemanticIndex);
}

PolygonMeshStreamId_t FindSubdivisionStream(const CPolygonMeshComponentData& data, const char* pszName,
                                            int nSemanticIndex)
{
	return FindInTable(data.m_SubdivisionTable, pszName, nSemanticIndex);
}

void RebuildPackedLayout(CPolygonMeshComponentData& data)
{
	data.m_Table.UpdateInterleavedOffsets();
}

void RebuildSubdivisionLayout(CPolygonMeshComponentData& data)
{
	data.m_SubdivisionTable.UpdateInterleavedOffsets();
	++data.m_SubdivisionTable.m_nRevision;
}

void RemoveDataStream(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id)
{
	// The values go while the descriptor still says which slot they fill.
	data.SetStreamUsed(id, false);
	if (!ResetTableEntry(data.m_Table, id))
		return;
	RebuildPackedLayout(data);
	++data.m_Table.m_nRevision;
	data.BumpChangeCounters(3);
}

void RemoveStandardStream(CPolygonMeshComponentData& data, int nStandardAttribute)
{
	const PolygonMeshStreamId_t id = data.m_Table.GetStandardStream(nStandardAttribute);
	if (id != POLYGONMESH_INVALID_STREAM)
		RemoveDataStream(data, id);
}

void RemoveSubdivisionStream(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id)
{
	const PolygonMeshStreamInfo_t* pInfo = data.m_SubdivisionTable.GetEntry(id);
	if (!pInfo || !pInfo->m_bInUse)
		return;
	// The sample blocks go while the descriptor still names their slot.
	EnableSubdivisionSamples(data, id, false);
	ResetTableEntry(data.m_SubdivisionTable, id);
	RebuildSubdivisionLayout(data);
}
