// The mesh system's render meshes, model handles, sort keys, and the CPU data of render meshes: their triangle data
// and ray-trace shapes.
#include "meshraytraceshape.h"
#include "modelresource.h"

#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <cstring>
#include <vector>

CToolMeshSystem::CToolMeshSystem() = default;

CToolMeshSystem::~CToolMeshSystem()
{
	for (auto& [handle, resource] : m_Models)
	{
		delete resource->m_pModel;
		delete resource;
	}
}

void* CToolMeshSystem::QueryInterface(const char* interfaceName)
{
	return interfaceName && !std::strcmp(interfaceName, MESH_SYSTEM_INTERFACE_VERSION) ? static_cast<IMeshSystem*>(this)
																						: nullptr;
}

CRenderMesh* CToolMeshSystem::CreateRenderMesh(CRenderMesh** out, const char* debugName)
{
	auto* mesh = new CRenderMesh(debugName);
	if (out)
		*out = mesh;
	return mesh;
}

void CToolMeshSystem::AddRenderMeshRef(CRenderMesh* mesh)
{
	if (mesh)
		mesh->AddRef();
}

void CToolMeshSystem::ReleaseRenderMesh(CRenderMesh* mesh)
{
	if (mesh)
		mesh->Release();
}

// The record keeps the mesh with its masks; nothing of the mesh system's own depends on them.
void CToolMeshSystem::OnRenderMeshAddedToModel(CRenderMesh*, uint64, uint8) {}

ResourceHandle_t CToolMeshSystem::CreateModel(ResourceHandle_t* out, const char* name, int /*flags*/,
	const CModelBuilder& record)
{
	auto* resource = new ModelResource_t;
	resource->m_Name = name;
	resource->m_NameRecord.m_pszName = resource->m_Name.Get();
	resource->m_Handle.m_pName = &resource->m_NameRecord;
	resource->m_Handle.m_nRefCount.store(1);
	resource->m_pModel = CreateModelFromBuildRecord(name, record);
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_Models.emplace(&resource->m_Handle, resource);
	}
	if (out)
		*out = &resource->m_Handle;
	return &resource->m_Handle;
}

CToolMeshSystem::ModelResource_t* CToolMeshSystem::FindModel(ResourceHandle_t model) const
{
	if (!model)
		return nullptr;
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Models.find(model);
	return it == m_Models.end() ? nullptr : it->second;
}

const CModel* CToolMeshSystem::GetModel(ResourceHandle_t model)
{
	const ModelResource_t* resource = FindModel(model);
	return resource ? resource->m_pModel : nullptr;
}

void CToolMeshSystem::ReleaseModel(ResourceHandle_t& model)
{
	ModelResource_t* resource = FindModel(model);
	model = nullptr;
	if (!resource || resource->m_Handle.m_nRefCount.fetch_sub(1) != 1)
		return;
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_Models.erase(&resource->m_Handle);
	}
	delete resource->m_pModel;
	delete resource;
}

int CToolMeshSystem::GetModelCount() const
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return int(m_Models.size());
}

// Keys are handed out per material in first-asked order from 1, so a material keeps its key for the process.
int32 CToolMeshSystem::GetMaterialSortKey(ResourceHandle_t material)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_SortKeys.find(material);
	if (it != m_SortKeys.end())
		return it->second;
	const int32 key = int32(m_SortKeys.size()) + 1;
	m_SortKeys.emplace(material, key);
	return key;
}

// The sort key in the low 32 bits with the query word: objects of one material share their default flags.
uint64 CToolMeshSystem::GetDefaultObjectFlags(int32 sortKey, int32 /*value*/, uint64 query)
{
	return uint64(uint32(sortKey)) | query;
}

// Materials are named by counted handles that stay the same across a reload: there is nothing to resolve again.
void CToolMeshSystem::ResolveSceneObjectMaterials(CSceneObject*) {}

// A mesh's shape is built from its triangle data on the first request and kept by the mesh; a mesh without CPU
// triangles has none.
IMeshRayTraceShape* CToolMeshSystem::GetRenderMeshRayTraceShape(CRenderMesh* mesh)
{
	if (!mesh || mesh->m_TriangleData.IsEmpty())
		return nullptr;
	std::lock_guard<std::mutex> lock(m_Mutex);
	if (!mesh->m_pRayTraceShape)
		mesh->m_pRayTraceShape = new CMeshRayTraceShape(*mesh);
	auto* shape = static_cast<CMeshRayTraceShape*>(mesh->m_pRayTraceShape);
	shape->AddRef();
	return shape;
}

// The records of the mesh's CPU triangle copies in draw-call order; the pass-through value selects nothing here.
void CToolMeshSystem::GetRenderMeshTriangleData(CRenderMesh* mesh, CUtlVector<const CMeshTriangleData*>& out,
	uint64 /*passThrough*/)
{
	if (!mesh)
		return;
	for (const CMeshTriangleDataStorage* storage : mesh->m_TriangleData)
		out.AddToTail(&storage->GetRecord());
}
