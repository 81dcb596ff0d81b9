// A mesh system for tests of the tool renderer that need material sort keys and default scene-object flags: sort
// keys are handed out per material in first-asked order from 1, or set by the test; the default flags of a sort
// key are the key in the low 32 bits with the query word ORed in. It makes no meshes, models or model objects, and
// counts the scene objects whose materials it was asked to resolve again.
#pragma once

#include <toolrenderutils/meshsystem.h>

#include <cstring>
#include <map>
#include <mutex>

namespace rendertest
{
class CFakeMeshSystem final : public CBaseAppSystem<IMeshSystem>
{
public:
	void SetSortKey(ResourceHandle_t material, int32 key)
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_SortKeys[material] = key;
	}
	int GetDefaultFlagQueries() const { return m_nDefaultFlagQueries; }
	// The default flags the fake answers for a sort key.
	static uint64 DefaultFlagsFor(int32 sortKey, uint64 query) { return uint64(uint32(sortKey)) | query; }

	// Its own render face, as a mesh-system module answers it.
	void* QueryInterface(const char* name) override
	{
		return name && !std::strcmp(name, MESH_SYSTEM_INTERFACE_VERSION) ? static_cast<IMeshSystem*>(this) : nullptr;
	}

	CRenderMesh* CreateRenderMesh(CRenderMesh** out, const char*) override
	{
		if (out)
			*out = nullptr;
		return nullptr;
	}
	void AddRenderMeshRef(CRenderMesh*) override {}
	void ReleaseRenderMesh(CRenderMesh*) override {}
	void OnRenderMeshAddedToModel(CRenderMesh*, uint64, uint8) override {}
	ResourceHandle_t CreateModel(ResourceHandle_t* out, const char*, int, const CModelBuilder&) override
	{
		if (out)
			*out = nullptr;
		return nullptr;
	}
	CSceneObject* CreateModelSceneObject(ResourceHandle_t, const matrix3x4_t&, const char*, uint64, ISceneWorld*,
		void*) override
	{
		return nullptr;
	}
	CSceneObject* CreateModelDrawSceneObject(ResourceHandle_t, int, uint64, uint64, const matrix3x4_t&,
		const char*) override
	{
		return nullptr;
	}
	uint64 ComputeDrawMask(const void*, uint64, uint64) override { return 0; }
	int32 GetMaterialSortKey(ResourceHandle_t material) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		const auto it = m_SortKeys.find(material);
		if (it != m_SortKeys.end())
			return it->second;
		const int32 key = int32(m_SortKeys.size()) + 1;
		m_SortKeys[material] = key;
		return key;
	}
	uint64 GetDefaultObjectFlags(int32 sortKey, int32, uint64 query) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		++m_nDefaultFlagQueries;
		return DefaultFlagsFor(sortKey, query);
	}
	void ResolveSceneObjectMaterials(CSceneObject* object) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		++m_Resolved[object];
	}
	int GetResolveCount(const CSceneObject* object) const
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		const auto it = m_Resolved.find(object);
		return it == m_Resolved.end() ? 0 : it->second;
	}
	IMeshRayTraceShape* GetRenderMeshRayTraceShape(CRenderMesh*) override { return nullptr; }
	void GetRenderMeshTriangleData(CRenderMesh*, CUtlVector<const CMeshTriangleData*>&, uint64) override {}

private:
	// Parallel binding updates ask from several threads.
	mutable std::mutex m_Mutex;
	std::map<ResourceHandle_t, int32> m_SortKeys;
	std::map<const CSceneObject*, int> m_Resolved;
	int m_nDefaultFlagQueries = 0;
};
} // namespace rendertest
