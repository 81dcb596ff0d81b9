// How the generation parameters take their hull list: from a preset of the hull preset file, from a hull data
// file, from an explicit list or from the project defaults.
#include <navlib/navhulls.h>

#include <navlib/navhullrecords.h>

#include <keyvalues3/resourcename.h>

namespace
{
// A referenced handle of a data file of that name and class; null when the name is not a data-file name.
ResourceHandle_t FindDataFile(INavDataFileResources* resources, const char* path, const char* className)
{
	CResourceNameTyped name;
	const uint64 zdata = ResourceTypeCodeFromExtension("zdata");
	// The order matters: the path is tested before it is parsed, and the name is examined only
	// after SetNameChecked has filled it.
	if (!path || !*path || !name.SetNameChecked(path, zdata) || name.IsEmpty() || !name.IsOfType(zdata))
		return nullptr;
	return resources->FindDataFile(name, className);
}

bool IsLoaded(INavDataFileResources* resources, ResourceHandle_t handle)
{
	return handle && resources->GetHandleService()->GetResourceState(handle) == RESOURCE_STATE_LOADED;
}
} // namespace

// On false the hull list is unchanged, because it is cleared only once a preset with at least one
// name is found. LoadHullsFromFile clears it at the start instead.
bool LoadHullsFromPreset(CNavGenParams& params, const char* presetName)
{
	INavDataFileResources* resources = GetNavDataFileResources();
	IResourceHandleService* service = resources->GetHandleService();
	ResourceHandle_t hulls = FindDataFile(resources, "scripts/nav_hulls.zdata", "CNavHullZData");
	if (!hulls)
		return false;
	ResourceHandle_t presets = nullptr;
	// A preset is only a list of hull names, so its file is not requested unless the hulls
	// themselves are loaded.
	if (IsLoaded(resources, hulls))
		presets = FindDataFile(resources, "scripts/nav_hulls_presets.zdata", "CNavHullPresetZData");
	bool bResult = false;
	if (IsLoaded(resources, presets))
	{
		// Both managers live inside this block and are gone before the references to their files
		// are released below.
		CNavHullPresetZDataFileManager presetManager(service);
		presetManager.AddFile(presets);
		const CNavHullPresetZData* preset = presetManager.FindRecordByName(presetName);
		if (preset && preset->m_vecNavHulls.Count() > 0)
		{
			CNavHullZDataFileManager hullManager(service);
			hullManager.AddFile(hulls);
			params.m_Hulls.RemoveAll();
			// The hulls follow the preset's order. A name without a record is skipped: A, B, C
			// with B unknown gives A and C, and the result is still true.
			for (const CUtlString& name : preset->m_vecNavHulls)
			{
				if (const CNavHullZData* hull = hullManager.FindRecordByName(name.Get()))
					params.m_Hulls.AddToTail(hull->ToGenHull());
			}
			bResult = true;
		}
	}
	ReleaseResourceReference(service, presets);
	ReleaseResourceReference(service, hulls);
	return bResult;
}

bool LoadHullsFromFile(CNavGenParams& params, const CUtlString& path)
{
	params.m_Hulls.RemoveAll();
	INavDataFileResources* resources = GetNavDataFileResources();
	IResourceHandleService* service = resources->GetHandleService();
	ResourceHandle_t file = FindDataFile(resources, path.Get(), "CNavHullZData");
	if (!IsLoaded(resources, file))
	{
		// A handle can exist although its file did not load, and its reference has to be given
		// back here as well.
		ReleaseResourceReference(service, file);
		return false;
	}
	{
		CNavHullZDataFileManager manager(service);
		manager.AddFile(file);
		manager.ForEachRecord([&](int32, const CNavHullZData* hull) { params.m_Hulls.AddToTail(hull->ToGenHull()); });
	}
	ReleaseResourceReference(service, file);
	return true;
}

// The first source that succeeds wins: the override file, then the preset, then the project
// defaults or the explicit list. With project defaults on, the override file is not read, but a
// preset is still tried before the defaults.
void SelectHulls(CNavGenParams& params, const char* presetName, const CUtlString& overridePath,
	const CUtlVector<NavGenHull_t>& explicitHulls)
{
	// Either text may be the parameters' own.
	const CUtlString preset(presetName ? presetName : "");
	const CUtlString path(overridePath);
	// Stored before anything is loaded, so the parameters keep the requested names even when the
	// hulls come from a later source.
	params.m_sAgentHullPreset = preset;
	params.m_sAgentHullsZDataOverride = path;
	if (!params.m_bUseProjectDefaults && !path.IsEmpty() && LoadHullsFromFile(params, path))
		return;
	if (!preset.IsEmpty() && LoadHullsFromPreset(params, preset.Get()))
		return;
	if (params.m_bUseProjectDefaults)
		params.m_Hulls = GetProjectDefaultNavGenParams().m_Hulls;
	else if (&explicitHulls != &params.m_Hulls)
		params.m_Hulls = explicitHulls;
}
