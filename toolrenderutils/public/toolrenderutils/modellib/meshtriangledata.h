// The CPU-side triangles of a model mesh: one record per draw call that the mesh system hands out (its vertices,
// index triples, an optional weld map and the draw call's material), read by the ray-trace data and posed hit test
// of models, the model instances' triangle gathering and the map document.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstddef>
#include <type_traits>

// One 168-byte vertex of a record; bytes the tools do not read are carried unchanged.
struct MeshTriangleVertex_t
{
	Vector m_vPosition{0.0f, 0.0f, 0.0f};
	Vector m_vNormal{0.0f, 0.0f, 0.0f};
	uint8 m_Further0[16] = {};
	Vector2D m_vTexCoord{0.0f, 0.0f};
	uint8 m_Further1[56] = {};
	// Indices into the mesh's own bone table; with four bones per vertex or fewer only the first four count.
	int32 m_nBoneIndices[8] = {};
	float m_flBoneWeights[8] = {};
};
static_assert(sizeof(MeshTriangleVertex_t) == 168, "a triangle-data vertex is 168 bytes");
static_assert(offsetof(MeshTriangleVertex_t, m_vTexCoord) == 40, "texture coordinates at byte 40");
static_assert(offsetof(MeshTriangleVertex_t, m_nBoneIndices) == 104, "bone indices at byte 104");
static_assert(offsetof(MeshTriangleVertex_t, m_flBoneWeights) == 136, "bone weights at byte 136");
static_assert(std::is_trivially_copyable_v<MeshTriangleVertex_t>, "vertices are copied as bytes");

// The material of a record: the draw call's material and its resource name.
struct MeshMaterialDescription_t
{
	ResourceHandle_t m_hMaterial = nullptr;
	const char* m_pMaterialName = "";
};

class CMeshTriangleData
{
public:
	// Without a weld map every vertex and index. With one, the welded list (welded count, its whole capacity zeroed)
	// receives each indexed vertex at its weld entry, a later one overwriting an earlier, and the indices become weld
	// entries. Outside data: an index outside the vertex list gives index -1 and no vertex, a weld entry outside the
	// welded list gives no vertex (the index keeps the entry); readers skip such triangles.
	void GetTriangles(CUtlVector<MeshTriangleVertex_t>& vertices, CUtlVector<int32>* indices) const;

	int32 m_nTriangleCount = 0;
	int32 m_nVertexCount = 0;
	const MeshTriangleVertex_t* m_pVertices = nullptr;
	// Three per triangle.
	const int32* m_pIndices = nullptr;
	// One entry per vertex, its index in the welded list; null when the data is not welded.
	const int32* m_pWeldMap = nullptr;
	int32 m_nWeldedVertexCount = 0;
	// Carried as the mesh system gives it.
	int64 m_nFurther = 0;
	const MeshMaterialDescription_t* m_pMaterial = nullptr;
};

// A record with its own storage: what the mesh system keeps per draw call of a render mesh. Set fills the storage
// and points the record at it; the material description holds one reference of the material.
class CMeshTriangleDataStorage
{
public:
	CMeshTriangleDataStorage() = default;
	~CMeshTriangleDataStorage();
	CMeshTriangleDataStorage(const CMeshTriangleDataStorage&) = delete;
	CMeshTriangleDataStorage& operator=(const CMeshTriangleDataStorage&) = delete;

	// The record's triangle count is indices / 3; an empty weld map leaves the data unwelded.
	void Set(const CUtlVector<MeshTriangleVertex_t>& vertices, const CUtlVector<int32>& indices,
		const CUtlVector<int32>& weldMap, int32 weldedVertexCount, ResourceHandle_t material);
	const CMeshTriangleData& GetRecord() const { return m_Record; }

private:
	void Bind();

	CMeshTriangleData m_Record;
	CUtlVector<MeshTriangleVertex_t> m_Vertices;
	CUtlVector<int32> m_Indices;
	CUtlVector<int32> m_WeldMap;
	MeshMaterialDescription_t m_Material;
	CUtlString m_MaterialName;
};
