// Subdivision repair of the editor mesh (the samples two patches share made to agree after an edit), the editor's
// setting of a face's subdivision level, the cached bounds of the displaced surface, the reads of the edge flags and
// the two edit notifications through which derived data is refreshed after every edit.
#include "dravikmeshsubdivisionwrite.h"
#include "dravikhandleorder.h"
#include "editfacelist.h"
#include "dravikpatchsamples.h"

#include <mapdoclib/meshes/dravikmeshchangelistener.h>
#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <mapdoclib/meshes/dravikmeshsubdivisionsamples.h>
#include <mapdoclib/meshes/dravikpolymesh.h>

#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>

#include <cstring>
#include <unordered_map>

namespace
{
constexpr uint32 FACES_NEEDING_NORMALS = 1 | 4 | 8; // added, positions or smoothing changed
constexpr uint32 FACES_NEEDING_REPAIR = 1 | 4;      // added or positions changed

Vector Rotate(const matrix3x4_t& m, const Vector& v)
{
	return Vector(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
		m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

// Face frames are orthonormal: turning back is the transpose.
Vector RotateBack(const matrix3x4_t& m, const Vector& v)
{
	return Vector(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
		m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z);
}
template <class T>
void ResizeSlotBlock(CPolygonMeshComponentData& data, CPolygonMeshDataPoolSet& pools, int nType, int nSlot, int nRecord,
	int nLevel)
{
	const PolygonMeshStreamInfo_t* pInfo = data.m_SubdivisionTable.GetEntry(MakePolygonMeshStreamId(nType, nSlot));
	T fill{};
	if (pInfo && pInfo->m_bInUse)
		std::memcpy(static_cast<void*>(&fill), pInfo->m_DefaultValue, sizeof(T));
	void*& pBlock = pools.m_Blocks[nSlot][nRecord];
	pBlock = ResizeSubdivisionSampleBlock<T>(pools, static_cast<T*>(pBlock), nLevel, &fill);
}

// Every corner's blocks resized to the level with their samples resampled, so a new level keeps the shape the
// old one had; the level itself is set by the polygon mesh afterwards.
void ResampleFaceBlocks(CPolygonMesh& mesh, const FaceHandle_t& hFace, int nLevel)
{
	CPolygonMeshComponentData& data = mesh.m_FaceVertexData;
	const int n = mesh.GetFaceVertexCount(hFace);
	HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(hFace);
	for (int i = 0; i < n; ++i, h = mesh.GetHalfEdgeNext(h))
	{
		const int nRecord = mesh.GetFaceVertexDataIndex(h);
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		{
			CPolygonMeshDataPoolSet* pPools = data.GetPoolSet(nType);
			for (int nSlot = 0; pPools && nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			{
				if (!pPools->m_bUsed[nSlot] || !pPools->m_Blocks[nSlot].IsValidIndex(nRecord))
					continue;
				switch (nType)
				{
				case POLYGONMESH_DATA_FLOAT: ResizeSlotBlock<float>(data, *pPools, nType, nSlot, nRecord, nLevel); break;
				case POLYGONMESH_DATA_VEC2: ResizeSlotBlock<Vector2D>(data, *pPools, nType, nSlot, nRecord, nLevel); break;
				case POLYGONMESH_DATA_VEC3: ResizeSlotBlock<Vector>(data, *pPools, nType, nSlot, nRecord, nLevel); break;
				case POLYGONMESH_DATA_VEC4: ResizeSlotBlock<Vector4D>(data, *pPools, nType, nSlot, nRecord, nLevel); break;
				default: ResizeSlotBlock<int>(data, *pPools, nType, nSlot, nRecord, nLevel); break;
				}
			}
		}
	}
}
} // namespace

void ClearSubdivisionBindings(CPolygonMeshComponentData& data)
{
	PolygonMeshStreamTable_t& table = data.GetStreamTable();
	for (PolygonMeshStreamInfo_t& info : table.m_Info)
	{
		if (!info.m_bInUse)
			continue;
		info.m_nSubdivisionBindingKind = 0;
		info.m_nBindingTargetDataType = 0xFF;
		info.m_nBindingTargetSlot = 0xFF;
	}
}

void CDravikPolyMesh::OnEditBegin(CPolygonMeshEditRecord& record)
{
	if (m_pChangeListener)
		m_pChangeListener->OnMeshEditStarted(record);
}

void CDravikPolyMesh::OnEditFinished(CPolygonMeshEditRecord& record)
{
	{
		// The list goes back before the listener hears of the edit, whose own reading of the record takes it.
		CEditFaceList faceList;
		CUtlVector<FaceHandle_t>& faces = faceList.Get();
		record.GetFacesWithFlags(faces, FACES_NEEDING_NORMALS);
		if (faces.Count() > 0)
		{
			// Every face's normals of a build may wait for the move that follows it; a displaced surface's repair
			// below reads them, so a displaced build makes them now.
			const bool bAllFaces = faces.Count() == GetFaceCount();
			const bool bDefer =
			    bAllFaces && record.DefersRefresh() && !HasSubdivisionData() && DeferProduct(DEFERRED_NORMALS);
			if (!bDefer)
			{
				// Every face's normals come from every vertex's fan without gathering the faces' vertices first.
				if (bAllFaces && AllFacesLive(m_Topology, faces.Base(), faces.Count()))
					ComputeAllNormals();
				else
					ComputeNormalsForFaces(faces.Base(), faces.Count());
				if (bAllFaces)
					MarkProductRebuilt(DEFERRED_NORMALS);
			}
		}
		if (HasSubdivisionData())
		{
			record.GetFacesWithFlags(faces, FACES_NEEDING_REPAIR);
			if (faces.Count() > 0)
				RepairSubdivisionForFaces(faces.Base(), faces.Count(), record.RefreshesSubdivision());
		}
	}
	// Faces that went may have taken the last use of a material with them.
	if (record.GetRemovedFaceCount() > 0)
	{
		// Normals waiting from this close are not made from the materials: they may go on waiting.
		const bool bWritesKept = m_bWritesKeepDeferredRefresh;
		m_bWritesKeepDeferredRefresh = bWritesKept || m_nDeferredProducts == DEFERRED_NORMALS;
		RefreshMaterials(m_bLoadMaterials);
		m_bWritesKeepDeferredRefresh = bWritesKept;
	}
	if (m_pChangeListener)
		m_pChangeListener->OnMeshChanged(record);
}

void CDravikPolyMesh::SetFaceSubdivisionLevel(const FaceHandle_t& hFace, int nLevel)
{
	// The levels are what the postponed ray-trace data is made from.
	RunDeferredRefreshBeforeChange();
	if (!m_Topology.IsFaceHandleValid(hFace) || nLevel < 0 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS ||
		GetFaceSubdivisionLevel(hFace) == nLevel)
		return;
	if (nLevel != 0)
		EnsureSubdivisionStreams();
	ResampleFaceBlocks(*this, hFace, nLevel);
	CPolygonMesh::SetFaceSubdivisionLevel(hFace, nLevel);
	ComputeSubdivisionTextureCoordinates(&hFace, 1);

	PolygonMeshHandleList_t vertices;
	GetFaceVertices(hFace, vertices);
	PolygonMeshHandleList_t faces;
	ConvertVerticesToFaces(vertices.Base(), vertices.Count(), faces);
	RepairSubdivisionForFaces(faces.Base(), faces.Count(), true);

	if (HasSubdivisionData())
		return;
	// The last subdivided face went: no subdivision stream, binding or sample block is left behind.
	ClearSubdivisionBindings(m_VertexData);
	ClearSubdivisionBindings(m_FaceVertexData);
	ClearSubdivisionBindings(m_EdgeData);
	ClearSubdivisionBindings(m_FaceData);
	m_FaceVertexData.ResetSubdivisionLayout();
	RebuildSubdivisionLayout(m_FaceVertexData);
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			EnableSubdivisionSamples(m_FaceVertexData, MakePolygonMeshStreamId(nType, nSlot), false);
	}
	ResetSubdivisionBounds();
}

namespace
{
// The frames of the faces around the vertices of one repair, each made once: a face's frame reads every corner of
// the face, and each of its vertices would otherwise make it afresh.
class CFaceFrames
{
public:
	const matrix3x4_t& Get(const CPolygonMesh& mesh, const FaceHandle_t& hFace)
	{
		const auto [it, bNew] = m_Frames.try_emplace(hFace.m_nHandle);
		if (bNew)
		{
			SetIdentityMatrix3x4(it->second);
			mesh.ComputeFaceFrame(hFace, it->second, nullptr);
		}
		return it->second;
	}

private:
	std::unordered_map<uint32, matrix3x4_t> m_Frames;
};

// The displacement of every corner at the vertex made to agree in mesh space, with the frames of the faces around
// it from the repair's frames when there are some.
void UnifyDisplacementAtVertex(CDravikPolyMesh& mesh, const VertexHandle_t& hVertex, CFaceFrames* pFrames)
{
	if (mesh.GetDisplacementStream() == POLYGONMESH_INVALID_STREAM)
		return;
	CDravikSubdivisionStreamWrite write(mesh.m_FaceVertexData, mesh.GetDisplacementStream());
	if (!write.IsOpen())
		return;
	PolygonMeshHandleList_t incoming;
	mesh.GetVerticesIncomingHalfEdges(&hVertex, 1, incoming);
	struct Corner_t
	{
		Vector* m_pSamples;
		matrix3x4_t m_Frame;
	};
	CUtlVector<Corner_t> corners;
	corners.EnsureCapacity(incoming.Count());
	Vector sum(0, 0, 0);
	bool bAllSubdivided = true;
	for (const HalfEdgeHandle_t& h : incoming)
	{
		const FaceHandle_t hFace = mesh.GetHalfEdgeFace(h);
		if (!mesh.GetTopology().IsFaceHandleValid(hFace))
			continue; // an open half-edge is no corner
		int nSamples = 0;
		Vector* pSamples = write.GetBlock<Vector>(mesh.GetFaceVertexDataIndex(h), &nSamples);
		if (!pSamples || nSamples == 0)
		{
			bAllSubdivided = false;
			continue;
		}
		Corner_t& corner = corners[corners.AddToTail()];
		corner.m_pSamples = pSamples;
		if (pFrames)
			corner.m_Frame = pFrames->Get(mesh, hFace);
		else
		{
			SetIdentityMatrix3x4(corner.m_Frame);
			mesh.ComputeFaceFrame(hFace, corner.m_Frame, nullptr);
		}
		sum += Rotate(corner.m_Frame, pSamples[0]);
	}
	if (!bAllSubdivided)
	{
		// A flat corner pins the vertex to its place: no subdivided corner may move it.
		for (Corner_t& corner : corners)
			corner.m_pSamples[0] = Vector(0, 0, 0);
		return;
	}
	if (corners.Count() == 0)
		return;
	const Vector average = sum * (1.0f / static_cast<float>(corners.Count()));
	for (Corner_t& corner : corners)
		corner.m_pSamples[0] = RotateBack(corner.m_Frame, average);
}
} // namespace

void CDravikPolyMesh::RepairSubdivisionForFaces(const FaceHandle_t* pFaces, int nCount, bool bFull)
{
	for (int f = 0; f < nCount; ++f)
		StitchFacePatches(pFaces[f]);
	if (bFull)
	{
		PolygonMeshHandleList_t vertices;
		ConvertFacesToVertices(pFaces, nCount, vertices);
		CFaceFrames frames;
		for (const VertexHandle_t& hVertex : vertices)
			UnifyDisplacementAtVertex(*this, hVertex, &frames);
	}
	if (GetDisplacementStream() == POLYGONMESH_INVALID_STREAM)
		return;
	PolygonMeshHandleList_t edges;
	ConvertFacesToEdges(pFaces, nCount, edges);
	for (const EdgeHandle_t& hEdge : edges)
	{
		const HalfEdgeHandle_t hOpposite = GetHalfEdgeOpposite(hEdge);
		if (!m_Topology.IsFaceHandleValid(GetHalfEdgeFace(hEdge)) || !m_Topology.IsFaceHandleValid(GetHalfEdgeFace(hOpposite)))
			continue;
		// Both halves of the edge, from either end vertex: the row 0 of the corner before the edge in one face
		// meets the column 0 of the corner at the same vertex in the other face.
		ReconcileEdgeDisplacement(GetPreviousHalfEdge(hEdge), hOpposite);
		ReconcileEdgeDisplacement(GetPreviousHalfEdge(hOpposite), hEdge);
	}
}

void CDravikPolyMesh::StitchFacePatches(const FaceHandle_t& hFace)
{
	const int nLevel = GetFaceSubdivisionLevel(hFace);
	if (nLevel <= 0)
		return;
	CDravikSubdivisionStreamWrite write(m_FaceVertexData, GetDisplacementStream());
	if (!write.IsOpen())
		return;
	const int k = 1 << (nLevel - 1);
	const int d = k + 1;
	const int nCentre = d * d - 1;
	const int n = GetFaceVertexCount(hFace);
	Vector centreSum(0, 0, 0);
	int nCorners = 0;
	HalfEdgeHandle_t hA = GetFaceFirstHalfEdge(hFace);
	for (int c = 0; c < n; ++c)
	{
		const HalfEdgeHandle_t hB = GetHalfEdgeNext(hA);
		int nSamplesA = 0;
		int nSamplesB = 0;
		Vector* pA = write.GetBlock<Vector>(GetFaceVertexDataIndex(hA), &nSamplesA);
		Vector* pB = write.GetBlock<Vector>(GetFaceVertexDataIndex(hB), &nSamplesB);
		// The border from the midpoint of edge A-B to the face centre: A's last column and B's last row, both
		// from the midpoint inwards (all patches of a face share the face's frame).
		if (pA && pB && nSamplesA == d * d && nSamplesB == d * d)
		{
			for (int m = 0; m < k; ++m)
			{
				Vector& a = pA[m * d + k];
				Vector& b = pB[k * d + m];
				a = b = (a + b) * 0.5f;
			}
		}
		if (pA && nSamplesA == d * d)
		{
			centreSum += pA[nCentre];
			++nCorners;
		}
		hA = hB;
	}
	if (nCorners == 0)
		return;
	const Vector centre = centreSum * (1.0f / static_cast<float>(nCorners));
	hA = GetFaceFirstHalfEdge(hFace);
	for (int c = 0; c < n; ++c)
	{
		int nSamples = 0;
		if (Vector* pBlock = write.GetBlock<Vector>(GetFaceVertexDataIndex(hA), &nSamples); pBlock && nSamples == d * d)
			pBlock[nCentre] = centre;
		hA = GetHalfEdgeNext(hA);
	}
}

void CDravikPolyMesh::UnifyVertexDisplacement(const VertexHandle_t& hVertex)
{
	UnifyDisplacementAtVertex(*this, hVertex, nullptr);
}

void CDravikPolyMesh::GetSubdivisionBounds(Vector& mins, Vector& maxs) const
{
	const Vector empty(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
	mins = empty;
	maxs = -empty;
	if (GetDisplacementStream() == POLYGONMESH_INVALID_STREAM)
		return;
	const bool bCached = m_vSubdivisionMins.x <= m_vSubdivisionMaxs.x && m_vSubdivisionMins.y <= m_vSubdivisionMaxs.y &&
		m_vSubdivisionMins.z <= m_vSubdivisionMaxs.z;
	if (!bCached)
	{
		Vector boxMins = empty;
		Vector boxMaxs = -empty;
		Vector points[MAX_PATCH_SAMPLES];
		for (int r = 0; r < m_FaceVertexData.GetElementCount(); ++r)
		{
			if (m_FaceVertexData.GetSubdivisionLevel(r) <= 0)
				continue;
			const int n = GetPatchPositions(m_FaceVertexData.m_Owners[r], nullptr, points, MAX_PATCH_SAMPLES);
			for (int s = 0; s < n; ++s)
			{
				for (int a = 0; a < 3; ++a)
				{
					boxMins[a] = points[s][a] < boxMins[a] ? points[s][a] : boxMins[a];
					boxMaxs[a] = points[s][a] > boxMaxs[a] ? points[s][a] : boxMaxs[a];
				}
			}
		}
		m_vSubdivisionMins = boxMins;
		m_vSubdivisionMaxs = boxMaxs;
	}
	mins = m_vSubdivisionMins;
	maxs = m_vSubdivisionMaxs;
}

void CDravikPolyMesh::ResetSubdivisionBounds()
{
	m_vSubdivisionMins = Vector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
	m_vSubdivisionMaxs = Vector(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
}

int CDravikPolyMesh::GetEdgeFlags(const HalfEdgeHandle_t& hHalfEdge) const
{
	const int* pFlags = m_EdgeData.GetStreamValues<int>(m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
	const int nIndex = GetEdgeDataIndex(hHalfEdge);
	return pFlags && nIndex >= 0 && nIndex < m_EdgeData.GetElementCount() ? pFlags[nIndex] : 0;
}

int CDravikPolyMesh::GetEdgeSmoothingMode(const HalfEdgeHandle_t& hHalfEdge) const
{
	if (GetEdgeDataIndex(hHalfEdge) < 0)
		return DRAVIK_EDGE_SMOOTHING_NONE;
	const int nFlags = GetEdgeFlags(hHalfEdge);
	if (nFlags & DRAVIK_EDGE_HARD)
		return DRAVIK_EDGE_HARD;
	return nFlags & DRAVIK_EDGE_SOFT ? DRAVIK_EDGE_SOFT : DRAVIK_EDGE_SMOOTHING_NONE;
}
