// What the source files of the polygon-mesh render data share: the render context a build or a buffer copy runs
// in, buffer release, and the standard streams of a mesh.
#pragma once

#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshsubdivvalues.h>
#include <plinth2/rendersystem.h>

#include <memory>

struct PolygonMeshInstanceBuffer_t;

namespace PolygonMeshRenderInternal
{
// A render context of the connected device opened under a scope name and submitted and released when the holder
// goes. Without a device or a context it holds none (with a warning when the device made none).
class CScopedRenderContext
{
public:
	CScopedRenderContext(IRenderDevice* device, const char* scopeName);
	~CScopedRenderContext();
	CScopedRenderContext(const CScopedRenderContext&) = delete;
	CScopedRenderContext& operator=(const CScopedRenderContext&) = delete;

	IRenderContext* Get() const { return m_pContext; }
	// Write access to a whole buffer of that many bytes, or null without a context or buffer.
	void* Lock(RenderBufferHandle_t buffer, int64 bytes);
	void Unlock(RenderBufferHandle_t buffer);

private:
	IRenderDevice* m_pDevice;
	IRenderContext* m_pContext = nullptr;
};

// The fields of the auxiliary vertex as the render device receives them.
constexpr int kAuxiliaryLayoutFieldCount = 3;
const InputLayoutElement_t* GetAuxiliaryVertexLayout();

// Destroys a buffer on the connected device and empties the handle.
void DestroyBuffer(RenderBufferHandle_t& buffer);
// Destroys an instance stream's buffer and forgets its fields, stride, vertex count and field flags.
void ClearBuffer(PolygonMeshInstanceBuffer_t& buffer);

// The used standard stream of a data set when it has the type, else 0xFFFF.
uint16 GetUsedStandardStream(const CPolygonMeshComponentData& data, int standardAttribute, int dataType);

// The level byte of a corner (0 outside the level array).
inline int GetLevelByte(const CPolygonMesh& mesh, const uint8* levels, int faceVertexIndex)
{
	return levels && faceVertexIndex >= 0 && faceVertexIndex < mesh.m_FaceVertexData.m_SubdivisionLevels.Count() &&
			faceVertexIndex < mesh.m_FaceVertexData.GetElementCount()
		? levels[faceVertexIndex]
		: 0;
}

// Numbers a corner of that level reserves in the origin numbering: (2^(L-1) + 1)^2 for a level of 1 to 5, else 1.
int OriginNumbersOfLevel(int level);
// The number a corner gets when the numbers it reserves would pass the last int32: larger than every stream set's
// element count, so the per-instance data leaves its group alone, and never the start of another corner's range.
constexpr int32 kOriginPastNumbering = INT32_MAX;
// The origin number offset numbers after base, kOriginPastNumbering where that passes the last int32.
inline int32 OffsetOrigin(int32 base, int offset)
{
	return int64(base) + offset > int64(INT32_MAX) ? kOriginPastNumbering : base + offset;
}
// The running origin number of every face-vertex data index (half-edge table order); -1 for an index no half-edge
// carries; kOriginPastNumbering for a corner whose numbers would pass the last int32. Returns the total reserved.
int64 BuildOriginNumbering(const CPolygonMesh& mesh, CUtlVector<int32>& bases);
} // namespace PolygonMeshRenderInternal

// Indices of one face: storage that only grows, so that starting a face costs no clearing.
class CFaceIndexList
{
public:
	void Clear() { m_nCount = 0; }
	void AddToTail(int32 value)
	{
		if (m_nCount == m_Storage.Count())
			m_Storage.AddMultipleToTail(m_Storage.Count() + 16);
		m_Storage[m_nCount++] = value;
	}
	void SetCount(int count)
	{
		if (m_Storage.Count() < count)
			m_Storage.SetCount(count);
		m_nCount = count;
	}
	int Count() const { return m_nCount; }
	int32* Base() { return m_Storage.Base(); }
	int32& operator[](int i) { return m_Storage[i]; }
	int32 operator[](int i) const { return m_Storage[i]; }
	int32* begin() { return m_Storage.Base(); }
	int32* end() { return m_Storage.Base() + m_nCount; }

private:
	CUtlVector<int32> m_Storage;
	int m_nCount = 0;
};

// One build of the render data: the face being built (its vertices as full records, their origins, its triangles
// and wireframes as indices counted from its first vertex) and the scratch memory of all faces, sized once from the
// largest face.
class CPolygonMeshBuildPass
{
public:
	CPolygonMeshBuildPass(const CPolygonMesh& mesh, const uint8* levels, const PolygonMeshFullLayout_t& full,
		int positionOffset, const CUtlVector<int32>& originBases, const PolygonMeshBuildCounts_t& counts);
	CPolygonMeshBuildPass(const CPolygonMeshBuildPass&) = delete;
	CPolygonMeshBuildPass& operator=(const CPolygonMeshBuildPass&) = delete;

	// False when the face could not be built: its triangle indices are then all 0 (degenerate triangles at its first
	// vertex) or, for a face without vertices, it has none.
	bool BuildFace(const FaceHandle_t& face, int corners);
	// A face while the subdivision display is off, from its corners' vertex and corner data indices (pairs).
	bool BuildFlatFaceFromCorners(const int32* cornerData, int corners);
	bool TessellateSubdividedFace(const FaceHandle_t& face, int corners, int level);

	int GetVertexCount() const { return m_nVertices; }
	const float* GetRecord(int vertex) const { return m_Records.Base() + size_t(vertex) * size_t(m_nFloats); }
	Vector GetPosition(int vertex) const
	{
		const float* record = GetRecord(vertex) + m_nPositionOffset;
		return Vector(record[0], record[1], record[2]);
	}
	const PolygonMeshVertexOrigin_t& GetOrigin(int vertex) const { return m_Origins[vertex]; }
	const CFaceIndexList& GetTriangles() const { return m_Triangles; }
	const CFaceIndexList& GetWireframe() const { return m_Wireframe; }
	const CFaceIndexList& GetSubdivWireframe() const { return m_SubdivWireframe; }

private:
	bool BuildFlatFace(const FaceHandle_t& face, int corners);
	// Wireframe and triangles of a flat face whose g vertices are built; the first corners of them are its corners'
	// positions in m_Points.
	bool TriangulateFlatFace(int corners, int g);
	// The corner's full record; returns the half-edge after it (invalid at a broken loop) and its origin number.
	HalfEdgeHandle_t ReadCorner(const HalfEdgeHandle_t& corner, float* out, int32* origin) const;
	// The full record of a corner with these data indices (-1, or one outside a stream, reads zeros).
	void ReadCornerData(int vertex, int faceVertex, float* out) const;
	int32 OriginOfFaceVertex(int index) const
	{
		return index >= 0 && index < m_OriginBases.Count() && m_OriginBases[index] >= 0 ? m_OriginBases[index] : 0;
	}
	// Appends a vertex: the record a + (b - a) * t (ints taken from a) with its origin.
	void AddLerpVertex(const float* a, const float* b, float t, const PolygonMeshVertexOrigin_t& origin);
	// Room for that many vertices in all; the storage only grows, so a face costs no clearing.
	void ReserveVertices(int count);
	void BeginFace();

	const CPolygonMesh& m_Mesh;
	const uint8* m_pLevels;
	const PolygonMeshFullLayout_t& m_Full;
	int m_nFloats;
	int m_nPositionOffset;
	const CUtlVector<int32>& m_OriginBases;
	CUtlVector<uint8> m_IsInt;

	int m_nVertices = 0;
	CUtlVector<float> m_Records;
	CUtlVector<PolygonMeshVertexOrigin_t> m_Origins;
	CFaceIndexList m_Triangles;
	CFaceIndexList m_Wireframe;
	CFaceIndexList m_SubdivWireframe;
	CUtlVector<float> m_CornerRecords;
	CUtlVector<int32> m_CornerOrigins;
	CUtlVector<int> m_Splits;
	CUtlVector<Vector> m_Points;

	// Subdivided faces only.
	std::unique_ptr<CPolygonMeshStreamValues> m_pStreamValues;
	std::unique_ptr<SubdivisionPatchScratch_t> m_pPatchScratch;
	SubdivisionCornerCache_t m_Cache;
	CUtlVector<float> m_PatchSamples;
};
