// Material name and handle of a terrain feature.
#include "terrainfeaturematerial.h"

#include <plinth0/strtools_text.h>
#include <toolrenderutils/toolmaterials.h>

// Keeps a material name and its handle in step, clearing the handle after release so that a second
// release does nothing.
void ReleaseTerrainFeatureMaterial(ResourceHandle_t& handle)
{
	if (handle)
		ReleaseMaterialHandle(handle);
	handle = nullptr;
}

bool SetTerrainFeatureMaterialName(const char* name, CUtlString& storedName, ResourceHandle_t& handle)
{
	name = name ? name : "";
	if (!name[0])
	{
		ReleaseTerrainFeatureMaterial(handle);
		storedName = "";
		return false;
	}
	// Returns before any load, so an unchanged name does not refresh a missing handle.
	if (Z_stricmp_fast(name, storedName.Get() ? storedName.Get() : "") == 0)
		return false;
	storedName = name;
	SetMaterialHandleByName(name, handle);
	return true;
}
