// The helper model of locators and cordons: lookup, synchronous load when needed, instance creation.
#include "helpermodelinstance.h"

#include <keyvalues3/resourcename.h>
#include <mapdoclib/render/dravikmodelinstance.h>
#include <toolrenderutils/toolservices.h>

CDravikModelInstance* CreateHelperModelInstance(CMapNode* node, const CResourceNameTyped& name,
	const char* requestLabel, const Vector& origin)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources || name.IsEmpty())
		return nullptr;
	const bool isModel = name.IsOfType(ResourceTypeCodeFromExtension("zmdl"));
	ToolResourceHandle_t handle = resources->FindResource(name.GetName(), false);
	ToolResourceHandle_t request = nullptr;
	if (!isModel || !handle || (resources->GetFlags(handle) & TOOL_RESOURCE_FLAG_FAILED) ||
		resources->GetStatus(handle) != TOOL_RESOURCE_STATUS_LOADED)
	{
		request = resources->LoadResourceStrong(name.GetName(), requestLabel);
		// What is not a model name is never looked up again, so it never yields an instance.
		handle = isModel ? resources->FindResource(name.GetName(), false) : nullptr;
	}
	CDravikModelInstance* instance = nullptr;
	if (handle && resources->GetData(handle))
	{
		instance = CDravikModelInstance::Create(nullptr, handle, node, 0, "", origin, QAngle(0, 0, 0),
			Vector(1.0f, 1.0f, 1.0f));
	}
	// The instance took its own reference before the request lets the resource go.
	if (request)
		resources->Release(request);
	return instance;
}
