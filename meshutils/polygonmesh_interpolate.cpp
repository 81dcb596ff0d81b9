// Blending the data of two components into a third: into a packed record that the caller writes later, or
// straight into an existing record. Floats blend as (b - a) * t + a; ints take b above t = 0.5, else a.
#include "polygonmesh_internal.h"

#include <cstring>

using namespace PolygonMeshInternal;

namespace
{
void BlendValue(int nDataType, const void* pA, const void* pB, float t, void* pOut)
{
	if (nDataType == POLYGONMESH_DATA_INT)
	{
		memcpy(pOut, t > 0.5f ? pB : pA, sizeof(int));
		return;
	}
	const int nComponents = GetPolygonMeshDataTypeComponents(nDataType);
	float a[4], b[4], out[4];
	memcpy(a, pA, sizeof(float) * nComponents);
	memcpy(b, pB, sizeof(float) * nComponents);
	for (int c = 0; c < nComponents; ++c)
		out[c] = (b[c] - a[c]) * t + a[c];
	memcpy(pOut, out, sizeof(float) * nComponents);
}

bool InRange(int n, int nCount)
{
	return n >= 0 && n < nCount;
}

void InterpolatePacked(const CPolygonMeshComponentData& data, CPolygonMeshPackedValues& out, int nA, int nB, float t)
{
	const int nCount = data.GetElementCount();
	if (!InRange(nA, nCount) || !InRange(nB, nCount))
		return;
	const PolygonMeshStreamTable_t& table = data.GetStreamTable();
	out.SetLayout(&table);
	for (int type = 0; type < POLYGONMESH_DATA_TYPE_COUNT; ++type)
	{
		const int nSize = GetTypeValueSize(type);
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			const void* pValues = GetSlotValues(data, type, s);
			const int nOffset = table.m_Info[PolygonMeshStreamTable_t::EntryIndex(type, s)].m_nInterleavedOffset;
			if (!pValues || nOffset < 0 || nOffset + nSize > out.GetSize())
				continue;
			const uint8* pBytes = static_cast<const uint8*>(pValues);
			BlendValue(type, pBytes + size_t(nA) * nSize, pBytes + size_t(nB) * nSize, t, out.Base() + nOffset);
		}
	}
}

void InterpolateRecord(CPolygonMeshComponentData& data, int nDest, int nA, int nB, float t)
{
	const int nCount = data.GetElementCount();
	if (!InRange(nDest, nCount) || !InRange(nA, nCount) || !InRange(nB, nCount))
		return;
	for (int type = 0; type < POLYGONMESH_DATA_TYPE_COUNT; ++type)
	{
		const int nSize = GetTypeValueSize(type);
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			uint8* pBytes = static_cast<uint8*>(GetSlotValues(data, type, s));
			if (!pBytes)
				continue;
			uint8 blended[16];
			BlendValue(type, pBytes + size_t(nA) * nSize, pBytes + size_t(nB) * nSize, t, blended);
			memcpy(pBytes + size_t(nDest) * nSize, blended, nSize);
		}
	}
	data.BumpChangeCounters(3);
}
} // namespace

void CPolygonMesh::InterpolateVertexData(CPolygonMeshPackedValues& out, const VertexHandle_t& hA, const VertexHandle_t& hB, float t) const
{
	InterpolatePacked(m_VertexData, out, GetVertexDataIndex(hA), GetVertexDataIndex(hB), t);
}

void CPolygonMesh::InterpolateFaceVertexData(CPolygonMeshPackedValues& out, const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB,
	float t) const
{
	InterpolatePacked(m_FaceVertexData, out, GetFaceVertexDataIndex(hA), GetFaceVertexDataIndex(hB), t);
}

void CPolygonMesh::InterpolateVertexRecord(const VertexHandle_t& hDest, const VertexHandle_t& hA, const VertexHandle_t& hB, float t)
{
	InterpolateRecord(m_VertexData, GetVertexDataIndex(hDest), GetVertexDataIndex(hA), GetVertexDataIndex(hB), t);
}

void CPolygonMesh::InterpolateFaceVertexRecord(const HalfEdgeHandle_t& hDest, const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB, float t)
{
	InterpolateRecord(m_FaceVertexData, GetFaceVertexDataIndex(hDest), GetFaceVertexDataIndex(hA), GetFaceVertexDataIndex(hB), t);
}

bool CPolygonMesh::SetVertexDataFromPacked(const VertexHandle_t& hVertex, const CPolygonMeshPackedValues& values)
{
	const int d = GetVertexDataIndex(hVertex);
	if (!InRange(d, m_VertexData.GetElementCount()))
		return false;
	const PolygonMeshStreamTable_t* pLayout = values.GetLayout();
	for (int type = 0; pLayout && type < POLYGONMESH_DATA_TYPE_COUNT; ++type)
	{
		const int nSize = GetTypeValueSize(type);
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			uint8* pBytes = static_cast<uint8*>(GetSlotValues(m_VertexData, type, s));
			const int nOffset = pLayout->m_Info[PolygonMeshStreamTable_t::EntryIndex(type, s)].m_nInterleavedOffset;
			if (!pBytes || nOffset < 0 || nOffset + nSize > values.GetSize())
				continue;
			memcpy(pBytes + size_t(d) * nSize, values.Base() + nOffset, nSize);
		}
	}
	m_VertexData.BumpChangeCounters(3);
	return true;
}
