// The editor's polygon mesh: the polygon mesh of every mesh node, with the mesh's materials resolved to loaded
// handles, an optional whole-mesh override material, ray-trace data built on demand, a cache of the bounds of the
// displaced subdivision surface, the owning node and the node's change listener. Every editing operation of the
// editor runs on it; the class is defined across the dravikpolymesh_<topic>.cpp files of meshes/.
#pragma once

#include <meshutils/polygonmesh.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

struct matrix3x4_t;
class CMaterialHandle;
class CLatticeDeformer;
class CUtlStringToken;
class CPolyMeshRayTraceData;
class RayTracingEnvironment;
class CDravikVertexBaseline;
class IDravikMeshChangeListener;
class IDravikMeshOwner;
class CMeshFaceBoundsCache;
struct DravikMeshHitTestQuery_t;

// Face-change bits the editor operations OR into the active edit record, beside the polygon mesh's own
// (1 added, 2 topology, 4 positions, 8 smoothing).
enum DravikFaceChange_t : uint32
{
	DRAVIK_FACE_CHANGE_KEEP_TEXCOORDS = 0x10, // keep the texture coordinates and refit the texture axes to them
	DRAVIK_FACE_CHANGE_TEXCOORD0 = 0x20,
	DRAVIK_FACE_CHANGE_TEXCOORD1 = 0x40,
	DRAVIK_FACE_CHANGE_MATERIAL = 0x80,
	DRAVIK_FACE_CHANGE_FLAGS = 0x100,
};

// Edge flags ("flags" of the edge data): the smoothing mode of an edge.
enum DravikEdgeSmoothing_t
{
	DRAVIK_EDGE_SMOOTHING_NONE = 0,
	DRAVIK_EDGE_HARD = 1,
	DRAVIK_EDGE_SOFT = 2,
};

// One of the editor's extra face-vertex attributes (vertex paint and per-vertex lighting).
struct DravikExtraAttribute_t
{
	const char* m_pszName;
	int m_nSemanticIndex;
	int m_nDataStateFlags;
	int m_nVertexBufferLocation;
	int m_nComponentKind; // 0 vertex, 1 face-vertex, 2 edge, 3 face data
	int m_nDataType;      // PolygonMeshDataType_t
	float m_flDefault[4];
};
constexpr int DRAVIK_EXTRA_ATTRIBUTE_COUNT = 5;
constexpr int DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING = 3;
// The row of the table; null outside 0 .. DRAVIK_EXTRA_ATTRIBUTE_COUNT - 1.
const DravikExtraAttribute_t* GetDravikExtraAttribute(int nRow);

// A snap point offered to the editor's snapping: a kind (2 for mesh points) and a position.
struct DravikSnapPoint_t
{
	int m_nKind = 0;
	Vector m_vPoint;
};

class CDravikPolyMesh;

// How a texture algorithm gives a face its texture axes, shifts and scales. On entry the matrix is
// transform x node matrix, u and v hold the face's stored axes turned by the transform, shifts the stored shifts
// and scales the stored scale; the algorithm overwrites all four. The result is not used.
class IPolyMeshTextureAlgorithmAxes
{
public:
	virtual float ComputeAxes(CDravikPolyMesh& mesh, const FaceHandle_t& hFace, const matrix3x4_t& matrix, int nSet,
		Vector& u, Vector& v, float* pShifts, float* pScales) = 0;

protected:
	~IPolyMeshTextureAlgorithmAxes() = default;
};

class CDravikPolyMesh : public CPolygonMesh
{
public:
	CDravikPolyMesh();
	~CDravikPolyMesh() override;
	CDravikPolyMesh(const CDravikPolyMesh&) = delete;
	CDravikPolyMesh& operator=(const CDravikPolyMesh&) = delete;

	// ---- Core: copy, standard streams, bounds (dravikpolymesh.cpp) ----
	// The polygon mesh, subdivision bounds, override material and fit-pending flag; then a material refresh.
	// Owner, listener, ray-trace data and the two switches stay this mesh's own.
	void CopyFrom(const CDravikPolyMesh& other);
	void EnsureStandardStreams();
	void EnsureSubdivisionStreams();
	void SetUpSubdivisionBindings();
	// Every output optional; without a transform the transformed box is the own-space box.
	void GetBounds(Vector* pMins, Vector* pMaxs, Vector* pTransformedMins, Vector* pTransformedMaxs,
		const matrix3x4_t* pTransform) const;
	bool GetFaceCenter(const FaceHandle_t& hFace, const matrix3x4_t& transform, Vector& center) const;
	int GetSubdivisionSampleTotal() const;
	bool IsTextureAxisFitPending() const { return m_bTextureAxisFitPending; }

	// ---- Transforms and deformers (dravikpolymesh_transform.cpp) ----
	void ApplyTransform(const matrix3x4_t& transform);
	void ApplyTransformToVertices(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& transform,
		const CDravikVertexBaseline* pBaseline = nullptr);
	void ApplyTransformToEdges(const PolygonMeshHandleList_t& edges, const matrix3x4_t& transform,
		const CDravikVertexBaseline* pBaseline = nullptr, PolygonMeshHandleList_t* pOutVertices = nullptr);
	void ApplyTransformToFaces(const PolygonMeshHandleList_t& faces, const matrix3x4_t& transform,
		const CDravikVertexBaseline* pBaseline = nullptr, PolygonMeshHandleList_t* pOutVertices = nullptr);
	void ApplyTransformsToVertices(const PolygonMeshHandleList_t& vertices, const CUtlVector<matrix3x4_t>& transforms);
	// Recorded without undo data: no change flags, no edit notification.
	void ApplyDeformer(const matrix3x4_t& meshToWorld, const CLatticeDeformer& deformer);
	// Positions, normals and tangents; no edit record, no marks, subdivision untouched.
	void TransformInPlace(const matrix3x4_t& transform);

	// ---- Materials, smoothing (dravikpolymesh_materials.cpp) and subdivision baking (..._bake.cpp) ----
	void AssignMaterialToFaces(const FaceHandle_t* pFaces, int nCount, const char* pszMaterialName);
	void BakeWholeMeshOverrideMaterial();
	// Mode 1 hard, 2 soft, anything else neither; each handle is a half-edge naming its edge.
	void AssignSmoothingModeToEdges(const PolygonMeshHandleList_t& edges, int nMode);
	void BakeSubdivisionForFaces(const FaceHandle_t* pFaces, int nCount, bool bSplitIntoTriangles,
		PolygonMeshHandleList_t* pOutFaces);
	void BakeSubdivisionForAllFaces(bool bSplitIntoTriangles);

	// ---- Texture axes and texture coordinates ----
	void GetMaterialTextureSizes(CUtlVector<Vector2D>& out, int nSet) const;
	// transform takes mesh positions to the space of the axes (the owning node's transform).
	void ComputeTexcoordsFromTextureAxes(const PolygonMeshHandleList_t& faces, int nSetSelector,
		const matrix3x4_t& transform, float flDefaultScale);
	void FitTextureAxesToTexcoords(const FaceHandle_t* pFaces, int nCount, const matrix3x4_t& transform);

	// ---- Extra attribute streams ----
	// Makes sure the extra attribute of a table row exists; returns its id (also written to pOutId when given).
	PolygonMeshStreamId_t AddExtraAttributeStream(PolygonMeshStreamId_t* pOutId, int nRow, bool bAlwaysAddSubdivisionStream);

	// ---- Normals and tangents ----
	void ComputeNormalsAroundVertices(const VertexHandle_t* pVertices, int nCount);
	void ComputeNormalsForFaces(const FaceHandle_t* pFaces, int nCount);
	void ComputeAllNormals();
	void ComputeTangents(const HalfEdgeHandle_t* pCorners, int nCount);
	void ComputeTangentsForFaces(const FaceHandle_t* pFaces, int nCount);
	void ComputeAllTangents();
	bool ComputeCornerTangentFrame(const HalfEdgeHandle_t& hCorner, Vector& u, Vector& v) const;
	// The corner normals and tangents (one per face-vertex record) a copy of the mesh would hold after its vertex
	// positions became pPositions (one per vertex record) and ComputeAllNormals and ComputeAllTangents ran, bit for
	// bit, without making the copy. False, with nothing written, when the mesh lacks either stream.
	bool ComputeNormalsAndTangentsForPositions(const Vector* pPositions, int nPositions, CUtlVector<Vector>& normals,
		CUtlVector<Vector4D>& tangents) const;

	// ---- Component selection frames (out set to the identity first; nothing when out is null) ----
	void GetEdgeSelectionFrame(const PolygonMeshHandleList_t& edges, const matrix3x4_t& transform, matrix3x4_t* pOut) const;
	void GetFaceSelectionFrame(const PolygonMeshHandleList_t& faces, const matrix3x4_t& transform, matrix3x4_t* pOut) const;
	void GetVertexSelectionFrame(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& transform,
		matrix3x4_t* pOut) const;
	bool GetOpenEdgeLoopPlane(const PolygonMeshHandleList_t& edges, const matrix3x4_t& transform, Vector& normal,
		Vector& center) const;

	// ---- Subdivision samples ----
	// cornerA's patch row 0 and cornerB's patch column 0 lie on the same mesh edge.
	void ReconcileEdgeDisplacement(const HalfEdgeHandle_t& hCornerA, const HalfEdgeHandle_t& hCornerB);
	void GetCornerPatchTextureCoordinates(const HalfEdgeHandle_t& hCorner, Vector2D* pOut4) const;
	void ComputeCornerPatchTextureCoordinates(const HalfEdgeHandle_t& hCorner);
	void ComputeSubdivisionTextureCoordinates(const FaceHandle_t* pFaces, int nCount);

	// ---- Face creation and face texture parameters (dravikpolymesh_faces.cpp) ----
	void ComputeFaceTextureParameters(const PolygonMeshHandleList_t& faces, int nSet, const matrix3x4_t& nodeMatrix,
		const matrix3x4_t& transform, int nAxisMode, int nAxisFlags);
	int MergeAllVerticesWithinDistance(float flDistance);
	// The first live face (half-edge) of the handle table; invalid when there is none.
	FaceHandle_t GetFirstFace() const;
	HalfEdgeHandle_t GetFirstHalfEdge() const;
	// The first live face after the given face's table index; invalid at the end.
	FaceHandle_t GetNextFace(const FaceHandle_t& hFace) const;

	// ---- Face flags, lightmap scale and face queries (dravikpolymesh_facequeries.cpp) ----
	int GetFaceFlags(const FaceHandle_t& hFace) const;
	// -1 when the face does not resolve or its index is outside the material list.
	int GetFaceMaterialIndex(const FaceHandle_t& hFace) const;
	const char* GetFaceMaterialName(const FaceHandle_t& hFace) const;
	CMaterialHandle GetFaceMaterial(const FaceHandle_t& hFace) const;
	void GetFaceTextureParameters(const FaceHandle_t& hFace, int nSet, Vector4D* pAxisU, Vector4D* pAxisV,
		Vector2D* pScale) const;
	void GetFacesWithMaterial(int nMaterial, PolygonMeshHandleList_t& out) const;
	void GetFacesWithFlags(int nBits, PolygonMeshHandleList_t& out) const;
	bool GetCommonLightmapScaleBias(const PolygonMeshHandleList_t& faces, int& nValue, bool bContinue) const;
	void SplitFacesByTileBase(PolygonMeshHandleList_t& tileBase, PolygonMeshHandleList_t& others) const;
	bool IsFaceIncluded(const FaceHandle_t& hFace, int nExcludeMask, bool bCheckMaterial) const;
	bool IsEdgeIncluded(const HalfEdgeHandle_t& hHalfEdge, int nExcludeMask) const;
	bool IsVertexIncluded(const VertexHandle_t& hVertex, int nExcludeMask) const;
	bool HasMaterialHandle(const CMaterialHandle& hMaterial) const;
	PolygonMeshStreamId_t FindExtraAttributeStream(int nRow) const;
	void RemovePerVertexLighting();

	// ---- Material refresh and tool-material classes ----
	void RefreshMaterials(bool bLoadMaterials);
	void SetLoadMaterials(bool bLoad) { m_bLoadMaterials = bLoad; }
	bool GetLoadMaterials() const { return m_bLoadMaterials; }
	void RemoveUnusedMaterials();
	int ClassifyMaterial(const CMaterialHandle& hMaterial) const;
	void UpdateExtraAttributeStreamsFromMaterials(bool bRemoveUnused);
	// "" when none.
	const char* GetWholeMeshOverrideMaterial() const;
	// Empty outside 0 .. count - 1.
	CMaterialHandle GetMaterial(int nIndex) const;
	int FindMaterialHandle(const CMaterialHandle& hMaterial) const;
	static int GetMaterialIntAttribute(const CMaterialHandle& hMaterial, const CUtlStringToken& attribute, int nDefault);
	bool HasMaterialWithAttributeValue(const CUtlStringToken& attribute, int nValue) const;
	const CUtlVector<CUtlString>& GetEffectiveMaterialNames() const { return m_EffectiveMaterialNames; }
	const CUtlVector<uint64>& GetMaterialValues() const { return m_MaterialValues; }
	const CUtlVector<int>& GetMaterialBuildFlags() const { return m_MaterialBuildFlags; }

	// ---- Mesh geometry for builders and deformers ----
	void GatherCornerGeometry(const HalfEdgeHandle_t* pCorners, int nCount, const matrix3x4_t& transform,
		CUtlVector<Vector>* pPositions, CUtlVector<Vector>* pNormals, CUtlVector<Vector4D>* pTangents,
		PolygonMeshHandleList_t* pCornersOut) const;
	void GatherAllCornerGeometry(const matrix3x4_t& transform, CUtlVector<Vector>* pPositions, CUtlVector<Vector>* pNormals,
		CUtlVector<Vector4D>* pTangents, PolygonMeshHandleList_t* pCornersOut) const;
	void GatherFaceCornerGeometry(const FaceHandle_t* pFaces, int nCount, const matrix3x4_t& transform,
		CUtlVector<Vector>* pPositions, CUtlVector<Vector>* pNormals, CUtlVector<Vector4D>* pTangents,
		PolygonMeshHandleList_t* pCornersOut) const;
	void CollectSnapPoints(int nFlags, const matrix3x4_t& transform, CUtlVector<DravikSnapPoint_t>& points) const;
	void SnapPositionsToGrid(float flGridSize, bool bOnlyVerticesWithEdges);
	void RecentreTexcoordIslands();

	// ---- Ray-trace data ----
	bool EnableRayTraceData();
	void DisableRayTraceData();
	bool IsRayTraceDataEnabled() const { return m_bRayTraceDataEnabled; }
	bool UpdateRayTraceData();
	RayTracingEnvironment* GetRayTraceEnvironment(bool bUpdate);
	int GetRayTraceFlags() const;
	void InvalidateRayTraceData();
	// node is what the environment reports as its owner.
	void SetRayTraceOwner(void* pNode);
	bool HitTestRays(DravikMeshHitTestQuery_t& query, void* pHitOwner);
	void SetOwnerNode(IDravikMeshOwner* pOwner) { m_pOwnerNode = pOwner; }
	IDravikMeshOwner* GetOwnerNode() const { return m_pOwnerNode; }
	void SetChangeListener(IDravikMeshChangeListener* pListener)
	{
		RunDeferredRefresh();
		m_pChangeListener = pListener;
	}
	IDravikMeshChangeListener* GetChangeListener() const { return m_pChangeListener; }

	// ---- The whole-mesh refresh a build postpones (dravikpolymesh_deferredrefresh.cpp) ----
	// What a build's close may leave for later: every corner's normal and tangent, the ray-trace data and every
	// face's texture axes fitted to its texture coordinates.
	enum DeferredProduct_t : uint8
	{
		DEFERRED_NORMALS = 1,
		DEFERRED_TANGENTS = 2,
		DEFERRED_RAYTRACE = 4,
		DEFERRED_TEXTURE_AXES = 8,
	};
	bool IsProductDeferred(uint8 nProduct) const { return (m_nDeferredProducts & nProduct) != 0; }
	// Leaves the product of every face for later; the ray-trace data only while the owner has no deformer (the
	// owner's matrix only places a deformer). False when the product has to be made now.
	bool DeferProduct(uint8 nProduct);
	// The product was just made for every face: nothing of it waits any more.
	void MarkProductRebuilt(uint8 nProduct);
	// Leaves the fit of every face's texture axes, through the transform, for later. The stream writes it would make
	// are opened and closed now, so the change counters step as they would; false when the fit has to be made now.
	bool DeferTextureAxisFit(const matrix3x4_t& transform);
	// Makes a postponed fit now, from the data and the transform it was postponed with; its counter steps were
	// taken when it was postponed. Readers of the axes call it first.
	void MakeDeferredTextureAxisFit() const
	{
		if (m_nDeferredProducts & DEFERRED_TEXTURE_AXES)
			const_cast<CDravikPolyMesh*>(this)->RunDeferredTextureAxisFit();
	}

	// ---- Subdivision repair, edge flags and edit notifications ----
	void OnEditBegin(CPolygonMeshEditRecord& record) override;
	void OnEditFinished(CPolygonMeshEditRecord& record) override;
	// The editor form: also repairs the seams and the streams the new level needs.
	void SetFaceSubdivisionLevel(const FaceHandle_t& hFace, int nLevel);
	void RepairSubdivisionForFaces(const FaceHandle_t* pFaces, int nCount, bool bFull);
	void StitchFacePatches(const FaceHandle_t& hFace);
	void UnifyVertexDisplacement(const VertexHandle_t& hVertex);
	void GetSubdivisionBounds(Vector& mins, Vector& maxs) const;
	void ResetSubdivisionBounds();
	int GetEdgeFlags(const HalfEdgeHandle_t& hHalfEdge) const;
	int GetEdgeSmoothingMode(const HalfEdgeHandle_t& hHalfEdge) const;
	void SetTextureAxisFitPending() { m_bTextureAxisFitPending = true; }
	void ClearTextureAxisFitPending() { m_bTextureAxisFitPending = false; }

	// ---- Transforming positions and merging meshes (dravikpolymesh_positions.cpp) ----
	// samples: one position per corner sample, as GatherCornerGeometry lists them.
	void SetCornerPositions(const HalfEdgeHandle_t* pCorners, int nCount, const matrix3x4_t& transform,
		const CUtlVector<Vector>& samples);
	// Takes the other mesh's components in, places the new vertices with the transform and maps the new faces
	// onto this mesh's materials. The lists are AppendMesh's in/out handle lists; each may be null.
	bool MergeMesh(const CDravikPolyMesh& other, const matrix3x4_t& transform, PolygonMeshHandleList_t* pVertices,
		PolygonMeshHandleList_t* pHalfEdges, PolygonMeshHandleList_t* pEdges, PolygonMeshHandleList_t* pFaces);
	// While set, MergeMesh leaves the material refresh to whoever set it: a run of merges into one mesh refreshes
	// once at its end instead of walking every face after each merge.
	void SetMergeDefersMaterialRefresh(bool bDefer) { m_bMergeDefersMaterialRefresh = bDefer; }

	// ---- Edge loops, face rings and region queries (dravikpolymesh_loops.cpp) ----
	// True when the path was taken unchanged, false when it was trimmed.
	bool TrimLoopToSelection(const PolygonMeshHandleList_t& path, const PolygonMeshHandleList_t& selected,
		PolygonMeshHandleList_t& out) const;
	bool TrimFaceRingToSelection(const PolygonMeshHandleList_t& ring, const PolygonMeshHandleList_t& selected,
		PolygonMeshHandleList_t& out) const;
	void SelectLoopsBetweenEdges(const PolygonMeshHandleList_t& selected, PolygonMeshHandleList_t& out) const;
	float GetEdgeLength(const HalfEdgeHandle_t& hHalfEdge) const;
	void GetEdgeEndPoints(const HalfEdgeHandle_t& hHalfEdge, const matrix3x4_t& transform, Vector& a, Vector& b) const;
	// Whether the box {mins, maxs} touches the face under the transform: a point of the face's bounds lies in the box
	// (its bounds included), or the bounds of those points overlap the box's inside. False without a face or positions.
	bool IsFaceInBox(const Vector& mins, const Vector& maxs, const matrix3x4_t& transform, const FaceHandle_t& hFace) const;
	// Appends the listed faces the box {mins, maxs} touches (IsFaceInBox), in the list's order.
	void FindFacesInBox(const Vector& mins, const Vector& maxs, const matrix3x4_t& transform,
		const PolygonMeshHandleList_t& faces, PolygonMeshHandleList_t& out) const;
	// Every point that makes up a face's bounds, untransformed: each corner's vertex position followed by the
	// corner's displaced patch positions, corners in walk order from the face's first half-edge.
	void VisitFaceBoundsPoints(const FaceHandle_t& hFace, void (*pfnVisit)(void* pUser, const Vector& p), void* pUser) const;
	// Drops the face-bounds index of the gather (meshfaceboundsindex.cpp); the next gather that culls rebuilds it.
	// Only needed after positions were written past the stream change counters, which the index checks itself.
	void InvalidateFaceBoundsIndex();

	// ---- Edge and vertex visibility, edge loops (dravikpolymesh_visibility.cpp) ----
	// False for a handle that names no live edge or a mesh without face flags; else whether a face beside the
	// edge is shown (none of the mask's bits in its flags, its material shown).
	bool IsEdgeVisible(const HalfEdgeHandle_t& hEdge, int nHideMask) const;
	// Whether a face around the vertex is shown; false for an invalid vertex or a mesh without face flags.
	bool IsVertexVisible(const VertexHandle_t& hVertex, int nHideMask) const;
	// The edges of the loops through the given edges, each once: connected given edges that already close are
	// kept as they are; every other edge adds the loop through it (along the border for an open edge). For one
	// edge the list runs along its loop.
	void FindEdgeLoops(const PolygonMeshHandleList_t& edges, PolygonMeshHandleList_t& out) const;

protected:
	void OnRunDeferredRefresh() override;
	// The postponed ray-trace build: as the update would have made it then, while enabled and without a deformer
	// (dravikpolymesh_raytrace.cpp).
	void BuildDeferredRayTraceData();
	void RunDeferredTextureAxisFit();
	// The fit of FitTextureAxesToTexcoords; without bValues only its stream writes are opened and closed.
	void FitTextureAxes(const FaceHandle_t* pFaces, int nCount, const matrix3x4_t& transform, bool bValues);

public:
	// ---- Members ----
	IDravikMeshOwner* m_pOwnerNode = nullptr;
	// One entry per material index: the override name when one is set, else the mesh's own name.
	CUtlVector<CUtlString> m_EffectiveMaterialNames;
	// One counted handle per material index; filled only while materials load.
	CUtlVector<CMaterialHandle> m_MaterialHandles;
	CUtlVector<uint64> m_MaterialValues;
	CUtlVector<int> m_MaterialBuildFlags;
	CUtlString m_OverrideMaterialName;
	// Owned; made on first use.
	CPolyMeshRayTraceData* m_pRayTraceData = nullptr;
	bool m_bRayTraceDataEnabled = true;
	bool m_bLoadMaterials = true;
	bool m_bTextureAxisFitPending = false;
	bool m_bMergeDefersMaterialRefresh = false;
	// Bounds of the displaced subdivision patches; an empty box (mins > maxs) until computed.
	mutable Vector m_vSubdivisionMins{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
	mutable Vector m_vSubdivisionMaxs{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
	IDravikMeshChangeListener* m_pChangeListener = nullptr;
	// DeferredProduct_t bits waiting for OnRunDeferredRefresh, and the ray-trace change stamp of the mesh when its
	// ray-trace build was postponed.
	uint8 m_nDeferredProducts = 0;
	int64 m_nDeferredRayTraceStamp = 0;
	// The transform of a postponed texture-axis fit, as matrix3x4_t rows.
	float m_DeferredFitTransform[3][4] = {};
	// Owned; made with the mesh rather than on first use, so that gathers on several threads share one holder.
	CMeshFaceBoundsCache* m_pFaceBoundsCache = nullptr;
};

// ---- Operations on an editor mesh that live outside the class ----

// A face over new vertices at the positions (texcoords optional, one per position, written into every present
// set). The invalid handle when the count is below 3, the positions are null, the face is refused or it does not
// triangulate completely; nothing is left behind then.
FaceHandle_t CreateFace(CDravikPolyMesh& mesh, const Vector* pPositions, const Vector2D* pTexcoords, int nCount);
// True when the face's polygon triangulates completely (a two-corner face passes, fewer corners fail).
bool CanTriangulateFace(const CPolygonMesh& mesh, const FaceHandle_t& hFace);
void InitializeFaceTextureParameters(CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& faces, int nSet,
	const matrix3x4_t& nodeMatrix, const matrix3x4_t& transform, IPolyMeshTextureAlgorithmAxes& algorithm);
void OffsetFacesAlongNormal(CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& faces, float flDistance);
void RemoveBadFaces(CDravikPolyMesh& mesh);
void SetFaceFlags(CDravikPolyMesh& mesh, const FaceHandle_t* pFaces, int nCount, int nBits, bool bSet);
void SetFlagsOnAllFaces(CDravikPolyMesh& mesh, int nBits, bool bSet);
void SetLightmapScaleBias(CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& faces, int nValue);
void RemoveExtraAttributeStream(CDravikPolyMesh& mesh, int nRow);
void SetWholeMeshOverrideMaterial(CDravikPolyMesh& mesh, const char* pszName);
// Moves the vertices by the transform; with a baseline a vertex only slides from its origin towards a guide point.
void TransformPositions(CDravikPolyMesh& mesh, const PolygonMeshHandleList_t& vertices, const matrix3x4_t& transform,
	const CDravikVertexBaseline* pBaseline);
