// Decodes fuzz input into the stored form of a polygon mesh: component counts, the ten index arrays (values
// mostly in range, some just outside, a few wild) and data-set sizes near the topology's.
#pragma once

#include <meshutils/polygonmesh.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace StoredMeshFuzz
{
class CReader
{
public:
	CReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
	uint8_t Byte()
	{
		return m_nPos < m_nSize ? m_pData[m_nPos++] : 0;
	}
	// An index for a list of nCount: usually in range, sometimes -1 or just past the end, rarely wild.
	int Index(int nCount)
	{
		const uint8_t b = Byte();
		if (b == 0xFF)
			return -1;
		if (b == 0xFE)
			return nCount;
		if (b == 0xFD)
			return 0x7FFFFFF0;
		return nCount > 0 ? b % nCount : b;
	}

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nPos = 0;
};

struct Arrays_t
{
	CUtlVector<int> m_VertexEdge, m_VertexData, m_EdgeVertex, m_EdgeOpposite, m_EdgeNext, m_EdgeFace, m_EdgeData, m_EdgeVertexData,
		m_FaceEdge, m_FaceData;
};

inline void Fill(CReader& in, CUtlVector<int>& out, int n, int nRange)
{
	out.SetCount(n);
	for (int i = 0; i < n; ++i)
		out[i] = in.Index(nRange);
}

// Half the input's half-edges pair up as proper opposites, so repairs have real structure to keep.
inline Arrays_t Decode(CReader& in)
{
	Arrays_t a;
	const int nV = in.Byte() % 48;
	const int nH = 2 * (in.Byte() % 48) + (in.Byte() == 0x55 ? 1 : 0);
	const int nF = in.Byte() % 24;
	const bool bMismatch = in.Byte() == 0xAA;
	Fill(in, a.m_VertexEdge, nV, nH);
	Fill(in, a.m_VertexData, nV + (bMismatch ? 1 : 0), nV);
	Fill(in, a.m_EdgeVertex, nH, nV);
	a.m_EdgeOpposite.SetCount(nH);
	for (int i = 0; i < nH; ++i)
		a.m_EdgeOpposite[i] = (in.Byte() & 3) ? (i ^ 1) : in.Index(nH);
	Fill(in, a.m_EdgeNext, nH, nH);
	Fill(in, a.m_EdgeFace, nH, nF);
	a.m_EdgeData.SetCount(nH);
	for (int i = 0; i < nH; ++i)
		a.m_EdgeData[i] = (in.Byte() & 3) ? i / 2 : in.Index(nH / 2);
	Fill(in, a.m_EdgeVertexData, nH, nH);
	Fill(in, a.m_FaceEdge, nF, nH);
	Fill(in, a.m_FaceData, nF, nF);
	return a;
}

inline void Load(CPolygonMesh& mesh, const Arrays_t& a)
{
	mesh.SetTopologyFromIndexArrays(a.m_VertexEdge, a.m_VertexData, a.m_EdgeVertex, a.m_EdgeOpposite, a.m_EdgeNext, a.m_EdgeFace,
		a.m_EdgeData, a.m_EdgeVertexData, a.m_FaceEdge, a.m_FaceData);
}

// Data sets with a position and a corner stream, sized to the topology (or off by one when the input says so).
inline bool LoadData(CReader& in, CPolygonMesh& mesh)
{
	CPolygonMeshComponentData vertexData, faceVertexData(ComponentHandleWithListPointer_t{}, true), edgeData, faceData;
	vertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	faceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	edgeData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	faceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	const int nOff = in.Byte() == 0x77 ? 1 : 0;
	for (int i = 0; i < mesh.GetVertexCount() + nOff; ++i)
		vertexData.AppendElement(ComponentHandleWithListPointer_t{});
	for (int i = 0; i < mesh.GetHalfEdgeCount(); ++i)
		faceVertexData.AddFaceVertexElement(ComponentHandleWithListPointer_t{});
	for (int i = 0; i < mesh.GetHalfEdgeCount() / 2; ++i)
		edgeData.AppendElement(ComponentHandleWithListPointer_t{});
	for (int i = 0; i < mesh.GetFaceCount(); ++i)
		faceData.AppendElement(ComponentHandleWithListPointer_t{});
	Vector* pPositions = vertexData.GetStreamValues<Vector>(vertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	for (int i = 0; i < vertexData.GetElementCount(); ++i)
		pPositions[i] = Vector(float(in.Byte()), float(in.Byte()), float(in.Byte() & 7));
	return mesh.SetDataArraysFromLoaded(vertexData, faceVertexData, edgeData, faceData);
}

// Every face and half-edge passes the consistency checks.
inline void RequireConsistent(const CPolygonMesh& mesh)
{
	PolygonMeshHandleList_t handles;
	mesh.m_Topology.GetAllFaces(handles);
	for (const FaceHandle_t& h : handles)
	{
		if (!mesh.m_Topology.IsFaceValid(h))
			abort();
	}
	mesh.m_Topology.GetAllHalfEdges(handles);
	for (const HalfEdgeHandle_t& h : handles)
	{
		if (!mesh.m_Topology.IsEdgeValid(h))
			abort();
	}
}

// Checks run over a loaded mesh that may still be damaged: they must end and read nothing wild.
inline void Probe(const CPolygonMesh& mesh)
{
	PolygonMeshHandleList_t handles;
	mesh.m_Topology.GetAllFaces(handles);
	for (const FaceHandle_t& h : handles)
		(void)mesh.m_Topology.IsFaceValid(h);
	mesh.m_Topology.GetAllHalfEdges(handles);
	for (const HalfEdgeHandle_t& h : handles)
		(void)mesh.m_Topology.IsEdgeValid(h);
}
} // namespace StoredMeshFuzz
