// The half-edge topology store of the polygon mesh: vertices, half-edges and faces in component lists,
// the operations that build, walk and take apart the topology, and the data-store interface through which
// it tells its owner about every component it creates, copies or frees.
//
// Conventions: a half-edge points to (stores) the vertex it ends at; its start vertex is its opposite's
// vertex. A vertex stores one outgoing half-edge; the outgoing half-edges of a vertex are visited by taking
// the opposite and then its next. Half-edges of a face are visited by next. A half-edge without face is open.
#pragma once

#include <meshutils/halfedgecomponentlist.h>
#include <meshutils/polygonmeshhandle.h>

struct Vertex_t
{
	HalfEdgeHandle_t m_hHalfEdge; // one outgoing half-edge; invalid for an isolated vertex
	int32 m_nData = -1;
	int32 m_nSlot = -1;
};

struct HalfEdge_t
{
	VertexHandle_t m_hVertex; // end vertex
	HalfEdgeHandle_t m_hOpposite;
	HalfEdgeHandle_t m_hNext;
	FaceHandle_t m_hFace; // invalid for an open side
	EdgeDataPair_t m_Data;
	int32 m_nSlot = -1;
};

struct Face_t
{
	HalfEdgeHandle_t m_hHalfEdge; // first half-edge: walks of the face start here
	int32 m_nData = -1;
	int32 m_nSlot = -1;
};

// Why CHalfEdgeMesh::AddFace refused a loop (code 0 = added).
struct AddFaceResult_t
{
	int32 m_nCode = 0;
	FaceHandle_t m_hFace;
	VertexHandle_t m_hVertex;     // code 3
	EdgeHandle_t m_hEdge;         // codes 2, 4, 5
	EdgeHandle_t m_hSecondEdge;   // code 5
};

enum AddFaceResultCode_t
{
	ADDFACE_OK = 0,
	ADDFACE_TOO_FEW_VERTICES = 1,
	ADDFACE_EDGE_HAS_FACE = 2,
	ADDFACE_VERTEX_CLOSED = 3,
	ADDFACE_VERTEX_AMBIGUOUS = 4,
	ADDFACE_EDGES_NOT_LINKED = 5,
	ADDFACE_ALLOCATION_FAILED = 6,
};

// One edge replaced by another during an edge collapse.
struct EdgeMergeRecord_t
{
	EdgeHandle_t m_hOldEdge;
	EdgeHandle_t m_hNewEdge;
};

// Kinds returned by OrderEdgesAsPathOrLoop.
enum EdgeChainKind_t
{
	EDGECHAIN_NONE = 0,
	EDGECHAIN_UNORDERED = 1,
	EDGECHAIN_PATH = 2,
	EDGECHAIN_LOOP = 3,
	EDGECHAIN_BRANCHED = 4,
};

// Filters of GetVertexEdges.
enum VertexEdgeFilter_t
{
	VERTEXEDGES_OPEN = 0,
	VERTEXEDGES_CLOSED = 1,
	VERTEXEDGES_ALL = 2,
};

using PolygonMeshHandleList_t = CUtlVector<ComponentHandleWithListPointer_t>;

class CPolygonMesh;

class CHalfEdgeMesh
{
public:
	// What the topology tells its owner. Called synchronously in the middle of a change, only while a data
	// store is attached.
	class ITopologicalDataStore
	{
	public:
		virtual void OnVertexAdded(const VertexHandle_t& hVertex, const VertexHandle_t& hDonor) = 0;
		virtual void OnVertexRemoved(const VertexHandle_t& hVertex) = 0;
		virtual void OnEdgeAdded(const HalfEdgeHandle_t& hHalfEdge, const HalfEdgeHandle_t& hOpposite,
			const HalfEdgeHandle_t& hDonor, const HalfEdgeHandle_t& hOppositeDonor) = 0;
		virtual void OnEdgeRemoved(const HalfEdgeHandle_t& hEdge) = 0;
		virtual void OnFaceAdded(const FaceHandle_t& hFace, const FaceHandle_t& hDonor) = 0;
		virtual void OnFaceRemoved(const FaceHandle_t& hFace) = 0;
		// Before a face's loop changes. (alias: OnFaceModified)
		virtual void OnFaceChanged(const FaceHandle_t& hFace) = 0;
		// Copies the donor's corner element onto the destination's. (alias: CopyHalfEdgeData)
		virtual void CopyFaceVertexData(const HalfEdgeHandle_t& hDest, const HalfEdgeHandle_t& hDonor) = 0;
		// Resets a half-edge's corner element. (alias: ReleaseHalfEdgeData)
		virtual void ResetFaceVertexData(const HalfEdgeHandle_t& hHalfEdge) = 0;

	protected:
		~ITopologicalDataStore() = default;
	};

	CHalfEdgeMesh() = default;
	CHalfEdgeMesh(const CHalfEdgeMesh&) = delete;
	CHalfEdgeMesh& operator=(const CHalfEdgeMesh&) = delete;

	void SetDataStore(ITopologicalDataStore* pStore) { m_pDataStore = pStore; }
	ITopologicalDataStore* GetDataStore() const { return m_pDataStore; }
	uint64 GetTopologyVersion() const { return m_nTopologyVersion; }
	// Only for a trial edit that was taken back bit for bit, which leaves the version it found.
	void RestoreTopologyVersion(uint64 nVersion) { m_nTopologyVersion = nVersion; }

	// Empties every list (free lists reset) and advances the topology version.
	void Clear();
	// Lists bit for bit, topology version +1; the data store and defaults stay.
	void CopyFrom(const CHalfEdgeMesh& other);

	// Counts and validity
	int GetVertexCount() const { return m_Vertices.Count(); }
	int GetHalfEdgeCount() const { return m_HalfEdges.Count(); }
	int GetEdgeCount() const { return m_HalfEdges.Count() / 2; }
	int GetFaceCount() const { return m_Faces.Count(); }
	bool IsVertexValid(const VertexHandle_t& h) const { return m_Vertices.IsValid(h); }
	bool IsHalfEdgeValid(const HalfEdgeHandle_t& h) const { return m_HalfEdges.IsValid(h); }
	bool IsFaceHandleValid(const FaceHandle_t& h) const { return m_Faces.IsValid(h); }

	const Vertex_t* GetVertexRecord(const VertexHandle_t& h) const { return m_Vertices.Get(h); }
	Vertex_t* GetVertexRecord(const VertexHandle_t& h) { return m_Vertices.Get(h); }
	const HalfEdge_t* GetHalfEdgeRecord(const HalfEdgeHandle_t& h) const { return m_HalfEdges.Get(h); }
	HalfEdge_t* GetHalfEdgeRecord(const HalfEdgeHandle_t& h) { return m_HalfEdges.Get(h); }
	const Face_t* GetFaceRecord(const FaceHandle_t& h) const { return m_Faces.Get(h); }
	Face_t* GetFaceRecord(const FaceHandle_t& h) { return m_Faces.Get(h); }

	// Single steps; the invalid handle for an invalid argument.
	// Inline: every walk of the mesh is made of these.
	VertexHandle_t GetHalfEdgeVertex(const HalfEdgeHandle_t& h) const
	{
		const HalfEdge_t* p = m_HalfEdges.Get(h);
		return p ? p->m_hVertex : VertexHandle_t{};
	}
	HalfEdgeHandle_t GetHalfEdgeOpposite(const HalfEdgeHandle_t& h) const
	{
		const HalfEdge_t* p = m_HalfEdges.Get(h);
		return p ? p->m_hOpposite : HalfEdgeHandle_t{};
	}
	HalfEdgeHandle_t GetHalfEdgeNext(const HalfEdgeHandle_t& h) const
	{
		const HalfEdge_t* p = m_HalfEdges.Get(h);
		return p ? p->m_hNext : HalfEdgeHandle_t{};
	}
	FaceHandle_t GetHalfEdgeFace(const HalfEdgeHandle_t& h) const
	{
		const HalfEdge_t* p = m_HalfEdges.Get(h);
		return p ? p->m_hFace : FaceHandle_t{};
	}
	HalfEdgeHandle_t GetVertexHalfEdge(const VertexHandle_t& h) const
	{
		const Vertex_t* p = m_Vertices.Get(h);
		return p ? p->m_hHalfEdge : HalfEdgeHandle_t{};
	}
	HalfEdgeHandle_t GetFaceHalfEdge(const FaceHandle_t& h) const
	{
		const Face_t* p = m_Faces.Get(h);
		return p ? p->m_hHalfEdge : HalfEdgeHandle_t{};
	}
	// next(opposite(h)): the next half-edge leaving h's start vertex.
	HalfEdgeHandle_t GetNextOfOpposite(const HalfEdgeHandle_t& h) const { return GetHalfEdgeNext(GetHalfEdgeOpposite(h)); }
	// Walks the half-edges leaving hVertex in fan order and answers the first for which `stop` is true, or the invalid
	// handle after one lap. The walk never takes more steps than there are half-edges, so a damaged fan ends it.
	// `stop` only reads: the walk keeps pointers into the lists. It takes the half-edge, or the half-edge and its
	// record as the walk has resolved it.
	template <class Stop>
	HalfEdgeHandle_t FindOutgoingHalfEdge(const VertexHandle_t& hVertex, Stop&& stop) const
	{
		const HalfEdgeHandle_t hStart = GetVertexHalfEdge(hVertex);
		if (!m_HalfEdges.IsValid(hStart))
			return HalfEdgeHandle_t{};
		// Each step resolves the opposite once and takes its next straight from the record: these walks are the
		// inner loops of welding and collapsing.
		HalfEdgeHandle_t h = hStart;
		const HalfEdge_t* pRecords = m_HalfEdges.m_Records.Base();
		const ComponentSlot_t* pSlots = m_HalfEdges.m_Slots.Base();
		const uint32 nSlots = static_cast<uint32>(m_HalfEdges.m_Slots.Count());
		for (int nSteps = 0; nSteps <= m_HalfEdges.Count(); ++nSteps)
		{
			const HalfEdge_t& record = pRecords[pSlots[h.GetIndex()].m_nRecordIndex];
			if constexpr (requires { stop(h, record); })
			{
				if (stop(h, record))
					return h;
			}
			else if (stop(h))
				return h;
			const uint32 nOpposite = record.m_hOpposite.m_nHandle & POLYGONMESH_INDEX_MASK;
			if (nOpposite >= nSlots || pSlots[nOpposite].m_nHandle != record.m_hOpposite.m_nHandle ||
				pSlots[nOpposite].m_nRecordIndex == -1)
				break;
			h = pRecords[pSlots[nOpposite].m_nRecordIndex].m_hNext;
			const uint32 nNext = h.m_nHandle & POLYGONMESH_INDEX_MASK;
			if (h == hStart || nNext >= nSlots || pSlots[nNext].m_nHandle != h.m_nHandle || pSlots[nNext].m_nRecordIndex == -1)
				break;
		}
		return HalfEdgeHandle_t{};
	}
	// The faces around a vertex in fan order, each once: a face on both sides of an edge counts at only one of them;
	// a vertex whose fan has no such face but a face on its first half-edge has that face.
	template <class Visit>
	void ForEachVertexFace(const VertexHandle_t& hVertex, Visit&& visit) const
	{
		int nVisited = 0;
		FindOutgoingHalfEdge(hVertex, [&](const HalfEdgeHandle_t& h) {
			const HalfEdge_t& he = m_HalfEdges.Record(h);
			if (m_Faces.IsValid(he.m_hFace) && he.m_hFace != GetHalfEdgeFace(he.m_hOpposite))
			{
				visit(he.m_hFace);
				++nVisited;
			}
			return false;
		});
		const FaceHandle_t hFirst = GetHalfEdgeFace(GetVertexHalfEdge(hVertex));
		if (nVisited == 0 && m_Faces.IsValid(hFirst))
			visit(hFirst);
	}
	// The lower-indexed half-edge of h's pair. (alias: GetEdgeOfHalfEdge)
	EdgeHandle_t GetEdgeFromHalfEdge(const HalfEdgeHandle_t& h) const;
	void GetEdgeHalfEdges(const HalfEdgeHandle_t& h, HalfEdgeHandle_t* pFirst, HalfEdgeHandle_t* pSecond) const;
	// Start vertex (the opposite's vertex) and end vertex.
	void GetHalfEdgeVertices(const HalfEdgeHandle_t& h, VertexHandle_t* pStart, VertexHandle_t* pEnd) const;
	FaceHandle_t GetFaceOfEdge(const HalfEdgeHandle_t& h) const;
	FaceHandle_t GetFaceAcrossEdge(const HalfEdgeHandle_t& h, const FaceHandle_t& hFace) const;
	HalfEdgeHandle_t GetHalfEdgeInFace(const FaceHandle_t& hFace, const HalfEdgeHandle_t& h) const;
	// h itself when on hFace's side, else its opposite when that is, else invalid.
	HalfEdgeHandle_t FindHalfEdgeOnFaceSide(const FaceHandle_t& hFace, const HalfEdgeHandle_t& h) const;
	HalfEdgeHandle_t GetOpenHalfEdge(const HalfEdgeHandle_t& h) const;
	bool HasEdgeWithFaceOnBothSides(const VertexHandle_t& hVertex, const FaceHandle_t& hFace) const;
	// (vertex, face) true when an outgoing half-edge of the vertex and its opposite both belong to the face.
	bool IsVertexOnFaceSpur(const VertexHandle_t& hVertex, const FaceHandle_t& hFace) const;

	// Allocation
	// The invalid handle at the limit (silently).
	VertexHandle_t AllocateVertex(const VertexHandle_t& hDonor);
	// Two half-edges forming a closed two-half-edge loop without vertex or face. Donors that are not valid
	// here are replaced by the invalid handle in the caller's variables. False (outs invalid) at the limit.
	bool AllocateEdge(HalfEdgeHandle_t* pFirst, HalfEdgeHandle_t* pSecond, HalfEdgeHandle_t& hFirstDonor,
		HalfEdgeHandle_t& hSecondDonor);
	FaceHandle_t AllocateFace(const FaceHandle_t& hDonor);
	// Frees one record after telling the data store (topology version +1). (the release steps of removal)
	void ReleaseVertex(const VertexHandle_t& h);
	void ReleaseEdge(const HalfEdgeHandle_t& h);
	void ReleaseFace(const FaceHandle_t& h);

	// Building
	bool AddVertices(int n, VertexHandle_t* pOut);
	bool AddFace(const VertexHandle_t* pVertices, int n, FaceHandle_t* pOutFace, AddFaceResult_t* pResult);
	// New edge from hA's end to hB's end inside their face; true when a new face was made.
	bool AddEdgeToFace(const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB, EdgeHandle_t* pOutEdge);
	bool AddVertexToEdge(const HalfEdgeHandle_t& h, VertexHandle_t* pOutVertex);
	void LinkFaceLoop(const FaceHandle_t& hFace, const HalfEdgeHandle_t* pHalfEdges, int n);
	void DetachHalfEdge(const HalfEdgeHandle_t& h, bool bRemoveIsolatedVertex);
	void ClearFaceLoop(const FaceHandle_t& hFace);

	// Collapse
	bool CollapseEdge(const EdgeHandle_t& hEdge, VertexHandle_t* pOutVertex, bool bCheckOnly,
		CUtlVector<EdgeMergeRecord_t>* pMerges);
	bool CollapseFace(const FaceHandle_t& hFace, VertexHandle_t* pOutVertex);

	// Consistency
	bool IsFaceValid(const FaceHandle_t& hFace) const;
	bool IsEdgeValid(const HalfEdgeHandle_t& h) const;
	// True only when RemoveInvalidComponents has nothing to do: every vertex's half-edge leaves it (or an isolated
	// vertex has none), and every face and half-edge passes its check. Answered in one pass over the records rather
	// than one walk per half-edge; a rare damaged shape that the checks still accept (a fan that does not close) is
	// answered false and left to the full repair.
	bool HasNoInvalidComponents() const;

	// Small counts
	int CountOpenOutgoingHalfEdges(const VertexHandle_t& hVertex) const;
	bool VerticesShareNeighbor(const VertexHandle_t& hA, const VertexHandle_t& hB) const;
	int GetFaceHalfEdgeCount(const FaceHandle_t& hFace) const;
	int GetVertexFaceCount(const VertexHandle_t& hVertex) const;
	// Half-edges around the vertex. (aliases: GetValence, GetVertexEdgeCount)
	int GetVertexValence(const VertexHandle_t& hVertex) const;

	// Gathers (each clears its output)
	bool GetAllVertices(PolygonMeshHandleList_t& out) const;
	bool GetAllHalfEdges(PolygonMeshHandleList_t& out) const;
	bool GetAllEdges(PolygonMeshHandleList_t& out) const;
	bool GetAllFaces(PolygonMeshHandleList_t& out) const;
	void GetOpenEdges(PolygonMeshHandleList_t& out) const;
	bool GetVertexFaces(const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out) const;
	bool GetFaceHalfEdges(const FaceHandle_t& hFace, PolygonMeshHandleList_t& out) const;
	bool GetFaceEdges(const FaceHandle_t& hFace, PolygonMeshHandleList_t& out) const;
	bool GetFaceVertices(const FaceHandle_t& hFace, PolygonMeshHandleList_t& out) const;
	bool GetVertexNeighbors(const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out) const;
	// Edges around the vertex kept by the filter (VertexEdgeFilter_t); true when any. (alias: GetVertexEdgesByKind)
	bool GetVertexEdges(const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out, int nFilter) const;
	bool GetVertexIncomingHalfEdges(const VertexHandle_t& hVertex, PolygonMeshHandleList_t& out) const;
	void GetFacesHalfEdges(const FaceHandle_t* pFaces, int nCount, PolygonMeshHandleList_t& out) const;
	// The distinct faces of the half-edges in first-seen order; with the second list, the half-edge that first
	// named each face. Half-edges that do not resolve are skipped.
	void ConvertHalfEdgesToFaces(const HalfEdgeHandle_t* pHalfEdges, int nCount, PolygonMeshHandleList_t& faces,
		PolygonMeshHandleList_t* pFirstHalfEdges) const;

	// Lookups
	// (alias: FindHalfEdge)
	HalfEdgeHandle_t FindHalfEdgeBetweenVertices(const VertexHandle_t& hA, const VertexHandle_t& hB) const;
	// (alias: FindFaceHalfEdgeAtVertex)
	HalfEdgeHandle_t FindFaceHalfEdgeToVertex(const FaceHandle_t& hFace, const VertexHandle_t& hVertex) const;
	EdgeHandle_t FindEdgeBetweenFaces(const FaceHandle_t& hA, const FaceHandle_t& hB) const;
	FaceHandle_t FindFaceBetweenEdges(const EdgeHandle_t& hA, const EdgeHandle_t& hB) const;
	FaceHandle_t FindFaceSharedByVertices(const VertexHandle_t& hA, const VertexHandle_t& hB) const;
	HalfEdgeHandle_t FindNextOutgoingHalfEdgeInList(const HalfEdgeHandle_t& h, const HalfEdgeHandle_t* pList, int n) const;
	HalfEdgeHandle_t FindParallelHalfEdge(const HalfEdgeHandle_t& h) const;
	HalfEdgeHandle_t FindHalfEdgeBefore(const VertexHandle_t& hVertex, const HalfEdgeHandle_t& hNext) const;
	// (alias: GetPrevHalfEdge)
	HalfEdgeHandle_t GetPreviousHalfEdge(const HalfEdgeHandle_t& h) const;
	HalfEdgeHandle_t GetPreviousOutgoingHalfEdge(const HalfEdgeHandle_t& h) const;
	// The same answer as GetPreviousHalfEdge on a well-formed mesh (every half-edge the next of exactly one other),
	// found by walking h's loop and the ring around h's start vertex side by side: an open border loop can run over
	// thousands of edges while the ring has a handful, and either walk reaches the one half-edge whose next is h.
	// Only for meshes between edits, not for lists an operation has half rewired.
	HalfEdgeHandle_t GetPreviousHalfEdgeByShorterWalk(const HalfEdgeHandle_t& h) const;
	HalfEdgeHandle_t GetHalfEdgeAcrossFace(const HalfEdgeHandle_t& h, int nMaxSides) const;
	// (alias: GetOpenHalfEdgeAtVertex)
	HalfEdgeHandle_t FindOpenOutgoingHalfEdge(const VertexHandle_t& hVertex) const;
	HalfEdgeHandle_t FindOpenIncomingHalfEdge(const VertexHandle_t& hVertex) const;
	HalfEdgeHandle_t FindTurnBackHalfEdgeInLoop(const HalfEdgeHandle_t& h) const;

	// Iteration in slot order
	VertexHandle_t GetFirstVertex() const;
	HalfEdgeHandle_t GetFirstHalfEdge() const;
	FaceHandle_t GetFirstFace() const;
	VertexHandle_t GetNextVertex(const VertexHandle_t& h) const;
	FaceHandle_t GetNextFace(const FaceHandle_t& h) const;
	// The next lower-indexed half-edge of a pair after the given edge; start and end with the invalid edge.
	EdgeHandle_t GetNextEdge(const EdgeHandle_t& h) const;

	// Chains, loops, rings and groups
	int OrderEdgesAsPathOrLoop(const EdgeHandle_t* pEdges, int n, HalfEdgeHandle_t* pOut) const;
	bool GetEdgeLoop(const EdgeHandle_t& hEdge, int nMaxValence, PolygonMeshHandleList_t& out) const;
	HalfEdgeHandle_t GetNextEdgeLoopHalfEdge(const HalfEdgeHandle_t& h, int nMaxValence) const;
	bool GetEdgeRing(const EdgeHandle_t& hEdge, PolygonMeshHandleList_t& out) const;
	void GroupOpenEdgesIntoChains(const EdgeHandle_t* pEdges, int n, CUtlVector<PolygonMeshHandleList_t>* pHalfEdgeGroups,
		CUtlVector<PolygonMeshHandleList_t>* pEdgeGroups) const;
	void GroupConnectedEdges(const EdgeHandle_t* pEdges, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const;
	void GroupConnectedFaces(const FaceHandle_t* pFaces, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const;
	void GroupConnectedVertices(const VertexHandle_t* pVertices, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const;

	// Whole-topology edits
	// Reverses every loop. (alias: ReverseAllFaces)
	void FlipAllFaces();
	// Appends another store's records after this one's, in the other's dense order, without data-store calls;
	// the new handles go to the out lists (each may be null). False, nothing changed, when the records would not
	// fit. The topology version is left as it is.
	bool AppendMesh(const CHalfEdgeMesh& other, PolygonMeshHandleList_t* pNewVertices, PolygonMeshHandleList_t* pNewHalfEdges,
		PolygonMeshHandleList_t* pNewFaces);

	// Removal, merging and loading from arrays (polygonmesh_remove*.cpp, polygonmesh_merge*.cpp,
	// polygonmesh_indexarrays*.cpp)
	bool RemoveFace(const FaceHandle_t& hFace, bool bRemoveIsolated);
	bool RemoveEdge(const HalfEdgeHandle_t& h, bool bRemoveIsolated);
	bool RemoveVertex(const VertexHandle_t& hVertex, bool bRemoveIsolated);
	void RemoveInvalidComponents();
	bool CutFaceCorner(const FaceHandle_t& hFace, const HalfEdgeHandle_t& hIn, const HalfEdgeHandle_t& hOut, bool bRemoveIsolated);
	void RemoveFaceSpikes(const FaceHandle_t& hFace);
	bool DissolveTwoSidedFace(const HalfEdgeHandle_t& h1, const HalfEdgeHandle_t& h2, HalfEdgeHandle_t* pOut);
	bool IsDanglingEdge(const HalfEdgeHandle_t& h) const;
	bool MergeVertices(const VertexHandle_t& hA, const VertexHandle_t& hB, HalfEdgeHandle_t& hHintA,
		HalfEdgeHandle_t& hHintB, VertexHandle_t* pOut, bool bTestOnly);
	// MergeVertices of two distinct vertices that no half-edge joins (the bridge and the splice), for a caller that
	// has already searched for the joining edge. pOwner: the polygon mesh that is this topology's data store, when
	// the caller is that mesh; the bridge may then leave out the data of the edge it makes and releases at once.
	bool MergeUnjoinedVertices(const VertexHandle_t& hA, const VertexHandle_t& hB, HalfEdgeHandle_t& hHintA,
	                           HalfEdgeHandle_t& hHintB, VertexHandle_t* pOut, bool bTestOnly,
	                           CPolygonMesh* pOwner = nullptr);
	bool MergeEdges(const EdgeHandle_t& hA, const EdgeHandle_t& hB, VertexHandle_t* pOut1, VertexHandle_t* pOut2);
	bool GetEdgeMergePairs(const EdgeHandle_t& hA, const EdgeHandle_t& hB, VertexHandle_t* pPair1, VertexHandle_t* pPair2) const;
	// Whether MergeEdges of the two edges either refuses before it changes anything or succeeds: true when one end
	// of the seam is already shared and the other end's weld collapses a joining edge or splices two border loops
	// (both check everything first). A weld of both ends, or one that bridges a gap with a temporary triangle, may
	// stop part way, so false.
	bool IsEdgeMergeWholeOrUntouched(const EdgeHandle_t& hA, const EdgeHandle_t& hB) const;
	// Every half-edge ending at the old vertex ends at the new one. (alias: MoveVertexFan)
	void ReplaceVertex(const VertexHandle_t& hOld, const VertexHandle_t& hNew);
	void SetFromIndexArrays(const CUtlVector<int>& vertexEdgeIndices, const CUtlVector<int>& vertexDataIndices,
		const CUtlVector<int>& edgeVertexIndices, const CUtlVector<int>& edgeOppositeIndices,
		const CUtlVector<int>& edgeNextIndices, const CUtlVector<int>& edgeFaceIndices,
		const CUtlVector<EdgeDataPair_t>& edgeData, const CUtlVector<int>& faceEdgeIndices,
		const CUtlVector<int>& faceDataIndices);
	void ConvertHalfEdgesToFaces(const HalfEdgeHandle_t* pHalfEdges, int n, PolygonMeshHandleList_t& out) const;

	// Records in their lists (read directly by the mesh's bulk operations)
	int32 m_nDefaultVertexData = -1;
	EdgeDataPair_t m_DefaultEdgeData;
	int32 m_nDefaultFaceData = -1;
	CHalfEdgeComponentList<Vertex_t> m_Vertices;
	CHalfEdgeComponentList<HalfEdge_t> m_HalfEdges;
	CHalfEdgeComponentList<Face_t> m_Faces;
	uint64 m_nTopologyVersion = 0;
	ITopologicalDataStore* m_pDataStore = nullptr;

private:
	HalfEdgeHandle_t FindHalfEdgeEndingAtFromList(const HalfEdgeHandle_t* pList, int n, const VertexHandle_t& hEnd,
		const VertexHandle_t& hOppositeEnd) const;
	// ReplaceVertex outside a trial for a fan of a few half-edges; false, with nothing done, otherwise.
	bool ReplaceVertexInOneWalk(const VertexHandle_t& hOld, const VertexHandle_t& hNew);
};
