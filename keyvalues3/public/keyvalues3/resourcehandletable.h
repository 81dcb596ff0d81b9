// An in-process resource service: one handle per normalised name, a state per handle, and the listener
// registry. It stands in for the engine's resource system wherever no such module is connected.
#pragma once

#include <keyvalues3/resourcehandle.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CResourceHandleTable final : public IResourceHandleService
{
public:
	CResourceHandleTable() = default;
	CResourceHandleTable(const CResourceHandleTable&) = delete;
	CResourceHandleTable& operator=(const CResourceHandleTable&) = delete;

	ResourceHandle_t FindOrCreateResourceHandle(const CResourceNameTyped& name, uint32 flags) override;
	int32 GetResourceState(ResourceHandle_t handle) override;
	void ReleaseResourceHandle(ResourceHandle_t handle) override;
	void RegisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener) override;
	void UnregisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener) override;
	const KeyValues3* GetResourceKV3Data(ResourceHandle_t handle) override;

	// New handles start in state 0; a loader marks them loaded.
	void SetResourceState(ResourceHandle_t handle, int32 state);
	// The data a loader gave the handle (owned by the caller, who keeps it alive while the handle answers it).
	void SetResourceKV3Data(ResourceHandle_t handle, const KeyValues3* root);
	// Listeners of the name, in registration order.
	std::vector<IZDataResourceListener*> GetListeners(const char* name) const;
	int32 GetReleaseCount() const { return m_nReleases; }
	int32 GetHandleCount() const { return int32(m_Entries.size()); }

private:
	struct Entry_t
	{
		std::string m_Name;
		ResourceNameRecord_t m_NameRecord;
		ResourceHandleRecord_t m_Handle;
		int32 m_nState = 0;
		const KeyValues3* m_pData = nullptr;
	};
	Entry_t* FindEntry(ResourceHandle_t handle);

	std::map<std::string, std::unique_ptr<Entry_t>> m_Entries;
	std::multimap<std::string, IZDataResourceListener*> m_Listeners;
	int32 m_nReleases = 0;
};
