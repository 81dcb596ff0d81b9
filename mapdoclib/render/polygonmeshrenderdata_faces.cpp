// Faces of the polygon-mesh render data drawn on their own: a vertex and an index buffer made from the CPU copies of
// the last build for the faces a caller names (a selection), rebased onto the new vertex buffer.
#include "polygonmeshrenderdata_internal.h"

#include <toolrenderutils/renderservices.h>

#include <cstring>

using namespace PolygonMeshRenderInternal;

namespace
{
constexpr char kFacesScope[] = "CPolygonMeshRenderData::BuildVertexAndIndexBuffersForFaces(376): ";
constexpr char kFacesName[] = "Polygon mesh faces";
} // namespace

// Runs over the faces twice, first to size the buffers and then to fill them. Both out handles
// must come in invalid, so that a buffer the caller still holds is not overwritten. On success the
// caller receives both new buffers; on failure the handles stay invalid.
bool CPolygonMeshRenderData::BuildVertexAndIndexBuffersForFaces(const FaceHandle_t* faces, int count, bool wireframe,
	RenderBufferHandle_t* outVB, int* outVertexCount, RenderBufferHandle_t* outIB, int* outIndexCount)
{
	if (count < 1 || !faces || *outVB != RENDER_BUFFER_HANDLE_INVALID || *outIB != RENDER_BUFFER_HANDLE_INVALID)
		return false;
	// Held to the end, because both passes must read the same ranges for the copies to fit the
	// buffers.
	CAutoLock lock(m_Mutex);
	const CUtlVector<PolygonMeshFaceRange_t>& ranges = wireframe ? m_FaceWireframeRanges : m_FaceTriangleRanges;
	const CUtlVector<int32>& indices = wireframe ? m_WireframeIndices : m_TriangleIndices;
	if (m_FaceVertexRanges.Count() == 0 || ranges.Count() == 0 || indices.Count() == 0 || !m_pMesh)
		return false;

	// Ranges are kept by face-table index; a handle whose slot holds another face now (or none) is stale.
	auto faceIndexOf = [&](const FaceHandle_t& face) {
		// Both range tables must name this very face, as the copy below subtracts a start from one
		// table from indices found through the other.
		const int index = m_pMesh->GetFaceRecordIndex(face);
		if (index < 0 || index >= ranges.Count() || index >= m_FaceVertexRanges.Count() ||
			m_FaceVertexRanges[index].m_hFace.m_nHandle != face.m_nHandle || ranges[index].m_hFace.m_nHandle != face.m_nHandle)
			return -1;
		return index;
	};
	// Stale faces are skipped, and a face named twice is counted and later copied twice.
	int64 vertexTotal = 0, indexTotal = 0;
	for (int i = 0; i < count; ++i)
	{
		const int index = faceIndexOf(faces[i]);
		if (index < 0)
			continue;
		vertexTotal += m_FaceVertexRanges[index].m_nCount;
		indexTotal += ranges[index].m_nCount;
	}
	IRenderDevice* device = GetRenderDevice();
	// The totals are still reported on this failure, with 0 for one that is empty or passes 32
	// bits.
	if (vertexTotal <= 0 || indexTotal <= 0 || vertexTotal > INT32_MAX || indexTotal > INT32_MAX || !device)
	{
		*outVertexCount = int(vertexTotal > 0 && vertexTotal <= INT32_MAX ? vertexTotal : 0);
		*outIndexCount = int(indexTotal > 0 && indexTotal <= INT32_MAX ? indexTotal : 0);
		return false;
	}

	CScopedRenderContext context(device, kFacesScope);
	const RenderBufferHandle_t vb = device->CreateVertexBuffer(kFacesName, int(vertexTotal),
		int(sizeof(PolygonMeshAuxVertex_t)), GetAuxiliaryVertexLayout(), kAuxiliaryLayoutFieldCount, "PolygonMesh");
	const RenderBufferHandle_t ib = device->CreateIndexBuffer(kFacesName, int(indexTotal), "PolygonMesh");
	// The 40 must stay equal to sizeof(PolygonMeshAuxVertex_t), by which the buffer is made and
	// the vertices are copied.
	auto* vertices = static_cast<PolygonMeshAuxVertex_t*>(context.Lock(vb, vertexTotal * 40));
	auto* out = static_cast<int32*>(context.Lock(ib, indexTotal * 4));
	if (!vertices || !out)
	{
		context.Unlock(vb);
		context.Unlock(ib);
		// The out handles have not been set yet, so the new buffers are destroyed here and the
		// caller gets none.
		RenderBufferHandle_t v = vb, x = ib;
		DestroyBuffer(v);
		DestroyBuffer(x);
		*outVertexCount = *outIndexCount = 0;
		return false;
	}
	int vertexCursor = 0, indexCursor = 0;
	for (int i = 0; i < count; ++i)
	{
		// Has to skip exactly the faces the first pass skipped, or the cursors would not end at
		// the sizes allocated.
		const int index = faceIndexOf(faces[i]);
		if (index < 0)
			continue;
		const PolygonMeshFaceRange_t& vertexRange = m_FaceVertexRanges[index];
		const PolygonMeshFaceRange_t& indexRange = ranges[index];
		if (vertexRange.m_nCount > 0)
			std::memcpy(vertices + vertexCursor, m_AuxVertices.Base() + vertexRange.m_nFirst,
				sizeof(PolygonMeshAuxVertex_t) * size_t(vertexRange.m_nCount));
		// Stored indices count from the start of the whole build's vertices. If a face's vertices
		// began at 100 and are now copied to 8, index 102 becomes 102 - 100 + 8 = 10.
		for (int k = 0; k < indexRange.m_nCount; ++k)
			out[indexCursor + k] = indices[indexRange.m_nFirst + k] - vertexRange.m_nFirst + vertexCursor;
		vertexCursor += vertexRange.m_nCount;
		indexCursor += indexRange.m_nCount;
	}
	context.Unlock(vb);
	context.Unlock(ib);
	*outVB = vb;
	*outIB = ib;
	*outVertexCount = vertexCursor;
	*outIndexCount = indexCursor;
	return true;
}
