#include <meshutils/polymeshraytracedata.h>

#include "polygonmeshtriangulation_internal.h"

#include <mathlib/geometryqueries.h>
#include <mathlib/latticedeformcontext.h>
#include <meshutils/triangulatepolygon.h>
#include <raytrace/raytrace.h>

#include <cmath>
#include <cstring>

using namespace PolygonMeshTriangulation;

namespace
{
using PolygonMeshTriangulation::kMaxPatchIndices;
using PolygonMeshTriangulation::kMaxPatchPoints;
// Material visibility bits that hide a material's faces from picking.
constexpr int32 kHiddenMaterialFlags = 1 | 4;
// Face flag bits whose faces are never traced.
constexpr int kUntracedFaceFlags = 1 | 2;
constexpr int kFaceFlagTraceMark = 4;

template <class T>
T ValueAt(const CUtlVector<T>& values, int nIndex)
{
	return nIndex >= 0 && nIndex < values.Count() ? values[nIndex] : T(0);
}

// One triangle as the build hands it to the environment (a triangle given no texture coordinates has zeros, as in the
// environment).
using PendingTriangle_t = RayTraceTriangleInput_t;

// The build's triangles are gathered first; one list per thread keeps its storage from build to build.
CUtlVector<PendingTriangle_t>& PendingTriangles()
{
	static thread_local CUtlVector<PendingTriangle_t> s_Pending;
	return s_Pending;
}

inline void AddPending(CUtlVector<PendingTriangle_t>& pending, int32 nId, const Vector& a, const Vector& b, const Vector& c,
	uint16 nFlags, uint64 nUserValue)
{
	// Every field is written below: the list's storage needs no zeroing first.
	PendingTriangle_t& t = pending[pending.AddMultipleToTailUninitialized(1)];
	t.m_nId = nId;
	t.m_nFlags = nFlags;
	t.m_nUserData = nUserValue;
	t.m_vVertex[0] = a;
	t.m_vVertex[1] = b;
	t.m_vVertex[2] = c;
	t.m_TexCoords[0] = t.m_TexCoords[1] = t.m_TexCoords[2] = Vector2D(0.0f, 0.0f);
}

// The triangles of a subdivided face's patches, each corner's grid in turn, with the patches' coordinates when the
// stream is given. The grids are large: they live here, off the path of the plain faces.
void AddPatchTriangles(const CPolygonMesh& mesh, const FaceHandle_t& hFace, int32 nId, uint16 nTriangleFlags,
	uint64 nUserValue, bool bTexCoords, PolygonMeshStreamId_t nTexCoordId, const StreamSource_t& texCoordSource,
	CUtlVector<PendingTriangle_t>& pending)
{
	Vector grid[kMaxPatchPoints];
	Vector4D gridUVs[kMaxPatchPoints];
	int gridIndices[kMaxPatchIndices];
	const int n = mesh.GetFaceVertexCount(hFace);
	HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(hFace);
	for (int c = 0; c < n; ++c, h = mesh.GetHalfEdgeNext(h))
	{
		const int nPoints = mesh.GetPatchPositions(h, nullptr, grid, kMaxPatchPoints);
		const int nIndices = nPoints > 0 ? mesh.BuildPatchTriangleIndices(h, gridIndices, kMaxPatchIndices) : 0;
		const bool bUVs = bTexCoords &&
			EvaluatePatchStreamLanes(mesh, h, nTexCoordId, texCoordSource, gridUVs, kMaxPatchPoints) == nPoints;
		for (int i = 0; i + 2 < nIndices; i += 3)
		{
			const int a = gridIndices[i], b = gridIndices[i + 1], d = gridIndices[i + 2];
			AddPending(pending, nId, grid[a], grid[b], grid[d], nTriangleFlags, nUserValue);
			if (bUVs)
			{
				Vector2D* pUVs = pending.Tail().m_TexCoords;
				pUVs[0] = Vector2D(gridUVs[a].x, gridUVs[a].y);
				pUVs[1] = Vector2D(gridUVs[b].x, gridUVs[b].y);
				pUVs[2] = Vector2D(gridUVs[d].x, gridUVs[d].y);
			}
		}
	}
}

// CPolygonMesh::CountFaceTriangles of every face of a mesh without subdivision, walking the records in line: a face
// of n corners makes n - 2 triangles.
void CountPlainFaceTriangles(const CHalfEdgeMesh& topology, int* pTriangles, int* pLargest)
{
	const CHalfEdgeComponentList<Face_t>& faces = topology.m_Faces;
	const CHalfEdgeComponentList<HalfEdge_t>& halfEdges = topology.m_HalfEdges;
	const int nLimit = halfEdges.Count();
	int64 nTriangles = 0;
	int nLargest = 0;
	for (int f = 0; f < faces.Count(); ++f)
	{
		const Face_t* pFace = faces.Get(faces.HandleOfRecord(f));
		if (!pFace)
			continue;
		int nPoints = 0;
		const HalfEdgeHandle_t hStart = pFace->m_hHalfEdge;
		HalfEdgeHandle_t h = hStart;
		for (int nSteps = 0; nSteps <= nLimit; ++nSteps)
		{
			const HalfEdge_t* pEdge = halfEdges.Get(h);
			if (!pEdge)
				break;
			++nPoints;
			h = pEdge->m_hNext;
			if (h == hStart)
				break;
		}
		if (nPoints > 2)
		{
			nTriangles += nPoints - 2;
			if (nPoints > nLargest)
				nLargest = nPoints;
		}
	}
	*pTriangles = nTriangles > 0x3FFFFFFF ? 0x3FFFFFFF : int(nTriangles);
	*pLargest = nLargest;
}

// BuildPlainFaceRing's polygon of a face with no split side (a mesh without subdivision): its corners, and for each
// the face-vertex records of the corner and of the next corner, whose coordinates the point takes.
int BuildCornerRing(const CHalfEdgeMesh& topology, const Face_t& face, const Vector* pPositions, int nPositions,
	Vector* pPoints, int* pCornerRecords, int* pNextRecords, int nCapacity)
{
	const CHalfEdgeComponentList<HalfEdge_t>& halfEdges = topology.m_HalfEdges;
	const HalfEdgeHandle_t hStart = face.m_hHalfEdge;
	const HalfEdge_t* pEdge = halfEdges.Get(hStart);
	if (!pEdge)
		return -1;
	const auto dataOf = [&](const HalfEdge_t& edge) {
		const Vertex_t* pVertex = topology.m_Vertices.Get(edge.m_hVertex);
		return pVertex && pVertex->m_nData >= 0 && pVertex->m_nData < nPositions ? pVertex->m_nData : -1;
	};
	const int nMaxSteps = halfEdges.Count() + 1;
	int nCount = 0;
	int nDataA = dataOf(*pEdge);
	for (int nSteps = 0;; ++nSteps)
	{
		if (nSteps >= nMaxSteps || nDataA < 0)
			return -1;
		const HalfEdgeHandle_t hNext = pEdge->m_hNext;
		const HalfEdge_t* pNextEdge = halfEdges.Get(hNext);
		if (!pNextEdge)
			return -1;
		const int nDataB = dataOf(*pNextEdge);
		if (nDataB < 0 || nCount >= nCapacity)
			return -1;
		pCornerRecords[nCount] = pEdge->m_Data.m_nFaceVertexDataIndex;
		pNextRecords[nCount] = pNextEdge->m_Data.m_nFaceVertexDataIndex;
		pPoints[nCount++] = pPositions[nDataA];
		pEdge = pNextEdge;
		nDataA = nDataB;
		if (hNext == hStart)
			break;
	}
	return nCount;
}

bool SameBits(const void* a, const void* b, size_t nBytes)
{
	return std::memcmp(a, b, nBytes) == 0;
}

// True when the environment holds exactly these triangles, each with what the build would give it, in this order: the
// tree it has is the tree they would make. Only valid for an environment whose last build kept every triangle it was
// given, under the same options, and which holds no instances.
bool HoldsTriangles(const RayTracingEnvironment& env, const CUtlVector<PendingTriangle_t>& pending, const Vector& color)
{
	const int n = pending.Count();
	// Without instances and their hierarchy a new build's instance step changes nothing either.
	if (n == 0 || env.GetTriangleCount() != n || env.m_TriangleCorners.Count() != n || env.m_KDTree.Count() == 0 ||
		env.GetInstanceCount() != 0 || env.m_InstanceNodes.Count() != 0)
		return false;
	const bool bColors = !(env.m_nFlags & RTE_FLAG_NO_COLORS);
	const bool bUserData = !(env.m_nFlags & RTE_FLAG_NO_USER_DATA);
	const bool bTexCoords = (env.m_nFlags & RTE_FLAG_STORE_TEXCOORDS) != 0;
	if ((bColors && env.m_TriangleColors.Count() != n) || (bUserData && env.m_TriangleUserData.Count() != n) ||
		(bTexCoords && env.m_TriangleTexCoords.Count() != 3 * n))
		return false;
	for (int i = 0; i < n; ++i)
	{
		const PendingTriangle_t& t = pending[i];
		const TriangleIntersectData_t& built = env.m_Triangles[i].m_Data.m_Intersect;
		if (built.m_nTriangleID != t.m_nId || built.m_nFlags != t.m_nFlags ||
			!SameBits(env.m_TriangleCorners[i].m_Positions, t.m_vVertex, sizeof(t.m_vVertex)))
			return false;
		if (bUserData && env.m_TriangleUserData[i] != t.m_nUserData)
			return false;
		if (bColors && !SameBits(&env.m_TriangleColors[i], &color, sizeof(color)))
			return false;
		if (bTexCoords)
		{
			for (int c = 0; c < 3; ++c)
			{
				if (!SameBits(&env.m_TriangleTexCoords[3 * i + c], &t.m_TexCoords[c], sizeof(Vector2D)))
					return false;
			}
		}
	}
	return true;
}
} // namespace

CPolyMeshRayTraceData::~CPolyMeshRayTraceData()
{
	delete m_pEnvironment;
}

void CPolyMeshRayTraceData::EnsureEnvironment()
{
	if (m_pEnvironment)
		return;
	m_pEnvironment = new RayTracingEnvironment;
	m_nOptions = POLYMESH_RAYTRACE_DEFAULT_OPTIONS;
	m_pEnvironment->m_nFlags = uint32(m_nOptions);
}

int64 CPolyMeshRayTraceData::ComputeChangeStamp(const CPolygonMesh& mesh)
{
	uint64 nStamp = mesh.GetTopologyVersion() + mesh.GetMaterialCounter() + mesh.GetSettingsCounter();
	for (const CPolygonMeshComponentData* pData : {&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData})
	{
		nStamp += pData->GetStreamTable().m_nRevision;
		for (int i = 0; i < 4; ++i)
			nStamp += pData->GetChangeCounter(i);
	}
	return int64(nStamp);
}

bool CPolyMeshRayTraceData::Update(const CPolygonMesh* pMesh, const CLatticeDeformer* pDeformer, const matrix3x4_t& transform,
	const CUtlVector<uint64>& materialValues, const CUtlVector<uint16>& materialTraceFlags, bool bForce)
{
	EnsureEnvironment();
	if (!pMesh)
	{
		m_pEnvironment->Reset();
		m_pMesh = nullptr;
		m_nChangeStamp = 0;
		return false;
	}
	const int64 nStamp = ComputeChangeStamp(*pMesh);
	if (pMesh == m_pMesh && nStamp == m_nChangeStamp && !bForce)
		return false;
	m_nChangeStamp = nStamp;
	m_pMesh = pMesh;
	Build(*pMesh, pDeformer, transform, materialValues, materialTraceFlags);
	return true;
}

void CPolyMeshRayTraceData::SetOwner(void* pOwner)
{
	EnsureEnvironment();
	m_pEnvironment->m_pOwner = pOwner;
}

void CPolyMeshRayTraceData::Invalidate()
{
	m_pMesh = nullptr;
	m_nChangeStamp = 0;
}

void CPolyMeshRayTraceData::Build(const CPolygonMesh& mesh, const CLatticeDeformer* pDeformer, const matrix3x4_t& transform,
	const CUtlVector<uint64>& materialValues, const CUtlVector<uint16>& materialTraceFlags)
{
	EnsureEnvironment();
	++m_nBuildCount;
	RayTracingEnvironment& env = *m_pEnvironment;
	// Whether the environment's tree is still the one its last build made of every triangle it was given.
	const bool bHadReusableTree = m_bTreeReusable;
	m_bTreeReusable = false;

	int nPositions = 0;
	const Vector* pPositions = PolygonMeshInternal::GetPositions(mesh, &nPositions);
	if (!pPositions)
	{
		env.Reset();
		return;
	}
	const CPolygonMeshComponentData& fvData = mesh.m_FaceVertexData;
	const int nRecords = fvData.GetElementCount();
	const PolygonMeshStreamId_t nTexCoordId = fvData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
	const Vector2D* pTexCoords = GetStreamDataType(nTexCoordId) == POLYGONMESH_DATA_VEC2 ? fvData.GetStreamValues<Vector2D>(nTexCoordId) : nullptr;
	if (pTexCoords)
		m_nOptions |= RTE_FLAG_STORE_TEXCOORDS;
	else
		m_nOptions &= ~int32(RTE_FLAG_STORE_TEXCOORDS);
	env.m_nFlags = uint32(m_nOptions);
	const int* pFaceFlags = GetStandardIntValues(mesh.m_FaceData, PMSA_FLAGS);
	const int* pFaceMaterials = GetStandardIntValues(mesh.m_FaceData, PMSA_MATERIALINDEX);
	const int nFaceRecords = mesh.m_FaceData.GetElementCount();
	const uint8* pLevels = GetLevels(mesh);

	// The faces in record order (CHalfEdgeMesh::GetAllFaces's order), read straight from the list.
	const CHalfEdgeComponentList<Face_t>& faceList = mesh.m_Topology.m_Faces;
	const int nFaces = faceList.Count();
	int nTotal = 0, nLargest = 0;
	if (pLevels)
	{
		PolygonMeshHandleList_t faces;
		mesh.m_Topology.GetAllFaces(faces);
		mesh.CountFaceTriangles(false, faces.Base(), faces.Count(), &nTotal, &nLargest);
	}
	else
		CountPlainFaceTriangles(mesh.m_Topology, &nTotal, &nLargest);
	if (nTotal < 1)
	{
		env.Reset();
		return;
	}
	CUtlVector<PendingTriangle_t>& pending = PendingTriangles();
	pending.RemoveAll();
	pending.EnsureCapacity(nTotal);

	// Faces of a few corners keep their rings and triangles on the stack. Each face's walk and triangulation write
	// what is read of them, so they are sized once and left unset.
	const int nRingRoom = nLargest > 3 ? nLargest : 3;
	// The split-side ring only serves subdivided meshes: a plain mesh's walk writes its points straight away.
	CUtlVectorFixedGrowable<RingPoint_t, 16> ring;
	CUtlVectorFixedGrowable<Vector, 16> points;
	CUtlVectorFixedGrowable<Vector2D, 16> pointUVs;
	if (pLevels)
		ring.AddMultipleToTailUninitialized(nRingRoom);
	points.AddMultipleToTailUninitialized(nRingRoom);
	if (pTexCoords)
		pointUVs.AddMultipleToTailUninitialized(nRingRoom);
	// Without subdivision each point is a corner: the records whose coordinates it takes (its own and the next's).
	CUtlVectorFixedGrowable<int, 16> cornerRecords;
	CUtlVectorFixedGrowable<int, 16> nextRecords;
	if (!pLevels)
	{
		cornerRecords.AddMultipleToTailUninitialized(nRingRoom);
		nextRecords.AddMultipleToTailUninitialized(nRingRoom);
	}
	CUtlVectorFixedGrowable<int32, 48> indices;
	indices.AddMultipleToTailUninitialized(nLargest > 2 ? 3 * nLargest - 6 : 3);
	// The lists never grow after this: the face loop reads and writes them through plain pointers.
	Vector* const pPoints = points.Base();
	Vector2D* const pPointUVs = pTexCoords ? pointUVs.Base() : nullptr;
	int* const pCornerRecords = pLevels ? nullptr : cornerRecords.Base();
	int* const pNextRecords = pLevels ? nullptr : nextRecords.Base();
	int32* const pIndices = indices.Base();
	const int nIndexRoom = indices.Count();
	const StreamSource_t texCoordSource = pTexCoords ? GetStreamSource(fvData, nTexCoordId) : StreamSource_t{};
	const Vector noColor(0, 0, 0);

	for (int nFace = 0; nFace < nFaces; ++nFace)
	{
		const FaceHandle_t hFace = faceList.HandleOfRecord(nFace);
		const Face_t* pFace = faceList.Get(hFace);
		const int nRecord = pFace ? pFace->m_nData : -1;
		const bool bHasRecord = nRecord >= 0 && nRecord < nFaceRecords;
		const int nMaterial = pFaceMaterials && bHasRecord ? pFaceMaterials[nRecord] : 0;
		const int nFlagsWord = pFaceFlags && bHasRecord ? pFaceFlags[nRecord] : 0;
		if (nMaterial < 0 || (nFlagsWord & kUntracedFaceFlags) != 0)
			continue;
		uint16 nTriangleFlags = ValueAt(materialTraceFlags, nMaterial);
		if (nFlagsWord & kFaceFlagTraceMark)
			nTriangleFlags |= POLYMESH_TRIANGLE_FACE_FLAG_4;
		const uint64 nUserValue = ValueAt(materialValues, nMaterial);
		const int32 nId = int32(hFace.m_nHandle);

		const int nLevel = pLevels ? mesh.GetFaceSubdivisionLevel(hFace) : 0;
		if (nLevel > 0)
		{
			AddPatchTriangles(mesh, hFace, nId, nTriangleFlags, nUserValue, pTexCoords != nullptr, nTexCoordId,
				texCoordSource, pending);
			continue;
		}

		int nRing;
		if (!pLevels)
		{
			nRing = pFace ? BuildCornerRing(mesh.m_Topology, *pFace, pPositions, nPositions, pPoints, pCornerRecords,
								pNextRecords, nRingRoom)
						  : -1;
			if (nRing < 0)
				continue;
			if (pTexCoords)
			{
				for (int p = 0; p < nRing; ++p)
				{
					const int ra = pCornerRecords[p];
					const int rb = pNextRecords[p];
					const Vector2D ta = ra >= 0 && ra < nRecords ? pTexCoords[ra] : Vector2D(0, 0);
					const Vector2D tb = rb >= 0 && rb < nRecords ? pTexCoords[rb] : Vector2D(0, 0);
					pPointUVs[p] = ta + (tb - ta) * 0.0f;
				}
			}
		}
		else
		{
			nRing = BuildPlainFaceRing(mesh, hFace, pPositions, nPositions, pLevels, ring.Base(), points.Base(), ring.Count());
			if (nRing < 0)
				continue;
			if (pTexCoords)
			{
				// Each side's end is the next side's start (and a split side's points share both): a corner's record
				// is looked up once.
				HalfEdgeHandle_t hLastCorner = ring[0].m_hCorner, hLastNext = ring[0].m_hNext;
				const int nFirstCorner = mesh.GetFaceVertexDataIndex(hLastCorner);
				int nLastCorner = nFirstCorner, nLastNext = mesh.GetFaceVertexDataIndex(hLastNext);
				for (int p = 0; p < nRing; ++p)
				{
					const RingPoint_t& point = ring[p];
					if (!(point.m_hCorner == hLastCorner))
					{
						nLastCorner = point.m_hCorner == hLastNext ? nLastNext : mesh.GetFaceVertexDataIndex(point.m_hCorner);
						hLastCorner = point.m_hCorner;
					}
					if (!(point.m_hNext == hLastNext))
					{
						nLastNext = point.m_hNext == ring[0].m_hCorner ? nFirstCorner : mesh.GetFaceVertexDataIndex(point.m_hNext);
						hLastNext = point.m_hNext;
					}
					const int ra = nLastCorner;
					const int rb = nLastNext;
					const Vector2D ta = ra >= 0 && ra < nRecords ? pTexCoords[ra] : Vector2D(0, 0);
					const Vector2D tb = rb >= 0 && rb < nRecords ? pTexCoords[rb] : Vector2D(0, 0);
					pointUVs[p] = ta + (tb - ta) * ring[p].m_flT;
				}
			}
		}
		Vector normal;
		float flPlane;
		PolygonNormalAndArea(pPoints, nRing, normal, flPlane);
		const int nIndices = TriangulatePolygon(pPoints, nRing, normal, pIndices, nIndexRoom);
		for (int i = 0; i + 2 < nIndices; i += 3)
		{
			const int a = pIndices[i], b = pIndices[i + 1], d = pIndices[i + 2];
			AddPending(pending, nId, pPoints[a], pPoints[b], pPoints[d], nTriangleFlags, nUserValue);
			if (pTexCoords)
			{
				Vector2D* pUVs = pending.Tail().m_TexCoords;
				pUVs[0] = pPointUVs[a];
				pUVs[1] = pPointUVs[b];
				pUVs[2] = pPointUVs[d];
			}
		}
	}

	if (pDeformer && pDeformer->IsValid())
	{
		const CLatticeDeformContext context(pDeformer, transform);
		for (PendingTriangle_t& t : pending)
		{
			for (Vector& v : t.m_vVertex)
				v = context.DeformPoint(v);
		}
	}

	// An edit that changed no triangle (a seam welded between equal positions, a value the trace does not read) leaves
	// the environment as it is: the same triangles in the same order make the same tree. Those that hold instances of
	// it still hear of the build, as from a new tree.
	if (bHadReusableTree && env.m_nFlags == m_nTreeFlags && env.m_bNoSubdivision == m_bTreeNoSubdivision &&
		HoldsTriangles(env, pending, noColor))
	{
		++m_nTreesKept;
		m_bTreeReusable = true;
		for (RayTracingEnvironment* pUser : env.m_Users)
			pUser->InvalidateAccelerationStructure();
		return;
	}

	env.Reset();
	env.ReserveTriangleData(nTotal);
	env.AddTriangles(pending.Base(), pending.Count(), noColor);
	env.SetupAccelerationStructure();
	// A build that dropped a triangle (zero area, not finite) no longer holds its input one for one.
	m_bTreeReusable = env.GetTriangleCount() == pending.Count();
	m_nTreeFlags = env.m_nFlags;
	m_bTreeNoSubdivision = env.m_bNoSubdivision;
}

void CPolyMeshRayTraceData::TraceRays(const TraceRay_t* pRays, int nRayCount, int nCullMode, uint32 nOptions,
	CUtlVector<PolyMeshTraceHit_t>* pHitLists) const
{
	if (!m_pEnvironment || !pRays || nRayCount <= 0 || !pHitLists)
		return;
	if (m_pEnvironment->GetTriangleCount() == 0 || m_pEnvironment->m_KDTree.Count() == 0)
		return; // nothing built: no hits

	const int* pFaceMaterials = nullptr;
	if (!(nOptions & POLYMESH_TRACE_ALL_FACES) && m_pMesh)
		pFaceMaterials = GetStandardIntValues(m_pMesh->m_FaceData, PMSA_MATERIALINDEX);
	const uint32 nExcludeMask = (nOptions & 3) * 256;
	const bool bAllHits = (nOptions & POLYMESH_TRACE_ALL_HITS) != 0;

	RayTraceHitCollector collector;
	for (int nFirst = 0; nFirst < nRayCount; nFirst += 4)
	{
		alignas(16) float origin[3][4], direction[3][4], tmax[4];
		Vector begin[4];
		float length[4];
		for (int l = 0; l < 4; ++l)
		{
			const TraceRay_t& ray = pRays[(nFirst + l) % nRayCount];
			begin[l] = Vector(ray.m_vStart.x + ray.m_vStartOffset.x, ray.m_vStart.y + ray.m_vStartOffset.y, ray.m_vStart.z + ray.m_vStartOffset.z);
			const Vector delta(ray.m_vDelta.x, ray.m_vDelta.y, ray.m_vDelta.z);
			length[l] = RayTraceSegmentLength(delta);
			const Vector dir = length[l] > 0.0f ? delta * (1.0f / length[l]) : Vector(0, 0, 0);
			for (int a = 0; a < 3; ++a)
			{
				origin[a][l] = begin[l][a];
				direction[a][l] = dir[a];
			}
			tmax[l] = length[l];
		}
		RayPacket4 packet;
		for (int a = 0; a < 3; ++a)
		{
			packet.m_vOrigin[a] = _mm_load_ps(origin[a]);
			packet.m_vDirection[a] = _mm_load_ps(direction[a]);
		}
		const fltx4 tMin = _mm_setzero_ps();
		const fltx4 tMax = _mm_load_ps(tmax);
		collector.ResetCounts();
		m_pEnvironment->TraceRayPacketAllHits(packet, &tMin, &tMax, collector, nExcludeMask, nullptr, nCullMode);
		collector.BuildLaneHitLists();

		for (int l = 0; l < 4 && nFirst + l < nRayCount; ++l)
		{
			const TraceRay_t& ray = pRays[nFirst + l];
			for (const RayTraceHit& hit : collector.m_LaneHits[l])
			{
				// The kernels report every hit in the leaves they visit, also past the ray's end; the lists are
				// sorted, so the rest lie past it too.
				if (hit.m_flHitDistance > length[l])
					break;
				const RayTracingEnvironment* pEnv = hit.m_pEnvironment ? hit.m_pEnvironment : m_pEnvironment;
				if (hit.m_nHitIndex < 0 || hit.m_nHitIndex >= pEnv->GetTriangleCount())
					continue;
				const int32 nId = pEnv->GetTriangle(hit.m_nHitIndex).m_Data.m_Intersect.m_nTriangleID;
				if (pFaceMaterials)
				{
					FaceHandle_t hFace;
					hFace.m_nHandle = uint32(nId);
					const int nRecord = m_pMesh->GetFaceDataIndex(hFace);
					const int nMaterial = nRecord >= 0 && nRecord < m_pMesh->m_FaceData.GetElementCount() ? pFaceMaterials[nRecord] : -1;
					if (nMaterial >= 0 && (m_pMesh->GetMaterialFlags(nMaterial) & kHiddenMaterialFlags) != 0)
						continue;
				}
				PolyMeshTraceHit_t& out = pHitLists[nFirst + l][pHitLists[nFirst + l].AddToTail()];
				out.m_flFraction = length[l] > 0.0f ? hit.m_flHitDistance / length[l] : 0.0f;
				out.m_vPosition = begin[l] + Vector(ray.m_vDelta.x, ray.m_vDelta.y, ray.m_vDelta.z) * out.m_flFraction;
				out.m_vNormal = hit.m_vNormal;
				out.m_nFace = nId;
				out.m_pTopology = m_pMesh ? &m_pMesh->m_Topology : nullptr;
				if (!bAllHits)
					break;
			}
		}
	}
}
