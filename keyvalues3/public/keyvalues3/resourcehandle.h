// Resource handles as the loaders and data-file managers see them, and the resource service that hands them out.
// Handles belong to the resource service; code here only takes and drops references.
#pragma once

#include <plinth0/platform.h>

#include <atomic>

class CResourceNameTyped;
class IZDataResourceListener;
class KeyValues3;

// The resource's name record: its first field is the name text.
struct ResourceNameRecord_t
{
	const char* m_pszName = nullptr;
};

struct ResourceHandleRecord_t
{
	const ResourceNameRecord_t* m_pName = nullptr;
	std::atomic<int32> m_nRefCount{0};
};
using ResourceHandle_t = ResourceHandleRecord_t*;

enum ResourceState_t
{
	RESOURCE_STATE_LOADED = 3,
};

// The operations of the resource system and its handle utilities that name loading and the data-file managers
// call: handle by name, state, release at the last reference, and the listener registry for watched resources.
class IResourceHandleService
{
public:
	virtual ResourceHandle_t FindOrCreateResourceHandle(const CResourceNameTyped& name, uint32 flags) = 0;
	virtual int32 GetResourceState(ResourceHandle_t handle) = 0;
	// Called when the reference count of a handle reaches 0.
	virtual void ReleaseResourceHandle(ResourceHandle_t handle) = 0;
	virtual void RegisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener) = 0;
	virtual void UnregisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener) = 0;
	// The KeyValues3 root of a loaded data-file resource, which the typed data-file managers build their records
	// from; null for a handle without such data. A service that holds no data files keeps this answer.
	virtual const KeyValues3* GetResourceKV3Data(ResourceHandle_t /*handle*/) { return nullptr; }

protected:
	~IResourceHandleService() = default;
};

void AddResourceReference(ResourceHandle_t handle);
// Drops one reference (releasing through the service at 0) and clears the slot.
void ReleaseResourceReference(IResourceHandleService* service, ResourceHandle_t& slot);
// The handle's name text, or "" for an unnamed handle.
const char* GetResourceHandleName(ResourceHandle_t handle);
