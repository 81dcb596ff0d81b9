// The simple triangle mesh of the mesh utilities: rows of floats described by attribute descriptors, a flat
// triangle index list and the render settings that travel with a mesh.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/bufferstring.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <memory>

class KeyValues;
class CDmElement;

// One attribute of a vertex row.
struct MeshAttribute_t
{
	CUtlString m_AttributeName;
	CUtlString m_SetName; // extra vertex-data set the attribute came from; empty for the base set
	int32 m_nSemanticIndex = 0;
	int32 m_nOffset = 0; // first float of the attribute within a row
	int32 m_nComponentCount = 0;
	uint8 m_bExtraSet = 0;
	uint8 m_bFullPrecision = 0;
	int32 m_nDataType = 0; // element attribute type of the input data (34 int array, 42 vector3 array ...)
};

// "position", three floats at offset 0, vector3 array.
const MeshAttribute_t& GetDefaultMeshAttribute();

class CMesh
{
public:
	CMesh();
	~CMesh();
	CMesh(const CMesh&) = delete;
	CMesh& operator=(const CMesh&) = delete;

	// Contents of the arrays are undefined afterwards; null attributes install one default descriptor.
	void AllocateMesh(int nVertexCount, int nIndexCount, int nFloatsPerVertex, const MeshAttribute_t* pAttributes,
		int nAttributeCount);
	void FreeMeshData();
	void CopyFrom(const CMesh& other);
	// Other's rows are taken to have this mesh's layout once it has one.
	void AppendMesh(const CMesh& other, bool bIndicesAreFinal);

	// vertexRemap entries other than -1 are rewritten to the vertices' new indices. Returns the vertices removed.
	int WeldVertices(float flTolerance, CUtlVector<int>* pVertexRemap);
	// 0 and no change when nToleranceCount is not input's floats per vertex. A tolerance of 0 means bit-equal.
	int WeldFrom(const CMesh& input, const float* pTolerances, int nToleranceCount, CUtlVector<int>* pVertexRemap);
	// Drops triangles that use a vertex twice, then vertices no triangle uses; vertices renumbered by first use.
	int RemoveDegenerateTrianglesFrom(const CMesh& input, CUtlVector<int>* pVertexRemap);

	float* Vertex(int i) { return m_pVertices + size_t(i) * m_nFloatsPerVertex; }
	const float* Vertex(int i) const { return m_pVertices + size_t(i) * m_nFloatsPerVertex; }
	KeyValues* GetKeyValues() const { return m_pKeyValues.get(); }

	float* m_pVertices = nullptr;
	MeshAttribute_t* m_pAttributes = nullptr;
	int32* m_pIndices = nullptr;
	int32 m_nVertexCount = 0;
	int32 m_nFloatsPerVertex = 0;
	int32 m_nAttributeCount = 0;
	int32 m_nIndexCount = 0;
	CBufferStringN<200> m_Material;
	CBufferStringN<8> m_Name;
	CDmElement* m_pOriginElement = nullptr;
	uint32 m_nMeshId = 0;
	uint8 m_bNoCollapse = 0;
	uint8 m_bPackToSharedVB = 0;
	uint8 m_bUseBaseVertex = 0;
	uint8 m_bUseTintColor = 0;
	Vector4D m_vTintColor;
	uint8 m_nCollisionType = 255; // 255: none
	std::unique_ptr<KeyValues> m_pKeyValues; // "meshUtilsKeyValues"
	float m_flLightmapScale = 1.0f;
	bool m_bOwnsData = false;
};

// Connected pieces of the triangle graph; islands are numbered in the order of their lowest vertex.
int FindVertexIslands(int nVertexCount, int nIndexCount, const int32* pIndices, CUtlVector<int>& islandOfVertex);
