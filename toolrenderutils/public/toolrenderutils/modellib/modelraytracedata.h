// Picking rays against a model: the model ray-trace data (an environment of the render meshes' prebuilt ray-trace
// shapes as instances, or of explicit triangles when a lattice deformer bends the model) whose hits lead back to
// the triangle data they came from, and the posed-mesh hit test that skins the vertices on the CPU and tests the
// first query ray against every triangle.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <keyvalues3/resourcehandle.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/utlvector.h>
#include <raytrace/raytrace.h>

class CHitTestContext;
class CLatticeDeformContext;
class CLatticeDeformer;
class CMeshTriangleData;
class CModel;
class CRenderMesh;
class IHitTestable;
class IMeshRayTraceShape;

// The trace flags of a material (bits from its integer attributes, each set when the attribute is present and not
// 0); 0 for a material that cannot be asked.
uint16 ComputeMaterialTraceFlags(ResourceHandle_t material);

// The render mesh is drawn for the mask: a valid index, its LOD mask 0 or with bit 0, and its mesh-group mask
// sharing a bit with meshGroupMask.
bool IsMeshEnabled(const CModel& model, int32 renderMesh, uint64 meshGroupMask);

// Adds every triangle of the record (vertices placed by transform, then bent by the context) with the id, a white
// colour, the material's trace flags and its resource value; texture coordinates too when the environment keeps
// them. Outside data: a triangle with an index outside the vertex list is skipped.
void AddMeshTrianglesToEnvironment(const CMeshTriangleData& data, int32 triangleId, const matrix3x4_t& transform,
	const CLatticeDeformContext& deform, RayTracingEnvironment& environment);

class CModelRayTraceData
{
public:
	CModelRayTraceData();
	~CModelRayTraceData();
	CModelRayTraceData(const CModelRayTraceData&) = delete;
	CModelRayTraceData& operator=(const CModelRayTraceData&) = delete;

	// Empties the environment (triangles and instances), releases the shapes and the model.
	void Clear();
	// Rebuilds for the model's meshes enabled by the mask; nothing for an empty or unloaded model. Without a
	// deformer the meshes' shapes are instanced with the identity; with one the triangles are added bent by it
	// (placed by transform). Keeps a reference of the model.
	void Build(ResourceHandle_t model, uint32 environmentFlags, uint64 meshGroupMask, const matrix3x4_t& transform,
		const CLatticeDeformer* deformer);
	// The record the hit triangle came from, or null.
	const CMeshTriangleData* GetTriangleRecord(const RayTraceHit& hit) const;

	RayTracingEnvironment& GetEnvironment() { return m_Environment; }
	const RayTracingEnvironment& GetEnvironment() const { return m_Environment; }
	int32 GetShapeCount() const { return m_Shapes.Count(); }
	int32 GetTriangleRecordCount() const { return m_TriangleRecords.Count(); }
	ResourceHandle_t GetModel() const { return m_hModel; }

private:
	RayTracingEnvironment m_Environment;
	CUtlVector<IMeshRayTraceShape*> m_Shapes;
	// A directly added triangle's id is its record's index here.
	CUtlVector<const CMeshTriangleData*> m_TriangleRecords;
	ResourceHandle_t m_hModel = nullptr;
};

// HitTestPosedMesh for every render mesh whose LOD mask is 0 or shares a bit with lodMask and whose mesh-group mask
// shares a bit with meshGroupMask. Nothing for a handle the mesh system does not know.
void HitTestModelMeshes(CHitTestContext& context, IHitTestable* owner, const matrix3x4_t& world,
	ResourceHandle_t model, uint8 lodMask, uint64 meshGroupMask, const PoseTransform_t* bones,
	const CLatticeDeformer* deformer);
// The mesh's vertices skinned by bones (placed by world without them), bent by the deformer, against the context's
// first ray with its culling; the nearest hit over the mesh's records becomes one hit record of owner with the
// record as its extra data.
void HitTestPosedMesh(const CModel& model, CHitTestContext& context, IHitTestable* owner, const matrix3x4_t& world,
	CRenderMesh* mesh, int32 meshIndex, const PoseTransform_t* bones, const CLatticeDeformer* deformer);
