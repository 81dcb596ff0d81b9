// Queries of the component selections: loops and rings cut down to the stretch between the selected edges or
// faces, the edge loops between selected edges, edge lengths and end points, and the faces a box touches.
#include "dravikpatchsamples.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>

#include <mathlib/matrix3x4.h>
#include <plinth0/utlhashmap.h>

#include <algorithm>

namespace
{
// A set of components by handle word; edges are entered by their canonical half-edge.
class CHandleSet
{
public:
	void Add(const ComponentHandleWithListPointer_t& h) { m_Set.Insert(h.m_nHandle, 0); }
	bool Contains(const ComponentHandleWithListPointer_t& h) const { return m_Set.Find(h.m_nHandle) >= 0; }

private:
	CUtlHashMap<uint32, int> m_Set;
};

EdgeHandle_t CanonicalEdge(const CPolygonMesh& mesh, const HalfEdgeHandle_t& h)
{
	return mesh.m_Topology.IsHalfEdgeValid(h) ? mesh.m_Topology.GetEdgeFromHalfEdge(h) : h;
}

bool IsPathOrLoop(int nKind)
{
	return nKind == EDGECHAIN_PATH || nKind == EDGECHAIN_LOOP;
}

// One stretch of unselected elements of a closed sequence and what it weighs.
struct Gap_t
{
	int m_nFirst = 0;
	int m_nCount = 0;
	float m_flMeasure = 0.0f;
};

// The gap to cut from a closed sequence whose element 0 is selected: candidates are the runs of unselected elements,
// the last one (closing at element 0) included; the first of equal weights goes, a later one only when strictly
// heavier. measure(i) weighs element i; the closing element of each run counts with it, and the first run closed
// inside the sequence also carries flFirstExtra.
template <class IsSelected, class Measure>
bool PickGapToCut(int n, bool bCountMode, IsSelected&& isSelected, Measure&& measure, float flFirstExtra, Gap_t& best)
{
	CUtlVector<Gap_t> candidates;
	Gap_t current;
	bool bOpen = false;
	for (int i = 1; i < n; ++i)
	{
		if (!isSelected(i))
		{
			if (!bOpen)
			{
				current = Gap_t{i, 0, 0.0f};
				bOpen = true;
			}
			++current.m_nCount;
			current.m_flMeasure += measure(i);
			continue;
		}
		if (bOpen)
		{
			current.m_flMeasure += measure(i) + (candidates.IsEmpty() ? flFirstExtra : 0.0f);
			candidates.AddToTail(current);
			bOpen = false;
		}
	}
	if (bOpen)
	{
		current.m_flMeasure += measure(0);
		candidates.AddToTail(current);
	}
	if (candidates.IsEmpty())
		return false;
	best = candidates[0];
	for (int i = 1; i < candidates.Count(); ++i)
	{
		const bool bBetter =
		    bCountMode ? candidates[i].m_nCount > best.m_nCount : candidates[i].m_flMeasure > best.m_flMeasure;
		if (bBetter)
			best = candidates[i];
	}
	return true;
}

void CopyExceptGap(const PolygonMeshHandleList_t& sequence, const Gap_t& gap, PolygonMeshHandleList_t& out)
{
	for (int i = 0; i < sequence.Count(); ++i)
	{
		if (i < gap.m_nFirst || i >= gap.m_nFirst + gap.m_nCount)
			out.AddToTail(sequence[i]);
	}
}

// The elements from the first to the last selected position, inclusive; nothing when none is selected.
template <class IsSelected>
void CopySelectedSpan(const PolygonMeshHandleList_t& sequence, IsSelected&& isSelected, PolygonMeshHandleList_t& out)
{
	int nFirst = -1, nLast = -1;
	for (int i = 0; i < sequence.Count(); ++i)
	{
		if (isSelected(i))
		{
			nFirst = nFirst < 0 ? i : nFirst;
			nLast = i;
		}
	}
	for (int i = nFirst; nFirst >= 0 && i <= nLast; ++i)
		out.AddToTail(sequence[i]);
}

bool UseCountMode()
{
	return ReadMapDocConVarBool(dravik_use_minimum_element_count_for_loop);
}

// The face all the path's edges lie on; for one edge the side with more corners, the first on a tie.
FaceHandle_t FindFaceOfPath(const CPolygonMesh& mesh, const PolygonMeshHandleList_t& path)
{
	if (path.IsEmpty())
		return InvalidFaceHandle();
	FaceHandle_t hFirst, hSecond;
	mesh.GetEdgeFaces(path[0], &hFirst, &hSecond);
	if (path.Count() == 1)
	{
		const bool bFirst = mesh.m_Topology.IsFaceHandleValid(hFirst);
		const bool bSecond = mesh.m_Topology.IsFaceHandleValid(hSecond);
		if (bFirst && bSecond)
			return mesh.GetFaceVertexCount(hSecond) > mesh.GetFaceVertexCount(hFirst) ? hSecond : hFirst;
		return bFirst ? hFirst : (bSecond ? hSecond : InvalidFaceHandle());
	}
	for (const FaceHandle_t& hCandidate : {hFirst, hSecond})
	{
		if (!mesh.m_Topology.IsFaceHandleValid(hCandidate))
			continue;
		bool bAll = true;
		for (int i = 1; i < path.Count() && bAll; ++i)
		{
			FaceHandle_t a, b;
			mesh.GetEdgeFaces(path[i], &a, &b);
			bAll = a == hCandidate || b == hCandidate;
		}
		if (bAll)
			return hCandidate;
	}
	return InvalidFaceHandle();
}

// Connected groups of edges, each in path order when it forms a path or a loop (as given otherwise).
void SplitEdgesIntoPaths(const CPolygonMesh& mesh, const PolygonMeshHandleList_t& edges,
                         CUtlVector<PolygonMeshHandleList_t>& paths, CUtlVector<int>& kinds)
{
	mesh.GroupConnectedEdges(edges.Base(), edges.Count(), paths);
	kinds.SetCount(paths.Count());
	for (int i = 0; i < paths.Count(); ++i)
	{
		PolygonMeshHandleList_t ordered;
		ordered.SetCount(paths[i].Count());
		kinds[i] = mesh.OrderEdgesAsPathOrLoop(paths[i].Base(), paths[i].Count(), ordered.Base());
		if (IsPathOrLoop(kinds[i]))
			paths[i] = ordered;
	}
}
// The trim of a loop given only the selected edges that lie on it, in selection order: only those decide the
// result, so a caller trimming many loops against one large selection hands each loop its own few edges.
bool TrimLoopToSelectedOnPath(const CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& path,
                              const PolygonMeshHandleList_t& selectedOnPath, PolygonMeshHandleList_t& out)
{
	out.RemoveAll();
	if (IsPathOrLoop(mesh.OrderEdgesAsPathOrLoop(selectedOnPath.Base(), selectedOnPath.Count(), nullptr)))
	{
		out = path;
		return true;
	}
	CHandleSet selectedSet;
	for (const EdgeHandle_t& h : selectedOnPath)
		selectedSet.Add(CanonicalEdge(mesh, h));
	auto isSelected = [&](int i) { return selectedSet.Contains(CanonicalEdge(mesh, path[i])); };
	const int nShape = mesh.OrderEdgesAsPathOrLoop(path.Base(), path.Count(), nullptr);
	if (nShape == EDGECHAIN_PATH)
	{
		CopySelectedSpan(path, isSelected, out);
	}
	else if (nShape == EDGECHAIN_LOOP)
	{
		// The loop starts at a selected edge; the first gap closed inside the loop also weighs that edge.
		auto isSelectedOrFirst = [&](int i) { return i == 0 || isSelected(i); };
		auto measure = [&](int i) { return mesh.GetEdgeLength(path[i]); };
		Gap_t gap;
		if (PickGapToCut(path.Count(), UseCountMode(), isSelectedOrFirst, measure, mesh.GetEdgeLength(path[0]), gap))
			CopyExceptGap(path, gap, out);
		else
			out = path;
	}
	return false;
}

// Where each edge of a selection stands in it, so the selected edges on a loop are found from the loop's own edges.
class CSelectionPlaces
{
public:
	CSelectionPlaces(const CPolygonMesh& mesh, const PolygonMeshHandleList_t& selected)
	    : m_Mesh(mesh), m_Selected(selected)
	{
		m_NextSame.SetCount(selected.Count());
		for (int i = selected.Count() - 1; i >= 0; --i)
		{
			const uint32 nWord = CanonicalEdge(mesh, selected[i]).m_nHandle;
			const int nFound = m_First.Find(nWord);
			m_NextSame[i] = nFound >= 0 ? m_First.Element(nFound) : -1;
			m_First.InsertOrReplace(nWord, i);
		}
	}

	// The selected edges on the path, in selection order, each selection entry once.
	void SelectedOnPath(const PolygonMeshHandleList_t& path, PolygonMeshHandleList_t& out) const
	{
		CUtlVector<int> places;
		for (const EdgeHandle_t& h : path)
		{
			const int nFound = m_First.Find(CanonicalEdge(m_Mesh, h).m_nHandle);
			for (int i = nFound >= 0 ? m_First.Element(nFound) : -1; i >= 0; i = m_NextSame[i])
				places.AddToTail(i);
		}
		std::sort(places.begin(), places.end());
		out.RemoveAll();
		for (int i = 0; i < places.Count(); ++i)
		{
			if (i == 0 || places[i] != places[i - 1])
				out.AddToTail(m_Selected[places[i]]);
		}
	}

private:
	const CPolygonMesh& m_Mesh;
	const PolygonMeshHandleList_t& m_Selected;
	CUtlHashMap<uint32, int> m_First;
	CUtlVector<int> m_NextSame;
};
} // namespace

bool CDravikPolyMesh::TrimLoopToSelection(const PolygonMeshHandleList_t& path, const PolygonMeshHandleList_t& selected,
                                          PolygonMeshHandleList_t& out) const
{
	CHandleSet onPath;
	for (const EdgeHandle_t& h : path)
		onPath.Add(CanonicalEdge(*this, h));
	PolygonMeshHandleList_t selectedOnPath;
	for (const EdgeHandle_t& h : selected)
	{
		if (onPath.Contains(CanonicalEdge(*this, h)))
			selectedOnPath.AddToTail(h);
	}
	return TrimLoopToSelectedOnPath(*this, path, selectedOnPath, out);
}

bool CDravikPolyMesh::TrimFaceRingToSelection(const PolygonMeshHandleList_t& ring,
                                              const PolygonMeshHandleList_t& selected,
                                              PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	CHandleSet onRing;
	for (const FaceHandle_t& h : ring)
		onRing.Add(h);
	PolygonMeshHandleList_t selectedOnRing;
	CHandleSet selectedSet;
	for (const FaceHandle_t& h : selected)
	{
		if (onRing.Contains(h))
		{
			selectedOnRing.AddToTail(h);
			selectedSet.Add(h);
		}
	}
	CUtlVector<PolygonMeshHandleList_t> runs;
	GroupConnectedFaces(selectedOnRing.Base(), selectedOnRing.Count(), runs);
	if (runs.Count() == 1 || ring.Count() < 2)
	{
		out = ring;
		return true;
	}

	auto isSelected = [&](int i) { return selectedSet.Contains(ring[i]); };
	const bool bClosed = m_Topology.IsHalfEdgeValid(FindEdgeBetweenFaces(ring[0], ring[ring.Count() - 1]));
	if (!bClosed)
	{
		CopySelectedSpan(ring, isSelected, out);
		return false;
	}
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CUtlVector<Vector> centres;
	centres.SetCount(ring.Count());
	for (int i = 0; i < ring.Count(); ++i)
	{
		if (!GetFaceCenter(ring[i], identity, centres[i]))
			centres[i] = Vector(0.0f, 0.0f, 0.0f);
	}
	// The step into face i; the step into face 0 closes the ring from its last face.
	auto measure = [&](int i)
	{
		const Vector d = centres[i] - centres[i > 0 ? i - 1 : ring.Count() - 1];
		return d.Length();
	};
	auto isSelectedOrFirst = [&](int i) { return i == 0 || isSelected(i); };
	Gap_t gap;
	if (PickGapToCut(ring.Count(), UseCountMode(), isSelectedOrFirst, measure, 0.0f, gap))
		CopyExceptGap(ring, gap, out);
	else
		out = ring;
	return false;
}

void CDravikPolyMesh::SelectLoopsBetweenEdges(const PolygonMeshHandleList_t& selected,
                                              PolygonMeshHandleList_t& out) const
{
	out.RemoveAll();
	CHandleSet done;
	PolygonMeshHandleList_t doneList;
	auto markDone = [&](const EdgeHandle_t& h)
	{
		const EdgeHandle_t hEdge = CanonicalEdge(*this, h);
		if (!done.Contains(hEdge))
		{
			done.Add(hEdge);
			doneList.AddToTail(hEdge);
		}
	};

	CUtlVector<PolygonMeshHandleList_t> paths;
	CUtlVector<int> kinds;
	SplitEdgesIntoPaths(*this, selected, paths, kinds);
	for (int i = 0; i < paths.Count(); ++i)
	{
		if (kinds[i] == EDGECHAIN_LOOP)
		{
			for (const EdgeHandle_t& h : paths[i])
				markDone(h);
		}
	}

	const CSelectionPlaces places(*this, selected);
	PolygonMeshHandleList_t selectedOnPath;
	CUtlVector<PolygonMeshHandleList_t> results;
	for (const EdgeHandle_t& hSelected : selected)
	{
		if (done.Contains(CanonicalEdge(*this, hSelected)))
			continue;
		PolygonMeshHandleList_t loop;
		if (IsOpenEdge(hSelected))
			GetOpenLoopEdges(hSelected, loop);
		else
			GetEdgeLoop(hSelected, -1, loop);
		if (loop.Count() < 2)
			continue;
		PolygonMeshHandleList_t trimmed;
		places.SelectedOnPath(loop, selectedOnPath);
		if (!TrimLoopToSelectedOnPath(*this, loop, selectedOnPath, trimmed))
			results.AddToTail(trimmed);
		for (const EdgeHandle_t& h : trimmed)
			markDone(h);
	}

	// Edges whose loop was too short: the stretch of their face between the selected edges.
	PolygonMeshHandleList_t rest;
	for (const EdgeHandle_t& h : selected)
	{
		if (!done.Contains(CanonicalEdge(*this, h)))
			rest.AddToTail(h);
	}
	for (const EdgeHandle_t& h : doneList)
		rest.AddToTail(h);
	SplitEdgesIntoPaths(*this, rest, paths, kinds);
	for (const PolygonMeshHandleList_t& path : paths)
	{
		bool bHasDone = false;
		for (const EdgeHandle_t& h : path)
			bHasDone = bHasDone || done.Contains(CanonicalEdge(*this, h));
		if (bHasDone)
			continue;
		const FaceHandle_t hFace = FindFaceOfPath(*this, path);
		if (!m_Topology.IsFaceHandleValid(hFace))
			continue;
		PolygonMeshHandleList_t faceEdges;
		m_Topology.GetFaceHalfEdges(hFace, faceEdges);
		const EdgeHandle_t hStart = CanonicalEdge(*this, path[0]);
		int nStart = 0;
		for (int i = 0; i < faceEdges.Count(); ++i)
		{
			if (CanonicalEdge(*this, faceEdges[i]) == hStart)
				nStart = i;
		}
		PolygonMeshHandleList_t rotated;
		for (int i = 0; i < faceEdges.Count(); ++i)
			rotated.AddToTail(faceEdges[(nStart + i) % faceEdges.Count()]);
		PolygonMeshHandleList_t trimmed;
		places.SelectedOnPath(rotated, selectedOnPath);
		if (!TrimLoopToSelectedOnPath(*this, rotated, selectedOnPath, trimmed))
			results.AddToTail(trimmed);
	}

	CHandleSet listed;
	auto addOnce = [&](const EdgeHandle_t& h)
	{
		const EdgeHandle_t hEdge = CanonicalEdge(*this, h);
		if (!listed.Contains(hEdge))
		{
			listed.Add(hEdge);
			out.AddToTail(hEdge);
		}
	};
	if (!results.IsEmpty())
	{
		for (const PolygonMeshHandleList_t& result : results)
		{
			for (const EdgeHandle_t& h : result)
				addOnce(h);
		}
	}
	else
	{
		for (const EdgeHandle_t& h : doneList)
			addOnce(h);
	}
}

float CDravikPolyMesh::GetEdgeLength(const HalfEdgeHandle_t& hHalfEdge) const
{
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	Vector a, b;
	if (!m_Topology.IsHalfEdgeValid(hHalfEdge))
		return 0.0f;
	GetEdgeEndPoints(hHalfEdge, identity, a, b);
	return (b - a).Length();
}

void CDravikPolyMesh::GetEdgeEndPoints(const HalfEdgeHandle_t& hHalfEdge, const matrix3x4_t& transform, Vector& a,
                                       Vector& b) const
{
	const Vector* pPositions =
	    m_VertexData.GetStreamValues<Vector>(m_VertexData.m_Table.GetStandardStream(PMSA_POSITION));
	if (!pPositions || !m_Topology.IsHalfEdgeValid(hHalfEdge))
		return;
	VertexHandle_t hStart, hEnd;
	GetEdgeVertices(hHalfEdge, &hStart, &hEnd);
	const int nStart = GetVertexDataIndex(hStart);
	const int nEnd = GetVertexDataIndex(hEnd);
	if (nStart < 0 || nEnd < 0)
		return;
	a = Matrix3x4TransformPoint(transform, pPositions[nStart]);
	b = Matrix3x4TransformPoint(transform, pPositions[nEnd]);
}

void CDravikPolyMesh::VisitFaceBoundsPoints(const FaceHandle_t& hFace, void (*pfnVisit)(void* pUser, const Vector& p),
                                             void* pUser) const
{
	const Vector* pPositions =
	    m_VertexData.GetStreamValues<Vector>(m_VertexData.m_Table.GetStandardStream(PMSA_POSITION));
	if (!pPositions || !m_Topology.IsFaceHandleValid(hFace))
		return;
	Vector base[MAX_PATCH_SAMPLES];
	Vector displaced[MAX_PATCH_SAMPLES];
	// Without a subdivided corner anywhere no corner has patch samples; the gather of every overlay asks this of
	// each face near its box, so the per-corner patch look-up is skipped then.
	const bool bPatches = HasSubdivisionData();
	const HalfEdgeHandle_t hFirst = m_Topology.GetFaceHalfEdge(hFace);
	HalfEdgeHandle_t h = hFirst;
	for (int nSteps = 0; m_Topology.IsHalfEdgeValid(h) && nSteps < m_Topology.GetHalfEdgeCount(); ++nSteps)
	{
		const int nData = GetVertexDataIndex(m_Topology.GetHalfEdgeVertex(h));
		if (nData >= 0)
			pfnVisit(pUser, pPositions[nData]);
		const int nSamples = bPatches ? GetPatchPositions(h, base, displaced, MAX_PATCH_SAMPLES) : 0;
		for (int k = 0; k < nSamples; ++k)
			pfnVisit(pUser, displaced[k]);
		h = m_Topology.GetHalfEdgeNext(h);
		if (h == hFirst)
			break;
	}
}

bool CDravikPolyMesh::IsFaceInBox(const Vector& mins, const Vector& maxs, const matrix3x4_t& transform,
                                  const FaceHandle_t& hFace) const
{
	if (!m_Topology.IsFaceHandleValid(hFace) ||
	    !m_VertexData.GetStreamValues<Vector>(m_VertexData.m_Table.GetStandardStream(PMSA_POSITION)))
		return false;
	struct FaceTouch_t
	{
		const Vector& m_vMins;
		const Vector& m_vMaxs;
		const matrix3x4_t& m_Transform;
		bool m_bTouched;
		Vector m_vFaceMins;
		Vector m_vFaceMaxs;
	};
	auto take = [](void* pUser, const Vector& local)
	{
		FaceTouch_t& t = *static_cast<FaceTouch_t*>(pUser);
		const Vector p = Matrix3x4TransformPoint(t.m_Transform, local);
		t.m_bTouched = t.m_bTouched || (t.m_vMins.x <= p.x && p.x <= t.m_vMaxs.x && t.m_vMins.y <= p.y &&
		                                p.y <= t.m_vMaxs.y && t.m_vMins.z <= p.z && p.z <= t.m_vMaxs.z);
		for (int k = 0; k < 3; ++k)
		{
			t.m_vFaceMins[k] = p[k] < t.m_vFaceMins[k] ? p[k] : t.m_vFaceMins[k];
			t.m_vFaceMaxs[k] = p[k] > t.m_vFaceMaxs[k] ? p[k] : t.m_vFaceMaxs[k];
		}
	};
	FaceTouch_t t{mins, maxs, transform, false, Vector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f),
		Vector(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f)};
	VisitFaceBoundsPoints(hFace, take, &t);
	if (t.m_bTouched)
		return true;
	return mins.x < t.m_vFaceMaxs.x && t.m_vFaceMins.x < maxs.x && mins.y < t.m_vFaceMaxs.y &&
	       t.m_vFaceMins.y < maxs.y && mins.z < t.m_vFaceMaxs.z && t.m_vFaceMins.z < maxs.z;
}

void CDravikPolyMesh::FindFacesInBox(const Vector& mins, const Vector& maxs, const matrix3x4_t& transform,
                                     const PolygonMeshHandleList_t& faces, PolygonMeshHandleList_t& out) const
{
	if (!m_VertexData.GetStreamValues<Vector>(m_VertexData.m_Table.GetStandardStream(PMSA_POSITION)))
		return;
	for (const FaceHandle_t& hFace : faces)
	{
		if (IsFaceInBox(mins, maxs, transform, hFace))
			out.AddToTail(hFace);
	}
}
