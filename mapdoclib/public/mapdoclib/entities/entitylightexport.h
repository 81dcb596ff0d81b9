// The entity helpers' answers to the document's light export: light descriptions of light entities placed through
// their instance paths, and the sky-light helpers of the image-based lighting. Installed before main.
#pragma once

#include <mapdoclib/document/maplightexport.h>
#include <mapdoclib/document/mapskylightexport.h>

class CEntityLightDescriptionBuilder final : public IMapLightDescriptionBuilder
{
public:
	bool BuildLightDescription(CMapNode* entity, const CMapInstancePath& path, MapLightExportDesc_t* out) override;
	// The scene system keeps no names of cookie indices: the export gets "".
	const char* GetCookieName(int32 cookie) override;
};

class CEntityBakeSkyHelpers final : public IMapBakeSkyHelpers
{
public:
	bool HasSkyLightHelper(const CMapNode* entity) override;
	// No helper kind of this library previews ambient occlusion.
	bool HasAmbientOcclusionHelper(const CMapNode* entity) override;
	// No helper kind of this library is a skybox helper.
	bool GetSkyboxTint(const CMapNode* skyEntity, Vector* tint, Vector* lightingOnlyTint, float* brightness) override;
};

// Installs both (once); the helper base calls it at start-up.
void InstallEntityLightExport();
