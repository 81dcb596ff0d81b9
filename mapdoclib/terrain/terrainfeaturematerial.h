// The one material a grass or ground feature names: the rules for changing its name and handle are shared.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/utlstring.h>

// Drops the feature's reference on its material, if any.
void ReleaseTerrainFeatureMaterial(ResourceHandle_t& handle);
// A null or empty name releases the material and empties the stored name; a name equal ignoring case changes
// nothing; another is stored and loaded. True only in that last case (the caller then redraws).
bool SetTerrainFeatureMaterialName(const char* name, CUtlString& storedName, ResourceHandle_t& handle);
