// Face-vertex Vec2D stream access and texture-coordinate islands.
#include <meshutils/polygonmeshuvislands.h>

#include <meshutils/polygonmesh.h>
#include <plinth0/utlhashmap.h>

#include <cmath>

namespace
{
struct HandleWordHash_t
{
	uint32 operator()(uint32 n) const
	{
		// 32-bit integer mix: handle words differ mostly in their low bits.
		n = (n + 0x7ed55d16) + (n << 12);
		n = (n ^ 0xc761c23c) ^ (n >> 19);
		n = (n + 0x165667b1) + (n << 5);
		n = (n + 0xd3a2646c) ^ (n << 9);
		n = (n + 0xfd7046c5) + (n << 3);
		return (n ^ 0xb55a4f09) ^ (n >> 16);
	}
};

const Vector2D* GetUVStream(const CPolygonMesh& mesh, uint16 nStreamId)
{
	if (GetStreamDataType(nStreamId) != POLYGONMESH_DATA_VEC2 || GetStreamSlot(nStreamId) >= POLYGONMESH_STREAM_SLOTS)
		return nullptr;
	return mesh.m_FaceVertexData.GetStreamValues<Vector2D>(nStreamId);
}

} // namespace

bool GetFaceVertexStreamValues(uint16 nStreamId, const CPolygonMesh* pMesh, const CUtlVector<ComponentHandleWithListPointer_t>& corners,
	CUtlVector<Vector2D>& outValues)
{
	outValues.RemoveAll();
	const Vector2D* pValues = pMesh ? GetUVStream(*pMesh, nStreamId) : nullptr;
	if (!pValues)
		return false;
	const int nRecords = pMesh->m_FaceVertexData.GetElementCount();
	outValues.SetCount(corners.Count());
	for (int i = 0; i < corners.Count(); ++i)
	{
		const int d = pMesh->GetFaceVertexDataIndex(corners[i]);
		outValues[i] = d >= 0 && d < nRecords ? pValues[d] : Vector2D(0, 0);
	}
	return true;
}

bool SetFaceVertexStreamValues(uint16 nStreamId, CPolygonMesh* pMesh, const CUtlVector<ComponentHandleWithListPointer_t>& corners,
	const CUtlVector<Vector2D>& values)
{
	if (!pMesh || GetStreamDataType(nStreamId) != POLYGONMESH_DATA_VEC2)
		return false;
	void* pStream = nullptr;
	if (!pMesh->BeginStreamWrite(pMesh->m_FaceVertexData, nStreamId, &pStream))
		return false; // another writer holds the stream (or there is none): its bracket is left alone
	Vector2D* pValues = static_cast<Vector2D*>(pStream);
	const int nRecords = pMesh->m_FaceVertexData.GetElementCount();
	for (int i = 0; i < corners.Count() && i < values.Count(); ++i)
	{
		const int d = pMesh->GetFaceVertexDataIndex(corners[i]);
		if (d >= 0 && d < nRecords)
			pValues[d] = values[i];
	}
	pMesh->EndStreamWrite(pMesh->m_FaceVertexData, nStreamId);
	return true;
}

bool AreUVsContinuousAcrossEdge(const CPolygonMesh* pMesh, const ComponentHandleWithListPointer_t& hHalfEdge, const Vector2D* pUVValues,
	const Vector4D* pExtraValues, bool bModuloWholeUnits)
{
	// A face's corner at a vertex is its half-edge that ends there. The edge's half-edge h (face 1) ends at B and its
	// opposite o (face 2) at A; the corners at the other ends are the half-edges before them in their faces. Those
	// are found by the shorter of the face's loop and the ring around the vertex, where a search of the ring alone
	// would cost the vertex's whole valence for every edge at it: the square of it over the faces of a fan's hub.
	const CHalfEdgeMesh& topology = pMesh->m_Topology;
	const HalfEdgeHandle_t h = hHalfEdge;
	if (!topology.IsHalfEdgeValid(h))
		return false;
	const HalfEdgeHandle_t o = topology.GetHalfEdgeOpposite(h);
	if (!topology.IsFaceHandleValid(topology.GetHalfEdgeFace(h)) || !topology.IsFaceHandleValid(topology.GetHalfEdgeFace(o)))
		return false;
	const int corners[2][2] = {
		{pMesh->GetFaceVertexDataIndex(topology.GetPreviousHalfEdgeByShorterWalk(h)), pMesh->GetFaceVertexDataIndex(o)},
		{pMesh->GetFaceVertexDataIndex(h), pMesh->GetFaceVertexDataIndex(topology.GetPreviousHalfEdgeByShorterWalk(o))},
	};
	const int nRecords = pMesh->m_FaceVertexData.GetElementCount();
	for (const auto& pair : corners)
	{
		for (const int d : pair)
		{
			if (d < 0 || d >= nRecords)
				return false;
		}
	}
	Vector2D uv[2][2]; // [end][face]
	for (int e = 0; e < 2; ++e)
		for (int f = 0; f < 2; ++f)
			uv[e][f] = pUVValues[corners[e][f]];
	if (bModuloWholeUnits)
	{
		// Each face's pair moves by the whole units that bring its first coordinate into [0, 1).
		for (int f = 0; f < 2; ++f)
		{
			const Vector2D shift(std::floor(uv[0][f].x), std::floor(uv[0][f].y));
			for (int e = 0; e < 2; ++e)
				uv[e][f] = uv[e][f] - shift;
		}
	}
	for (int e = 0; e < 2; ++e)
	{
		// Continuous only within the tolerance: a coordinate that is no number (or an infinite one moved by whole
		// units) matches nothing, so such a face does not join its neighbours' islands to each other.
		const Vector2D d = uv[e][0] - uv[e][1];
		if (!(d.x * d.x + d.y * d.y <= 1e-6f))
			return false;
	}
	if (pExtraValues)
	{
		for (int e = 0; e < 2; ++e)
		{
			if (pExtraValues[corners[e][0]].w != pExtraValues[corners[e][1]].w)
				return false;
		}
	}
	return true;
}

void GroupFacesIntoUVIslands(uint16 nStreamId, const CPolygonMesh* pMesh, const ComponentHandleWithListPointer_t* pFaces, int nFaceCount,
	uint32 nFlags, CUtlVector<CUtlVector<ComponentHandleWithListPointer_t>>& outIslands)
{
	const Vector2D* pUVs = pMesh ? GetUVStream(*pMesh, nStreamId) : nullptr;
	if (!pUVs)
		return;
	const Vector4D* pExtra = nullptr;
	if (nFlags & UVISLAND_MATCH_TANGENT_SIGN)
	{
		const PolygonMeshStreamId_t tangentId = pMesh->m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TANGENT);
		if (GetStreamDataType(tangentId) == POLYGONMESH_DATA_VEC4)
			pExtra = pMesh->m_FaceVertexData.GetStreamValues<Vector4D>(tangentId);
	}
	const bool bModulo = (nFlags & UVISLAND_MODULO_WHOLE_UNITS) != 0;

	CUtlHashMap<uint32, int, HandleWordHash_t> allowed(nFaceCount > 0 ? nFaceCount * 2 : 32);
	for (int i = 0; i < nFaceCount; ++i)
		allowed.Insert(pFaces[i].m_nHandle, 0);
	struct Visit_t
	{
		FaceHandle_t m_hFace;
		int m_nIsland;
	};
	CUtlHashMap<uint32, Visit_t, HandleWordHash_t> visited(nFaceCount > 0 ? nFaceCount * 2 : 32);
	CUtlVector<FaceHandle_t> queue;
	PolygonMeshHandleList_t edges;
	int nIslands = 0;
	for (int i = 0; i < nFaceCount; ++i)
	{
		const FaceHandle_t hStart = pFaces[i];
		if (!pMesh->m_Topology.IsFaceHandleValid(hStart) || visited.HasElement(hStart.m_nHandle))
			continue;
		const int nIsland = nIslands++;
		visited.Insert(hStart.m_nHandle, {hStart, nIsland});
		queue.RemoveAll();
		queue.AddToTail(hStart);
		for (int q = 0; q < queue.Count(); ++q)
		{
			const FaceHandle_t hFace = queue[q];
			pMesh->GetFaceEdges(hFace, edges);
			for (const EdgeHandle_t& hEdge : edges)
			{
				const FaceHandle_t hOther = pMesh->GetFaceAcrossEdge(hEdge, hFace);
				if (!pMesh->m_Topology.IsFaceHandleValid(hOther) || visited.HasElement(hOther.m_nHandle) ||
					!allowed.HasElement(hOther.m_nHandle))
					continue;
				if (!AreUVsContinuousAcrossEdge(pMesh, hEdge, pUVs, pExtra, bModulo))
					continue;
				visited.Insert(hOther.m_nHandle, {hOther, nIsland});
				queue.AddToTail(hOther);
			}
		}
	}
	outIslands.RemoveAll();
	outIslands.SetCount(nIslands);
	for (int i = visited.FirstIndex(); i != -1; i = visited.NextIndex(i))
		outIslands[visited[i].m_nIsland].AddToTail(visited[i].m_hFace);
}

void GroupAllFacesIntoUVIslands(uint16 nStreamId, const CPolygonMesh* pMesh, uint32 nFlags,
	CUtlVector<CUtlVector<ComponentHandleWithListPointer_t>>& outIslands)
{
	if (!pMesh)
		return;
	PolygonMeshHandleList_t faces;
	pMesh->m_Topology.GetAllFaces(faces);
	GroupFacesIntoUVIslands(nStreamId, pMesh, faces.Base(), faces.Count(), nFlags, outIslands);
}
