// Sizing a build of the polygon-mesh render data: the faces sorted into material groups, the vertices and indices
// of every face counted (flat, split along finer neighbours, or subdivided), and the group buffers made to size.
#include "polygonmeshrenderdata_internal.h"

#include <toolrenderutils/renderservices.h>

#include <plinth0/strtools.h>

#include <algorithm>
#include <cstdint>

using namespace PolygonMeshRenderInternal;

namespace
{
// Face flag bits of faces that are not drawn, and the bit of faces drawn with the override group.
constexpr int kHiddenFaceFlags = 0x3;
constexpr int kOverrideFaceFlag = 0x4;
constexpr char kCountsGroupDebugName[] = "PolygonMesh";

// A render buffer's element count and byte size are 32-bit: a map file can describe a mesh that passes them, and
// such a buffer is not made at all rather than made to a wrapped size.
bool FitsBuffer(int64 elements, int64 elementBytes)
{
	// The element count is tested before the product, so the byte size is computed from a count
	// already inside 32 bits and cannot overflow the 64-bit multiply. With a stride of 40 bytes,
	// 53,687,091 elements pass (2,147,483,640 bytes) and one more is refused.
	return elements <= INT32_MAX && elements * elementBytes <= INT32_MAX;
}

// The counts of one face, added up in 64 bits; they are stored only when each fits 32 bits.
struct FaceCounts64_t
{
	int64 m_nVertices = 0;
	int64 m_nTriangleIndices = 0;
	int64 m_nWireframeIndices = 0;
	int64 m_nSubdivWireframeIndices = 0;
	int64 m_nBoundaryVertices = 0;
};

// Tests all five counts before writing any, so a refused face leaves out as the caller had it.
// CountFaceElements clears out first, which means a false result comes with zero counts.
bool StoreFaceCounts(const FaceCounts64_t& counts, int corners, PolygonMeshFaceElementCounts_t& out)
{
	for (const int64 value : {counts.m_nVertices, counts.m_nTriangleIndices, counts.m_nWireframeIndices,
			 counts.m_nSubdivWireframeIndices, counts.m_nBoundaryVertices})
	{
		if (value > INT32_MAX)
			return false;
	}
	out.m_nCorners = corners;
	out.m_nVertices = int32(counts.m_nVertices);
	out.m_nTriangleIndices = int32(counts.m_nTriangleIndices);
	out.m_nWireframeIndices = int32(counts.m_nWireframeIndices);
	out.m_nSubdivWireframeIndices = int32(counts.m_nSubdivWireframeIndices);
	out.m_nBoundaryVertices = int32(counts.m_nBoundaryVertices);
	return true;
}

// Adds up float components of the layout's streams, which is not the same measure as the stride in
// bytes.
int LayoutFloats(const PolygonMeshGroupLayout_t& layout)
{
	int floats = 0;
	for (const int16 id : layout.m_StreamIds)
		floats += GetPolygonMeshDataTypeComponents(GetStreamDataType(uint16(id)));
	return floats;
}
} // namespace

// Counts one face without building it. A null levels means a flat face; otherwise the level byte
// of the first corner chooses between an unsubdivided outline and a grid per corner. A corners
// value of zero or more is taken as the face's corner count, which spares a walk round the face; a
// negative one makes the mesh count them.
bool CPolygonMeshRenderData::CountFaceElements(const FaceHandle_t& face, const uint8* levels,
	PolygonMeshFaceElementCounts_t& out, int corners) const
{
	out = PolygonMeshFaceElementCounts_t();
	const CPolygonMesh& mesh = *m_pMesh;
	if (!face.HasIndex() || !mesh.m_Topology.IsFaceHandleValid(face))
		return false;
	const int n = corners >= 0 ? corners : mesh.GetFaceVertexCount(face);
	FaceCounts64_t counts;
	if (!levels)
	{
		counts.m_nVertices = n;
		// A face of n corners fans into n - 2 triangles, so a pentagon takes 9 indices. With two
		// corners or fewer there are none, and the test keeps the count from going negative.
		counts.m_nTriangleIndices = n > 2 ? 3 * (int64(n) - 2) : 0;
		counts.m_nWireframeIndices = 2 * int64(n);
		counts.m_nBoundaryVertices = n;
		return StoreFaceCounts(counts, n, out);
	}
	const HalfEdgeHandle_t first = mesh.GetFaceFirstHalfEdge(face);
	const int level = GetLevelByte(mesh, levels, mesh.GetFaceVertexDataIndex(first));
	// Levels come with the map file: a byte above the largest level names no sample grid the patches could be laid out
	// on, and one corner of another level than the face's has too few samples for the face's grid.
	if (level > kMaxSubdivisionLevel)
		return false;
	// Sums over the face's edges: segments on the neighbour's side, the finer of the two sides,
	// and the samples a finer neighbour adds beyond this face's own t segments. A coarser
	// neighbour adds nothing to the last sum.
	int64 neighbourVertices = 0, neighbourEdgeMax = 0, extraVertices = 0;
	const int t = 1 << level;
	HalfEdgeHandle_t h = first;
	for (int i = 0; i < n; ++i, h = mesh.GetHalfEdgeNext(h))
	{
		// Corners must agree once the face is subdivided, because the counts below use one grid
		// size for the whole face.
		if (level >= 1 && GetLevelByte(mesh, levels, mesh.GetFaceVertexDataIndex(h)) != level)
			return false;
		const int neighbour = mesh.GetOppositeCornerValue(h, levels);
		if (neighbour > kMaxSubdivisionLevel)
			return false;
		// The range test above must come first, since the neighbour's level is used here as a
		// shift.
		const int split = 1 << neighbour;
		neighbourVertices += split;
		neighbourEdgeMax += std::max(t, split);
		extraVertices += std::max(0, split - t);
	}
	if (level == 0)
	{
		// An unsubdivided face gets a vertex for each segment of its finer neighbours so the
		// shared edges meet. A quad with one neighbour at level 2 and three at level 0 has 1 + 1 +
		// 1 + 4 = 7 vertices, 15 triangle indices and 14 wireframe indices.
		counts.m_nVertices = neighbourVertices;
		counts.m_nTriangleIndices = neighbourVertices > 2 ? 3 * (neighbourVertices - 2) : 0;
		counts.m_nWireframeIndices = 2 * neighbourVertices;
		counts.m_nBoundaryVertices = neighbourVertices;
		return StoreFaceCounts(counts, n, out);
	}
	// Each corner owns a patch of v by v cells, v being half the segments of an edge. Level 0 has
	// returned by now, so the shift is not negative.
	const int64 v = 1 << (level - 1);
	// Patches don't share vertices here, so each corner brings its full (v + 1) squared samples. A
	// level 2 quad has v = 2 and 4 * 9 = 36 vertices; one neighbour at level 3 adds 8 - 4 = 4
	// more.
	counts.m_nVertices = n * (v + 1) * (v + 1) + extraVertices;
	// With no finer neighbour this comes to 2 * v * v triangles per corner; every extra segment of
	// a finer neighbour adds one triangle. The level 2 quad gives 16 + 4 * (2 * (2 + 1) - 2) = 32
	// triangles, and 36 beside one level 3 neighbour.
	counts.m_nTriangleIndices = 3 * (neighbourEdgeMax + n * (2 * (v + (v - 1) * (v - 1)) - 2));
	counts.m_nWireframeIndices = 2 * neighbourEdgeMax;
	counts.m_nSubdivWireframeIndices = 4 * v * v * n;
	counts.m_nBoundaryVertices = n;
	return StoreFaceCounts(counts, n, out);
}

// Works in two stages: faces are counted and every size checked while groups stays untouched, then
// the counts, face lists and buffers are written. A refused size therefore leaves the groups as
// they came in, though counts may already hold the per-face maxima. Faces that cannot be counted
// go to failedFaces, if given, and do not stop the build.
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
	// With fewer than two groups the material stream is not read and each face starts out in group
	// 0.
	const int* faceMaterials = groups.Count() >= 2 && materialStream != POLYGONMESH_INVALID_STREAM
		? faceData.GetStreamValues<int>(materialStream)
		: nullptr;
	const int faceRecords = faceData.GetElementCount();

	struct Assigned_t
	{
		int32 m_nFace;
		int32 m_nGroup;
	};
	// Holds the chosen group of each face until the size checks have passed.
	CUtlVector<Assigned_t> assigned;
	struct GroupTotals_t
	{
		int32 m_nFaces = 0;
		int64 m_nVertices = 0;
		int64 m_nIndices = 0;
	};
	CUtlVector<GroupTotals_t> totals;
	totals.SetCount(groups.Count());
	int64 auxVertices = 0, triangleIndices = 0, wireframeIndices = 0, subdivWireframeIndices = 0;
	const CHalfEdgeComponentList<Face_t>& faces = mesh.m_Topology.m_Faces;
	// Corner counts are kept between builds and counted again only when the mesh, its topology
	// version or the face count differs. An edit that changes corners has to change that version,
	// or stale counts reach CountFaceElements.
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
		// The override comes before the tests below, so a face with a bad material index is still
		// drawn if its override group is usable.
		if (overrideGroup >= 0 && (flags & kOverrideFaceFlag))
			group = overrideGroup;
		// These faces are left out silently and are not reported as failed.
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
		GroupTotals_t& target = totals[group];
		target.m_nVertices += faceCounts.m_nVertices;
		target.m_nIndices += faceCounts.m_nTriangleIndices;
		++target.m_nFaces;
		auxVertices += faceCounts.m_nVertices;
		triangleIndices += faceCounts.m_nTriangleIndices;
		wireframeIndices += faceCounts.m_nWireframeIndices;
		subdivWireframeIndices += faceCounts.m_nSubdivWireframeIndices;
		// The maxima describe the largest single face, while the sums above cover the whole mesh.
		counts.m_nMaxFaceVertices = std::max(counts.m_nMaxFaceVertices, faceCounts.m_nVertices);
		counts.m_nMaxFaceIndices = std::max(counts.m_nMaxFaceIndices, faceCounts.m_nTriangleIndices);
		counts.m_nMaxCorners = std::max(counts.m_nMaxCorners, faceCounts.m_nCorners);
		counts.m_nMaxBoundaryVertices = std::max(counts.m_nMaxBoundaryVertices, faceCounts.m_nBoundaryVertices);
		assigned.AddToTail({i, group});
	}

	// The limit applies to both layouts of a group taken together, since their component counts
	// are added.
	int largestLayout = 0;
	for (const PolygonMeshMaterialGroup_t& group : groups)
		largestLayout = std::max(largestLayout, LayoutFloats(group.m_Layouts[0]) + LayoutFloats(group.m_Layouts[1]));
	if (largestLayout > kMaxGroupLayoutFloats)
		return false;

	// Every buffer of the build must hold what was counted for it, else none is made.
	auto refuse = [](const char* buffer, int64 elements, int64 elementBytes) {
		Warning("Polygon mesh render data: \"%s\" would take %lld elements of %lld bytes, more than a buffer holds; "
				"the mesh is not built\n",
			buffer, static_cast<long long>(elements), static_cast<long long>(elementBytes));
		return false;
	};
	for (int g = 0; g < groups.Count(); ++g)
	{
		const PolygonMeshMaterialGroup_t& group = groups[g];
		if (totals[g].m_nFaces < 1 || group.m_Layouts[0].m_nStride < 1)
			continue;
		char name[320];
		Z_snprintf(name, int(sizeof(name)), "Material Group %s", GetResourceHandleName(group.m_hMaterial.Get()));
		if (!FitsBuffer(totals[g].m_nIndices, 4))
			return refuse(name, totals[g].m_nIndices, 4);
		for (const PolygonMeshGroupLayout_t& layout : group.m_Layouts)
		{
			if (layout.m_nStride >= 1 && !FitsBuffer(totals[g].m_nVertices, layout.m_nStride))
				return refuse(name, totals[g].m_nVertices, layout.m_nStride);
		}
	}
	if (!FitsBuffer(auxVertices, int64(sizeof(PolygonMeshAuxVertex_t))))
		return refuse("Polymesh auxiliary", auxVertices, int64(sizeof(PolygonMeshAuxVertex_t)));
	if (!FitsBuffer(triangleIndices, 4))
		return refuse("Polymesh triangle", triangleIndices, 4);
	if (!FitsBuffer(wireframeIndices, 4))
		return refuse("Polymesh wireframe", wireframeIndices, 4);
	if (!FitsBuffer(subdivWireframeIndices, 4))
		return refuse("Subdiv wireframe indices", subdivWireframeIndices, 4);
	// A face is built in scratch holding the mesh's whole record of floats per vertex or corner, counted in 32 bits.
	PolygonMeshFullLayout_t full;
	int positionOffset = -1, texcoordOffset = -1;
	BuildFullVertexLayout(full, &positionOffset, &texcoordOffset);
	// Multiplying by at least 1 keeps the vertex count itself within 32 bits even when the full
	// layout has no floats. At 50 floats a vertex, the widest face may have 42,949,672 vertices.
	const int64 widestFace = std::max(counts.m_nMaxFaceVertices, counts.m_nMaxCorners);
	if (widestFace * std::max(full.m_nFloatCount, 1) > INT32_MAX)
	{
		Warning("Polygon mesh render data: a face of %lld vertices would take %lld floats of records of %d floats, more "
				"than a face build holds; the mesh is not built\n",
			static_cast<long long>(widestFace), static_cast<long long>(widestFace * full.m_nFloatCount),
			int(full.m_nFloatCount));
		return false;
	}
	for (int g = 0; g < groups.Count(); ++g)
	{
		groups[g].m_nFaceCount = totals[g].m_nFaces;
		// The narrowing loses nothing: groups with faces passed FitsBuffer above, and the others
		// have zero totals.
		groups[g].m_nVertexCount = int32(totals[g].m_nVertices);
		groups[g].m_nIndexCount = int32(totals[g].m_nIndices);
	}
	counts.m_nAuxVertexCount = int32(auxVertices);
	counts.m_nTriangleIndexCount = int32(triangleIndices);
	counts.m_nWireframeIndexCount = int32(wireframeIndices);
	counts.m_nSubdivWireframeIndexCount = int32(subdivWireframeIndices);

	// Entries were added in face-table order, so each group receives its faces in ascending order.
	// The list is appended to, so it agrees with m_nFaceCount only if it was empty on entry.
	for (const Assigned_t& entry : assigned)
		groups[entry.m_nGroup].m_FaceIndices.AddToTail(entry.m_nFace);

	IRenderDevice* device = GetRenderDevice();
	for (PolygonMeshMaterialGroup_t& group : groups)
	{
		if (group.m_nFaceCount < 1 || group.m_Layouts[0].m_nStride < 1)
			continue;
		char name[320];
		Z_snprintf(name, int(sizeof(name)), "Material Group %s", GetResourceHandleName(group.m_hMaterial.Get()));
		// A group whose faces all have two corners or fewer has vertices but no indices, and gets
		// no index buffer. Without a device the sizes and origins are still set up.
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
	// False here means that no face was assigned, for example when all are hidden; the groups then
	// hold zero counts and no new buffers.
	return assigned.Count() > 0;
}
