// Building the polygon-mesh render data: every face of every drawable group turned into full vertex records,
// triangles and wireframe pairs, written once into the group buffers, the shared buffers and their CPU copies, with
// the per-face ranges, the bounds, the vertex origins and the texture density of each group.
#include "polygonmeshrenderdata_internal.h"

#include <toolrenderutils/renderservices.h>

#include <mathlib/geometryqueries.h>
#include <meshutils/triangulatepolygon.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

using namespace PolygonMeshRenderInternal;

namespace
{
constexpr char kBuildScope[] = "CPolygonMeshRenderData::BuildVertexAndIndexBuffers(1138): ";
constexpr char kGroupDebugName[] = "PolygonMesh";

// The 20th percentile of a group's density values; 0 without any. The values are kept squared: the square root is
// monotone, so the root of the squared value at that rank is the value at that rank, and only one root is taken.
float PickDensity(CUtlVector<float>& squaredValues)
{
	const int n = squaredValues.Count();
	if (n == 0)
		return 0.0f;
	// The rank is (n - 1) / 5 rounded down: 11 values pick index 2, the third smallest, and a
	// single value picks itself. nth_element reorders the list, so the caller's order is lost.
	float* nth = squaredValues.begin() + (2 * n - 2) / 10;
	std::nth_element(squaredValues.begin(), nth, squaredValues.end());
	return std::sqrt(*nth);
}

// Half the length of the cross product of two edges: for (0,0,0), (4,0,0) and (0,3,0) the cross
// product is 12 long and the area 6.
float WorldTriangleArea(const Vector& a, const Vector& b, const Vector& c)
{
	const Vector e0 = a - c, e1 = b - a;
	const Vector cross(e0.y * e1.z - e0.z * e1.y, e0.z * e1.x - e0.x * e1.z, e0.x * e1.y - e0.y * e1.x);
	return 0.5f * std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
}

// Reads the first two components only. The absolute value makes mirrored texture coordinates count
// like the others.
float TexcoordArea(const float* a, const float* b, const float* c)
{
	const float ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - a[0], vy = c[1] - a[1];
	return 0.5f * std::fabs(ux * vy - uy * vx);
}

// A group buffer written once, through a lock of the whole buffer; a device that gives no lock gets it filled in
// memory the render data keeps between builds and uploaded whole. Every byte up to what the build wrote is written
// by it; Finish clears the rest. Without a buffer there is nothing to fill.
struct GroupBufferWrite_t
{
	CScopedRenderContext& m_Context;
	RenderBufferHandle_t m_hBuffer;
	int64 m_nBytes;
	uint8* m_pData = nullptr;
	// Remembers which way the memory came, since Finish must either unlock it or upload it.
	bool m_bLocked = false;

	GroupBufferWrite_t(CScopedRenderContext& context, RenderBufferHandle_t buffer, int64 bytes, CUtlVector<uint8>& scratch)
		: m_Context(context), m_hBuffer(buffer), m_nBytes(bytes)
	{
		if (buffer == RENDER_BUFFER_HANDLE_INVALID || bytes <= 0 || !context.Get())
			return;
		m_pData = static_cast<uint8*>(context.Lock(buffer, bytes));
		m_bLocked = m_pData != nullptr;
		if (m_bLocked)
			return;
		// The scratch grows and is never cut back here. Writers alive at the same time need
		// separate scratch vectors, or they would fill the same memory.
		if (scratch.Count() < bytes)
			scratch.SetCount(int(bytes));
		m_pData = scratch.Base();
	}
	// Has to be called by hand: there is no destructor that unlocks or uploads. The pointer is
	// cleared at the end, so a second call does nothing.
	void Finish(int64 writtenBytes)
	{
		if (!m_pData)
			return;
		if (writtenBytes < m_nBytes)
			std::memset(m_pData + writtenBytes, 0, size_t(m_nBytes - writtenBytes));
		if (m_bLocked)
			m_Context.Unlock(m_hBuffer);
		else
			m_Context.Get()->UploadBuffer(m_hBuffer, m_pData, uint64(m_nBytes));
		m_pData = nullptr;
	}
	// A copy would hold the same lock and could finish it a second time.
	GroupBufferWrite_t(const GroupBufferWrite_t&) = delete;
	GroupBufferWrite_t& operator=(const GroupBufferWrite_t&) = delete;
};

// How the words of one output vertex come from a full record: runs of consecutive record words and runs of zeros,
// so that a vertex is written whole without clearing its buffer first.
class CVertexCopyPlan
{
public:
	// map[word] is the record word of each output word, -1 for a zero; bytes up to vertexBytes behind the mapped
	// words are zeros too.
	void Build(const int32* map, int words, int vertexBytes)
	{
		// Adjacent words are joined while they continue the same run. The map {4, 5, 6, -1, -1, 0}
		// becomes three runs: copy 3 words from 4, write 2 zeros, copy 1 word from 0.
		m_Runs.RemoveAll();
		for (int w = 0; w < words; ++w)
		{
			const int32 source = map[w] < 0 ? -1 : map[w];
			if (m_Runs.Count() > 0)
			{
				CopyRun_t& last = m_Runs.Tail();
				// A zero run goes on with any unmapped word, a copy run only with the record word
				// that directly follows its last one.
				const bool extends = source < 0 ? last.m_nSource < 0 : last.m_nSource >= 0 && last.m_nSource + last.m_nCount == source;
				if (extends)
				{
					++last.m_nCount;
					continue;
				}
			}
			m_Runs.AddToTail({w, source, 1});
		}
		m_nWordBytes = words * 4;
		// Six mapped words in a vertex of 28 bytes leave 4 bytes of padding.
		m_nPaddingBytes = std::max(0, vertexBytes - m_nWordBytes);
	}
	// Writes the whole vertex: the runs cover each mapped word in order and the padding covers the
	// rest. The output must be aligned for 32-bit words and have room for both parts.
	void Apply(uint8* out, const uint32* record) const
	{
		uint32* words = reinterpret_cast<uint32*>(out);
		// Locals: the words written could alias the plan's own ints as far as the compiler knows.
		const CopyRun_t* runs = m_Runs.Base();
		const int runCount = m_Runs.Count();
		for (int r = 0; r < runCount; ++r)
		{
			const CopyRun_t run = runs[r];
			uint32* target = words + run.m_nTarget;
			if (run.m_nSource < 0)
			{
				for (int i = 0; i < run.m_nCount; ++i)
					target[i] = 0;
				continue;
			}
			// Copied as words, so integer values inside the float record keep their bits.
			const uint32* source = record + run.m_nSource;
			for (int i = 0; i < run.m_nCount; ++i)
				target[i] = source[i];
		}
		if (m_nPaddingBytes > 0)
			std::memset(out + m_nWordBytes, 0, size_t(m_nPaddingBytes));
	}

private:
	struct CopyRun_t
	{
		int32 m_nTarget;
		int32 m_nSource; // -1: zeros
		int32 m_nCount;
	};
	CUtlVector<CopyRun_t> m_Runs;
	int m_nWordBytes = 0;
	int m_nPaddingBytes = 0;
};

// A CPU copy sized for a build: every element the build does not write is cleared by it afterwards, so the elements
// are left as they are here.
template <class T>
void SetCountForOverwrite(CUtlVector<T>& vector, int count)
{
	if (count < vector.Count())
		vector.RemoveMultipleFromTail(vector.Count() - count);
	else
		vector.AddMultipleToTailUninitialized(count - vector.Count());
}

template <class T>
void ClearFrom(CUtlVector<T>& vector, int first)
{
	// Plain zero bytes, so the element type must be one for which these are a valid value, such as
	// the indices and auxiliary vertices here.
	if (first < vector.Count())
		std::memset(static_cast<void*>(vector.Base() + first), 0, sizeof(T) * size_t(vector.Count() - first));
}

// A shared buffer is written from its CPU copy in one upload.
void CopyIntoBuffer(CScopedRenderContext& context, RenderBufferHandle_t buffer, const void* data, int64 bytes)
{
	if (buffer == RENDER_BUFFER_HANDLE_INVALID || bytes <= 0 || !context.Get())
		return;
	context.Get()->UploadBuffer(buffer, data, uint64(bytes));
}
} // namespace

// Sizes the working arrays for the largest face counted, so that building face after face seldom
// has to allocate. The mesh, the layout and the origin bases are used throughout the pass and must
// outlive it.
CPolygonMeshBuildPass::CPolygonMeshBuildPass(const CPolygonMesh& mesh, const uint8* levels,
	const PolygonMeshFullLayout_t& full, int positionOffset, const CUtlVector<int32>& originBases,
	const PolygonMeshBuildCounts_t& counts)
	: m_Mesh(mesh), m_pLevels(levels), m_Full(full), m_nFloats(full.m_nFloatCount), m_nPositionOffset(positionOffset),
	  m_OriginBases(originBases)
{
	// One flag per word of the record, not per stream, so the blend loop can test the word it is
	// on.
	m_IsInt.SetCount(m_nFloats);
	for (const PolygonMeshFullLayoutEntry_t& entry : full.m_Entries)
	{
		for (int c = 0; c < entry.m_nComponents; ++c)
			m_IsInt[entry.m_nOffset + c] = GetStreamDataType(entry.m_nStreamId) == POLYGONMESH_DATA_INT;
	}
	const int vertices = std::max(counts.m_nMaxFaceVertices, 1);
	m_Records.EnsureCapacity(vertices * std::max(m_nFloats, 1));
	m_Origins.EnsureCapacity(vertices);
	m_Triangles.SetCount(std::max(counts.m_nMaxFaceIndices, 3));
	m_Wireframe.SetCount(2 * vertices);
	m_CornerRecords.SetCount(std::max(counts.m_nMaxCorners, 1) * std::max(m_nFloats, 1));
	m_Points.EnsureCapacity(std::max(counts.m_nMaxBoundaryVertices, 3));
	// Null levels mean that no face is subdivided, so the stream values, patch scratch and cache
	// are not set up.
	if (levels)
	{
		m_pStreamValues = std::make_unique<CPolygonMeshStreamValues>();
		m_pStreamValues->AddAllStreams(mesh.m_VertexData);
		m_pStreamValues->AddAllStreams(mesh.m_FaceVertexData);
		m_pStreamValues->Init();
		m_pPatchScratch = std::make_unique<SubdivisionPatchScratch_t>();
		m_Cache.Init(mesh.m_FaceVertexData.GetElementCount());
	}
}

void CPolygonMeshBuildPass::BeginFace()
{
	// Only the count goes back to 0. Records and origins keep their size and old contents, so
	// readers must stop at the vertex count.
	m_nVertices = 0;
	m_Triangles.Clear();
	m_Wireframe.Clear();
	m_SubdivWireframe.Clear();
}

// Growing may move the records, so a pointer into them taken before the call must not be used
// after it.
void CPolygonMeshBuildPass::ReserveVertices(int count)
{
	if (m_Origins.Count() < count)
	{
		m_Records.SetCount(count * m_nFloats);
		m_Origins.SetCount(count);
	}
}

// Fills one record and returns the next half-edge, so callers can walk the loop. A handle without
// a record gives zeros and an empty handle, and the rest of the walk then yields zeros too.
HalfEdgeHandle_t CPolygonMeshBuildPass::ReadCorner(const HalfEdgeHandle_t& corner, float* out, int32* origin) const
{
	const CHalfEdgeMesh& topology = m_Mesh.m_Topology;
	const HalfEdge_t* halfEdge = topology.GetHalfEdgeRecord(corner);
	const Vertex_t* vertexRecord = halfEdge ? topology.GetVertexRecord(halfEdge->m_hVertex) : nullptr;
	const int vertex = vertexRecord ? vertexRecord->m_nData : -1;
	const int faceVertex = halfEdge ? halfEdge->m_Data.m_nFaceVertexDataIndex : -1;
	*origin = OriginOfFaceVertex(faceVertex);
	ReadCornerData(vertex, faceVertex, out);
	return halfEdge ? halfEdge->m_hNext : HalfEdgeHandle_t{};
}

void CPolygonMeshBuildPass::ReadCornerData(int vertex, int faceVertex, float* out) const
{
	const PolygonMeshFullLayoutEntry_t* entries = m_Full.m_Entries.Base();
	const int entryCount = m_Full.m_Entries.Count();
	for (int e = 0; e < entryCount; ++e)
	{
		// A copy: the words written below could alias the entry's ints as far as the compiler knows.
		const PolygonMeshFullLayoutEntry_t entry = entries[e];
		// One corner has two indices: entries of the vertex table use the vertex's, the others the
		// face vertex's.
		const int index = entry.m_nTable == POLYGONMESH_TABLE_VERTEX ? vertex : faceVertex;
		// Words, not floats: int streams travel bit for bit.
		uint32* target = reinterpret_cast<uint32*>(out + entry.m_nOffset);
		// An index of -1, or one past the stream's end, writes zeros, so no word keeps a value
		// from an earlier face.
		if (index < 0 || index >= entry.m_nElementCount)
		{
			for (int c = 0; c < entry.m_nComponents; ++c)
				target[c] = 0;
			continue;
		}
		const uint32* source = static_cast<const uint32*>(entry.m_pData) + size_t(index) * size_t(entry.m_nStride);
		// Each case falls through to the smaller ones: three components copy words 2, 1 and 0.
		switch (entry.m_nComponents)
		{
		case 4: target[3] = source[3]; [[fallthrough]];
		case 3: target[2] = source[2]; [[fallthrough]];
		case 2: target[1] = source[1]; [[fallthrough]];
		case 1: target[0] = source[0]; break;
		default:
			for (int c = 0; c < entry.m_nComponents; ++c)
				target[c] = source[c];
		}
	}
}

// Both inputs must lie outside m_Records, which the reserve may move; the flat build passes corner
// records.
void CPolygonMeshBuildPass::AddLerpVertex(const float* a, const float* b, float t, const PolygonMeshVertexOrigin_t& origin)
{
	ReserveVertices(m_nVertices + 1);
	float* out = m_Records.Base() + size_t(m_nVertices) * size_t(m_nFloats);
	// At 0 the first record is copied whole, integers included, and b is not read into the result.
	if (t == 0.0f)
		std::memcpy(out, a, sizeof(float) * size_t(m_nFloats));
	else
	{
		// Values 2 and 10 at t 0.25 give 4. Integer words take those of a.
		for (int k = 0; k < m_nFloats; ++k)
			out[k] = m_IsInt[k] ? a[k] : a[k] + (b[k] - a[k]) * t;
	}
	m_Origins[m_nVertices] = origin;
	++m_nVertices;
}

// Clears the last face's output before any return, so a face without corners leaves nothing to be
// taken for its own. False means that the face has no corners or could not be turned into proper
// triangles.
bool CPolygonMeshBuildPass::BuildFace(const FaceHandle_t& face, int corners)
{
	BeginFace();
	if (corners <= 0)
		return false;
	// The level of the face's first corner stands for the whole face.
	const int level = m_pLevels ? GetLevelByte(m_Mesh, m_pLevels, m_Mesh.GetFaceVertexDataIndex(m_Mesh.GetFaceFirstHalfEdge(face))) : 0;
	if (level >= 1)
		return TessellateSubdividedFace(face, corners, level);
	return BuildFlatFace(face, corners);
}

bool CPolygonMeshBuildPass::BuildFlatFace(const FaceHandle_t& face, int corners)
{
	HalfEdgeHandle_t h = m_Mesh.GetFaceFirstHalfEdge(face);
	m_Points.SetCount(corners);
	if (!m_pLevels)
	{
		// The corners are the face's vertices: read straight into their records.
		ReserveVertices(corners);
		for (int i = 0; i < corners; ++i)
		{
			float* record = m_Records.Base() + size_t(i) * size_t(m_nFloats);
			int32 origin = 0;
			h = ReadCorner(h, record, &origin);
			// The second origin is 0 with a T of 0, so it adds nothing when values are blended
			// through the origins.
			m_Origins[i] = {origin, 0, 0.0f};
			m_Points[i] = Vector(record[m_nPositionOffset], record[m_nPositionOffset + 1], record[m_nPositionOffset + 2]);
		}
		m_nVertices = corners;
		return TriangulateFlatFace(corners, corners);
	}
	if (m_CornerRecords.Count() < corners * m_nFloats)
		m_CornerRecords.SetCount(corners * m_nFloats);
	CUtlVector<int32>& cornerOrigins = m_CornerOrigins;
	cornerOrigins.SetCount(corners);
	CUtlVector<int>& splits = m_Splits;
	splits.SetCount(corners);
	int total = 0;
	for (int i = 0; i < corners; ++i)
	{
		float* record = m_CornerRecords.Base() + size_t(i) * size_t(m_nFloats);
		const HalfEdgeHandle_t next = ReadCorner(h, record, &cornerOrigins[i]);
		// The value is an exponent: 0 leaves the edge as one piece, 2 cuts it into 4.
		splits[i] = 1 << m_Mesh.GetOppositeCornerValue(next, m_pLevels);
		total += splits[i];
		m_Points[i] = Vector(record[m_nPositionOffset], record[m_nPositionOffset + 1], record[m_nPositionOffset + 2]);
		h = next;
	}
	// The corners are gathered first so that the total is known and the records grow once at most.
	ReserveVertices(total);
	for (int i = 0; i < corners; ++i)
	{
		const int next = i + 1 < corners ? i + 1 : 0;
		const float* a = m_CornerRecords.Base() + size_t(i) * size_t(m_nFloats);
		// Split where the neighbour across the edge is subdivided finer, so its samples meet this face's vertices.
		const float* b = m_CornerRecords.Base() + size_t(next) * size_t(m_nFloats);
		for (int j = 0; j < splits[i]; ++j)
		{
			// For 4 pieces the weights are 0, 0.25, 0.5 and 0.75. The edge's end is left out
			// because the next corner adds it as its own weight 0, so no vertex is written twice.
			const float w = float(j) / float(splits[i]);
			AddLerpVertex(a, b, w, {cornerOrigins[i], cornerOrigins[next], w});
		}
	}
	return TriangulateFlatFace(corners, m_nVertices);
}

// The quick path for a mesh shown without subdivision: instead of walking half-edges it reads the
// pairs of vertex index and face-vertex index that CacheCornerDataIndices stored.
bool CPolygonMeshBuildPass::BuildFlatFaceFromCorners(const int32* cornerData, int corners)
{
	BeginFace();
	if (corners <= 0)
		return false;
	m_Points.SetCount(corners);
	ReserveVertices(corners);
	for (int i = 0; i < corners; ++i)
	{
		float* record = m_Records.Base() + size_t(i) * size_t(m_nFloats);
		const int faceVertex = cornerData[2 * i + 1];
		ReadCornerData(cornerData[2 * i], faceVertex, record);
		m_Origins[i] = {OriginOfFaceVertex(faceVertex), 0, 0.0f};
		m_Points[i] = Vector(record[m_nPositionOffset], record[m_nPositionOffset + 1], record[m_nPositionOffset + 2]);
	}
	m_nVertices = corners;
	return TriangulateFlatFace(corners, corners);
}

bool CPolygonMeshBuildPass::TriangulateFlatFace(int corners, int g)
{
	// The normal of the corner polygon (the split vertices lie on its edges).
	Vector normal(0.0f, 0.0f, 1.0f);
	float plane = 0.0f;
	// Has to run while m_Points still holds the plain corners; further down they are replaced by
	// the split outline.
	PolygonNormalAndArea(m_Points.Base(), corners, normal, plane);
	m_Wireframe.SetCount(2 * g);
	for (int k = 0; k < g; ++k)
	{
		// Each pair joins a vertex to the one before it, and the first to the last: four vertices
		// give (3,0), (0,1), (1,2) and (2,3).
		m_Wireframe[2 * k] = k == 0 ? g - 1 : k - 1;
		m_Wireframe[2 * k + 1] = k;
	}
	// Fewer than three vertices make no triangle, but the vertices and the wireframe pairs above
	// remain in the output.
	if (g < 3)
		return false;
	// An outline of g vertices needs g - 2 triangles: 4 vertices give 6 indices.
	const int expected = 3 * (g - 2);
	// Without split edges the polygon is the corners already gathered.
	if (g != corners)
	{
		m_Points.SetCount(g);
		for (int k = 0; k < g; ++k)
			m_Points[k] = GetPosition(k);
	}
	m_Triangles.SetCount(expected);
	const int written = TriangulatePolygon(m_Points.Base(), g, normal, m_Triangles.Base(), expected);
	if (written == expected)
		return true;
	// On failure the indices are zeroed but their number stays, so the face still fills the space
	// counted for it, with triangles that have no area.
	for (int32& index : m_Triangles)
		index = 0;
	return false;
}

// Flattens the corner loops into one list, two ints per corner, with each face's start counted in
// corners. Faces of 4 and 3 corners start at 0 and 4, so the second one begins at int 8 of 14.
// m_FaceCorners must be up to date before the call.
void CPolygonMeshRenderData::CacheCornerDataIndices(const CPolygonMesh& mesh)
{
	const CHalfEdgeMesh& topology = mesh.m_Topology;
	const CHalfEdgeComponentList<Face_t>& faces = topology.m_Faces;
	// Half-edge and vertex counts share one 64-bit word, the first in the low half and the second
	// in the high half, so neither can disturb the other.
	const BuildCacheKey_t key{&mesh, mesh.GetTopologyVersion(),
		uint64(uint32(topology.m_HalfEdges.Count())) | uint64(uint32(topology.m_Vertices.Count())) << 32, faces.Count()};
	if (key == m_CornerDataKey)
		return;
	// The walk of every face as the corner reads make it: a broken loop gives -1 for the rest of its corners.
	m_FaceCornerStarts.SetCount(faces.Count());
	m_CornerDataIndices.RemoveAll();
	for (int i = 0; i < faces.Count(); ++i)
	{
		m_FaceCornerStarts[i] = m_CornerDataIndices.Count() / 2;
		const int corners = i < m_FaceCorners.Count() ? m_FaceCorners[i] : 0;
		HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(faces.HandleOfRecord(i));
		for (int c = 0; c < corners; ++c)
		{
			const HalfEdge_t* halfEdge = topology.GetHalfEdgeRecord(h);
			const Vertex_t* vertexRecord = halfEdge ? topology.GetVertexRecord(halfEdge->m_hVertex) : nullptr;
			m_CornerDataIndices.AddToTail(vertexRecord ? vertexRecord->m_nData : -1);
			m_CornerDataIndices.AddToTail(halfEdge ? halfEdge->m_Data.m_nFaceVertexDataIndex : -1);
			h = halfEdge ? halfEdge->m_hNext : HalfEdgeHandle_t{};
		}
	}
	m_CornerDataKey = key;
}

// Counts first, then creates buffers of exactly those sizes, then writes each face once. The old
// buffers must already be released, as Update does, because their handles are overwritten here.
// The result is the number of faces assigned to the groups that were written, including those
// listed as failed.
int CPolygonMeshRenderData::BuildVertexAndIndexBuffers(CUtlVector<PolygonMeshMaterialGroup_t>& groups, Vector* mins,
	Vector* maxs, int overrideGroup, CUtlVector<FaceHandle_t>* failedFaces)
{
	IRenderDevice* device = GetRenderDevice();
	CScopedRenderContext context(device, kBuildScope);
	// Starts inverted, so the first vertex sets both ends. When no vertex is written the minimum
	// stays above the maximum, which marks empty bounds.
	Vector lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	*mins = lo;
	*maxs = hi;
	if (failedFaces)
		failedFaces->RemoveAll();
	if (!m_pMesh)
		return 0;
	const CPolygonMesh& mesh = *m_pMesh;
	if (groups.Count() < mesh.GetMaterialCount() && groups.Count() != 1)
		return 0;

	for (PolygonMeshMaterialGroup_t& group : groups)
	{
		group.m_FaceIndices.RemoveAll();
		group.m_nFaceCount = group.m_nVertexCount = group.m_nIndexCount = 0;
	}
	m_nAuxVertexCount = m_nWireframeIndexCount = m_nSubdivWireframeIndexCount = m_nTriangleIndexCount = 0;
	const uint8* levels = IsSubdivisionDisplayOn() ? mesh.m_FaceVertexData.m_SubdivisionLevels.Base() : nullptr;
	PolygonMeshBuildCounts_t counts;
	// The shared counts were zeroed above and are filled in only after this succeeds, so a failure
	// leaves them at 0.
	if (!AssignFacesToMaterialGroups(levels, groups, overrideGroup, counts, failedFaces))
		return 0;
	m_nAuxVertexCount = counts.m_nAuxVertexCount;
	m_nWireframeIndexCount = counts.m_nWireframeIndexCount;
	m_nSubdivWireframeIndexCount = counts.m_nSubdivWireframeIndexCount;
	m_nTriangleIndexCount = counts.m_nTriangleIndexCount;

	PolygonMeshFullLayout_t full;
	int positionOffset = -1, texcoordOffset = -1;
	BuildFullVertexLayout(full, &positionOffset, &texcoordOffset);
	// Every face needs a position for its normal, its triangles and the bounds, so a layout
	// without one cannot be built.
	if (positionOffset < 0)
		return 0;

	if (device)
	{
		m_hAuxVertexBuffer = device->CreateVertexBuffer("Polymesh auxiliary", m_nAuxVertexCount,
			int(sizeof(PolygonMeshAuxVertex_t)), GetAuxiliaryVertexLayout(), kAuxiliaryLayoutFieldCount, kGroupDebugName);
		m_hWireframeIndexBuffer = device->CreateIndexBuffer("Polymesh wireframe", m_nWireframeIndexCount, kGroupDebugName);
		m_hTriangleIndexBuffer = device->CreateIndexBuffer("Polymesh triangle", m_nTriangleIndexCount, kGroupDebugName);
		if (m_nSubdivWireframeIndexCount > 0)
			m_hSubdivWireframeIndexBuffer =
				device->CreateIndexBuffer("Subdiv wireframe indices", m_nSubdivWireframeIndexCount, kGroupDebugName);
	}
	// Ten words: three of position, three of normal and four of tangent.
	int32 auxMap[10];
	MapNamedLayout(full, auxMap);

	const int faceCount = mesh.GetFaceCount();
	// The ranges of the faces built are written below, those of the others cleared after the build.
	for (CUtlVector<PolygonMeshFaceRange_t>* ranges : {&m_FaceVertexRanges, &m_FaceTriangleRanges, &m_FaceWireframeRanges})
		SetCountForOverwrite(*ranges, faceCount);
	CUtlVector<uint8> rangeWritten;
	rangeWritten.SetCount(faceCount);
	// The CPU copies are written front to back; what a skipped face or group leaves at their ends is cleared below.
	SetCountForOverwrite(m_AuxVertices, m_nAuxVertexCount);
	SetCountForOverwrite(m_WireframeIndices, m_nWireframeIndexCount);
	SetCountForOverwrite(m_TriangleIndices, m_nTriangleIndexCount);
	CUtlVector<int32> subdivWireframe;
	SetCountForOverwrite(subdivWireframe, m_nSubdivWireframeIndexCount);
	// Numbered again when the topology or any level byte changed: a level byte can change without any counter of the
	// mesh telling, so the bytes themselves are compared.
	const CUtlVector<uint8>& levelBytes = mesh.m_FaceVertexData.m_SubdivisionLevels;
	const BuildCacheKey_t originKey{
		&mesh, mesh.GetTopologyVersion(), uint64(mesh.m_Topology.m_HalfEdges.Count()), mesh.m_FaceVertexData.GetElementCount()};
	if (!(originKey == m_OriginBasesKey) || levelBytes.Count() != m_OriginLevels.Count() ||
		(levelBytes.Count() > 0 && std::memcmp(levelBytes.Base(), m_OriginLevels.Base(), size_t(levelBytes.Count())) != 0))
	{
		BuildOriginNumbering(mesh, m_OriginBases);
		// Kept as a copy, so that the next build has the old bytes to compare with.
		m_OriginLevels.CopyArray(levelBytes.Base(), levelBytes.Count());
		m_OriginBasesKey = originKey;
	}
	// Only the flat path reads this table; with levels the pass walks the half-edges itself.
	if (!levels)
		CacheCornerDataIndices(mesh);
	CPolygonMeshBuildPass pass(mesh, levels, full, positionOffset, m_OriginBases, counts);
	CVertexCopyPlan auxPlan;
	auxPlan.Build(auxMap, 10, int(sizeof(PolygonMeshAuxVertex_t)));

	// These run on across all groups, since the shared buffers hold every face. The group's own
	// bases start again at 0 for each group.
	int auxBase = 0, triangleBase = 0, wireframeBase = 0, subdivBase = 0, result = 0;
	CUtlVector<int32> maps[2];
	CVertexCopyPlan plans[2];
	CUtlVector<float> density;
	for (PolygonMeshMaterialGroup_t& group : groups)
	{
		if (group.m_nFaceCount < 1 || group.m_Layouts[0].m_nStride < 1)
			continue;
		// Both layouts are mapped before anything is locked, so skipping the group leaves no lock
		// open.
		if (!MapGroupLayout(group.m_Layouts[0], full, maps[0]) || !MapGroupLayout(group.m_Layouts[1], full, maps[1]))
			continue;
		density.RemoveAll();
		if (texcoordOffset >= 0)
			density.EnsureCapacity(group.m_nIndexCount / 3);
		// Each of the three writers has its own scratch, as they are all filled at the same time.
		GroupBufferWrite_t indexLock(context, group.m_hIndexBuffer, group.m_nIndexBytes, m_UploadScratch[0]);
		GroupBufferWrite_t vertexLock0(
			context, group.m_Layouts[0].m_hVertexBuffer, group.m_Layouts[0].m_nByteSize, m_UploadScratch[1]);
		GroupBufferWrite_t vertexLock1(
			context, group.m_Layouts[1].m_hVertexBuffer, group.m_Layouts[1].m_nByteSize, m_UploadScratch[2]);
		uint8* vertexData[2] = {vertexLock0.m_pData, vertexLock1.m_pData};
		const int strides[2] = {group.m_Layouts[0].m_nStride, group.m_Layouts[1].m_nStride};
		for (int k = 0; k < 2; ++k)
		{
			// The map is cut to the words that fit the stride: 8 mapped words with a stride of 28
			// bytes use 7.
			plans[k].Build(maps[k].Base(), std::min(maps[k].Count(), strides[k] / 4), strides[k]);
			if (strides[k] < 1)
				vertexData[k] = nullptr;
		}
		int32* indexData = reinterpret_cast<int32*>(indexLock.m_pData);
		int groupVertexBase = 0, groupIndexBase = 0;

		for (const int32 faceIndex : group.m_FaceIndices)
		{
			const FaceHandle_t face = mesh.m_Topology.m_Faces.HandleOfRecord(faceIndex);
			bool built = levels ? pass.BuildFace(face, m_FaceCorners[faceIndex])
								: pass.BuildFlatFaceFromCorners(
									  m_CornerDataIndices.Base() + 2 * size_t(m_FaceCornerStarts[faceIndex]), m_FaceCorners[faceIndex]);
			const int g = pass.GetVertexCount();
			const CFaceIndexList& triangles = pass.GetTriangles();
			const CFaceIndexList& wireframe = pass.GetWireframe();
			const CFaceIndexList& subdiv = pass.GetSubdivWireframe();
			// Every count was sized from the same rules; a face that does not fit what was counted writes nothing.
			if (groupVertexBase + g > group.m_nVertexCount || auxBase + g > m_nAuxVertexCount ||
				groupIndexBase + triangles.Count() > group.m_nIndexCount ||
				triangleBase + triangles.Count() > m_nTriangleIndexCount ||
				wireframeBase + wireframe.Count() > m_nWireframeIndexCount ||
				subdivBase + subdiv.Count() > m_nSubdivWireframeIndexCount)
			{
				// All limits are tested before the first write and no base moves on, so the next
				// face takes the place this one would have had.
				if (failedFaces)
					failedFaces->AddToTail(face);
				continue;
			}
			PolygonMeshVertexOrigin_t* origins = group.m_VertexOrigins.Base() + groupVertexBase;
			PolygonMeshAuxVertex_t* auxVertices = m_AuxVertices.Base() + auxBase;
			// Carried on from the group's value over all its faces. The instance update compares
			// it with the element count of its streams before it reads through the origins.
			int32 maxOrigin = group.m_nMaxOriginIndex;
			for (int v = 0; v < g; ++v)
			{
				const float* p = pass.GetRecord(v);
				const uint32* record = reinterpret_cast<const uint32*>(p);
				for (int k = 0; k < 2; ++k)
				{
					if (vertexData[k])
						plans[k].Apply(vertexData[k] + size_t(groupVertexBase + v) * size_t(strides[k]), record);
				}
				auxPlan.Apply(reinterpret_cast<uint8*>(auxVertices + v), record);
				p += positionOffset;
				lo.x = std::min(lo.x, p[0]);
				lo.y = std::min(lo.y, p[1]);
				lo.z = std::min(lo.z, p[2]);
				hi.x = std::max(hi.x, p[0]);
				hi.y = std::max(hi.y, p[1]);
				hi.z = std::max(hi.z, p[2]);
				const PolygonMeshVertexOrigin_t& origin = pass.GetOrigin(v);
				origins[v] = origin;
				maxOrigin = std::max(maxOrigin, std::max(origin.m_nOriginA, origin.m_nOriginB));
			}
			group.m_nMaxOriginIndex = maxOrigin;
			const int triangleCount = triangles.Count();
			int32* triangleOut = m_TriangleIndices.Base() + triangleBase;
			// The pass numbers vertices from 0 for each face. Index 2 becomes 102 in the shared
			// list with auxBase 100, and 22 in the group's list with groupVertexBase 20.
			for (int k = 0; k < triangleCount; ++k)
				triangleOut[k] = auxBase + triangles[k];
			if (indexData)
			{
				int32* groupOut = indexData + groupIndexBase;
				for (int k = 0; k < triangleCount; ++k)
					groupOut[k] = groupVertexBase + triangles[k];
			}
			int32* wireframeOut = m_WireframeIndices.Base() + wireframeBase;
			for (int k = 0; k < wireframe.Count(); ++k)
				wireframeOut[k] = auxBase + wireframe[k];
			for (int k = 0; k < subdiv.Count(); ++k)
				subdivWireframe[subdivBase + k] = auxBase + subdiv[k];
			// Stored under the face's record index, not in drawing order, so a face can be looked
			// up directly although faces are written group by group.
			m_FaceVertexRanges[faceIndex] = {auxBase, g, face};
			m_FaceTriangleRanges[faceIndex] = {triangleBase, triangleCount, face};
			m_FaceWireframeRanges[faceIndex] = {wireframeBase, wireframe.Count(), face};
			rangeWritten[faceIndex] = 1;
			if (texcoordOffset >= 0)
			{
				for (int k = 0; k + 2 < triangleCount; k += 3)
				{
					const float* r0 = pass.GetRecord(triangles[k]);
					const float* r1 = pass.GetRecord(triangles[k + 1]);
					const float* r2 = pass.GetRecord(triangles[k + 2]);
					const float uvArea = TexcoordArea(r0 + texcoordOffset, r1 + texcoordOffset, r2 + texcoordOffset);
					// A triangle without texture area has no density and would divide by zero, so
					// it does not count.
					if (uvArea > 0.0f)
					{
						const float area = WorldTriangleArea(pass.GetPosition(triangles[k]), pass.GetPosition(triangles[k + 1]),
							pass.GetPosition(triangles[k + 2]));
						// A ratio of areas, hence the square of the ratio of lengths: a world area
						// of 100 over a texture area of 4 gives 25, which PickDensity turns into
						// 5.
						density.AddToTail(area / uvArea);
					}
				}
			}
			// Unlike a face that did not fit, this one has its vertices and ranges written; it is
			// reported and still takes up its space below.
			if (!built && failedFaces)
				failedFaces->AddToTail(face);
			groupVertexBase += g;
			groupIndexBase += triangleCount;
			auxBase += g;
			triangleBase += triangleCount;
			wireframeBase += wireframe.Count();
			subdivBase += subdiv.Count();
		}
		// Each writer gets the bytes really filled, so what skipped faces left at the end is
		// cleared before the unlock or the upload.
		indexLock.Finish(int64(groupIndexBase) * 4);
		vertexLock0.Finish(int64(groupVertexBase) * strides[0]);
		vertexLock1.Finish(int64(groupVertexBase) * strides[1]);
		result += group.m_nFaceCount;
		if (texcoordOffset >= 0)
			group.m_flUVDensity = PickDensity(density);
	}
	for (int i = 0; i < faceCount; ++i)
	{
		// Faces that were skipped or belong to no written group get an empty range, since the
		// arrays were sized without clearing and may hold ranges of an earlier build.
		if (rangeWritten[i])
			continue;
		m_FaceVertexRanges[i] = m_FaceTriangleRanges[i] = m_FaceWireframeRanges[i] =
			PolygonMeshFaceRange_t{0, 0, FaceHandle_t{0, nullptr}};
	}
	// Has to come before the uploads, which send each copy at its full counted size, unwritten
	// tail included.
	ClearFrom(m_AuxVertices, auxBase);
	ClearFrom(m_TriangleIndices, triangleBase);
	ClearFrom(m_WireframeIndices, wireframeBase);
	ClearFrom(subdivWireframe, subdivBase);

	// 40 is the byte size of one auxiliary vertex, ten words of 4 bytes.
	CopyIntoBuffer(context, m_hAuxVertexBuffer, m_AuxVertices.Base(), int64(m_AuxVertices.Count()) * 40);
	CopyIntoBuffer(context, m_hWireframeIndexBuffer, m_WireframeIndices.Base(), int64(m_WireframeIndices.Count()) * 4);
	CopyIntoBuffer(context, m_hTriangleIndexBuffer, m_TriangleIndices.Base(), int64(m_TriangleIndices.Count()) * 4);
	CopyIntoBuffer(context, m_hSubdivWireframeIndexBuffer, subdivWireframe.Base(), int64(subdivWireframe.Count()) * 4);
	*mins = lo;
	*maxs = hi;
	return result;
}
