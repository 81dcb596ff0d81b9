// The stand-ins answer nothing: names pass through, scales are one, no material matches.
#include "solidpendingservices.h"

namespace ZmfSolidPending
{
CUtlString GetNewMaterialPath(CZMFtoZMAP&, const char* oldMaterial)
{
	return CUtlString(oldMaterial ? oldMaterial : "");
}

void GetMappingScale(const char*, float& invWidth, float& invHeight)
{
	invWidth = 1.0f;
	invHeight = 1.0f;
}

bool IsOldMaterialShader(CZMFtoZMAP&, const char*, const char*)
{
	return false;
}

bool IsLegacyWaterMaterial(const char*)
{
	return false;
}
} // namespace ZmfSolidPending
