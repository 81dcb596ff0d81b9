// The CPU triangles of a model handed to bakers and tools: the triangle data records of its render meshes (with
// filters for per-vertex lighting) and their vertex, normal and index lists, placed and bent by a lattice.
#pragma once

#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/toolservices.h>

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

#include <cstddef>

class CLatticeDeformer;
class CModel;

// One triangle data record of a model: its render mesh, its index in the mesh's list and the record.
struct TriangleDataRef
{
	int32 m_nRenderMesh = -1;
	int32 m_nRecord = -1;
	const CMeshTriangleData* m_pData = nullptr;

	const MeshMaterialDescription_t* GetMaterial() const { return m_pData ? m_pData->m_pMaterial : nullptr; }
	int32 GetWeldedVertexCount() const { return m_pData ? m_pData->m_nWeldedVertexCount : 0; }
	int32 GetVertexCount() const { return m_pData ? m_pData->m_nVertexCount : 0; }
};

// What GatherInstanceTriangles records per vertex (44 bytes): the four floats at byte 72 of the vertex and its
// texture coordinate; the other bytes stay as the record was made.
struct TriangleVertexAttributes_t
{
	float m_Value[4] = {};
	uint8 m_Unwritten0[16] = {};
	Vector2D m_vTexCoord{0.0f, 0.0f};
	uint8 m_Unwritten1[4] = {};
};
static_assert(sizeof(TriangleVertexAttributes_t) == 44, "vertex attribute records are 44 bytes");
static_assert(offsetof(TriangleVertexAttributes_t, m_vTexCoord) == 32, "texture coordinates at byte 32");

enum CollectTriangleDataFlags_t : int32
{
	// Every render mesh; without it only meshes whose LOD mask has bit 0.
	COLLECT_TRIANGLES_ALL_LODS = 0x1,
	// Only records of loaded materials with a non-zero "PerVertexLighting", and no mesh with a draw call of format
	// flag bits 0x18.
	COLLECT_TRIANGLES_PER_VERTEX_LIGHTING = 0x2,
	// With 0x2: nothing when the model's "prop_data" says "bakelighting" false.
	COLLECT_TRIANGLES_HONOUR_BAKE_LIGHTING = 0x4,
};

enum GatherInstanceTrianglesFlags_t : int32
{
	// Instances without creation flag 0x4 take part.
	GATHER_TRIANGLES_ANIMATABLE_INSTANCES = 0x2,
	// Instances with creation flag 0x4 take part.
	GATHER_TRIANGLES_STATIC_INSTANCES = 0x4,
	// Positions and normals stay in model space (the transform still places the lattice).
	GATHER_TRIANGLES_MODEL_SPACE = 0x40,
};

// Empties out and lists the model's records the flags take, in render-mesh and record order.
void CollectTriangleData(const CModel* model, int32 flags, CUtlVector<TriangleDataRef>& out);
// Appends, for the records CollectTriangleData lists, the indices (offset by the outputs' length before), the
// positions placed by transform then bent by the deformer, and the normals turned by transform, normalised and bent.
// Triangles naming a vertex outside their record are left out of the indices.
void GatherTriangleDataGeometry(const CModel* model, int32 flags, const matrix3x4_t& transform,
	const CLatticeDeformer* deformer, CUtlVector<int32>* indices, CUtlVector<Vector>* positions,
	CUtlVector<Vector>* normals);
// The render mesh whose list holds the record (by address); -1 for a null record, an unloaded model or none.
int32 FindRenderMeshOfTriangleData(ToolResourceHandle_t model, const CMeshTriangleData* data);
// The record's material when the indices are in range and the record has a triangle; null otherwise.
const MeshMaterialDescription_t* GetTriangleDataMaterial(ToolResourceHandle_t model, int32 renderMesh, int32 record);
