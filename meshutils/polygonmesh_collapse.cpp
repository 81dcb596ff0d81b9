// Collapsing an edge into one new vertex and a face into the average of its vertices, refusing collapses
// that would fold the surface.
#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshedit.h>

#include <memory>

namespace
{
bool IsEdgePair(const HalfEdgeHandle_t& a, const HalfEdgeHandle_t& b, const HalfEdgeHandle_t& x, const HalfEdgeHandle_t& y)
{
	return x.HasIndex() && ((a == x && b == y) || (a == y && b == x));
}
} // namespace

bool CHalfEdgeMesh::CollapseEdge(const EdgeHandle_t& hEdge, VertexHandle_t* pOutVertex, bool bCheckOnly,
	CUtlVector<EdgeMergeRecord_t>* pMerges)
{
	if (!m_HalfEdges.IsValid(hEdge))
		return false;
	const HalfEdgeHandle_t h = hEdge;
	const HalfEdgeHandle_t g = m_HalfEdges.Record(h).m_hOpposite;
	const VertexHandle_t a = GetHalfEdgeVertex(g);
	const VertexHandle_t b = GetHalfEdgeVertex(h);
	if (!m_Vertices.IsValid(a) || !m_Vertices.IsValid(b) || a == b)
		return false;

	// Triangle sides: m, o of h's loop and u, v of g's loop when those loops have three half-edges.
	auto triangle = [this](const HalfEdgeHandle_t& x, HalfEdgeHandle_t& first, HalfEdgeHandle_t& second) {
		first = GetHalfEdgeNext(x);
		second = GetHalfEdgeNext(first);
		if (GetHalfEdgeNext(second) != x)
			first = second = HalfEdgeHandle_t{};
	};
	HalfEdgeHandle_t m, o, u, v;
	triangle(h, m, o);
	triangle(g, u, v);
	const FaceHandle_t hFaceH = GetHalfEdgeFace(h);
	const FaceHandle_t hFaceG = GetHalfEdgeFace(g);

	// Link test: every common neighbour of A and B must be the apex of a triangle beside the edge. Each step
	// resolves its half-edge and that one's opposite once: this walk runs for every weld and collapse. Reading
	// through the const list keeps a trial's journal out of a walk that changes nothing.
	const CHalfEdgeComponentList<HalfEdge_t>& halfEdges = m_HalfEdges;
	const HalfEdgeHandle_t hStart = GetVertexHalfEdge(a);
	HalfEdgeHandle_t f = hStart;
	for (int nSteps = 0; nSteps <= m_HalfEdges.Count(); ++nSteps)
	{
		const HalfEdge_t* pF = halfEdges.Get(f);
		if (!pF)
			break;
		const HalfEdgeHandle_t fo = pF->m_hOpposite;
		const HalfEdge_t* pFo = halfEdges.Get(fo);
		const HalfEdgeHandle_t k = FindOutgoingHalfEdge(
			pF->m_hVertex, [&](const HalfEdgeHandle_t&, const HalfEdge_t& he) { return he.m_hVertex == b; });
		if (m_HalfEdges.IsValid(k))
		{
			const HalfEdgeHandle_t ko = GetHalfEdgeOpposite(k);
			const FaceHandle_t fFace = pF->m_hFace;
			const FaceHandle_t foFace = pFo ? pFo->m_hFace : FaceHandle_t{};
			const bool bAccepted = IsEdgePair(f, k, m, o) || IsEdgePair(f, k, u, v) || IsEdgePair(fo, ko, m, o) || IsEdgePair(fo, ko, u, v) ||
				(m_Faces.IsValid(fFace) && fFace == GetHalfEdgeFace(k) &&
					((fFace == hFaceH && (f == m || f == o)) || (fFace == hFaceG && (f == u || f == v)))) ||
				(m_Faces.IsValid(foFace) && foFace == GetHalfEdgeFace(ko) &&
					((foFace == hFaceH && (ko == m || ko == o)) || (foFace == hFaceG && (ko == u || ko == v))));
			if (!bAccepted)
				return false;
		}
		f = pFo ? pFo->m_hNext : HalfEdgeHandle_t{};
		if (f == hStart)
			break;
	}
	// Fold test: a triangle side becomes one edge between the new vertex and the apex. When the triangle fills
	// a notch of another loop, that loop runs A -> apex -> B (or B -> apex -> A) and would turn straight back
	// on the folded edge. A lone triangle, whose other side is the same three vertices, folds cleanly.
	auto foldsIntoSpike = [this](const HalfEdgeHandle_t& x, const HalfEdgeHandle_t& y, const HalfEdgeHandle_t& p,
		const HalfEdgeHandle_t& q) {
		if (!x.HasIndex())
			return false;
		const HalfEdgeHandle_t xo = GetHalfEdgeOpposite(x);
		const HalfEdgeHandle_t yo = GetHalfEdgeOpposite(y);
		return GetHalfEdgeNext(yo) == xo && !IsEdgePair(xo, yo, p, q);
	};
	if (foldsIntoSpike(m, o, u, v) || foldsIntoSpike(u, v, m, o))
		return false;
	if (bCheckOnly)
		return true;

	const VertexHandle_t hNew = AllocateVertex(VertexHandle_t{});
	if (!m_Vertices.IsValid(hNew))
		return false;
	ReplaceVertex(a, hNew);
	ReplaceVertex(b, hNew);
	if (m_HalfEdges.IsValid(h) && m_HalfEdges.IsValid(g))
	{
		const HalfEdgeHandle_t hNextH = m_HalfEdges.Record(h).m_hNext;
		const HalfEdgeHandle_t hNextG = m_HalfEdges.Record(g).m_hNext;
		// Both predecessors are found while the loops are still whole (the vertex replacement above left every
		// next link alone); an open border loop may be long, so by the shorter walk. Unlinking g first makes g's
		// predecessor the one before h when g came right before h.
		const HalfEdgeHandle_t hPrevG = GetPreviousHalfEdgeByShorterWalk(g);
		HalfEdgeHandle_t hPrevH = GetPreviousHalfEdgeByShorterWalk(h);
		if (hPrevH == g && m_HalfEdges.IsValid(hPrevG))
			hPrevH = hPrevG;
		if (m_HalfEdges.IsValid(hPrevG))
			m_HalfEdges.Record(hPrevG).m_hNext = hNextG;
		if (m_HalfEdges.IsValid(hPrevH))
			m_HalfEdges.Record(hPrevH).m_hNext = m_HalfEdges.Record(h).m_hNext;
		if (Face_t* pFace = m_Faces.Get(hFaceH))
			pFace->m_hHalfEdge = hNextH;
		if (Face_t* pFace = m_Faces.Get(hFaceG))
			pFace->m_hHalfEdge = hNextG;
		Vertex_t& vNew = m_Vertices.Record(hNew);
		if (vNew.m_hHalfEdge == h || vNew.m_hHalfEdge == g)
			vNew.m_hHalfEdge = hNextH;
		m_Vertices.Record(a).m_hHalfEdge = HalfEdgeHandle_t{};
		m_Vertices.Record(b).m_hHalfEdge = HalfEdgeHandle_t{};
		ReleaseVertex(a);
		ReleaseVertex(b);
		for (const HalfEdgeHandle_t& x : {h, g})
		{
			HalfEdge_t& he = m_HalfEdges.Record(x);
			he.m_hFace = FaceHandle_t{};
			he.m_hVertex = VertexHandle_t{};
		}
		ReleaseEdge(h);
	}

	// Each triangle side is now a two-sided face between the new vertex and its apex: its two edges become one.
	auto mergeSide = [&](const HalfEdgeHandle_t& x, const HalfEdgeHandle_t& y) {
		if (!m_HalfEdges.IsValid(x) || !m_HalfEdges.IsValid(y))
			return;
		const EdgeHandle_t hEdgeX = GetEdgeFromHalfEdge(x);
		const EdgeHandle_t hEdgeY = GetEdgeFromHalfEdge(y);
		HalfEdgeHandle_t hMerged;
		if (DissolveTwoSidedFace(x, y, &hMerged) && pMerges)
		{
			pMerges->AddToTail(EdgeMergeRecord_t{hEdgeX, hMerged});
			pMerges->AddToTail(EdgeMergeRecord_t{hEdgeY, hMerged});
		}
	};
	mergeSide(m, o);
	mergeSide(u, v);
	if (m_Faces.IsValid(hFaceH))
		RemoveFaceSpikes(hFaceH);
	if (m_Faces.IsValid(hFaceG))
		RemoveFaceSpikes(hFaceG);
	if (pOutVertex)
		*pOutVertex = m_Vertices.IsValid(hNew) ? hNew : VertexHandle_t{};
	return true;
}

bool CHalfEdgeMesh::CollapseFace(const FaceHandle_t& hFace, VertexHandle_t* pOutVertex)
{
	PolygonMeshHandleList_t vertices;
	if (!m_Faces.IsValid(hFace) || !GetFaceVertices(hFace, vertices))
		return false;
	VertexHandle_t w = vertices[0];
	VertexHandle_t hResult;
	bool bComplete = true;
	for (int i = 1; i < vertices.Count(); ++i)
	{
		const HalfEdgeHandle_t hJoin = FindHalfEdgeBetweenVertices(w, vertices[i]);
		if (m_HalfEdges.IsValid(hJoin))
		{
			VertexHandle_t hNew;
			if (!CollapseEdge(GetEdgeFromHalfEdge(hJoin), &hNew, false, nullptr) || !m_Vertices.IsValid(hNew))
			{
				bComplete = false;
				break;
			}
			w = hNew;
		}
		hResult = w;
	}
	if (pOutVertex)
		*pOutVertex = hResult;
	// A face that could only be collapsed in part is reported as refused; the mesh restores itself.
	return bComplete && m_Vertices.IsValid(hResult);
}

void CPolygonMesh::AverageVertexValues(CPolygonMeshPackedValues& values, const VertexHandle_t* pVertices, int nCount) const
{
	CUtlVector<int> elements;
	elements.SetCount(nCount > 0 ? nCount : 0);
	for (int i = 0; i < elements.Count(); ++i)
	{
		const Vertex_t* pVertex = m_Topology.GetVertexRecord(pVertices[i]);
		elements[i] = pVertex ? pVertex->m_nData : -1;
	}
	m_VertexData.AverageElements(values, elements.Base(), elements.Count());
}

bool CPolygonMesh::CollapseEdge(const HalfEdgeHandle_t& h, float t, VertexHandle_t* pOutVertex, CUtlVector<EdgeMergeRecord_t>* pMerges)
{
	CPolygonMeshScopedEdit edit(this, "CollapseEdge");
	if (pOutVertex)
		*pOutVertex = VertexHandle_t{};
	if (!m_Topology.IsHalfEdgeValid(h))
		return false;
	const HalfEdgeHandle_t g = m_Topology.GetHalfEdgeOpposite(h);
	const VertexHandle_t a = m_Topology.GetHalfEdgeVertex(g);
	const VertexHandle_t b = m_Topology.GetHalfEdgeVertex(h);
	auto vertexData = [&](const VertexHandle_t& v) {
		const Vertex_t* p = m_Topology.GetVertexRecord(v);
		return p ? p->m_nData : -1;
	};
	auto cornerData = [&](const HalfEdgeHandle_t& c) {
		const HalfEdge_t* p = m_Topology.GetHalfEdgeRecord(c);
		return p ? p->m_Data.m_nFaceVertexDataIndex : -1;
	};
	auto inRange = [](int n, const CPolygonMeshComponentData& data) { return n >= 0 && n < data.GetElementCount(); };

	CPolygonMeshPackedValues vertexValues, cornerValuesH, cornerValuesG;
	const bool bVertex = inRange(vertexData(a), m_VertexData) && inRange(vertexData(b), m_VertexData);
	if (bVertex)
		m_VertexData.InterpolateElements(vertexValues, vertexData(a), vertexData(b), t);
	const int nCornerHA = cornerData(m_Topology.GetPreviousHalfEdgeByShorterWalk(h));
	const int nCornerHB = cornerData(h);
	const int nCornerGA = cornerData(g);
	const int nCornerGB = cornerData(m_Topology.GetPreviousHalfEdgeByShorterWalk(g));
	const bool bCornerH = inRange(nCornerHA, m_FaceVertexData) && inRange(nCornerHB, m_FaceVertexData);
	const bool bCornerG = inRange(nCornerGA, m_FaceVertexData) && inRange(nCornerGB, m_FaceVertexData);
	if (bCornerH)
		m_FaceVertexData.InterpolateElements(cornerValuesH, nCornerHA, nCornerHB, t);
	if (bCornerG)
		m_FaceVertexData.InterpolateElements(cornerValuesG, nCornerGA, nCornerGB, t);
	const FaceHandle_t hFaceH = m_Topology.GetHalfEdgeFace(h);
	const FaceHandle_t hFaceG = m_Topology.GetHalfEdgeFace(g);

	VertexHandle_t hNew;
	if (!m_Topology.CollapseEdge(m_Topology.GetEdgeFromHalfEdge(h), &hNew, false, pMerges))
		return false;
	if (m_Topology.IsVertexValid(hNew))
	{
		if (bVertex)
			m_VertexData.WriteElement(vertexData(hNew), vertexValues);
		if (bCornerH)
			m_FaceVertexData.WriteElement(cornerData(m_Topology.FindFaceHalfEdgeToVertex(hFaceH, hNew)), cornerValuesH);
		if (bCornerG)
			m_FaceVertexData.WriteElement(cornerData(m_Topology.FindFaceHalfEdgeToVertex(hFaceG, hNew)), cornerValuesG);
	}
	if (pOutVertex)
		*pOutVertex = m_Topology.IsVertexValid(hNew) ? hNew : VertexHandle_t{};
	return true;
}

bool CPolygonMesh::CollapseFace(const FaceHandle_t& hFace, VertexHandle_t* pOutVertex)
{
	CPolygonMeshScopedEdit edit(this, "CollapseFace");
	PolygonMeshHandleList_t vertices;
	if (!m_Topology.IsFaceHandleValid(hFace) || !m_Topology.GetFaceVertices(hFace, vertices))
		return false;
	CPolygonMeshPackedValues values;
	AverageVertexValues(values, vertices.Base(), vertices.Count());
	// A collapse refused part-way must leave the mesh as it was, and the edit record too: the face is first
	// collapsed on a copy (the same slots, so the same steps and handles), and only a collapse that goes through
	// there is made here. Putting the mesh back after a refusal would leave the record naming removed and
	// reshaped faces that are all still in place.
	{
		std::unique_ptr<CPolygonMesh> pTrial(new CPolygonMesh);
		pTrial->CopyFrom(*this);
		VertexHandle_t hTrial;
		if (!pTrial->m_Topology.CollapseFace(hFace, &hTrial))
			return false;
	}
	VertexHandle_t hNew;
	if (!m_Topology.CollapseFace(hFace, &hNew))
		return false;
	SetVertexDataFromPacked(hNew, values);
	if (pOutVertex)
		*pOutVertex = hNew;
	return true;
}
