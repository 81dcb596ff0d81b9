// Sizing a build of the polygon-mesh render data: the faces sorted into material groups, the vertices and indices
// of every face counted (flat, split along finer neighbours, or subdivided), and the group buffers made to size.
#include "polygonmeshrenderdata_internal.h"

#include <toolrenderutils/renderservices.h>

#include <plinth0/strtools.h>

#include <algorithm>

using namespace PolygonMeshRenderInternal;

namespace
{
// Face flag bits of faces that are not drawn, and the bit of faces drawn with the override group.
constexpr int kHiddenFaceFlags = 0x3;
constexpr int kOverrideFaceFlag = 0x4;
constexpr char kCountsGroupDebugName[] = "PolygonMesh";

int LayoutFloats(const PolygonMeshGroupLayout_t& layout)
{
	int floats = 0;
	for (const int16 id : layout.m_StreamIds)
		floats += GetPolygonMeshDataTypeComponents(GetStreamDataType(uint16(id)));
	return floats;
}
} // namespace

bool CPolygonMeshRenderData::CountFaceElements(const FaceHandle_t& face, const uint8* levels,
	PolygonMeshFaceElementCounts_t& out, int corners) const
{
	out = PolygonMeshFaceElementCounts_t();
	const CPolygonMesh& mesh = *m_pMesh;
	if (!face.HasIndex() || !mesh.m_Topology.IsFaceHandleValid(face))
		return false;
	const int n = corners >= 0 ? corners : mesh.GetFaceVertexCount(face);
	out.m_nCorners = n;
	if (!levels)
	{
		out.m_nVertices = n;
		out.m_nTriangleIndices = n > 2 ? 3 * (n - 2) : 0;
		out.m_nWireframeIndices = 2 * n;
		out.m_nBoundaryVertices = n;
		return true;
	}
	const HalfEdgeHandle_t first = mesh.GetFaceFirstHalfEdge(face);
	const int level = GetLevelByte(mesh, levels, mesh.GetFaceVertexDataIndex(first));
	// Levels come with the map file: a byte above the largest level names no sample grid the patches could be laid out
	// on, and one corner of another level than the face's has too few samples for the face's grid.
	if (level > kMaxSubdivisionLevel)
		return false;
	int neighbourVertices = 0, neighbourEdgeMax = 0, extraVertices = 0;
	const int t = 1 << level;
	HalfEdgeHandle_t h = first;
	for (int i = 0; i < n; ++i, h = mesh.GetHalfEdgeNext(h))
	{
		if (level >= 1 && GetLevelByte(mesh, levels, mesh.GetFaceVertexDataIndex(h)) != level)
			return false;
		const int neighbour = mesh.GetOppositeCornerValue(h, levels);
		if (neighbour > kMaxSubdivisionLevel)
			return false;
		const int split = 1 << neighbour;
		neighbourVertices += split;
		neighbourEdgeMax += std::max(t, split);
		extraVertices += std::max(0, split - t);
	}
	if (level == 0)
	{
		out.m_nVertices = neighbourVertices;
		out.m_nTriangleIndices = neighbourVertices > 2 ? 3 * (neighbourVertices - 2) : 0;
		out.m_nWireframeIndices = 2 * neighbourVertices;
		out.m_nBoundaryVertices = neighbourVertices;
		return true;
	}
	const int v = 1 << (level - 1);
	out.m_nVertices = n * (v + 1) * (v + 1) + extraVertices;
	out.m_nTriangleIndices = 3 * (neighbourEdgeMax + n * (2 * (v + (v - 1) * (v - 1)) - 2));
	out.m_nWireframeIndices = 2 * neighbourEdgeMax;
	out.m_nSubdivWireframeIndices = 4 * v * v * n;
	out.m_nBoundaryVertices = n;
	return true;
}

bool CPolygonMeshRenderData::AssignFacesToMaterialGroups(const uint8* levels,
	CUtlVector<PolygonMeshMaterialGroup_t>& groups, int overrideGroup, PolygonMeshBuildCounts_t& counts,
	CUtlVector<FaceHandle_t>* failedFaces)
{
	counts = PolygonMeshBuildCounts_t();
	const CPolygonMesh& mesh = *m_pMesh;
	const CPolygonMeshComponentData& faceData = mesh.m_FaceData;
	const uint16 flagStream = GetUsedStandardStream(faceData, PMSA_FLAGS, POLYGONMESH_DATA_INT);
	const int* faceFlags = flagStream != POLYGONMESH_INVALID_STREAM ? faceData.GetStreamValues<int>(flagStream) : nullptr;
	const uint16 materialStream = GetUsedStandardStream(faceData, PMSA_MATERIALINDEX, POLYGONMESH_DATA_INT);
	const int* faceMaterials = groups.Count() >= 2 && materialStream != POLYGONMESH_INVALID_STREAM
		? faceData.GetStreamValues<int>(materialStream)
		: nullptr;
	const int faceRecords = faceData.GetElementCount();

	struct Assigned_t
	{
		int32 m_nFace;
		int32 m_nGroup;
	};
	CUtlVector<Assigned_t> assigned;
	const CHalfEdgeComponentList<Face_t>& faces = mesh.m_Topology.m_Faces;
	const BuildCacheKey_t cornersKey{&mesh, mesh.GetTopologyVersion(), 0, faces.Count()};
	if (!(cornersKey == m_FaceCornersKey))
	{
		m_FaceCorners.SetCount(faces.Count());
		for (int i = 0; i < faces.Count(); ++i)
			m_FaceCorners[i] = mesh.GetFaceVertexCount(faces.HandleOfRecord(i));
		m_FaceCornersKey = cornersKey;
	}
	for (int i = 0; i < faces.Count(); ++i)
	{
		const FaceHandle_t face = faces.HandleOfRecord(i);
		const int data = mesh.GetFaceDataIndex(face);
		const bool hasData = data >= 0 && data < faceRecords;
		const int flags = faceFlags && hasData ? faceFlags[data] : 0;
		int group = faceMaterials && hasData ? faceMaterials[data] : 0;
		if (overrideGroup >= 0 && (flags & kOverrideFaceFlag))
			group = overrideGroup;
		if ((flags & kHiddenFaceFlags) || group < 0 || group >= groups.Count() || groups[group].m_hMaterial.IsEmpty() ||
			groups[group].m_Layouts[0].m_nStride <= 0 || !face.HasIndex())
			continue;
		PolygonMeshFaceElementCounts_t faceCounts;
		if (!CountFaceElements(face, levels, faceCounts, m_FaceCorners[i]))
		{
			if (failedFaces)
				failedFaces->AddToTail(face);
			continue;
		}
		PolygonMeshMaterialGroup_t& target = groups[group];
		target.m_nVertexCount += faceCounts.m_nVertices;
		target.m_nIndexCount += faceCounts.m_nTriangleIndices;
		++target.m_nFaceCount;
		counts.m_nAuxVertexCount += faceCounts.m_nVertices;
		counts.m_nTriangleIndexCount += faceCounts.m_nTriangleIndices;
		counts.m_nWireframeIndexCount += faceCounts.m_nWireframeIndices;
		counts.m_nSubdivWireframeIndexCount += faceCounts.m_nSubdivWireframeIndices;
		counts.m_nMaxFaceVertices = std::max(counts.m_nMaxFaceVertices, faceCounts.m_nVertices);
		counts.m_nMaxFaceIndices = std::max(counts.m_nMaxFaceIndices, faceCounts.m_nTriangleIndices);
		counts.m_nMaxCorners = std::max(counts.m_nMaxCorners, faceCounts.m_nCorners);
		counts.m_nMaxBoundaryVertices = std::max(counts.m_nMaxBoundaryVertices, faceCounts.m_nBoundaryVertices);
		assigned.AddToTail({i, group});
	}

	int largestLayout = 0;
	for (const PolygonMeshMaterialGroup_t& group : groups)
		largestLayout = std::max(largestLayout, LayoutFloats(group.m_Layouts[0]) + LayoutFloats(group.m_Layouts[1]));
	if (largestLayout > kMaxGroupLayoutFloats)
		return false;

	for (const Assigned_t& entry : assigned)
		groups[entry.m_nGroup].m_FaceIndices.AddToTail(entry.m_nFace);

	IRenderDevice* device = GetRenderDevice();
	for (PolygonMeshMaterialGroup_t& group : groups)
	{
		if (group.m_nFaceCount < 1 || group.m_Layouts[0].m_nStride < 1)
			continue;
		char name[320];
		Z_snprintf(name, int(sizeof(name)), "Material Group %s", GetResourceHandleName(group.m_hMaterial.Get()));
		if (device && group.m_nIndexCount > 0)
			group.m_hIndexBuffer = device->CreateIndexBuffer(name, group.m_nIndexCount, kCountsGroupDebugName);
		for (PolygonMeshGroupLayout_t& layout : group.m_Layouts)
		{
			if (layout.m_nStride < 1)
				continue;
			layout.m_nByteSize = group.m_nVertexCount * layout.m_nStride;
			if (device && group.m_nVertexCount > 0)
				layout.m_hVertexBuffer = device->CreateVertexBuffer(name, group.m_nVertexCount, layout.m_nStride,
					layout.m_Fields.Base(), layout.m_Fields.Count(), kCountsGroupDebugName);
		}
		group.m_nIndexBytes = group.m_nIndexCount * 4;
		group.m_VertexOrigins.SetCount(group.m_nVertexCount);
		group.m_nMaxOriginIndex = 0;
	}
	return assigned.Count() > 0;
}
