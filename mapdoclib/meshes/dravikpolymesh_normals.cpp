// Per-corner normals and tangents of the editor mesh: normals around vertices (smoothed by the edge flags and the
// smoothing angle), and tangents from texture-coordinate set 0, summed over the corners of a vertex that share
// their texture coordinates (up to whole tiles), their normal and their handedness.
#include "passslottable.h"

#include <mapdoclib/meshes/dravikpolymesh.h>

#include <mathlib/geometryqueries.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/polygonmeshcornersector.h>
#include <meshutils/triangulatedpolygon.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The third corner of a tangent triangle must turn by more than one degree from the incoming edge.
const float s_flCollinearCosine = std::cos(0.017453292f);
// Corners share a tangent only when their normals agree this closely.
constexpr float kSharedNormalDot = 0.99999f;

// Calls visit(corner, record) for every half-edge ending at the vertex, from its incoming half-edge and stepping with
// the opposite of the next, until the start comes round again. Each step reads the half-edge's record once, in line:
// the passes below take a few such steps for every corner they write. True when the fan closed.
template <class Visit>
bool ForEachCornerAroundVertex(const CHalfEdgeMesh& topology, const HalfEdgeHandle_t& hStart, Visit&& visit)
{
	const int nLimit = topology.GetHalfEdgeCount();
	HalfEdgeHandle_t h = hStart;
	for (int nSteps = 0; nSteps <= nLimit; ++nSteps)
	{
		const HalfEdge_t* pRecord = topology.m_HalfEdges.Get(h);
		if (!pRecord)
			return false;
		visit(h, *pRecord);
		h = topology.GetHalfEdgeOpposite(pRecord->m_hNext);
		if (h == hStart)
			return true;
	}
	return false;
}

// Slot readiers of the passes' tables (CPassSlotTable): a value every slot starts with, or nothing for values that
// another table says are not yet written.
template <class T>
auto ClearTo(T value)
{
	return [value](T& slot) { slot = value; };
}
constexpr auto LeaveUnset = [](auto&) {};

bool IsFiniteTangent(const Vector4D& t)
{
	return std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z) && std::isfinite(t.w);
}

// Calls visit(vertex) for the vertices of the faces, each once (a mark per vertex slot rather than an ordered set:
// edits of large meshes list every face; a few faces of a large mesh mark only the vertices they reach), in the order
// the faces are met in slot order.
template <class Visit>
void ForEachFaceVertexOnce(const CPolygonMesh& mesh, const FaceHandle_t* pInputFaces, int nCount, Visit&& visit)
{
	// The faces in slot order (CopyInSlotOrder's order), on the stack for an edit of a few faces.
	CUtlVectorFixedGrowable<FaceHandle_t, 32> faces;
	faces.SetCount(nCount > 0 ? nCount : 0);
	if (nCount > 0)
	{
		std::copy(pInputFaces, pInputFaces + nCount, faces.Base());
		std::sort(faces.Base(), faces.Base() + nCount, ComponentHandleWithListPointer_t::LessFunc);
	}
	const FaceHandle_t* pFaces = faces.Base();
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	// A face has a few corners: four vertices a face is what a few faces are taken to reach.
	const int nVertexSlots = topology.m_Vertices.SlotCount();
	CPassSlotTable<uint8, 256> seen(nVertexSlots, PassSlotsAreSparse(nVertexSlots, nCount * 4), ClearTo<uint8>(0));
	const int nLimit = topology.GetHalfEdgeCount();
	for (int i = 0; i < nCount; ++i)
	{
		const HalfEdgeHandle_t hStart = topology.GetFaceHalfEdge(pFaces[i]);
		HalfEdgeHandle_t h = hStart;
		for (int nSteps = 0; nSteps <= nLimit; ++nSteps)
		{
			const HalfEdge_t* pRecord = topology.m_HalfEdges.Get(h);
			if (!pRecord)
				break;
			const VertexHandle_t hVertex = pRecord->m_hVertex;
			if (topology.IsVertexValid(hVertex))
			{
				uint8& mark = seen[hVertex.GetIndex()];
				if (!mark)
				{
					mark = 1;
					visit(hVertex);
				}
			}
			h = pRecord->m_hNext;
			if (h == hStart)
				break;
		}
	}
}

template <class List>
void GatherFaceVertices(const CPolygonMesh& mesh, const FaceHandle_t* pFaces, int nCount, List& out)
{
	ForEachFaceVertexOnce(mesh, pFaces, nCount, [&](const VertexHandle_t& hVertex) { out.AddToTail(hVertex); });
}

// The incoming half-edges of the vertex's fan from its own half-edge (CHalfEdgeMesh::GetVertexIncomingHalfEdges's
// walk and order, into the caller's list). At a pinched vertex only that one fan is walked.
template <class List>
void GatherIncomingCorners(const CHalfEdgeMesh& topology, const VertexHandle_t& hVertex, List& out)
{
	topology.FindOutgoingHalfEdge(hVertex,
	                              [&](const HalfEdgeHandle_t&, const HalfEdge_t& outgoing)
	                              {
		                              out.AddToTail(outgoing.m_hOpposite);
		                              return false;
	                              });
}

// Corner normals as the polygon mesh computes them (the normal of each face within the corner's smoothing sector,
// summed), with every face normal computed once for the whole pass instead of once per corner that sees it.
class CCornerNormalPass
{
public:
	// nVertices: how many vertices the pass goes round. A vertex has a few faces and twice as many half-edges round
	// it: a pass round a few vertices of a large mesh keeps only the faces and edges it meets.
	CCornerNormalPass(const CPolygonMesh& mesh, const int* pEdgeFlags, const Vector* pPositions, int nPositions,
		int nVertices)
		: m_Mesh(mesh), m_pEdgeFlags(pEdgeFlags), m_pPositions(pPositions), m_nPositions(nPositions),
		  m_bSparse(PassSlotsAreSparse(mesh.GetTopology().m_Faces.SlotCount(), nVertices * 4) &&
			  PassSlotsAreSparse(mesh.GetTopology().m_HalfEdges.SlotCount(), nVertices * 8)),
		  m_FaceNormals(mesh.GetTopology().m_Faces.SlotCount(), m_bSparse, LeaveUnset),
		  m_Known(mesh.GetTopology().m_Faces.SlotCount(), m_bSparse, ClearTo<uint8>(0)),
		  m_SoloNormals(mesh.GetTopology().m_Faces.SlotCount(), m_bSparse, LeaveUnset),
		  m_EdgeSmooth(mesh.GetTopology().m_HalfEdges.SlotCount(), m_bSparse, ClearTo<uint8>(0))
	{
		// The normals are written before they are read (the known bits say when): they start unset.
	}

	// IsEdgeSmooth of an edge (its canonical half-edge), asked once per edge for the pass.
	bool IsEdgeSmoothCached(const HalfEdgeHandle_t& hEdge)
	{
		if (!m_Mesh.GetTopology().IsHalfEdgeValid(hEdge))
			return false;
		uint8& state = m_EdgeSmooth[hEdge.GetIndex()];
		if (state == 0)
			state = IsEdgeSmooth(hEdge) ? 1 : 2;
		return state == 1;
	}

	const Vector& FaceNormal(const FaceHandle_t& hFace)
	{
		const int nSlot = hFace.GetIndex();
		uint8& known = m_Known[nSlot];
		Vector& normal = m_FaceNormals[nSlot];
		if (!(known & 1))
		{
			normal = ComputeFaceNormal(hFace);
			known |= 1;
		}
		return normal;
	}

	// The normal of a sector of the one face between two hard edges: its face normal summed alone and normalized.
	// Every corner of the face with hard edges on both sides has it, so it is made once per face.
	const Vector& SoloSectorNormal(const FaceHandle_t& hFace)
	{
		const int nSlot = hFace.GetIndex();
		const Vector& normal = FaceNormal(hFace);
		uint8& known = m_Known[nSlot];
		Vector& solo = m_SoloNormals[nSlot];
		if (!(known & kSoloKnown))
		{
			Vector sum(0.0f, 0.0f, 0.0f);
			sum = sum + normal;
			NormalizeVectorInPlace(sum);
			solo = sum;
			known |= kSoloKnown;
		}
		return solo;
	}

	// The polygon mesh's face normal (CPolygonMesh::ComputeFaceNormal over these positions): the polygon normal of
	// the corners round the loop from the face's first half-edge, gathered in one walk of the records.
	Vector ComputeFaceNormal(const FaceHandle_t& hFace) const
	{
		const CHalfEdgeMesh& topology = m_Mesh.GetTopology();
		const HalfEdgeHandle_t hStart = topology.GetFaceHalfEdge(hFace);
		const HalfEdge_t* pRecord = topology.m_HalfEdges.Get(hStart);
		if (!pRecord || !m_pPositions)
			return Vector(0.0f, 0.0f, 0.0f);
		// A face of up to a dozen corners keeps its points on the stack, each written before it is read.
		CUtlVectorFixedGrowable<Vector, 12> points;
		points.AddMultipleToTailUninitialized(points.NumAllocated());
		Vector* pPoints = points.Base();
		int nPoints = 0;
		const int nLimit = topology.GetHalfEdgeCount();
		while (nPoints <= nLimit)
		{
			const Vertex_t* pVertex = topology.m_Vertices.Get(pRecord->m_hVertex);
			const int nData = pVertex ? pVertex->m_nData : -1;
			if (nPoints == points.Count())
			{
				points.AddMultipleToTailUninitialized(points.Count());
				pPoints = points.Base();
			}
			pPoints[nPoints++] = nData >= 0 && nData < m_nPositions ? m_pPositions[nData] : Vector(0.0f, 0.0f, 0.0f);
			if (pRecord->m_hNext == hStart)
				break;
			pRecord = topology.m_HalfEdges.Get(pRecord->m_hNext);
			if (!pRecord)
				break;
		}
		Vector normal;
		float flPlane;
		PolygonNormalAndArea(pPoints, nPoints, normal, flPlane);
		return normal;
	}

	// The polygon mesh's IsEdgeSmooth over the cached face normals, its queries (IsOpenEdge, GetEdgeDataIndex,
	// GetEdgeFaces) answered from the edge's two records, each resolved once.
	bool IsEdgeSmooth(const HalfEdgeHandle_t& h)
	{
		const CHalfEdgeMesh& topology = m_Mesh.GetTopology();
		const HalfEdge_t* pRecord = topology.m_HalfEdges.Get(h);
		if (!pRecord)
			return false;
		const HalfEdge_t* pOpposite = topology.m_HalfEdges.Get(pRecord->m_hOpposite);
		const FaceHandle_t hA = pRecord->m_hFace;
		const FaceHandle_t hB = pOpposite ? pOpposite->m_hFace : FaceHandle_t{};
		if (!topology.IsFaceHandleValid(hA) || !topology.IsFaceHandleValid(hB))
			return false; // an open edge
		const float s = m_Mesh.GetSmoothingAngleCosine();
		if (s > 0.99999f)
			return false;
		if (m_pEdgeFlags)
		{
			const int e = pRecord->m_Data.m_nEdgeDataIndex;
			if (e >= 0)
			{
				if (m_pEdgeFlags[e] & 1)
					return false;
				if (m_pEdgeFlags[e] & 2)
					return true;
			}
		}
		if (s < 0.00001f)
			return true;
		return FaceNormal(hA).Dot(FaceNormal(hB)) > s + 0.00001f;
	}

	// The polygon mesh's corner normal, answered from this pass's caches.
	Vector CornerNormal(const HalfEdgeHandle_t& hCorner)
	{
		return ComputeCornerSectorNormal(
			m_Mesh.GetTopology(), hCorner, [&](const auto& hEdge) { return IsEdgeSmoothCached(hEdge); },
			[&](const FaceHandle_t& hFace) { return FaceNormal(hFace); });
	}

private:
	const CPolygonMesh& m_Mesh;
	const int* m_pEdgeFlags;
	const Vector* m_pPositions; // one per vertex record
	int m_nPositions;
	static constexpr uint8 kSoloKnown = 2;
	bool m_bSparse;
	// A mesh of a few faces keeps the pass's tables on the stack.
	CPassSlotTable<Vector, 32> m_FaceNormals;
	CPassSlotTable<uint8, 32> m_Known; // per face slot: 1 the face normal is made, | kSoloKnown its sector's
	CPassSlotTable<Vector, 32> m_SoloNormals;
	CPassSlotTable<uint8, 128> m_EdgeSmooth; // per half-edge slot: 0 not asked, 1 smooth, 2 hard
};

// The positions and texture coordinates the passes below read: the mesh's own, or other positions in place of its
// own, so that a mesh can answer for positions it does not hold (see ComputeNormalsAndTangentsForPositions).
struct CornerPassInputs_t
{
	const Vector* m_pPositions = nullptr; // one per vertex record
	int m_nPositions = 0;
	const Vector2D* m_pTexcoords = nullptr; // one per face-vertex record
	int m_nRecords = 0;                     // face-vertex records
};

void ComputeNormalsAroundVertices(const CPolygonMesh& mesh, const VertexHandle_t* pVertices, int nCount,
                                  const CornerPassInputs_t& in, Vector* pNormals)
{
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	const CPolygonMeshComponentData& edges = mesh.GetEdgeData();
	const int* pEdgeFlags = edges.GetStreamValues<int>(edges.GetStreamTable().GetStandardStream(PMSA_FLAGS));
	CCornerNormalPass pass(mesh, pEdgeFlags, in.m_pPositions, in.m_nPositions, nCount);
	const int nLimit = topology.GetHalfEdgeCount();
	// A vertex's corners in ring order with their records, whether the edge each comes in along is hard, and each
	// sector's normal by the place of the hard edge that opens it.
	struct RingCorner_t
	{
		HalfEdgeHandle_t m_hCorner;
		const HalfEdge_t* m_pRecord;
	};
	CUtlVectorFixedGrowable<RingCorner_t, 16> ring;
	CUtlVectorFixedGrowable<uint8, 16> hard;
	CUtlVectorFixedGrowable<uint8, 16> known;
	CUtlVectorFixedGrowable<Vector, 16> sectorNormals;
	for (int i = 0; i < nCount; ++i)
	{
		// The vertex's incoming half-edge (CPolygonMesh::GetVertexIncomingHalfEdge), read in line.
		const HalfEdgeHandle_t hStart = topology.GetHalfEdgeOpposite(topology.GetVertexHalfEdge(pVertices[i]));
		// The corner normal of a corner sums the faces from the last hard edge at or before it round to the next
		// hard edge after it: every corner of one sector sums the same faces in the same order, so a closed ring
		// with a hard edge sums each sector once. An open or damaged ring, or one without a hard edge (where each
		// corner's sum starts at the corner itself), takes each corner's own walk.
		// The ring's and the flags' room is kept from vertex to vertex and written before it is read.
		int k = 0;
		bool bClosed = false;
		RingCorner_t* pRingStore = ring.Base();
		for (HalfEdgeHandle_t h = hStart; k <= nLimit;)
		{
			const HalfEdge_t* pRecord = topology.m_HalfEdges.Get(h);
			if (!pRecord)
				break;
			if (k == ring.Count())
			{
				ring.AddMultipleToTailUninitialized(ring.NumAllocated() > k ? ring.NumAllocated() - k : k);
				pRingStore = ring.Base();
			}
			pRingStore[k++] = RingCorner_t{h, pRecord};
			// The opposite of the next: the incoming half-edge of the next corner round.
			const HalfEdge_t* pNext = topology.m_HalfEdges.Get(pRecord->m_hNext);
			h = pNext ? pNext->m_hOpposite : HalfEdgeHandle_t{};
			if (h == hStart)
			{
				bClosed = true;
				break;
			}
		}
		const RingCorner_t* pRing = ring.Base();
		int nLastHard = -1;
		uint8* pHard = nullptr;
		if (bClosed)
		{
			if (hard.Count() < k)
				hard.AddMultipleToTailUninitialized(k - hard.Count());
			pHard = hard.Base();
			for (int j = 0; j < k; ++j)
			{
				// The edge's canonical half-edge, as CHalfEdgeMesh::GetEdgeFromHalfEdge names it.
				const HalfEdgeHandle_t& hOpposite = pRing[j].m_pRecord->m_hOpposite;
				const HalfEdgeHandle_t& hEdge =
				    pRing[j].m_hCorner.GetIndex() < hOpposite.GetIndex() ? pRing[j].m_hCorner : hOpposite;
				pHard[j] = pass.IsEdgeSmoothCached(hEdge) ? 0 : 1;
				if (pHard[j])
					nLastHard = j;
			}
		}
		if (nLastHard < 0)
		{
			ForEachCornerAroundVertex(topology, hStart,
			                          [&](const HalfEdgeHandle_t& hCorner, const HalfEdge_t& corner)
			                          {
				                          const int nRecord = corner.m_Data.m_nFaceVertexDataIndex;
				                          if (nRecord >= 0 && nRecord < in.m_nRecords &&
				                              topology.IsFaceHandleValid(corner.m_hFace))
					                          pNormals[nRecord] = pass.CornerNormal(hCorner);
			                          });
			continue;
		}
		// The sums of sectors of more than one face, set up at the first such sector: where every edge is hard,
		// as round a brush's corners, each sector is its face alone.
		uint8* pKnown = nullptr;
		Vector* pSectorNormals = nullptr;
		int nOpening = nLastHard; // the sector of ring[0] opens at the last hard edge unless ring[0]'s own is hard
		for (int j = 0; j < k; ++j)
		{
			if (pHard[j])
				nOpening = j;
			const HalfEdge_t& corner = *pRing[j].m_pRecord;
			const int nRecord = corner.m_Data.m_nFaceVertexDataIndex;
			if (nRecord < 0 || nRecord >= in.m_nRecords || !topology.IsFaceHandleValid(corner.m_hFace))
				continue;
			const int nAfter = nOpening + 1 < k ? nOpening + 1 : 0;
			if (pHard[nAfter] && nOpening == j)
			{
				// A sector of this corner's face alone (its face is live, checked above).
				pNormals[nRecord] = pass.SoloSectorNormal(corner.m_hFace);
				continue;
			}
			if (!pKnown)
			{
				known.SetCount(k);
				pKnown = known.Base();
				std::memset(pKnown, 0, size_t(k));
				sectorNormals.SetCount(k);
				pSectorNormals = sectorNormals.Base();
			}
			if (!pKnown[nOpening])
			{
				Vector sum(0.0f, 0.0f, 0.0f);
				int f = nOpening;
				do
				{
					const FaceHandle_t hFace = pRing[f].m_pRecord->m_hFace;
					if (topology.IsFaceHandleValid(hFace))
						sum = sum + pass.FaceNormal(hFace);
					f = f + 1 < k ? f + 1 : 0;
				} while (!pHard[f]);
				NormalizeVectorInPlace(sum);
				pSectorNormals[nOpening] = sum;
				pKnown[nOpening] = 1;
			}
			pNormals[nRecord] = pSectorNormals[nOpening];
		}
	}
}

bool ComputeCornerTangentFrame(const CPolygonMesh& mesh, const HalfEdgeHandle_t& hCorner,
                               const CornerPassInputs_t& in, Vector& u, Vector& v)
{
	u = Vector(0.0f, 0.0f, 0.0f);
	v = Vector(0.0f, 0.0f, 0.0f);
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	const HalfEdge_t* pCorner = topology.m_HalfEdges.Get(hCorner);
	if (!pCorner || !topology.IsFaceHandleValid(pCorner->m_hFace))
		return false;
	if (!in.m_pPositions || !in.m_pTexcoords)
		return false;
	// A corner whose records do not resolve reads as the origin, so a broken face gives a zero frame, not a crash.
	auto read = [&](const HalfEdge_t* pRecord, Vector& p, Vector2D& t)
	{
		const Vertex_t* pVertex = pRecord ? topology.m_Vertices.Get(pRecord->m_hVertex) : nullptr;
		const int nVertex = pVertex ? pVertex->m_nData : -1;
		const int nCorner = pRecord ? pRecord->m_Data.m_nFaceVertexDataIndex : -1;
		p = nVertex >= 0 && nVertex < in.m_nPositions ? in.m_pPositions[nVertex] : Vector(0.0f, 0.0f, 0.0f);
		t = nCorner >= 0 && nCorner < in.m_nRecords ? in.m_pTexcoords[nCorner] : Vector2D(0.0f, 0.0f);
	};

	// The corner before this one: the record whose next is this corner, found round the loop as
	// CHalfEdgeMesh::GetPreviousHalfEdge finds it (none when the loop breaks or never comes back).
	const int nLimit = topology.GetHalfEdgeCount();
	const HalfEdge_t* pPrevious = nullptr;
	const HalfEdge_t* pWalk = pCorner;
	for (int nSteps = 0; nSteps <= nLimit; ++nSteps)
	{
		if (pWalk->m_hNext == hCorner)
		{
			pPrevious = pWalk;
			break;
		}
		pWalk = topology.m_HalfEdges.Get(pWalk->m_hNext);
		if (!pWalk)
			break;
	}

	Vector p0, p1, p2;
	Vector2D t0, t1, t2;
	read(pCorner, p0, t0);
	read(pPrevious, p1, t1);
	Vector e1 = p0 - p1;
	NormalizeVectorInPlace(e1);

	HalfEdgeHandle_t hCandidate = pCorner->m_hNext;
	const HalfEdge_t* pCandidate = topology.m_HalfEdges.Get(hCandidate);
	for (int nSteps = 0; nSteps <= nLimit && pCandidate; ++nSteps)
	{
		read(pCandidate, p2, t2);
		Vector e2 = p2 - p0;
		NormalizeVectorInPlace(e2);
		if (e1.Dot(e2) < s_flCollinearCosine)
			break;
		const HalfEdgeHandle_t hNext = pCandidate->m_hNext;
		if (hNext == hCorner)
			break; // round the face: the last candidate stands
		pCandidate = topology.m_HalfEdges.Get(hNext);
	}
	ComputeTriangleTangents(p0, p1, p2, t0, t1, t2, u, v);
	return true;
}

// The third corner of a corner's frame triangle, from a loop read into records of its corners' positions and incoming
// edge directions: the first corner after it whose direction from it turns away from the incoming edge, or the loop's
// last. candidate(s) gives the corner s steps on, asked for s = 1, 2, ... in turn.
template <class Corner_t, class Candidate>
const Corner_t* FrameThirdCorner(const Corner_t& corner, int nLoopCount, Candidate&& candidate)
{
	const Vector& e1 = corner.m_vEdgeIn;
	for (int s = 1;; ++s)
	{
		const Corner_t* pCandidate = candidate(s);
		Vector e2;
		if (s == 1)
			e2 = pCandidate->m_vEdgeIn;
		else
		{
			e2 = pCandidate->m_vPosition - corner.m_vPosition;
			NormalizeVectorInPlace(e2);
		}
		if (e1.Dot(e2) < s_flCollinearCosine || s + 1 >= nLoopCount)
			return pCandidate; // turned enough, or round the face: the last candidate stands
	}
}

// ComputeCornerTangentFrame for the corners of faces whose loops close, each loop read once for all its corners: its
// corners' positions and texture coordinates, and the direction of the edge coming into each corner (the first
// candidate's direction of the corner before it).
class CFaceLoops
{
public:
	CFaceLoops(const CPolygonMesh& mesh, const CornerPassInputs_t& in, bool bSparse)
		: m_Mesh(mesh), m_In(in),
		  m_FaceLoops(mesh.GetTopology().m_Faces.SlotCount(), bSparse, [](Loop_t& loop) { loop = Loop_t{0, 0, -1}; })
	{
	}

	// The frame of the corner hCorner, whose record is pCorner.
	bool CornerFrame(const HalfEdgeHandle_t& hCorner, const HalfEdge_t* pCorner, Vector& u, Vector& v)
	{
		const CHalfEdgeMesh& topology = m_Mesh.GetTopology();
		if (!topology.IsFaceHandleValid(pCorner->m_hFace) || !m_In.m_pPositions || !m_In.m_pTexcoords)
			return ComputeCornerTangentFrame(m_Mesh, hCorner, m_In, u, v);
		Loop_t& loop = m_FaceLoops[pCorner->m_hFace.GetIndex()];
		if (loop.m_nCount == 0)
			Gather(hCorner, loop);
		const LoopCorner_t* pLoop = m_Corners.Base() + loop.m_nFirst;
		const int n = loop.m_nCount;
		// A closed loop holds each of its half-edges once, so the search may start anywhere: it starts after the
		// corner found last, where the passes' next corner of the face usually is. From the loop's start every
		// corner of a face of n corners would take up to n steps to find itself.
		int i = -1;
		for (int nSteps = 0, j = loop.m_nLastFound + 1; nSteps < n; ++nSteps, ++j)
		{
			if (j >= n)
				j = 0;
			if (pLoop[j].m_hCorner == hCorner)
			{
				i = j;
				break;
			}
		}
		if (i < 0) // the loop does not close, or this corner is not on it
			return ComputeCornerTangentFrame(m_Mesh, hCorner, m_In, u, v);
		loop.m_nLastFound = i;

		const LoopCorner_t& corner = pLoop[i];
		const LoopCorner_t& previous = pLoop[i > 0 ? i - 1 : n - 1];
		const LoopCorner_t* pCandidate =
		    FrameThirdCorner(corner, n, [&](int s) { return &pLoop[i + s < n ? i + s : i + s - n]; });
		ComputeTriangleTangents(corner.m_vPosition, previous.m_vPosition, pCandidate->m_vPosition, corner.m_vTexcoord,
		                        previous.m_vTexcoord, pCandidate->m_vTexcoord, u, v);
		return true;
	}

private:
	struct LoopCorner_t
	{
		HalfEdgeHandle_t m_hCorner;
		Vector m_vPosition;
		Vector2D m_vTexcoord;
		Vector m_vEdgeIn; // from the corner before, normalized
	};
	struct Loop_t
	{
		int m_nFirst;
		int m_nCount;     // 0 not gathered, -1 the loop does not close
		int m_nLastFound; // the place of the corner found last, -1 before the first
	};

	// The loop from hCorner round to it again, as ComputeCornerTangentFrame walks it; a corner whose records do not
	// resolve reads as the origin, as there.
	void Gather(const HalfEdgeHandle_t& hCorner, Loop_t& loop)
	{
		const CHalfEdgeMesh& topology = m_Mesh.GetTopology();
		const int nFirst = m_Corners.Count();
		const int nLimit = topology.GetHalfEdgeCount();
		HalfEdgeHandle_t h = hCorner;
		bool bClosed = false;
		for (int nSteps = 0; nSteps <= nLimit; ++nSteps)
		{
			const HalfEdge_t* pRecord = topology.m_HalfEdges.Get(h);
			if (!pRecord)
				break;
			const Vertex_t* pVertex = topology.m_Vertices.Get(pRecord->m_hVertex);
			const int nVertex = pVertex ? pVertex->m_nData : -1;
			const int nRecord = pRecord->m_Data.m_nFaceVertexDataIndex;
			LoopCorner_t& corner = m_Corners[m_Corners.AddToTail()];
			corner.m_hCorner = h;
			corner.m_vPosition =
			    nVertex >= 0 && nVertex < m_In.m_nPositions ? m_In.m_pPositions[nVertex] : Vector(0.0f, 0.0f, 0.0f);
			corner.m_vTexcoord =
			    nRecord >= 0 && nRecord < m_In.m_nRecords ? m_In.m_pTexcoords[nRecord] : Vector2D(0.0f, 0.0f);
			h = pRecord->m_hNext;
			if (h == hCorner)
			{
				bClosed = true;
				break;
			}
		}
		const int n = m_Corners.Count() - nFirst;
		if (!bClosed)
		{
			m_Corners.RemoveMultipleFromTail(n);
			loop.m_nFirst = nFirst;
			loop.m_nCount = -1;
			return;
		}
		LoopCorner_t* pLoop = m_Corners.Base() + nFirst;
		for (int k = 0; k < n; ++k)
		{
			Vector e = pLoop[k].m_vPosition - pLoop[k > 0 ? k - 1 : n - 1].m_vPosition;
			NormalizeVectorInPlace(e);
			pLoop[k].m_vEdgeIn = e;
		}
		loop.m_nFirst = nFirst;
		loop.m_nCount = n;
	}

	const CPolygonMesh& m_Mesh;
	const CornerPassInputs_t& m_In;
	CPassSlotTable<Loop_t, 32> m_FaceLoops; // per face slot
	CUtlVectorFixedGrowable<LoopCorner_t, 64> m_Corners;
};

// The corners of one vertex's fan, each stepping to the opposite of its next, when that walk comes back to where it
// began: from any of them the walk then meets the others in this order, starting after it.
class CVertexRing
{
public:
	struct Corner_t
	{
		HalfEdgeHandle_t m_hCorner;
		const HalfEdge_t* m_pCorner;
		int m_nRecord;
		bool m_bSummable; // a face-vertex record in range and a live face
	};

	CVertexRing(const CHalfEdgeMesh& topology, int nRecords) : m_Topology(topology), m_nRecords(nRecords) {}

	int Count() const { return m_Corners.Count(); }
	const Corner_t* Base() const { return m_Corners.Base(); }

	// The place of hCorner in its fan, gathering the fan when it is not the one held; -1 when it does not close.
	int Find(const HalfEdgeHandle_t& hCorner)
	{
		const Corner_t* pCorners = m_Corners.Base();
		for (int i = 0; i < m_Corners.Count(); ++i)
		{
			if (pCorners[i].m_hCorner == hCorner)
				return i;
		}
		return Gather(hCorner) ? 0 : -1;
	}

	// The fan from hCorner round to it again; false (and none held) when it does not close.
	bool Gather(const HalfEdgeHandle_t& hCorner)
	{
		m_Corners.RemoveAll();
		const bool bClosed = ForEachCornerAroundVertex(m_Topology, hCorner,
			[&](const HalfEdgeHandle_t& h, const HalfEdge_t& record)
			{
				const int nRecord = record.m_Data.m_nFaceVertexDataIndex;
				m_Corners.AddToTail(Corner_t{h, &record, nRecord,
					nRecord >= 0 && nRecord < m_nRecords && m_Topology.IsFaceHandleValid(record.m_hFace)});
			});
		if (!bClosed)
			m_Corners.RemoveAll();
		return bClosed;
	}

private:
	const CHalfEdgeMesh& m_Topology;
	int m_nRecords;
	CUtlVectorFixedGrowable<Corner_t, 16> m_Corners;
};

// Corner tangents from texture-coordinate set 0: each corner's frame summed with the frames of the corners round its
// vertex that share its normal, its texture coordinates (up to whole tiles) and its handedness, in the order the fan
// meets them from the corner after it. Frames are made once per record, the first time a corner asks for one.
class CTangentPass
{
public:
	// nCorners: about how many corners the pass reaches (those it writes and those round them it sums); a pass that
	// reaches a few corners of a large mesh keeps frames and face loops only for what it meets. -1: the whole mesh.
	CTangentPass(const CPolygonMesh& mesh, const CornerPassInputs_t& in, const Vector* pNormals, Vector4D* pTangents,
		int nCorners)
		: m_Topology(mesh.GetTopology()), m_pNormals(pNormals), m_pTangents(pTangents), m_pTexcoords(in.m_pTexcoords),
		  m_nRecords(in.m_nRecords),
		  m_bSparse(PassSlotsAreSparse(in.m_nRecords, nCorners) &&
			  PassSlotsAreSparse(mesh.GetTopology().m_Faces.SlotCount(), nCorners)),
		  m_Frames(in.m_nRecords, m_bSparse, [](Frame_t& frame) { frame.m_nState = 0; }), m_Loops(mesh, in, m_bSparse), m_Ring(m_Topology, in.m_nRecords)
	{
	}

	// The tangent of one corner.
	void Corner(const HalfEdgeHandle_t& hCorner)
	{
		const HalfEdge_t* pCorner = m_Topology.m_HalfEdges.Get(hCorner);
		if (pCorner)
			Corner(hCorner, pCorner, -1);
	}

	// The tangents of the corners of a vertex's fan, in fan order from its own half-edge's opposite: the corners
	// CHalfEdgeMesh::FindOutgoingHalfEdge's walk names, one after another. A fan that closes is walked once for all
	// of them; one that does not is walked as that walk goes.
	void RoundVertex(const VertexHandle_t& hVertex)
	{
		const HalfEdgeHandle_t hOutgoing = m_Topology.GetVertexHalfEdge(hVertex);
		const HalfEdge_t* pOutgoing = m_Topology.m_HalfEdges.Get(hOutgoing);
		if (!pOutgoing)
			return;
		// The walk ends where the next of a corner is the vertex's own half-edge: the fan must close there too.
		if (m_Ring.Gather(pOutgoing->m_hOpposite) && m_Ring.Base()[m_Ring.Count() - 1].m_pCorner->m_hNext == hOutgoing)
		{
			for (int j = 0; j < m_Ring.Count(); ++j)
			{
				const CVertexRing::Corner_t& corner = m_Ring.Base()[j];
				Corner(corner.m_hCorner, corner.m_pCorner, j);
			}
			return;
		}
		m_Scratch.RemoveAll();
		GatherIncomingCorners(m_Topology, hVertex, m_Scratch);
		for (const HalfEdgeHandle_t& hCorner : m_Scratch)
			Corner(hCorner);
	}

private:
	struct Frame_t
	{
		Vector m_U, m_V;
		uint8 m_nState; // 0 not yet computed, 1 computed, 2 no frame
	};

	bool FrameOf(const HalfEdgeHandle_t& h, const HalfEdge_t* pRecord, int nRecord, Vector& u, Vector& v)
	{
		Frame_t& frame = m_Frames[nRecord];
		if (frame.m_nState == 0)
			frame.m_nState = m_Loops.CornerFrame(h, pRecord, frame.m_U, frame.m_V) ? 1 : 2;
		u = frame.m_U;
		v = frame.m_V;
		return frame.m_nState == 1;
	}

	// The corner hCorner with its record; nAt its place in the fan held, or -1 to find it there.
	void Corner(const HalfEdgeHandle_t& hCorner, const HalfEdge_t* pCorner, int nAt)
	{
		const int nRecord = pCorner->m_Data.m_nFaceVertexDataIndex;
		if (nRecord < 0 || nRecord >= m_nRecords)
			return;
		Vector u0, v0;
		if (!FrameOf(hCorner, pCorner, nRecord, u0, v0))
			return;
		const Vector normal = m_pNormals[nRecord];
		const Vector2D texcoord = m_pTexcoords[nRecord];
		const bool bMirrored = u0.Cross(v0).Dot(normal) < 0.0f;
		Vector uSum = u0, vSum = v0;
		// In line at each of its two uses: a call per fan corner costs more than the tests that turn most away.
		auto visit = [&](const HalfEdgeHandle_t& hOther, const HalfEdge_t* pOther, int nOther) __attribute__((always_inline))
		{
			// Both tests are pure; the normal's is the cheaper and the one that turns away the corners across a
			// hard edge, so it goes first.
			if (m_pNormals[nOther].Dot(normal) < kSharedNormalDot || !AreUVsEquivalent(m_pTexcoords[nOther], texcoord))
				return;
			Vector u1, v1;
			if (!FrameOf(hOther, pOther, nOther, u1, v1))
				return;
			if ((u1.Cross(v1).Dot(normal) < 0.0f) != bMirrored || u1.Dot(u0) < 0.0f || v1.Dot(v0) < 0.0f)
				return;
			uSum = uSum + u1;
			vSum = vSum + v1;
		};

		if (nAt < 0)
			nAt = m_Ring.Find(hCorner);
		if (nAt >= 0)
		{
			// The fan's walk from the corner after this one, once round, this one left out.
			const int k = m_Ring.Count();
			const CVertexRing::Corner_t* pRing = m_Ring.Base();
			for (int j = nAt + 1; j < nAt + k; ++j)
			{
				const CVertexRing::Corner_t& other = pRing[j < k ? j : j - k];
				if (other.m_bSummable)
					visit(other.m_hCorner, other.m_pCorner, other.m_nRecord);
			}
		}
		else
		{
			// A fan that does not close: the walk itself, as far as it resolves.
			ForEachCornerAroundVertex(m_Topology, m_Topology.GetHalfEdgeOpposite(pCorner->m_hNext),
			                          [&](const HalfEdgeHandle_t& hOther, const HalfEdge_t& other)
			                          {
				                          if (hOther == hCorner)
					                          return;
				                          const int nOther = other.m_Data.m_nFaceVertexDataIndex;
				                          if (nOther >= 0 && nOther < m_nRecords && m_Topology.IsFaceHandleValid(other.m_hFace))
					                          visit(hOther, &other, nOther);
			                          });
		}

		Vector4D tangent;
		ComputeTangentFromUVGradients(uSum, vSum, normal, &tangent);
		m_pTangents[nRecord] = IsFiniteTangent(tangent) ? tangent : Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
	}

	const CHalfEdgeMesh& m_Topology;
	const Vector* m_pNormals;
	Vector4D* m_pTangents;
	const Vector2D* m_pTexcoords;
	int m_nRecords;
	bool m_bSparse;
	CPassSlotTable<Frame_t, 64> m_Frames;
	CFaceLoops m_Loops;
	// The corners round the vertex of the corner at hand, in the order its sum visits them, gathered once for all
	// the corners of that vertex: callers list a vertex's corners together, and each corner would walk the fan.
	CVertexRing m_Ring;
	CUtlVectorFixedGrowable<HalfEdgeHandle_t, 16> m_Scratch;
};

// The tangents of every vertex's fan, made from tables of the half-edges read once, for a mesh whose next and
// opposite steps each take every half-edge to a different live one (so every face loop and every fan closes, and
// each fan is walked as the corner-by-corner pass walks it) and whose half-edges name different face-vertex records.
// There a corner's frame and tangent depend on that corner alone, and the pass writes what CTangentPass writes,
// without checking every handle each of its walks steps through. False, with nothing written, for any other mesh.
bool ComputeAllTangentsFromTables(const CPolygonMesh& mesh, const CornerPassInputs_t& in, const Vector* pNormals,
                                  Vector4D* pTangents)
{
	if (!in.m_pPositions || !in.m_pTexcoords)
		return false;
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	const CHalfEdgeComponentList<HalfEdge_t>& halfEdges = topology.m_HalfEdges;
	const int nHalfEdges = halfEdges.Count();
	const HalfEdge_t* pRecords = halfEdges.m_Records.Base();
	struct Corner_t
	{
		int m_nNext, m_nOpposite, m_nPrevious;
		int m_nRecord;    // the face-vertex record, -1 when out of range
		int m_nLoopCount; // the length of its face loop
		bool m_bFace;
		Vector m_vPosition;
		Vector2D m_vTexcoord;
		Vector m_vEdgeIn; // from the corner before, normalized
		Vector m_U, m_V;
	};
	CUtlVectorFixedGrowable<Corner_t, 48> cornerStore;
	cornerStore.AddMultipleToTailUninitialized(nHalfEdges);
	Corner_t* pCorners = cornerStore.Base();
	CUtlVectorFixedGrowable<uint8, 64> namedStore; // per face-vertex record; per half-edge, reached by a next step
	CUtlVectorFixedGrowable<uint8, 48> reachedStore;
	CUtlVectorFixedGrowable<uint8, 48> oppositeStore; // per half-edge, reached by an opposite step
	namedStore.AddMultipleToTailUninitialized(in.m_nRecords);
	reachedStore.AddMultipleToTailUninitialized(nHalfEdges);
	oppositeStore.AddMultipleToTailUninitialized(nHalfEdges);
	uint8* pNamed = namedStore.Base();
	uint8* pReached = reachedStore.Base();
	uint8* pOpposite = oppositeStore.Base();
	if (in.m_nRecords)
		std::memset(pNamed, 0, size_t(in.m_nRecords));
	if (nHalfEdges)
	{
		std::memset(pReached, 0, size_t(nHalfEdges));
		std::memset(pOpposite, 0, size_t(nHalfEdges));
	}
	for (int e = 0; e < nHalfEdges; ++e)
	{
		const HalfEdge_t& record = pRecords[e];
		Corner_t& corner = pCorners[e];
		corner.m_nNext = halfEdges.RecordIndex(record.m_hNext);
		corner.m_nOpposite = halfEdges.RecordIndex(record.m_hOpposite);
		if (corner.m_nNext < 0 || corner.m_nOpposite < 0 || pReached[corner.m_nNext] || pOpposite[corner.m_nOpposite])
			return false;
		pReached[corner.m_nNext] = 1;
		pOpposite[corner.m_nOpposite] = 1;
		pCorners[corner.m_nNext].m_nPrevious = e;
		const int nRecord = record.m_Data.m_nFaceVertexDataIndex;
		corner.m_nRecord = -1;
		if (nRecord >= 0 && nRecord < in.m_nRecords)
		{
			if (pNamed[nRecord])
				return false;
			pNamed[nRecord] = 1;
			corner.m_nRecord = nRecord;
		}
		corner.m_bFace = topology.IsFaceHandleValid(record.m_hFace);
		// A corner whose records do not resolve reads as the origin, as in the corner-by-corner pass.
		const Vertex_t* pVertex = topology.m_Vertices.Get(record.m_hVertex);
		const int nVertex = pVertex ? pVertex->m_nData : -1;
		corner.m_vPosition =
		    nVertex >= 0 && nVertex < in.m_nPositions ? in.m_pPositions[nVertex] : Vector(0.0f, 0.0f, 0.0f);
		corner.m_vTexcoord = corner.m_nRecord >= 0 ? in.m_pTexcoords[corner.m_nRecord] : Vector2D(0.0f, 0.0f);
		corner.m_nLoopCount = 0;
	}
	// Every next step is one-to-one, so each loop comes round: its length, and each corner's incoming edge.
	for (int e = 0; e < nHalfEdges; ++e)
	{
		if (pCorners[e].m_nLoopCount)
			continue;
		int n = 0;
		for (int h = e;;)
		{
			++n;
			h = pCorners[h].m_nNext;
			if (h == e)
				break;
		}
		for (int h = e;;)
		{
			Corner_t& corner = pCorners[h];
			corner.m_nLoopCount = n;
			Vector edge = corner.m_vPosition - pCorners[corner.m_nPrevious].m_vPosition;
			NormalizeVectorInPlace(edge);
			corner.m_vEdgeIn = edge;
			h = corner.m_nNext;
			if (h == e)
				break;
		}
	}
	// The frame of every corner a fan asks for one (CFaceLoops::CornerFrame's triangle).
	for (int e = 0; e < nHalfEdges; ++e)
	{
		Corner_t& corner = pCorners[e];
		if (corner.m_nRecord < 0 || !corner.m_bFace)
			continue;
		const Corner_t& previous = pCorners[corner.m_nPrevious];
		int c = e;
		const Corner_t* pCandidate = FrameThirdCorner(corner, corner.m_nLoopCount, [&](int) {
			c = pCorners[c].m_nNext;
			return &pCorners[c];
		});
		ComputeTriangleTangents(corner.m_vPosition, previous.m_vPosition, pCandidate->m_vPosition, corner.m_vTexcoord,
		                        previous.m_vTexcoord, pCandidate->m_vTexcoord, corner.m_U, corner.m_V);
	}
	// Each vertex's fan from its own half-edge's opposite, as CTangentPass::RoundVertex walks it; the fan's last
	// corner then steps to the vertex's own half-edge, as that walk requires.
	CUtlVectorFixedGrowable<int, 16> ring;
	for (const ComponentHandleWithListPointer_t& hVertex : mesh.GetVertexData().m_Owners)
	{
		const int nOutgoing = halfEdges.RecordIndex(topology.GetVertexHalfEdge(hVertex));
		if (nOutgoing < 0)
			continue;
		// The ring's room is kept from vertex to vertex and written before it is read.
		int k = 0;
		const int nStart = pCorners[nOutgoing].m_nOpposite;
		int* pRingStore = ring.Base();
		for (int h = nStart;;)
		{
			if (k == ring.Count())
			{
				ring.AddMultipleToTailUninitialized(ring.NumAllocated() > k ? ring.NumAllocated() - k : k);
				pRingStore = ring.Base();
			}
			pRingStore[k++] = h;
			h = pCorners[pCorners[h].m_nNext].m_nOpposite;
			if (h == nStart)
				break;
		}
		const int* pRing = ring.Base();
		for (int j = 0; j < k; ++j)
		{
			const Corner_t& corner = pCorners[pRing[j]];
			const int nRecord = corner.m_nRecord;
			if (nRecord < 0 || !corner.m_bFace)
				continue;
			const Vector& u0 = corner.m_U;
			const Vector& v0 = corner.m_V;
			const Vector normal = pNormals[nRecord];
			const Vector2D texcoord = corner.m_vTexcoord;
			const bool bMirrored = u0.Cross(v0).Dot(normal) < 0.0f;
			Vector uSum = u0, vSum = v0;
			for (int i = j + 1; i < j + k; ++i)
			{
				const Corner_t& other = pCorners[pRing[i < k ? i : i - k]];
				if (other.m_nRecord < 0 || !other.m_bFace)
					continue;
				if (pNormals[other.m_nRecord].Dot(normal) < kSharedNormalDot ||
				    !AreUVsEquivalent(other.m_vTexcoord, texcoord))
					continue;
				const Vector& u1 = other.m_U;
				const Vector& v1 = other.m_V;
				if ((u1.Cross(v1).Dot(normal) < 0.0f) != bMirrored || u1.Dot(u0) < 0.0f || v1.Dot(v0) < 0.0f)
					continue;
				uSum = uSum + u1;
				vSum = vSum + v1;
			}
			Vector4D tangent;
			ComputeTangentFromUVGradients(uSum, vSum, normal, &tangent);
			pTangents[nRecord] = IsFiniteTangent(tangent) ? tangent : Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
		}
	}
	return true;
}

// The mesh's own positions and texture coordinates.
CornerPassInputs_t StoredCornerPassInputs(const CPolygonMesh& mesh)
{
	const CPolygonMeshComponentData& vertices = mesh.GetVertexData();
	const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
	CornerPassInputs_t in;
	in.m_pPositions = vertices.GetStreamValues<Vector>(vertices.GetStreamTable().GetStandardStream(PMSA_POSITION));
	in.m_nPositions = vertices.GetElementCount();
	in.m_pTexcoords = corners.GetStreamValues<Vector2D>(corners.GetStreamTable().GetStandardStream(PMSA_TEXCOORD));
	in.m_nRecords = corners.GetElementCount();
	return in;
}
} // namespace

void CDravikPolyMesh::ComputeNormalsAroundVertices(const VertexHandle_t* pVertices, int nCount)
{
	const PolygonMeshStreamId_t normalId = m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_NORMAL);
	if (GetStreamDataType(normalId) != POLYGONMESH_DATA_VEC3)
		return;
	void* pValues = nullptr;
	if (!BeginStreamWrite(m_FaceVertexData, normalId, &pValues))
		return;
	::ComputeNormalsAroundVertices(*this, pVertices, nCount, StoredCornerPassInputs(*this),
	                               static_cast<Vector*>(pValues));
	EndStreamWrite(m_FaceVertexData, normalId);
}

void CDravikPolyMesh::ComputeNormalsForFaces(const FaceHandle_t* pFaces, int nCount)
{
	if (m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_NORMAL) == POLYGONMESH_INVALID_STREAM)
		return;
	CUtlVectorFixedGrowable<VertexHandle_t, 64> vertices;
	GatherFaceVertices(*this, pFaces, nCount, vertices);
	ComputeNormalsAroundVertices(vertices.Base(), vertices.Count());
}

void CDravikPolyMesh::ComputeAllNormals()
{
	const CUtlVector<ComponentHandleWithListPointer_t>& owners = m_VertexData.m_Owners;
	ComputeNormalsAroundVertices(owners.Base(), owners.Count());
}

bool CDravikPolyMesh::ComputeCornerTangentFrame(const HalfEdgeHandle_t& hCorner, Vector& u, Vector& v) const
{
	return ::ComputeCornerTangentFrame(*this, hCorner, StoredCornerPassInputs(*this), u, v);
}

namespace
{
// Runs run(inputs, normals, tangents) writing the mesh's tangent stream, when the stream opens for writing and the
// normals and texture coordinates are there to read.
template <class Run>
void RunTangentPass(CDravikPolyMesh& mesh, Run&& run)
{
	CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	const PolygonMeshStreamId_t tangentId = corners.GetStreamTable().GetStandardStream(PMSA_TANGENT);
	void* pValues = nullptr;
	if (!mesh.BeginStreamWrite(corners, tangentId, &pValues))
		return;
	const CornerPassInputs_t in = StoredCornerPassInputs(mesh);
	const Vector* pNormals = corners.GetStreamValues<Vector>(corners.GetStreamTable().GetStandardStream(PMSA_NORMAL));
	if (pNormals && in.m_pTexcoords && GetStreamDataType(tangentId) == POLYGONMESH_DATA_VEC4)
		run(in, pNormals, static_cast<Vector4D*>(pValues));
	mesh.EndStreamWrite(corners, tangentId);
}
} // namespace

void CDravikPolyMesh::ComputeTangents(const HalfEdgeHandle_t* pCorners, int nCount)
{
	RunTangentPass(*this,
	               [&](const CornerPassInputs_t& in, const Vector* pNormals, Vector4D* pTangents)
	               {
		               // Each corner sums the few round its vertex.
		               CTangentPass pass(*this, in, pNormals, pTangents, nCount * 8);
		               for (int i = 0; i < nCount; ++i)
			               pass.Corner(pCorners[i]);
	               });
}

void CDravikPolyMesh::ComputeTangentsForFaces(const FaceHandle_t* pFaces, int nCount)
{
	// The corners round the faces' vertices, vertex by vertex as the vertices are met and each vertex's in fan order.
	RunTangentPass(*this,
	               [&](const CornerPassInputs_t& in, const Vector* pNormals, Vector4D* pTangents) {
		               // A face has a few vertices, each a few corners round it.
		               CTangentPass pass(*this, in, pNormals, pTangents, nCount * 16);
		               ForEachFaceVertexOnce(*this, pFaces, nCount,
		                                     [&](const VertexHandle_t& hVertex) { pass.RoundVertex(hVertex); });
	               });
}

void CDravikPolyMesh::ComputeAllTangents()
{
	// Every vertex's fan, straight from the vertex list: a vertex no face reaches has only corners without a face,
	// which the pass skips, so this is the faces' pass over every face without its sort and seen table.
	RunTangentPass(*this,
	               [&](const CornerPassInputs_t& in, const Vector* pNormals, Vector4D* pTangents)
	               {
		               if (ComputeAllTangentsFromTables(*this, in, pNormals, pTangents))
			               return;
		               CTangentPass pass(*this, in, pNormals, pTangents, -1);
		               for (const ComponentHandleWithListPointer_t& hVertex : m_VertexData.m_Owners)
			               pass.RoundVertex(hVertex);
	               });
}

bool CDravikPolyMesh::ComputeNormalsAndTangentsForPositions(const Vector* pPositions, int nPositions,
                                                            CUtlVector<Vector>& normals,
                                                            CUtlVector<Vector4D>& tangents) const
{
	RunDeferredRefresh();
	const PolygonMeshStreamTable_t& table = m_FaceVertexData.GetStreamTable();
	const PolygonMeshStreamId_t normalId = table.GetStandardStream(PMSA_NORMAL);
	const PolygonMeshStreamId_t tangentId = table.GetStandardStream(PMSA_TANGENT);
	const Vector* pStoredNormals = m_FaceVertexData.GetStreamValues<Vector>(normalId);
	const Vector4D* pStoredTangents = m_FaceVertexData.GetStreamValues<Vector4D>(tangentId);
	if (!pStoredNormals || !pStoredTangents)
		return false;
	CornerPassInputs_t in = StoredCornerPassInputs(*this);
	in.m_pPositions = pPositions;
	in.m_nPositions = nPositions;
	// Records no pass reaches keep their stored values, as they would in a copy. A copy's streams are never open
	// for writing, so neither pass is skipped for a stream this mesh has open.
	normals.CopyArray(pStoredNormals, in.m_nRecords);
	tangents.CopyArray(pStoredTangents, in.m_nRecords);
	const CUtlVector<ComponentHandleWithListPointer_t>& owners = m_VertexData.m_Owners;
	::ComputeNormalsAroundVertices(*this, owners.Base(), owners.Count(), in, normals.Base());
	if (in.m_pTexcoords)
	{
		CTangentPass pass(*this, in, normals.Base(), tangents.Base(), -1);
		for (const ComponentHandleWithListPointer_t& hVertex : owners)
			pass.RoundVertex(hVertex);
	}
	return true;
}
