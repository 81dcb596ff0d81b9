// The mesh system ("MeshSystem001") as the tools call it: render meshes and the models made from a model build
// record, the scene objects of models, the sort key and default flags of a material, and the CPU data of render
// meshes (ray-trace shapes and triangle data). An engine service outside the tools (engine/meshsystem implements
// it); reached through GetMeshSystem() (toolrenderutils/renderservices.h), null when absent. Models are counted
// resource handles of the model resource; render meshes are the mesh system's objects, counted by the mesh system.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/appsystem.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

#define MESH_SYSTEM_INTERFACE_VERSION "MeshSystem001"

struct matrix3x4_t;
class CRenderMesh;
class CModel;
class CModelBuilder;
class CMeshTriangleData;
class CSceneObject;
class ISceneWorld;
class RayTracingEnvironment;

// The flag word passed with a material's sort key to GetDefaultObjectFlags.
constexpr uint64 MESH_SYSTEM_DEFAULT_FLAGS_QUERY = 0xD100000000ull;

// A render mesh's prebuilt ray-trace data; owns its environment.
class IMeshRayTraceShape
{
public:
	virtual void Release() = 0;
	virtual RayTracingEnvironment* GetEnvironment() = 0;
	// The triangle data record triangle index came from; null out of range.
	virtual const CMeshTriangleData* GetTriangleRecord(int triangleIndex) = 0;

protected:
	~IMeshRayTraceShape() = default;
};

class IMeshSystem : public IAppSystem
{
public:
	// A new, empty render mesh holding one reference for the caller (also written to *out); null on failure.
	virtual CRenderMesh* CreateRenderMesh(CRenderMesh** out, const char* debugName) = 0;
	virtual void AddRenderMeshRef(CRenderMesh* mesh) = 0;
	virtual void ReleaseRenderMesh(CRenderMesh* mesh) = 0;
	// Told of a render mesh added to a model build record.
	virtual void OnRenderMeshAddedToModel(CRenderMesh* mesh, uint64 meshGroupMask, uint8 lodMask) = 0;
	// A model made from a finalized build record (one reference for the caller, also written to *out); null on
	// failure. The caller destroys the record afterwards.
	virtual ResourceHandle_t CreateModel(ResourceHandle_t* out, const char* name, int flags,
		const CModelBuilder& record) = 0;
	// The model data of a model handle this mesh system made; null for any other handle.
	virtual const CModel* GetModel(ResourceHandle_t /*model*/) { return nullptr; }
	// Drops one reference of a model handle this mesh system made (the handle is emptied); the last destroys the
	// model. Its scene objects must be deleted before that.
	virtual void ReleaseModel(ResourceHandle_t& model) { model = nullptr; }

	// The scene object of a model in world; descName null for the default descriptor.
	virtual CSceneObject* CreateModelSceneObject(ResourceHandle_t model, const matrix3x4_t& transform,
		const char* descName, uint64 flags, ISceneWorld* world, void* extra) = 0;
	// The same, restricted to one draw of the model.
	virtual CSceneObject* CreateModelDrawSceneObject(ResourceHandle_t model, int drawIndex, uint64 flags,
		uint64 drawMask, const matrix3x4_t& transform, const char* descName) = 0;
	virtual uint64 ComputeDrawMask(const void* drawData, uint64 wordA, uint64 wordB) = 0;

	// Stable per material.
	virtual int32 GetMaterialSortKey(ResourceHandle_t material) = 0;
	// Asked with (sort key, 0, MESH_SYSTEM_DEFAULT_FLAGS_QUERY).
	virtual uint64 GetDefaultObjectFlags(int32 sortKey, int32 value, uint64 query) = 0;
	// Resolves the object's materials again after material reloads.
	virtual void ResolveSceneObjectMaterials(CSceneObject* object) = 0;

	virtual IMeshRayTraceShape* GetRenderMeshRayTraceShape(CRenderMesh* mesh) = 0;
	// One record per draw call of the mesh, with its material.
	virtual void GetRenderMeshTriangleData(CRenderMesh* mesh, CUtlVector<const CMeshTriangleData*>& out,
		uint64 passThrough) = 0;
};
