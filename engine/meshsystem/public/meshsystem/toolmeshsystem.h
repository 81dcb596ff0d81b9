// The mesh system of the tools: counted render meshes, models made from finalized model build records (counted
// model handles whose data is a CModel), the scene objects of models, material sort keys and default object flags.
// The meshsystem module exports it as "MeshSystem001"; tests use it directly.
#pragma once

#include <toolrenderutils/meshsystem.h>

#include <map>
#include <memory>
#include <mutex>

class CModel;

// What the mesh system makes of a finalized build record: the model (holding its own references to the record's
// render meshes and materials). Never null. Render meshes whose remapping table would start past the model's uint16
// starts, and attachments past the 255 byte handles, are left out with a warning naming the model.
CModel* CreateModelFromBuildRecord(const char* name, const CModelBuilder& record);

class CToolMeshSystem : public CBaseAppSystem<IMeshSystem>
{
public:
	CToolMeshSystem();
	// Models still held are destroyed.
	~CToolMeshSystem() override;

	void* QueryInterface(const char* interfaceName) override;
	int GetLevel() override { return 2; }

	CRenderMesh* CreateRenderMesh(CRenderMesh** out, const char* debugName) override;
	void AddRenderMeshRef(CRenderMesh* mesh) override;
	void ReleaseRenderMesh(CRenderMesh* mesh) override;
	void OnRenderMeshAddedToModel(CRenderMesh* mesh, uint64 meshGroupMask, uint8 lodMask) override;
	ResourceHandle_t CreateModel(ResourceHandle_t* out, const char* name, int flags,
		const CModelBuilder& record) override;
	const CModel* GetModel(ResourceHandle_t model) override;
	void ReleaseModel(ResourceHandle_t& model) override;
	ResourceHandle_t FindModelHandle(const CModel* model) override;

	CSceneObject* CreateModelSceneObject(ResourceHandle_t model, const matrix3x4_t& transform, const char* descName,
		uint64 flags, ISceneWorld* world, void* extra) override;
	CSceneObject* CreateModelDrawSceneObject(ResourceHandle_t model, int drawIndex, uint64 flags, uint64 drawMask,
		const matrix3x4_t& transform, const char* descName) override;
	uint64 ComputeDrawMask(const void* drawData, uint64 wordA, uint64 wordB) override;

	int32 GetMaterialSortKey(ResourceHandle_t material) override;
	uint64 GetDefaultObjectFlags(int32 sortKey, int32 value, uint64 query) override;
	void ResolveSceneObjectMaterials(CSceneObject* object) override;

	IMeshRayTraceShape* GetRenderMeshRayTraceShape(CRenderMesh* mesh) override;
	void GetRenderMeshTriangleData(CRenderMesh* mesh, CUtlVector<const CMeshTriangleData*>& out,
		uint64 passThrough) override;

	// Models alive (tests).
	int GetModelCount() const;

private:
	struct ModelResource_t;
	ModelResource_t* FindModel(ResourceHandle_t model) const;
	CSceneObject* CreateObject(ModelResource_t& resource, const matrix3x4_t& transform, const char* descName,
		uint64 flags, ISceneWorld* world, int firstDraw, int drawCount);

	mutable std::mutex m_Mutex;
	std::map<ResourceHandle_t, ModelResource_t*> m_Models;
	std::map<ResourceHandle_t, int32> m_SortKeys;
};
