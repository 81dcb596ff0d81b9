// Extra attribute streams of the editor mesh (vertex paint and per-vertex lighting), and subdivision descriptors of
// face-vertex data: a face-vertex attribute gets a subdivision companion holding its per-sample values, bound to it
// so subdivided corners read their samples from there.
#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <meshutils/polygonmeshedit.h>

#include <algorithm>
#include <cstring>

namespace
{
// The default cell of a stream's slot takes the first components of the value (at most the stream's own count).
void SetSlotDefault(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id, const float* pValue, int nComponents)
{
	const int nSlot = GetStreamSlot(id);
	if (nSlot >= POLYGONMESH_STREAM_SLOTS)
		return;
	const int nType = GetStreamDataType(id);
	const size_t nBytes = sizeof(float) * size_t(std::min(nComponents, GetPolygonMeshDataTypeComponents(nType)));
	switch (nType)
	{
	case POLYGONMESH_DATA_FLOAT:
		std::memcpy(static_cast<void*>(&data.m_Floats.m_Default[nSlot]), pValue, nBytes);
		break;
	case POLYGONMESH_DATA_VEC2:
		std::memcpy(static_cast<void*>(&data.m_Vec2.m_Default[nSlot]), pValue, nBytes);
		break;
	case POLYGONMESH_DATA_VEC3:
		std::memcpy(static_cast<void*>(&data.m_Vec3.m_Default[nSlot]), pValue, nBytes);
		break;
	case POLYGONMESH_DATA_VEC4:
		std::memcpy(static_cast<void*>(&data.m_Vec4.m_Default[nSlot]), pValue, nBytes);
		break;
	case POLYGONMESH_DATA_INT:
		std::memcpy(static_cast<void*>(&data.m_Ints.m_Default[nSlot]), pValue, nBytes);
		break;
	default:
		break;
	}
}

// Declares the stream and puts its slot in use with every value at the default; none when either step fails.
PolygonMeshStreamId_t AddStreamWithValues(CPolygonMeshComponentData& data, const DravikExtraAttribute_t& row)
{
	const PolygonMeshStreamId_t id =
	    data.AddStream(row.m_nDataType, row.m_pszName, row.m_nSemanticIndex, row.m_nVertexBufferLocation,
	                   row.m_nDataStateFlags, row.m_flDefault, -1);
	if (id == POLYGONMESH_INVALID_STREAM)
		return POLYGONMESH_INVALID_STREAM;
	return data.SetStreamUsed(id, true) ? id : POLYGONMESH_INVALID_STREAM;
}
} // namespace

PolygonMeshStreamId_t AddSubdivisionStream(CPolygonMeshComponentData& data, PolygonMeshStreamId_t* pOutId,
                                           int nDataType, const char* pszName, int nSemanticIndex,
                                           int nVertexBufferLocation, int nDataStateFlags, const void* pDefaultValue,
                                           int nSubdivisionStandardIndex)
{
	PolygonMeshStreamId_t id = POLYGONMESH_INVALID_STREAM;
	// Only face-vertex data carries subdivision descriptors; the table lays out its packed offsets again.
	if (data.IsFaceVertexData())
		id = data.m_SubdivisionTable.AddStream(nDataType, pszName, nSemanticIndex, nVertexBufferLocation,
		                                       nDataStateFlags, pDefaultValue, nSubdivisionStandardIndex);
	if (pOutId)
		*pOutId = id;
	return id;
}

PolygonMeshStreamId_t CDravikPolyMesh::AddExtraAttributeStream(PolygonMeshStreamId_t* pOutId, int nRow,
                                                               bool bAlwaysAddSubdivisionStream)
{
	CPolygonMeshScopedEdit edit(this, "AddExtraAttributeStream");
	PolygonMeshStreamId_t outId = POLYGONMESH_INVALID_STREAM;
	const DravikExtraAttribute_t* pRow = GetDravikExtraAttribute(nRow);
	if (pRow && pRow->m_nComponentKind == 1)
	{
		CPolygonMeshComponentData& data = m_FaceVertexData;
		outId = data.FindStream(pRow->m_pszName, pRow->m_nSemanticIndex);
		if (outId == POLYGONMESH_INVALID_STREAM)
		{
			outId = AddStreamWithValues(data, *pRow);
		}
		else
		{
			// The default applies to records added from now on; existing values stay.
			const int nComponents = GetPolygonMeshDataTypeComponents(GetStreamDataType(outId));
			PolygonMeshStreamInfo_t& info =
			    data.m_Table
			        .m_Info[PolygonMeshStreamTable_t::EntryIndex(GetStreamDataType(outId), GetStreamSlot(outId))];
			std::memcpy(info.m_DefaultValue, pRow->m_flDefault, sizeof(float) * size_t(nComponents));
			SetSlotDefault(data, outId, pRow->m_flDefault, nComponents);
		}

		if (outId != POLYGONMESH_INVALID_STREAM)
		{
			PolygonMeshStreamId_t companion =
			    data.m_SubdivisionTable.FindStream(pRow->m_pszName, pRow->m_nSemanticIndex);
			if (companion == POLYGONMESH_INVALID_STREAM && (HasSubdivisionData() || bAlwaysAddSubdivisionStream))
			{
				companion =
				    AddSubdivisionStream(data, nullptr, pRow->m_nDataType, pRow->m_pszName, pRow->m_nSemanticIndex, 0,
				                         pRow->m_nDataStateFlags, pRow->m_flDefault, -1);
				if (companion != POLYGONMESH_INVALID_STREAM && !EnableSubdivisionSamples(data, companion, true))
					companion = POLYGONMESH_INVALID_STREAM;
			}
			if (companion != POLYGONMESH_INVALID_STREAM && data.IsStreamUsed(outId))
			{
				PolygonMeshStreamInfo_t& info =
				    data.m_Table
				        .m_Info[PolygonMeshStreamTable_t::EntryIndex(GetStreamDataType(outId), GetStreamSlot(outId))];
				info.m_nSubdivisionBindingKind = 0;
				info.m_nBindingTargetDataType = static_cast<uint8>(GetStreamDataType(companion));
				info.m_nBindingTargetSlot = static_cast<uint8>(GetStreamSlot(companion));
			}
		}
	}
	else if (pRow && pRow->m_nComponentKind >= 0 && pRow->m_nComponentKind <= 3)
	{
		CPolygonMeshComponentData* const pArrays[4] = {&m_VertexData, &m_FaceVertexData, &m_EdgeData, &m_FaceData};
		CPolygonMeshComponentData& data = *pArrays[pRow->m_nComponentKind];
		outId = data.FindStream(pRow->m_pszName, pRow->m_nSemanticIndex);
		if (outId == POLYGONMESH_INVALID_STREAM)
			outId = AddStreamWithValues(data, *pRow);
	}
	if (pOutId)
		*pOutId = outId;
	return outId;
}
