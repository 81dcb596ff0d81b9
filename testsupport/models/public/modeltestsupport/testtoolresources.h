// A tool resource system for tests that serves models and other resources from a table the test fills: counted
// references, load status (a resource may refuse to load), the lookups and loading scopes it saw, and the listeners
// registered with it. Models are served as the CModel they hold.
#pragma once

#include <toolrenderutils/toolservices.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ToolResource_t
{
	std::string m_Name;
	const void* m_pData = nullptr;
	int32 m_nStatus = 0;
	uint32 m_nFlags = 0;
	int32 m_nRefs = 0;
	bool m_bLoadable = true;
};

class CTestToolResources final : public IToolResourceSystem
{
public:
	// A resource the system can load; data may be null (a name without data).
	ToolResource_t* Add(const char* name, const void* data, bool loaded = false)
	{
		auto& slot = m_Resources[name];
		slot = std::make_unique<ToolResource_t>();
		slot->m_Name = name;
		slot->m_pData = data;
		slot->m_nStatus = loaded ? TOOL_RESOURCE_STATUS_LOADED : 0;
		return slot.get();
	}
	ToolResource_t* Get(const char* name)
	{
		const auto it = m_Resources.find(name);
		return it == m_Resources.end() ? nullptr : it->second.get();
	}

	ToolResourceHandle_t FindResource(const char* typedName, bool load) override
	{
		m_Lookups.push_back(std::string(load ? "load " : "find ") + (typedName ? typedName : ""));
		ToolResource_t* resource = typedName ? Get(typedName) : nullptr;
		if (resource && load && resource->m_bLoadable)
			resource->m_nStatus = TOOL_RESOURCE_STATUS_LOADED;
		if (resource && load && !resource->m_bLoadable)
			resource->m_nFlags |= TOOL_RESOURCE_FLAG_FAILED;
		return resource;
	}
	ToolResourceHandle_t LoadResourceStrong(const char* typedName, const char* /*context*/) override
	{
		ToolResourceHandle_t handle = FindResource(typedName, true);
		if (handle)
			AddRef(handle);
		return handle;
	}
	int32 GetStatus(ToolResourceHandle_t handle) override { return handle->m_nStatus; }
	uint32 GetFlags(ToolResourceHandle_t handle) override { return handle->m_nFlags; }
	const char* GetName(ToolResourceHandle_t handle) override { return handle->m_Name.c_str(); }
	const void* GetData(ToolResourceHandle_t handle) override
	{
		return handle->m_nStatus == TOOL_RESOURCE_STATUS_LOADED ? handle->m_pData : nullptr;
	}
	const void* GetRecord(ToolResourceHandle_t handle) override { return handle; }
	void AddRef(ToolResourceHandle_t handle) override { ++handle->m_nRefs; }
	void Release(ToolResourceHandle_t handle) override { --handle->m_nRefs; }
	int32 GetRefCount(ToolResourceHandle_t handle) override { return handle->m_nRefs; }
	void BeginLoadingScope(const char* name) override { m_Scopes.push_back(name); }
	void EndLoadingScope() override {}
	void RegisterListener(IToolsResourceListener* listener) override { m_Listeners.push_back(listener); }
	void UnregisterListener(IToolsResourceListener* listener) override
	{
		m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
	}
	void NotifyResourcesChanged(const ToolResourceChange_t*, int32) override {}

	std::vector<std::string> m_Lookups;
	std::vector<std::string> m_Scopes;
	// Registered and not yet unregistered, in order.
	std::vector<IToolsResourceListener*> m_Listeners;

private:
	std::map<std::string, std::unique_ptr<ToolResource_t>> m_Resources;
};
