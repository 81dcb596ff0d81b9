// The resource system's counted handles and its material face: one record per resource name, found or loaded by
// name, freed of its data when its last reference goes, and a built-in error material for the materials that
// cannot be found. Materials and typed data files have loaders. The same object answers "ResourceHandleUtils001".
#pragma once

#include "toolmaterial.h"

#include <resourcesystem/toolmaterialresources.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CMaterialResources final : public IToolMaterialResources, public IResourceHandleService
{
public:
	CMaterialResources();
	~CMaterialResources();

	// IToolMaterialResources
	ResourceHandle_t FindOrBlockingLoad(const CResourceNameTyped& name, const char* reason) override;
	ResourceHandle_t GetFallbackResource(uint64 typeCode) override;
	uint32 GetResourceFlags(ResourceHandle_t handle) override;
	uint64 GetResourceValue(ResourceHandle_t handle) override;
	const IToolMaterial* GetMaterial(ResourceHandle_t handle) override;
	bool ReloadResource(ResourceHandle_t handle) override;

	// IResourceHandleService: handles without loading, their state, the release at the last reference.
	ResourceHandle_t FindOrCreateResourceHandle(const CResourceNameTyped& name, uint32 flags) override;
	int32 GetResourceState(ResourceHandle_t handle) override;
	void ReleaseResourceHandle(ResourceHandle_t handle) override;
	void RegisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener) override;
	void UnregisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener) override;
	const KeyValues3* GetResourceKV3Data(ResourceHandle_t handle) override;

private:
	struct Record_t;
	Record_t* FindOrCreateRecord(const CResourceNameTyped& name);
	static Record_t* AsRecord(ResourceHandle_t handle);
	// Reads the resource's file; false when no file of the name exists.
	bool Load(Record_t& record);

	std::mutex m_Mutex;
	std::unordered_map<std::string, std::unique_ptr<Record_t>> m_Records;
	std::unique_ptr<Record_t> m_pErrorMaterial;
	std::vector<std::pair<std::string, IZDataResourceListener*>> m_Listeners;
};

CMaterialResources& MaterialResources();
