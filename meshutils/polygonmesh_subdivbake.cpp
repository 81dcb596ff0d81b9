// Baking subdivision into faces: every subdivided face is cut with the mesh's own topology operations into the
// quads of its corner patches (optionally triangles), and the new vertices and corners take the values the
// patches evaluate to, displaced positions included. A cut that fails puts the whole mesh back as it was.
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshedit.h>
#include <plinth0/utlhashmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace PolygonMeshInternal;

namespace
{
using PolygonMeshInternal::SegmentsOfLevel;

// The working state of one recursive cut: the grid block of the corner being filled and its row stride.
struct GridBlock_t
{
	HalfEdgeHandle_t* m_pEntries;
	int m_nStride;
};
} // namespace

void CHalfEdgeMesh::ConvertHalfEdgesToFaces(const HalfEdgeHandle_t* pHalfEdges, int nCount, PolygonMeshHandleList_t& faces,
	PolygonMeshHandleList_t* pFirstHalfEdges) const
{
	faces.RemoveAll();
	if (pFirstHalfEdges)
		pFirstHalfEdges->RemoveAll();
	CUtlHashMap<uint32, int> seen;
	for (int i = 0; i < nCount; ++i)
	{
		const HalfEdge_t* p = m_HalfEdges.Get(pHalfEdges[i]);
		if (!p || !m_Faces.IsValid(p->m_hFace) || seen.Find(p->m_hFace.m_nHandle) >= 0)
			continue;
		seen.Insert(p->m_hFace.m_nHandle, faces.Count());
		faces.AddToTail(p->m_hFace);
		if (pFirstHalfEdges)
			pFirstHalfEdges->AddToTail(pHalfEdges[i]);
	}
}

int CPolygonMeshComponentData::GetPackedComponentCount() const
{
	int nTotal = 0;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			if (IsSlotUsed(*this, nType, nSlot))
				nTotal += GetPolygonMeshDataTypeComponents(nType);
		}
	}
	return nTotal;
}

void CPolygonMeshComponentData::SetRecordValues(int nRecord, const float* pPacked)
{
	if (nRecord < 0 || nRecord >= GetElementCount() || !pPacked)
		return;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		const int nComponents = GetPolygonMeshDataTypeComponents(nType);
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			void* pValues = GetSlotValues(*this, nType, nSlot);
			if (!IsSlotUsed(*this, nType, nSlot))
				continue;
			// Int streams travel as their raw words through the packed record.
			if (pValues)
				memcpy(static_cast<uint32*>(pValues) + size_t(nRecord) * size_t(nComponents), pPacked, sizeof(float) * size_t(nComponents));
			pPacked += nComponents;
		}
	}
}

bool CPolygonMesh::SplitFaceBoundaryAtFraction(const FaceHandle_t& hFace, const VertexHandle_t& hFrom, const VertexHandle_t& hTo, float flFraction,
	VertexHandle_t* pOut)
{
	*pOut = VertexHandle_t{};
	int nPositions;
	const Vector* pPositions = GetPositions(*this, &nPositions);
	const HalfEdgeHandle_t hA = FindFaceHalfEdgeToVertex(hFrom, hFace);
	const HalfEdgeHandle_t hB = FindFaceHalfEdgeToVertex(hTo, hFace);
	if (!pPositions || !hA.HasIndex() || !hB.HasIndex() || !m_Topology.IsHalfEdgeValid(hA) || !m_Topology.IsHalfEdgeValid(hB))
		return false;
	const auto position = [&](const HalfEdgeHandle_t& h) {
		const Vector* p = GetVertexPositionPtr(*this, pPositions, nPositions, GetHalfEdgeVertex(h));
		return p ? *p : Vector(0, 0, 0);
	};
	const int nLimit = GetFaceVertexCount(hFace);
	float flSum = 0.0f;
	int nEdges = 0;
	for (HalfEdgeHandle_t h = hA; h != hB && nEdges < nLimit; h = GetHalfEdgeNext(h), ++nEdges)
		flSum += (position(GetHalfEdgeNext(h)) - position(h)).Length();
	if (nEdges == 0 || nEdges >= nLimit)
		return false;
	const bool bByCount = flSum <= 0.0f;
	const float flTarget = (bByCount ? float(nEdges) : flSum) * flFraction;
	float flAccumulated = 0.0f;
	HalfEdgeHandle_t h = hA;
	for (int e = 0; e < nEdges; ++e, h = GetHalfEdgeNext(h))
	{
		const HalfEdgeHandle_t hNext = GetHalfEdgeNext(h);
		const float w = bByCount ? 1.0f : (position(hNext) - position(h)).Length();
		if (w <= 0.0f)
			continue;
		const float g = (flTarget - flAccumulated) / w;
		flAccumulated += w;
		if (g > 1.0f && e + 1 < nEdges)
			continue;
		if (g < 0.01f)
			*pOut = GetHalfEdgeVertex(h);
		else if (g > 0.99f)
			*pOut = GetHalfEdgeVertex(hNext);
		else if (!AddVertexToEdge(GetHalfEdgeVertex(h), GetHalfEdgeVertex(hNext), g, pOut))
			return false;
		break;
	}
	return m_Topology.IsVertexValid(*pOut);
}

namespace
{
// Cuts a face into one quad per corner (corner, edge midpoint towards the next vertex, centre, midpoint towards
// the previous one). pMid[k] is the midpoint of v(k) -> v(k+1). False when a step fails.
bool CutFaceIntoCornerQuads(CPolygonMesh& mesh, const FaceHandle_t& hFace, const VertexHandle_t* pV, int n, VertexHandle_t* pMid,
	VertexHandle_t* pCentre)
{
	for (int k = 0; k < n; ++k)
	{
		if (!mesh.SplitFaceBoundaryAtFraction(hFace, pV[k], pV[(k + 1) % n], 0.5f, &pMid[k]))
			return false;
	}
	// Cut off every corner, split each cut in two, join the split points into an inner polygon, collapse it.
	// A corner's cut goes into the region of this face that still holds the corner: the face of the half-edge that
	// arrives at the corner. Both midpoints can also lie in one face of a neighbour that runs along both sides of
	// the corner (an edge split by a vertex between two faces baked together), so a face holding the two
	// midpoints is not enough.
	CUtlVector<HalfEdgeHandle_t> arriving;
	arriving.SetCount(n);
	for (int k = 0; k < n; ++k)
		arriving[k] = mesh.FindFaceHalfEdgeToVertex(pV[k], hFace);
	CUtlVector<VertexHandle_t> inner;
	inner.SetCount(n);
	for (int k = 0; k < n; ++k)
	{
		const VertexHandle_t& a = pMid[(k + n - 1) % n];
		const VertexHandle_t& b = pMid[k];
		const FaceHandle_t hCornerRegion = mesh.GetHalfEdgeFace(arriving[k]);
		const FaceHandle_t hShared = mesh.m_Topology.IsFaceHandleValid(hCornerRegion) ? hCornerRegion : mesh.FindFaceSharedByVertices(a, b);
		if (!mesh.AddEdgeToFace(hShared, a, b, nullptr) || !mesh.AddVertexToEdge(a, b, 0.5f, &inner[k]))
			return false;
	}
	for (int k = 0; k < n; ++k)
	{
		const VertexHandle_t& a = inner[(k + n - 1) % n];
		const VertexHandle_t& b = inner[k];
		if (!mesh.AddEdgeToFace(mesh.FindFaceSharedByVertices(a, b), a, b, nullptr))
			return false;
	}
	// The inner polygon: the face around the first split point whose corners are exactly the split points.
	PolygonMeshHandleList_t around, loop;
	mesh.ConvertVerticesToFaces(inner.Base(), 1, around);
	FaceHandle_t hInner;
	for (const FaceHandle_t& hCandidate : around)
	{
		if (mesh.GetFaceVertexCount(hCandidate) != n || !mesh.GetFaceVertices(hCandidate, loop))
			continue;
		bool bAll = true;
		for (const VertexHandle_t& v : loop)
			bAll &= inner.Find(v) >= 0;
		if (bAll)
		{
			hInner = hCandidate;
			break;
		}
	}
	if (!hInner.HasIndex())
		return false;
	// The face collapse straight on the topology, without the public collapse's trial on a copy of the whole mesh
	// (which made a bake cost the square of the mesh): a cut that fails here fails the bake, which puts back the
	// whole mesh it saved first.
	PolygonMeshHandleList_t corners;
	if (!mesh.m_Topology.GetFaceVertices(hInner, corners))
		return false;
	CPolygonMeshPackedValues values;
	mesh.AverageVertexValues(values, corners.Base(), corners.Count());
	VertexHandle_t hCentre;
	if (!mesh.m_Topology.CollapseFace(hInner, &hCentre))
		return false;
	mesh.SetVertexDataFromPacked(hCentre, values);
	if (pCentre)
		*pCentre = hCentre;
	return true;
}

// A quad region of a corner's grid block, its corners in grid order (top-left at the region's first row and
// column, top-right along the row): records the half-edges ending at its four corners and, while levels
// remain, cuts it into four and goes on into each quarter.
bool CutQuadRegion(CPolygonMesh& mesh, const FaceHandle_t& hFace, const VertexHandle_t* q, const GridBlock_t* pBlock, int r0, int c0, int nSize,
	int nDepth, int nLevels)
{
	if (pBlock)
	{
		HalfEdgeHandle_t* e = pBlock->m_pEntries;
		const int s = pBlock->m_nStride, last = nSize - 1;
		e[r0 * s + c0] = mesh.FindFaceHalfEdgeToVertex(q[0], hFace);
		e[r0 * s + c0 + last] = mesh.FindFaceHalfEdgeToVertex(q[1], hFace);
		e[(r0 + last) * s + c0 + last] = mesh.FindFaceHalfEdgeToVertex(q[2], hFace);
		e[(r0 + last) * s + c0] = mesh.FindFaceHalfEdgeToVertex(q[3], hFace);
	}
	if (nDepth >= nLevels)
		return true;
	VertexHandle_t mid[4], centre;
	if (!CutFaceIntoCornerQuads(mesh, hFace, q, 4, mid, &centre))
		return false;
	const int h = nSize / 2;
	const VertexHandle_t quarters[4][4] = {
		{q[0], mid[0], centre, mid[3]},
		{mid[0], q[1], mid[1], centre},
		{centre, mid[1], q[2], mid[2]},
		{mid[3], centre, mid[2], q[3]},
	};
	const int origins[4][2] = {{r0, c0}, {r0, c0 + h}, {r0 + h, c0 + h}, {r0 + h, c0}};
	for (int i = 0; i < 4; ++i)
	{
		const FaceHandle_t hQuarter = mesh.FindFaceSharedByVertices(quarters[i][0], quarters[i][2]);
		if (!CutQuadRegion(mesh, hQuarter, quarters[i], pBlock, origins[i][0], origins[i][1], h, nDepth + 1, nLevels))
			return false;
	}
	return true;
}
} // namespace

bool CPolygonMesh::SubdivideFaceTopology(const FaceHandle_t& hFace, int nLevels, int nDepth, const VertexHandle_t* pVertices, int n,
	HalfEdgeHandle_t* pGrid, int nGridSize, VertexHandle_t* pOutCentre)
{
	if (n < 3 || nDepth >= nLevels || (nDepth > 0 && n != 4))
		return true;
	if (!m_Topology.IsFaceHandleValid(hFace))
		return false;
	for (int k = 0; k < n; ++k)
	{
		if (!m_Topology.IsVertexValid(pVertices[k]))
			return false;
	}
	CUtlVector<VertexHandle_t> mid;
	mid.SetCount(n);
	VertexHandle_t centre;
	if (!CutFaceIntoCornerQuads(*this, hFace, pVertices, n, mid.Base(), &centre))
		return false;
	if (pOutCentre)
		*pOutCentre = centre;
	const int g = 1 << (nLevels - 1);
	const int nBlock = 4 * g * g;
	for (int k = 0; k < n; ++k)
	{
		const VertexHandle_t quad[4] = {pVertices[k], mid[k], centre, mid[(k + n - 1) % n]};
		const FaceHandle_t hQuad = FindFaceSharedByVertices(quad[0], quad[2]);
		GridBlock_t block{pGrid ? pGrid + size_t(k) * size_t(nBlock) : nullptr, 2 * g};
		const bool bGrid = pGrid && nDepth == 0 && (k + 1) * nBlock <= nGridSize;
		if (!CutQuadRegion(*this, hQuad, quad, bGrid ? &block : nullptr, 0, 0, 2 * g, nDepth + 1, nLevels))
			return false;
	}
	return true;
}

bool CPolygonMesh::BakeFaceSubdivision(const FaceHandle_t* pFaces, int nCount, bool bTriangulate, PolygonMeshHandleList_t* pOutFaces,
	PolygonMeshHandleList_t* pOutEdges)
{
	CPolygonMeshScopedEdit edit(this, "BakeFaceSubdivision");
	struct Work_t
	{
		FaceHandle_t m_hFace;
		int m_nLevel = 0;
		PolygonMeshHandleList_t m_Vertices;
		CUtlVector<float> m_VertexValues;
		CUtlVector<float> m_CornerValues;
		PolygonMeshHandleList_t m_Grid;
	};
	// Lowest levels first.
	CUtlVector<Work_t*> work;
	CUtlHashMap<uint32, int> listed;
	int nEdgeEstimate = 0;
	for (int nLevel = 1; nLevel <= POLYGONMESH_SUBDIVISION_LEVELS; ++nLevel)
	{
		for (int i = 0; i < nCount; ++i)
		{
			if (!pFaces[i].HasIndex() || !m_Topology.IsFaceHandleValid(pFaces[i]) || GetFaceSubdivisionLevel(pFaces[i]) != nLevel)
				continue;
			if (listed.Find(pFaces[i].m_nHandle) >= 0)
				continue;
			listed.Insert(pFaces[i].m_nHandle, work.Count());
			Work_t* pWork = new Work_t;
			pWork->m_hFace = pFaces[i];
			pWork->m_nLevel = nLevel;
			GetFaceVertices(pFaces[i], pWork->m_Vertices);
			EvaluateFaceSubdivisionVertexData(pFaces[i], pWork->m_VertexValues);
			EvaluateFaceSubdivisionFaceVertexData(pFaces[i], pWork->m_CornerValues);
			const int k = SegmentsOfLevel(nLevel);
			nEdgeEstimate += ((bTriangulate ? 1 : 0) + 2) * pWork->m_Vertices.Count() * k * k;
			work.AddToTail(pWork);
		}
	}
	const auto release = [&work]() {
		for (Work_t* pWork : work)
			delete pWork;
		work.RemoveAll();
	};
	if (work.Count() == 0)
	{
		if (pOutFaces)
			pOutFaces->RemoveAll();
		return true;
	}
	// A cut that fails part-way would leave a half-baked face: the mesh as it was comes back instead.
	CPolygonMesh* pBackup = new CPolygonMesh;
	pBackup->CopyFrom(*this);
	const auto restore = [&]() {
		CopyFrom(*pBackup);
		delete pBackup;
		release();
		return false;
	};

	if (pOutEdges)
		pOutEdges->EnsureCapacity(pOutEdges->Count() + nEdgeEstimate);
	for (Work_t* pWork : work)
		SetFaceSubdivisionLevel(pWork->m_hFace, 0);
	const int nVertexComponents = m_VertexData.GetPackedComponentCount();
	const int nCornerComponents = m_FaceVertexData.GetPackedComponentCount();

	PolygonMeshHandleList_t newFaces, edges;
	CUtlVector<int> counts;
	CUtlVector<PolygonMeshHandleList_t> vertexGrids;
	vertexGrids.SetCount(work.Count());
	for (int w = 0; w < work.Count(); ++w)
	{
		Work_t& item = *work[w];
		const int k = SegmentsOfLevel(item.m_nLevel);
		const int n = item.m_Vertices.Count();
		const int nBlock = 4 * k * k;
		const int nSamples = (k + 1) * (k + 1);
		item.m_Grid.SetCount(nBlock * n);
		for (HalfEdgeHandle_t& h : item.m_Grid)
			h = HalfEdgeHandle_t{};
		if (!SubdivideFaceTopology(item.m_hFace, item.m_nLevel, 0, item.m_Vertices.Base(), n, item.m_Grid.Base(), item.m_Grid.Count(), nullptr))
			return restore();
		m_Topology.ConvertHalfEdgesToFaces(item.m_Grid.Base(), item.m_Grid.Count(), newFaces, nullptr);
		if (pOutEdges)
		{
			ConvertFacesToEdges(newFaces.Base(), newFaces.Count(), edges, &counts);
			for (int e = 0; e < edges.Count(); ++e)
			{
				if (counts[e] == 2)
					pOutEdges->AddToTail(edges[e]);
			}
		}
		PolygonMeshHandleList_t& vertexGrid = vertexGrids[w];
		vertexGrid.SetCount(nSamples * n);
		for (VertexHandle_t& v : vertexGrid)
			v = VertexHandle_t{};
		for (int t = 0; t < item.m_Grid.Count(); ++t)
		{
			const HalfEdgeHandle_t h = item.m_Grid[t];
			if (!m_Topology.IsHalfEdgeValid(h))
				return restore(); // every grid entry must name a corner of a new quad
			const int c = t / nBlock, z = t % nBlock, r = z / (2 * k), col = z % (2 * k);
			const int s = (k + 1) * ((r + 1) / 2) + (col + 1) / 2 + nSamples * c;
			vertexGrid[s] = GetHalfEdgeVertex(h);
			if (nCornerComponents > 0 && (s + 1) * nCornerComponents <= item.m_CornerValues.Count())
				m_FaceVertexData.SetRecordValues(GetFaceVertexDataIndex(h), item.m_CornerValues.Base() + size_t(s) * size_t(nCornerComponents));
		}
		if (bTriangulate)
		{
			for (int c = 0; c < n; ++c)
			{
				for (int r = 0; r < k; ++r)
				{
					for (int q = 0; q < k; ++q)
					{
						const FaceHandle_t hQuad = GetHalfEdgeFace(item.m_Grid[c * nBlock + (2 * r) * (2 * k) + 2 * q]);
						EdgeHandle_t hDiagonal;
						const VertexHandle_t& a = vertexGrid[c * nSamples + r * (k + 1) + q];
						const VertexHandle_t& b = vertexGrid[c * nSamples + (r + 1) * (k + 1) + q + 1];
						if (AddEdgeToFace(hQuad, a, b, &hDiagonal) && m_Topology.IsHalfEdgeValid(hDiagonal) && pOutEdges)
							pOutEdges->AddToTail(hDiagonal);
					}
				}
			}
		}
	}
	for (int w = 0; w < work.Count(); ++w)
	{
		const PolygonMeshHandleList_t& vertexGrid = vertexGrids[w];
		const CUtlVector<float>& values = work[w]->m_VertexValues;
		for (int s = 0; s < vertexGrid.Count(); ++s)
		{
			if (nVertexComponents > 0 && m_Topology.IsVertexValid(vertexGrid[s]) && (s + 1) * nVertexComponents <= values.Count())
				m_VertexData.SetRecordValues(GetVertexDataIndex(vertexGrid[s]), values.Base() + size_t(s) * size_t(nVertexComponents));
		}
	}
	m_VertexData.BumpChangeCounters(3);
	m_FaceVertexData.BumpChangeCounters(3);
	if (pOutFaces)
	{
		PolygonMeshHandleList_t all;
		for (Work_t* pWork : work)
		{
			for (const HalfEdgeHandle_t& h : pWork->m_Grid)
				all.AddToTail(h);
		}
		m_Topology.ConvertHalfEdgesToFaces(all.Base(), all.Count(), *pOutFaces, nullptr);
		std::sort(pOutFaces->Base(), pOutFaces->Base() + pOutFaces->Count(),
			[](const FaceHandle_t& a, const FaceHandle_t& b) { return a.GetIndex() < b.GetIndex(); });
	}
	delete pBackup;
	release();
	return true;
}
