// The definition source of smart-prop nodes over the definitions loader: a file source (search paths, a folder, or
// memory in tests), the in-process handle table standing in for the resource system, and the loaded definitions.
// Loads are blocking and answer at once.
#pragma once

#include <keyvalues3/resourcehandletable.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <smartprops/smartpropdefinition.h>

class CMapSmartPropDefinitionLibrary final : public IMapSmartPropDefinitionSource
{
public:
	explicit CMapSmartPropDefinitionLibrary(ISmartPropFileSource* files) : m_Loader(files, &m_Handles) {}

	ResourceHandle_t LoadDefinition(const CResourceNameTyped& name, const char* context) override;
	const SmartPropDefinitionResource_t* GetDefinition(ResourceHandle_t handle) override;
	bool HasFailed(ResourceHandle_t handle) override;
	void ReleaseDefinition(ResourceHandle_t handle) override;

	CResourceHandleTable& GetHandleTable() { return m_Handles; }
	// How many loads were asked for (each name is read from the file source once).
	int32 GetLoadRequestCount() const { return m_nLoadRequests; }

private:
	// A handle whose definition could not be read or parsed.
	static constexpr int32 kStateFailed = -1;

	CResourceHandleTable m_Handles;
	CSmartPropDefinitionLoader m_Loader;
	int32 m_nLoadRequests = 0;
};
