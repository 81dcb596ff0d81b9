// Helpers shared by the polygon mesh's operation files (not part of the public interface).
#pragma once

#include <meshutils/polygonmesh.h>

namespace PolygonMeshInternal
{
// The samples of the largest corner patch (level 5): 17 x 17.
inline constexpr int MAX_PATCH_SAMPLES = 289;

// Where CountFaceTriangles stops counting: the most triangles whose three corners an int still numbers. The
// triangulations size their corner lists at three per triangle and refuse faces that reach it.
inline constexpr int MAX_COUNTED_TRIANGLES = 0x7FFFFFFF / 3;

// The segments along a corner patch's side at a subdivision level; 0 for a level out of range.
inline int SegmentsOfLevel(int nLevel)
{
	return nLevel >= 1 && nLevel <= POLYGONMESH_SUBDIVISION_LEVELS ? 1 << (nLevel - 1) : 0;
}

// The vertex position stream when it is a Vec3D stream in use; null otherwise. *pCount gets its value count.
inline const Vector* GetPositions(const CPolygonMesh& mesh, int* pCount)
{
	*pCount = 0;
	const CPolygonMeshComponentData& data = mesh.m_VertexData;
	const PolygonMeshStreamId_t id = data.GetStreamTable().GetStandardStream(PMSA_POSITION);
	if (id == POLYGONMESH_INVALID_STREAM || GetStreamDataType(id) != POLYGONMESH_DATA_VEC3)
		return nullptr;
	const Vector* pValues = data.GetStreamValues<Vector>(id);
	if (pValues)
		*pCount = data.m_Vec3.m_nCount;
	return pValues;
}

// The position of a vertex record's data index, or null when it has none in the stream.
inline const Vector* GetVertexPositionPtr(const CPolygonMesh& mesh, const Vector* pPositions, int nPositions,
	const VertexHandle_t& hVertex)
{
	const Vertex_t* pVertex = mesh.m_Topology.m_Vertices.Get(hVertex);
	if (!pVertex || pVertex->m_nData < 0 || pVertex->m_nData >= nPositions)
		return nullptr;
	return &pPositions[pVertex->m_nData];
}

// Type block of a data type as raw storage: element size in bytes and the slot's value array.
inline int GetTypeValueSize(int nDataType)
{
	return 4 * GetPolygonMeshDataTypeComponents(nDataType);
}

inline void* GetSlotValues(CPolygonMeshComponentData& data, int nDataType, int nSlot)
{
	switch (nDataType)
	{
	case POLYGONMESH_DATA_FLOAT:
		return data.m_Floats.m_bUsed[nSlot] ? data.m_Floats.m_Values[nSlot].Base() : nullptr;
	case POLYGONMESH_DATA_VEC2:
		return data.m_Vec2.m_bUsed[nSlot] ? data.m_Vec2.m_Values[nSlot].Base() : nullptr;
	case POLYGONMESH_DATA_VEC3:
		return data.m_Vec3.m_bUsed[nSlot] ? data.m_Vec3.m_Values[nSlot].Base() : nullptr;
	case POLYGONMESH_DATA_VEC4:
		return data.m_Vec4.m_bUsed[nSlot] ? data.m_Vec4.m_Values[nSlot].Base() : nullptr;
	case POLYGONMESH_DATA_INT:
		return data.m_Ints.m_bUsed[nSlot] ? data.m_Ints.m_Values[nSlot].Base() : nullptr;
	default:
		return nullptr;
	}
}

inline const void* GetSlotValues(const CPolygonMeshComponentData& data, int nDataType, int nSlot)
{
	return GetSlotValues(const_cast<CPolygonMeshComponentData&>(data), nDataType, nSlot);
}

inline bool IsSlotUsed(const CPolygonMeshComponentData& data, int nDataType, int nSlot)
{
	switch (nDataType)
	{
	case POLYGONMESH_DATA_FLOAT:
		return data.m_Floats.m_bUsed[nSlot] != 0;
	case POLYGONMESH_DATA_VEC2:
		return data.m_Vec2.m_bUsed[nSlot] != 0;
	case POLYGONMESH_DATA_VEC3:
		return data.m_Vec3.m_bUsed[nSlot] != 0;
	case POLYGONMESH_DATA_VEC4:
		return data.m_Vec4.m_bUsed[nSlot] != 0;
	case POLYGONMESH_DATA_INT:
		return data.m_Ints.m_bUsed[nSlot] != 0;
	default:
		return false;
	}
}
// The open-for-writing (changed) flag of a slot; null for a bad type or slot.
inline uint8* GetSlotWriteFlag(CPolygonMeshComponentData& data, int nDataType, int nSlot)
{
	if (nSlot < 0 || nSlot >= POLYGONMESH_STREAM_SLOTS)
		return nullptr;
	switch (nDataType)
	{
	case POLYGONMESH_DATA_FLOAT:
		return &data.m_Floats.m_bChanged[nSlot];
	case POLYGONMESH_DATA_VEC2:
		return &data.m_Vec2.m_bChanged[nSlot];
	case POLYGONMESH_DATA_VEC3:
		return &data.m_Vec3.m_bChanged[nSlot];
	case POLYGONMESH_DATA_VEC4:
		return &data.m_Vec4.m_bChanged[nSlot];
	case POLYGONMESH_DATA_INT:
		return &data.m_Ints.m_bChanged[nSlot];
	default:
		return nullptr;
	}
}
} // namespace PolygonMeshInternal
