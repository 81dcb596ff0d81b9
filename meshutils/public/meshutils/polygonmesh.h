// The editable polygon mesh: a half-edge topology with validated handles and the per-component values of its
// vertices, face corners, edges and faces in typed data streams. Every edit runs inside an edit record.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/halfedgemesh.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

struct matrix3x4_t;
struct VPlane;
class CPolygonMeshEditRecord;
class CPolygonMeshSubdivisionRemappingData;
class CPolygonMeshStreamValues;
struct SubdivisionCornerCache_t;
struct SubdivisionPatchScratch_t;

// A point of a patch's displaced grid: first + (second - first) * t, by sample index.
struct PatchTriangleVertex_t
{
	int m_nFirst;
	int m_nSecond;
	float m_flT;
};

struct PolygonMeshMaterial_t
{
	CUtlString m_Name;
	int32 m_nFlags = 0;
};

// Distinct positions of a triangle soup (3 positions per triangle) and each input's index among them.
// (alias: WeldTrianglePositions)
void BuildUniquePositionList(const Vector* pPositions, int nTriangles, CUtlVector<Vector>* pUnique, CUtlVector<int>* pIndices);

class CWeldFanLookup;

// Moves every vertex of the faces onto the displaced surface of its corner and rewrites the displacement of
// every corner around them so that the displaced surface itself stays where it was.
class CPolygonMesh;
void AdaptFacesToDisplacement(CPolygonMesh* pMesh, const FaceHandle_t* pFaces, int nFaceCount);

// out[i] = from[i] + (to[i] - from[i]) * t.
void LerpFloatArray(int n, float t, const float* pFrom, const float* pTo, float* pOut);

class CPolygonMesh : public CHalfEdgeMesh::ITopologicalDataStore
{
public:
	CPolygonMesh();
	virtual ~CPolygonMesh();
	CPolygonMesh(const CPolygonMesh&) = delete;
	CPolygonMesh& operator=(const CPolygonMesh&) = delete;

	// Data-store callbacks of the topology
	void OnVertexAdded(const VertexHandle_t& hVertex, const VertexHandle_t& hDonor) override;
	void OnVertexRemoved(const VertexHandle_t& hVertex) override;
	void OnEdgeAdded(const HalfEdgeHandle_t& hHalfEdge, const HalfEdgeHandle_t& hOpposite, const HalfEdgeHandle_t& hDonor,
		const HalfEdgeHandle_t& hOppositeDonor) override;
	void OnEdgeRemoved(const HalfEdgeHandle_t& hEdge) override;
	void OnFaceAdded(const FaceHandle_t& hFace, const FaceHandle_t& hDonor) override;
	void OnFaceRemoved(const FaceHandle_t& hFace) override;
	void OnFaceChanged(const FaceHandle_t& hFace) override;
	void CopyFaceVertexData(const HalfEdgeHandle_t& hDest, const HalfEdgeHandle_t& hDonor) override;
	void ResetFaceVertexData(const HalfEdgeHandle_t& hHalfEdge) override;
	// For the weld's bridge: an edge without donors that the topology releases again within the same step, its data
	// read by nothing in between. Its elements may be left out, as long as the sets end as the add and removal would
	// have left them; when the edge stays after all, before the corner and edge data have changed, they are made.
	void OnTransientEdgeAdded(const HalfEdgeHandle_t& hHalfEdge, const HalfEdgeHandle_t& hOpposite);
	void OnTransientEdgeRemoved(const HalfEdgeHandle_t& hEdge);
	void OnTransientEdgeKept(const HalfEdgeHandle_t& hHalfEdge, const HalfEdgeHandle_t& hOpposite);
	// Hooks of the editor mesh; empty here.
	virtual void OnEditBegin(CPolygonMeshEditRecord& record);
	virtual void OnEditFinished(CPolygonMeshEditRecord& record);

	// A refresh of derived data postponed at an edit's close (see CPolygonMeshEditRecord::SetDefersRefresh) runs
	// before anything may read that data or change what it is made from: at the next edit or stream write that does
	// not keep it, and wherever an owner hands the mesh out.
	bool HasDeferredRefresh() const { return m_bRefreshDeferred; }
	void RunDeferredRefresh() const
	{
		if (m_bRefreshDeferred)
			const_cast<CPolygonMesh*>(this)->OnRunDeferredRefresh();
	}

	// Edit records
	bool BeginEdit(CPolygonMeshEditRecord* pRecord);
	bool EndEdit(CPolygonMeshEditRecord* pRecord);
	CPolygonMeshEditRecord* GetActiveEditRecord() const { return m_pActiveEdit; }
	void MarkFacesChanged(const FaceHandle_t* pFaces, int nCount, uint32 nMask);
	void MarkAllFacesChanged(uint32 nMask);
	// (alias: MarkFacesChangedAroundVertices)
	void MarkFacesAroundVerticesChanged(const VertexHandle_t* pVertices, int nCount, uint32 nMask);
	// The four sums an edit record compares (1, 2, 4, 8).
	void ComputeChangeSums(uint64 sums[4]) const;

	// Whole mesh
	void Clear();
	void CopyFrom(const CPolygonMesh& other);
	// Appends another mesh's components, streams (paired by name ignoring case and semantic index) and materials.
	// The new vertex and face handles go to the out lists; the in/out lists of the other's handles are rewritten
	// into handles of this mesh (edges as the lower-indexed half-edge). Each list may be null. False, nothing
	// changed, when a stream layout conflicts or the records would not fit. (alias: MergeMesh)
	// (alias of the handle translation: TranslateHandleList)
	bool AppendMesh(const CPolygonMesh& other, PolygonMeshHandleList_t* pNewVertices, PolygonMeshHandleList_t* pNewFaces,
		PolygonMeshHandleList_t* pVertices, PolygonMeshHandleList_t* pHalfEdges, PolygonMeshHandleList_t* pEdges,
		PolygonMeshHandleList_t* pFaces);

	// Topology store
	CHalfEdgeMesh& GetTopology() { return m_Topology; }
	const CHalfEdgeMesh& GetTopology() const { return m_Topology; }
	uint64 GetTopologyVersion() const { return m_Topology.GetTopologyVersion(); }
	int GetVertexCount() const { return m_Topology.GetVertexCount(); }
	int GetHalfEdgeCount() const { return m_Topology.GetHalfEdgeCount(); }
	int GetEdgeCount() const { return m_Topology.GetEdgeCount(); }
	int GetFaceCount() const { return m_Topology.GetFaceCount(); }

	// Data sets
	CPolygonMeshComponentData& GetVertexData() { return m_VertexData; }
	const CPolygonMeshComponentData& GetVertexData() const { return m_VertexData; }
	CPolygonMeshComponentData& GetFaceVertexData() { return m_FaceVertexData; }
	const CPolygonMeshComponentData& GetFaceVertexData() const { return m_FaceVertexData; }
	CPolygonMeshComponentData& GetEdgeData() { return m_EdgeData; }
	const CPolygonMeshComponentData& GetEdgeData() const { return m_EdgeData; }
	CPolygonMeshComponentData& GetFaceData() { return m_FaceData; }
	const CPolygonMeshComponentData& GetFaceData() const { return m_FaceData; }

	// Building
	bool AddVertices(int n, VertexHandle_t* pOut);
	bool AddFace(const VertexHandle_t* pVertices, int n, FaceHandle_t* pOutFace, PolygonMeshHandleList_t* pOutHalfEdges);
	bool AddEdgeToFace(const FaceHandle_t& hFace, const VertexHandle_t& hA, const VertexHandle_t& hB, EdgeHandle_t* pOutEdge);
	bool AddVertexToEdge(const VertexHandle_t& hA, const VertexHandle_t& hB, float t, VertexHandle_t* pOutVertex);

	// Building from face arrays: vertex data (one element per vertex), the face table (per face, the count of its
	// entries in pVertexIndices / pCornerDataIndices; negative vertex indices are skipped), face-vertex data
	// addressed by the corner indices, face data (one element per face) and material names.
	// Returns the number of faces built. (alias: BuildFromFaceVertexArrays)
	int BuildFromFaceArrays(const CPolygonMeshComponentData& vertexData, const int* pFaceVertexCounts, int nFaces,
		const int* pVertexIndices, const int* pCornerDataIndices, const CPolygonMeshComponentData& faceVertexData,
		const CPolygonMeshComponentData& faceData, const char* const* ppMaterialNames, int nMaterials,
		CUtlVector<AddFaceResult_t>* pResults);
	int BuildTopologyFromFaceArrays(const CPolygonMeshComponentData& vertexData, const int* pFaceVertexCounts, int nFaces,
		const int* pVertexIndices, const int* pCornerDataIndices, const CPolygonMeshComponentData& faceVertexData,
		const CPolygonMeshComponentData& faceData, const char* const* ppMaterialNames, int nMaterials,
		CUtlVector<AddFaceResult_t>* pResults);

	// Collapse
	bool CollapseEdge(const HalfEdgeHandle_t& h, float t, VertexHandle_t* pOutVertex, CUtlVector<EdgeMergeRecord_t>* pMerges);
	bool CollapseFace(const FaceHandle_t& hFace, VertexHandle_t* pOutVertex);
	void AverageVertexValues(CPolygonMeshPackedValues& values, const VertexHandle_t* pVertices, int nCount) const;

	// Counts
	int GetVertexFaceCount(const VertexHandle_t& hVertex) const { return m_Topology.GetVertexFaceCount(hVertex); }
	int GetFaceVertexCount(const FaceHandle_t& hFace) const { return m_Topology.GetFaceHalfEdgeCount(hFace); }

	// Connectivity
	EdgeHandle_t FindEdgeBetweenVertices(const VertexHandle_t& hA, const VertexHandle_t& hB) const;
	HalfEdgeHandle_t FindFaceHalfEdgeToVertex(const VertexHandle_t& hVertex, const FaceHandle_t& hFace) const
	{
		return m_Topology.FindFaceHalfEdgeToVertex(hFace, hVertex);
	}
	EdgeHandle_t FindEdgeBetweenFaces(const FaceHandle_t& hA, const FaceHandle_t& hB) const { return m_Topology.FindEdgeBetweenFaces(hA, hB); }
	FaceHandle_t FindFaceBetweenEdges(const EdgeHandle_t& hA, const EdgeHandle_t& hB) const { return m_Topology.FindFaceBetweenEdges(hA, hB); }
	FaceHandle_t FindFaceSharedByVertices(const VertexHandle_t& hA, const VertexHandle_t& hB) const
	{
		return m_Topology.FindFaceSharedByVertices(hA, hB);
	}
	VertexHandle_t FindVertexSharedByEdges(const EdgeHandle_t& hA, const EdgeHandle_t& hB) const;
	HalfEdgeHandle_t GetPreviousHalfEdge(const HalfEdgeHandle_t& h) const { return m_Topology.GetPreviousHalfEdge(h); }
	EdgeHandle_t GetEdgeAcrossFace(const FaceHandle_t& hFace, const EdgeHandle_t& hEdge) const;
	void GetFacesHalfEdges(const FaceHandle_t* pFaces, int nCount, PolygonMeshHandleList_t& out) const
	{
		m_Topology.GetFacesHalfEdges(pFaces, nCount, out);
	}
	// Appends the half-edges ending at each vertex, in rotation order. (alias: ConvertVerticesToCorners)
	void GetVerticesIncomingHalfEdges(const VertexHandle_t* pVertices, int nCount, PolygonMeshHandleList_t& out) const;
	bool GetOpenLoopEdges(const EdgeHandle_t& hEdge, PolygonMeshHandleList_t& out) const;
	void GetOpenEdges(PolygonMeshHandleList_t& out) const { m_Topology.GetOpenEdges(out); }
	bool GetAllEdges(PolygonMeshHandleList_t& out) const { return m_Topology.GetAllEdges(out); }
	bool GetFaceHalfEdges(const FaceHandle_t& hFace, PolygonMeshHandleList_t& out) const { return m_Topology.GetFaceHalfEdges(hFace, out); }
	bool GetFaceEdges(const FaceHandle_t& hFace, PolygonMeshHandleList_t& out) const { return m_Topology.GetFaceEdges(hFace, out); }
	bool GetFaceVertices(const FaceHandle_t& hFace, PolygonMeshHandleList_t& out) const { return m_Topology.GetFaceVertices(hFace, out); }
	EdgeHandle_t GetNextEdge(const EdgeHandle_t& hEdge) const { return m_Topology.GetNextEdge(hEdge); }

	// Conversions: for each input in order, the related components in a fixed walk order, each kept the first
	// time it is met; with a count list, how often the inputs reached each result.
	// (alias of ConvertFacesToEdges with counts: ConvertFacesToEdgesWithCounts)
	void ConvertFacesToEdges(const FaceHandle_t* pFaces, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts = nullptr) const;
	void ConvertFacesToVertices(const FaceHandle_t* pFaces, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts = nullptr) const;
	void ConvertEdgesToVertices(const EdgeHandle_t* pEdges, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts = nullptr) const;
	void ConvertEdgesToFaces(const EdgeHandle_t* pEdges, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts = nullptr) const;
	void ConvertVerticesToEdges(const VertexHandle_t* pVertices, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts = nullptr) const;
	void ConvertVerticesToFaces(const VertexHandle_t* pVertices, int nCount, PolygonMeshHandleList_t& out, CUtlVector<int>* pCounts = nullptr) const;
	void ConvertFacesToAdjacentFaces(const FaceHandle_t* pFaces, int nCount, bool bIncludeInputs, PolygonMeshHandleList_t& out) const;

	// Loops, rings, chains and groups
	bool GetEdgeLoop(const EdgeHandle_t& hEdge, int nMaxValence, PolygonMeshHandleList_t& out) const
	{
		return m_Topology.GetEdgeLoop(hEdge, nMaxValence, out);
	}
	bool GetEdgeRing(const EdgeHandle_t& hEdge, PolygonMeshHandleList_t& out) const { return m_Topology.GetEdgeRing(hEdge, out); }
	void GroupOpenEdgesIntoChains(const EdgeHandle_t* pEdges, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const
	{
		m_Topology.GroupOpenEdgesIntoChains(pEdges, n, nullptr, &groups);
	}
	void GroupConnectedEdges(const EdgeHandle_t* pEdges, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const
	{
		m_Topology.GroupConnectedEdges(pEdges, n, groups);
	}
	void GroupConnectedFaces(const FaceHandle_t* pFaces, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const
	{
		m_Topology.GroupConnectedFaces(pFaces, n, groups);
	}
	void GroupConnectedVertices(const VertexHandle_t* pVertices, int n, CUtlVector<PolygonMeshHandleList_t>& groups) const
	{
		m_Topology.GroupConnectedVertices(pVertices, n, groups);
	}
	// (alias: ClassifyEdgePath)
	int OrderEdgesAsPathOrLoop(const EdgeHandle_t* pEdges, int n, EdgeHandle_t* pOut) const;

	// Face geometry
	void ComputeFaceNormal(const FaceHandle_t& hFace, Vector& normal) const;
	// The normal over other vertex positions than the stored ones: pPositions holds one per vertex record.
	void ComputeFaceNormal(const FaceHandle_t& hFace, const Vector* pPositions, int nPositions, Vector& normal) const;
	void ComputeFaceFrame(const FaceHandle_t& hFace, matrix3x4_t& frame, Vector* pCentre) const;
	// Normal of a corner within its smoothing sector. (alias: ComputeFaceVertexNormal)
	void ComputeCornerNormal(const HalfEdgeHandle_t& hCorner, const int* pEdgeSmoothingFlags, Vector* pNormal) const;
	void CountFaceTriangles(bool bIgnoreSubdivision, const FaceHandle_t* pFaces, int nCount, int* pTriangles, int* pLargest) const;
	// Positions of the face ring from its first half-edge (at most nCapacity written), the number of corners and
	// the mean of the written positions. False when the positions cannot be read. (alias: GatherFacePositions)
	bool GetFacePositionsAndCentroid(const FaceHandle_t& hFace, Vector* pOut, int nCapacity, Vector* pCentroid, int* pCount) const;
	// As above, reading pPositions (one per vertex record) instead of the position stream.
	bool GetFacePositionsAndCentroid(const FaceHandle_t& hFace, const Vector* pPositions, int nPositions, Vector* pOut,
		int nCapacity, Vector* pCentroid, int* pCount) const;

	// Materials and settings
	int FindOrAddMaterial(const char* pszName);
	// FindOrAddMaterial for each name in turn (the indices to pOutIndices, which may be null), in one pass over the
	// list: a stored mesh's names or another mesh's list cost their count, not their count times the list's.
	void FindOrAddMaterials(const char* const* pNames, int nCount, int* pOutIndices);
	void SetMaterialFlags(int nIndex, int32 nFlags);
	int FindMaterial(const char* pszName) const;
	int GetMaterialCount() const { return m_Materials.Count(); }
	const CUtlVector<PolygonMeshMaterial_t>& GetMaterials() const { return m_Materials; }
	uint64 GetMaterialCounter() const { return m_nMaterialCounter; }
	uint64 GetSettingsCounter() const { return m_nSettingsCounter; }
	float GetSmoothingAngleCosine() const { return m_flSmoothingCosine; }

	// Flipping
	// Reverses every face and corner. (15.124 form; the subdivision-aware form below takes a snapshot)
	void FlipTopology();

	// Storage reservation: record and element storage for nVertices, nEdges, nFaces more (exact).
	void ReserveStorage(int nVertices, int nEdges, int nFaces);

	// Subdivision data of the face-vertex set
	bool HasSubdivisionData() const { return m_FaceVertexData.GetSubdividedElementCount() > 0; }
	int GetFaceSubdivisionLevel(const FaceHandle_t& hFace) const;
	int GetCornerSubdivisionLevel(const HalfEdgeHandle_t& hCorner) const;

	// ---- Component queries, flips, geometry, materials, merging, removal, index arrays, callbacks, stream
	// setters, displacement and subdivision (polygonmesh_*.cpp of those operations) ----
	int GetVertexDataIndex(const VertexHandle_t& h) const;
	int GetFaceDataIndex(const FaceHandle_t& h) const;
	int GetFaceVertexDataIndex(const HalfEdgeHandle_t& h) const;
	int GetEdgeDataIndex(const HalfEdgeHandle_t& h) const;
	int GetFaceRecordIndex(const FaceHandle_t& h) const;
	VertexHandle_t GetHalfEdgeVertex(const HalfEdgeHandle_t& h) const;
	HalfEdgeHandle_t GetHalfEdgeOpposite(const HalfEdgeHandle_t& h) const;
	HalfEdgeHandle_t GetHalfEdgeNext(const HalfEdgeHandle_t& h) const;
	FaceHandle_t GetHalfEdgeFace(const HalfEdgeHandle_t& h) const;
	HalfEdgeHandle_t GetOppositeOfNext(const HalfEdgeHandle_t& h) const;
	HalfEdgeHandle_t GetFaceFirstHalfEdge(const FaceHandle_t& h) const;
	HalfEdgeHandle_t GetVertexIncomingHalfEdge(const VertexHandle_t& h) const;
	EdgeHandle_t GetVertexEdge(const VertexHandle_t& h) const;
	EdgeHandle_t GetEdgeFromHalfEdge(const HalfEdgeHandle_t& h) const;
	void GetEdgeHalfEdges(const HalfEdgeHandle_t& h, HalfEdgeHandle_t* pFirst, HalfEdgeHandle_t* pSecond) const;
	void GetEdgeVertices(const HalfEdgeHandle_t& h, VertexHandle_t* pStart, VertexHandle_t* pEnd) const;
	bool GetEdgeVerticesInFace(const HalfEdgeHandle_t& h, const FaceHandle_t& hFace, VertexHandle_t* pStart, VertexHandle_t* pEnd) const;
	void GetEdgeFaces(const HalfEdgeHandle_t& h, FaceHandle_t* pFirst, FaceHandle_t* pSecond) const;
	FaceHandle_t GetFaceOfEdge(const HalfEdgeHandle_t& h) const;
	FaceHandle_t GetFaceAcrossEdge(const HalfEdgeHandle_t& h, const FaceHandle_t& hFace) const;
	bool IsOpenEdge(const HalfEdgeHandle_t& h) const;
	static const ComponentHandleWithListPointer_t& GetInvalidHandle(int nKind);

	// Reverses every face; each corner keeps its values at its vertex, subdivision samples stay where they are on
	// the surface. A snapshot taken before the caller changed the mesh may be handed in (null: taken here).
	void FlipAllFaces(const CUtlVector<CUtlVector<Vector>>* pSnapshot = nullptr);
	// ---- Baking subdivision into faces (polygonmesh_subdivbake.cpp) ----
	// Cuts every subdivided face (lowest levels first) into the K x K quads of each corner patch, or triangles,
	// gives the new vertices and corners the evaluated patch values and drops the faces' subdivision. The new
	// faces (by index) and the inner edges and diagonals go to the lists when given. False, with the mesh as it
	// was, when a cut fails part-way.
	bool BakeFaceSubdivision(const FaceHandle_t* pFaces, int nCount, bool bTriangulate, PolygonMeshHandleList_t* pOutFaces,
		PolygonMeshHandleList_t* pOutEdges);
	// One cut of a face into corner quads, recursing to the level count; at depth 0 it fills the half-edge grid
	// (per corner 2^L x 2^L entries, each the half-edge ending at a patch sample). False when a step fails.
	bool SubdivideFaceTopology(const FaceHandle_t& hFace, int nLevels, int nDepth, const VertexHandle_t* pVertices, int n,
		HalfEdgeHandle_t* pGrid, int nGridSize, VertexHandle_t* pOutCentre);
	// The point at a fraction of the face's boundary path from one vertex to the other: an existing vertex within
	// 1% of an edge's end, else a new one on that edge.
	bool SplitFaceBoundaryAtFraction(const FaceHandle_t& hFace, const VertexHandle_t& hFrom, const VertexHandle_t& hTo, float flFraction,
		VertexHandle_t* pOut);

	// ---- Subdivision remapping during edits (polygonmesh_subdivremap.cpp) ----
	// Adds the face's corner patches (base grids, stream samples, displacement in model space) to the store.
	// (alias: CaptureFaceSubdivisionPatches)
	void SnapshotFaceSubdivision(const FaceHandle_t& hFace, CPolygonMeshSubdivisionRemappingData& store) const;
	// New samples of every corner of the subdivided faces located on the compacted store and interpolated,
	// then the faces adapted to their displacement; prints the time it took.
	void RemapSubdivisionData(const FaceHandle_t* pFaces, int nCount, const CPolygonMeshSubdivisionRemappingData& store);
	void RemapCornerSubdivision(const HalfEdgeHandle_t& hCorner, const CPolygonMeshSubdivisionRemappingData& store);

	// Displaced grid positions of every subdivided corner, one entry per face-vertex element (empty for level 0).
	void SnapshotSubdivisionPositions(CUtlVector<CUtlVector<Vector>>& out) const;
	void RestoreSubdivisionAfterFlip(const CUtlVector<CUtlVector<Vector>>& snapshot);

	// Subdivision patches: one square grid of (K+1)^2 samples per corner, K = 2^(level-1); row i runs from the
	// corner towards the previous vertex, column j towards the next one; sample (K, K) is the face centre.
	int GetSubdivisionSampleCount(const HalfEdgeHandle_t& hCorner) const;
	// The corner quad (corner, edge midpoints towards the next and the previous vertex, face centroid) and the
	// face's frame (normal, tangent, bitangent); false when the corner has no face or no usable positions.
	bool GetCornerQuad(const HalfEdgeHandle_t& hCorner, Vector* pQuad, Vector* pNormal, Vector* pTangent, Vector* pBitangent) const;
	// Bilinear base grid of the patch and its frame (columns bitangent, tangent, normal); 0 when the corner has
	// no level, no quad, or the capacity is too small.
	int GetPatchBaseGrid(const HalfEdgeHandle_t& hCorner, matrix3x4_t* pFrame, Vector* pPositions, Vector2D* pUVs, int nCapacity) const;
	bool GetCornerQuad(const HalfEdgeHandle_t& hCorner, Vector* pQuad, SubdivisionCornerCache_t* pCache, Vector* pNormal,
		Vector* pTangent, Vector* pBitangent) const;
	int GetPatchBaseGrid(const HalfEdgeHandle_t& hCorner, SubdivisionCornerCache_t* pCache, matrix3x4_t* pFrame, Vector* pPositions,
		Vector2D* pUVs, int nCapacity) const;
	// Base grid plus the displacement samples turned into mesh space.
	int GetPatchPositions(const HalfEdgeHandle_t& hCorner, Vector* pBase, Vector* pPositions, int nCapacity) const;
	// The same with the grid normals of the displaced surface (seams included) and the sample parameters.
	int GetPatchPositions(const HalfEdgeHandle_t& hCorner, SubdivisionCornerCache_t* pCache, Vector* pBase, Vector* pPositions,
		Vector* pNormals, Vector2D* pUVs, int nCapacity) const;

	// ---- Subdivided normals, tangents and stream values (polygonmesh_subdivnormals.cpp, _subdivvalues.cpp) ----
	// Normals of a grid from its positions alone; (K+1)^2, or 0 for a bad corner, no level or a wrong count.
	int ComputePatchGridNormals(const HalfEdgeHandle_t& hCorner, const Vector* pPositions, int nCount, Vector* pNormals) const;
	// Normal at grid corner 0 (0,0), 1 (0,K), 2 (K,0) or 3 (K,K) of the displaced patch; the face normal for a
	// corner without level; zero for anything else.
	Vector GetPatchCornerNormal(const HalfEdgeHandle_t& hCorner, int nWhich, SubdivisionCornerCache_t* pCache) const;
	// Normals of border line 0 or K (a column or a row) of the displaced patch; K+1, or 0 without level,
	// displacement block or corner quad.
	int ComputePatchBorderNormals(const HalfEdgeHandle_t& hCorner, bool bColumn, int nLine, SubdivisionCornerCache_t* pCache,
		Vector* pNormals) const;
	// The patch's normals with its seams: inner borders shared with the face's other patches, the face centre,
	// the corner vertex's smooth sector and the two outer edges.
	void ComputePatchNormals(const HalfEdgeHandle_t& hCorner, const Vector* pPositions, int nCount, SubdivisionCornerCache_t* pCache,
		Vector* pNormals) const;
	void ComputeSubdivisionVertexNormal(const HalfEdgeHandle_t& hCorner, const int* pEdgeFlags, SubdivisionCornerCache_t* pCache,
		Vector* pNormal) const;
	bool IsSubdivisionEdgeSmooth(const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB, const int* pEdgeFlags,
		SubdivisionCornerCache_t* pCache) const;
	void ComputePatchTangents(const HalfEdgeHandle_t& hCorner, const Vector* pNormals, const Vector2D* pUVs, Vector4D* pTangents, int nCount) const;
	// The per-record flags of the edge set's flags stream (1 hard, 2 soft); null when there is none.
	const int* GetEdgeFlags() const;

	// Corner values of a layout: rows Q0 (corner), Q1 (towards the next vertex), Q2 (towards the previous one),
	// Q3 (face centre), each CPolygonMeshStreamValues::MAX_COMPONENTS floats.
	void EvaluateSubdivisionPoint(const HalfEdgeHandle_t& hCorner, const CPolygonMeshStreamValues& layout, float (*pCornerValues)[240]) const;
	// Per layout component: where sample 0 of its provider lies and how many floats apart the samples are
	// (a component without provider reads a shared zero with stride 0).
	void EvaluateSubdivisionStreamBindings(const HalfEdgeHandle_t& hCorner, const CPolygonMeshStreamValues& layout,
		SubdivisionPatchScratch_t& scratch, SubdivisionCornerCache_t* pCache, const float** ppComponents, int* pStrides) const;
	// Every used stream of the vertex (or face-vertex) set evaluated over the face's corner patches: corner by
	// corner, sample by sample, all components of a sample together. Returns the components per sample; 0 (and an
	// empty array) for a face without subdivision.
	int EvaluateFaceSubdivisionVertexData(const FaceHandle_t& hFace, CUtlVector<float>& out) const;
	int EvaluateFaceSubdivisionFaceVertexData(const FaceHandle_t& hFace, CUtlVector<float>& out) const;
	// The first samples of a face that just became subdivided: each corner stream interpolated over the patches.
	void InitFaceSubdivisionSamples(const FaceHandle_t& hFace);
	// One face-vertex stream over the corners: one value for a plain corner, (K+1)^2 for a subdivided one (its
	// bilinear corner values, plus its bound samples with bApplyBindings); four floats per value.
	bool GatherFaceVertexStreamValues(const HalfEdgeHandle_t* pCorners, int nCount, PolygonMeshStreamId_t id, bool bApplyBindings,
		CUtlVector<Vector4D>& out) const;
	bool GetFaceVertexStreamValues(PolygonMeshStreamId_t id, bool bApplyBindings, CUtlVector<Vector4D>& out) const;
	int EvaluateSubdividedCornerStream(const HalfEdgeHandle_t& hCorner, PolygonMeshStreamId_t id, bool bApplyBindings, float* pOut,
		int nCapacity) const;
	// Writes the displacement samples that put the patch's grid at the wanted positions.
	void SetPatchDisplacementFromPositions(const HalfEdgeHandle_t& hCorner, const Vector* pWanted, int nCount);
	void SetPatchLineDisplacementFromPositions(const HalfEdgeHandle_t& hCorner, bool bColumn, int nIndex, const Vector* pWanted, int nCount);
	int BuildPatchTriangleIndices(const HalfEdgeHandle_t& hCorner, int* pIndices, int nCapacity) const;
	int GetSubdividedFaceTriangleCount(const FaceHandle_t& hFace, const uint8* pLevels) const;
	// The byte a per-element array holds for the corner opposite this one (0 without a face there).
	// (alias: GetCornerSubdivisionLevel of a neighbour)
	int GetOppositeCornerValue(const HalfEdgeHandle_t& hCorner, const uint8* pValues) const;
	// Every corner of the face at the level; samples already there are resampled, a face that gains subdivision
	// gets its corner streams interpolated over the patches (new displacement starts at zero).
	void SetFaceSubdivisionLevel(const FaceHandle_t& hFace, int nLevel);
	// Every face at the level of its first corner (after loading the stored form).
	void RefreshSubdivisionLevels();
	// One line of the base grid: a column (samples (i, index)) or a row (samples (index, j)).
	int GetPatchGridLine(const HalfEdgeHandle_t& hCorner, bool bColumn, int nIndex, matrix3x4_t* pFrame, Vector* pPoints, int nCapacity) const;
	int GetPatchLinePositions(const HalfEdgeHandle_t& hCorner, bool bColumn, int nIndex, Vector* pPoints, int nCapacity) const;
	float GetPatchLineLength(const HalfEdgeHandle_t& hCorner, bool bColumn, int nIndex) const;
	// Per corner of the face (at most nCount): the corner, the level across its edge towards the next vertex and
	// the split ratio 2^neighbour / 2^own (at least 1).
	void GetFaceNeighborSubdivisionLevels(const FaceHandle_t& hFace, int nOwnLevel, const uint8* pLevels, int nCount,
		HalfEdgeHandle_t* pCorners, int* pNeighborLevels, int* pSplitRatios) const;
	// The patch's triangles with its two outer borders split nRowSplits / nColumnSplits times per grid segment,
	// so they meet finer neighbours without cracks; returns the vertex count (3 per triangle).
	int BuildStitchedPatchTriangles(const HalfEdgeHandle_t& hCorner, int nRowSplits, int nColumnSplits,
		PatchTriangleVertex_t* pOut, int nCapacity) const;
	// The vertex's position moved onto the displaced surface: plus the displacement of its corner sample in the
	// first face around it that has one; zero without a face or a usable position stream.
	Vector GetDisplacedVertexPosition(const VertexHandle_t& hVertex) const;
	// The subdivision stream holding the displacement samples of corner patches; 0xFFFF when none.
	PolygonMeshStreamId_t GetDisplacementStream() const;

	void GetVertexPosition(const VertexHandle_t& h, const matrix3x4_t& transform, Vector& out) const;
	void GetHalfEdgeVertexPosition(const HalfEdgeHandle_t& h, const matrix3x4_t& transform, Vector& out) const;
	bool GetVertexPositions(const VertexHandle_t* pVertices, int nCount, const matrix3x4_t& transform, Vector* pOut) const;
	void GetFaceVertexPositions(const FaceHandle_t& hFace, const matrix3x4_t& transform, CUtlVector<Vector>& out) const;
	bool CopyFaceVertexPositions(const FaceHandle_t& hFace, const matrix3x4_t& transform, Vector* pOut, int nCapacity) const;
	void ComputeFacePlane(const FaceHandle_t& hFace, const matrix3x4_t& transform, VPlane& plane) const;
	const Vector* GetPositionArray(CUtlVector<Vector>& scratch) const;

	const char* GetMaterialName(int nIndex) const;
	void GetMaterialNames(CUtlVector<CUtlString>& out) const;
	int32 GetMaterialFlags(int nIndex) const;
	bool IsMaterialIncluded(int nIndex) const;
	void ClearMaterialFlags(int nIndex, int32 nBits);
	bool RemoveMaterial(int nIndex);
	PolygonMeshStreamId_t GetTexcoordStreamId(int nSet) const;
	bool HasTexcoordSet(int nSet) const;
	void GetTexcoordSets(CUtlVector<int>& out) const;

	bool MergeVertices(const VertexHandle_t& hA, const VertexHandle_t& hB, float t, VertexHandle_t* pOut);
	bool MergeEdges(const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB, float t, HalfEdgeHandle_t* pOut);
	int MergeVerticesWithinDistance(const PolygonMeshHandleList_t& vertices, float flDistance, bool bInsertEdges, bool bAverage,
		PolygonMeshHandleList_t* pOutVertices);
	void MergeFaceVerticesWithinDistance(const PolygonMeshHandleList_t& faces, float flDistance);

	void InterpolateVertexData(CPolygonMeshPackedValues& out, const VertexHandle_t& hA, const VertexHandle_t& hB, float t) const;
	void InterpolateFaceVertexData(CPolygonMeshPackedValues& out, const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB, float t) const;
	void InterpolateVertexRecord(const VertexHandle_t& hDest, const VertexHandle_t& hA, const VertexHandle_t& hB, float t);
	void InterpolateFaceVertexRecord(const HalfEdgeHandle_t& hDest, const HalfEdgeHandle_t& hA, const HalfEdgeHandle_t& hB, float t);
	bool SetVertexDataFromPacked(const VertexHandle_t& hVertex, const CPolygonMeshPackedValues& values);

	bool RemoveFace(const FaceHandle_t& hFace, bool bRemoveIsolated);
	bool RemoveEdge(const HalfEdgeHandle_t& h, bool bRemoveIsolated);
	bool RemoveVertex(const VertexHandle_t& hVertex, bool bRemoveIsolated);
	void RemoveInvalidComponents();
	void RemoveIsolatedVertices();

	void SetTopologyFromIndexArrays(const CUtlVector<int>& vertexEdgeIndices, const CUtlVector<int>& vertexDataIndices,
		const CUtlVector<int>& edgeVertexIndices, const CUtlVector<int>& edgeOppositeIndices,
		const CUtlVector<int>& edgeNextIndices, const CUtlVector<int>& edgeFaceIndices, const CUtlVector<int>& edgeDataIndices,
		const CUtlVector<int>& edgeVertexDataIndices, const CUtlVector<int>& faceEdgeIndices, const CUtlVector<int>& faceDataIndices);
	bool SetDataArraysFromLoaded(const CPolygonMeshComponentData& vertexData, const CPolygonMeshComponentData& faceVertexData,
		const CPolygonMeshComponentData& edgeData, const CPolygonMeshComponentData& faceData);
	// The same result as SetDataArraysFromLoaded, with the sets' values, patches and pools moved in instead of copied;
	// the given sets are left empty when the counts agree (and untouched when they do not).
	bool TakeDataArraysFromLoaded(CPolygonMeshComponentData& vertexData, CPolygonMeshComponentData& faceVertexData,
		CPolygonMeshComponentData& edgeData, CPolygonMeshComponentData& faceData);
	void ExportTopologyArrays(CUtlVector<int>* pVertexEdgeIndices, CUtlVector<int>* pVertexDataIndices,
		CUtlVector<int>* pEdgeVertexIndices, CUtlVector<int>* pEdgeOppositeIndices, CUtlVector<int>* pEdgeNextIndices,
		CUtlVector<int>* pEdgeFaceIndices, CUtlVector<int>* pEdgeDataIndices, CUtlVector<int>* pEdgeVertexDataIndices,
		CUtlVector<int>* pFaceEdgeIndices, CUtlVector<int>* pFaceDataIndices) const;
	FaceHandle_t GetFaceByRecordIndex(int nRecord) const;
	static const char* GetAddFaceResultString(int nCode);

	bool BeginStreamWrite(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id, void** ppValues);
	bool EndStreamWrite(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id);
	bool IsEdgeSmooth(const HalfEdgeHandle_t& h, const int* pEdgeSmoothingFlags) const;
	bool SetMaterialName(int nIndex, const char* pszName);
	void SetSmoothingAngle(float flDegrees, bool bMarkFaces);
	// Values are 32-bit words, nStride words per input value; see the setters' file for the subdivided layout.
	bool SetFaceVertexStreamData(PolygonMeshStreamId_t id, int nValueCount, const void* pValues, int nStride);
	bool SetFaceVertexStreamDataForCorners(const HalfEdgeHandle_t* pCorners, int nCorners, PolygonMeshStreamId_t id,
		int nValueCount, const void* pValues, int nStride);
	void SetVertexPositions(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& transform, const CUtlVector<Vector>& positions);
	bool SetVertexStreamDataFromPerFacePerVertexData(PolygonMeshStreamId_t id, int nValueCount, const void* pValues, int nStride);
	// Reflects the positions across the plane (n . p = d) and flips every face.
	void MirrorAcrossPlane(const VPlane& plane);

	// Members
	CHalfEdgeMesh m_Topology;
	CPolygonMeshComponentData m_VertexData;
	CPolygonMeshComponentData m_FaceVertexData;
	CPolygonMeshComponentData m_EdgeData;
	CPolygonMeshComponentData m_FaceData;
	CUtlVector<PolygonMeshMaterial_t> m_Materials;
	uint64 m_nMaterialCounter = 0;
	uint64 m_nSettingsCounter = 0;
	float m_flSmoothingCosine = 0.0f;
	CPolygonMeshEditRecord* m_pActiveEdit = nullptr;

protected:
	// Clears the mark and rebuilds what was postponed; the editor mesh knows what that is.
	virtual void OnRunDeferredRefresh();
	// Whether a postponed refresh has to run before the active edit (if any) goes on.
	bool MustRunDeferredRefresh() const;
	// Before a change of what the postponed refresh is made from, outside an edit that keeps it.
	void RunDeferredRefreshBeforeChange()
	{
		if (m_bRefreshDeferred && MustRunDeferredRefresh())
			OnRunDeferredRefresh();
	}
	bool m_bRefreshDeferred = false;
	// Set around writes of streams no postponed product is made from (the texture axes of a fit).
	bool m_bWritesKeepDeferredRefresh = false;

private:
	// MergeVertices; without bBlendVertexData the welded vertex's values are left as the topology step leaves them
	// (the change counters still move as a blend moves them), for a caller that overwrites every one of them. With
	// pFans, A's fan is looked up in that table while refusals leave the mesh unchanged.
	bool MergeVerticesBlending(const VertexHandle_t& hA, const VertexHandle_t& hB, float t, VertexHandle_t* pOut,
		bool bBlendVertexData, CWeldFanLookup* pFans);
	bool LoadedCountsMatch(const CPolygonMeshComponentData& vertexData, const CPolygonMeshComponentData& faceVertexData,
		const CPolygonMeshComponentData& edgeData, const CPolygonMeshComponentData& faceData) const;
	// Data indices checked against the installed sets and each element given its owner.
	void ClaimLoadedDataIndices();
};
