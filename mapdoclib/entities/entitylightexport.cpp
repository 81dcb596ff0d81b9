// Light descriptions and sky-light helpers for the document's light export.
#include <mapdoclib/entities/entitylightexport.h>

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/entitylightdesc.h>
#include <mapdoclib/entities/lighthelpers.h>
#include <mathlib/barnlight.h>

bool CEntityLightDescriptionBuilder::BuildLightDescription(CMapNode* entity, const CMapInstancePath& path,
	MapLightExportDesc_t* out)
{
	// Null and nodes of other types both give null here, which the description builder answers
	// with false.
	const auto* gameData = dynamic_cast<const CMapGameDataNode*>(entity);
	EntityLightDesc_t desc;
	LightBakeSettings_t bake;
	if (!out || !BuildLightDescForInstance(&desc, &bake, gameData, path))
		return false;
	BarnLight_t record{};
	matrix3x4_t placement;
	// The count comes first because there is room for a single record only; a description that
	// yields none or several is refused before anything is written to out.
	if (BuildLightRecordsFromDescription(nullptr, nullptr, desc, false, 1.0f) != 1 ||
		BuildLightRecordsFromDescription(&record, &placement, desc, false, 1.0f) != 1)
		return false;
	*out = MapLightExportDesc_t();
	out->m_Barn = record.TransformedBy(placement);
	// This has to follow the assignment of the whole record, which would overwrite the cookie.
	out->m_Barn.m_nCookie = desc.m_nCookie;
	out->m_nKind = desc.m_Type;
	out->m_bCastsShadows = desc.m_nCastShadows != 0;
	// Direct light baked into lightmaps (mode 1, or 3 with baked light indexing).
	out->m_bBaked = bake.m_nDirectLightMode == 1 || bake.m_nDirectLightMode == 3;
	out->m_nBakedShadowIndex = bake.m_nBakedShadowIndex == 255 ? -1 : int32(bake.m_nBakedShadowIndex);
	// Unless the entity's precomputed fields are valid, the volume keeps the defaults set by the
	// reset above.
	if (bake.m_bPrecomputedFieldsValid)
	{
		out->m_bHasIlluminationVolume = true;
		out->m_qVolumeOrientation = bake.m_qPrecomputedBoxRotation;
		out->m_vVolumeCenter = bake.m_vPrecomputedBoxOrigin;
		out->m_vVolumeExtent = bake.m_vPrecomputedBoxExtent;
	}
	return true;
}

const char* CEntityLightDescriptionBuilder::GetCookieName(int32 /*cookie*/)
{
	return "";
}

bool CEntityBakeSkyHelpers::HasSkyLightHelper(const CMapNode* entity)
{
	return FindBakeSkyLightHelper(entity) != nullptr;
}

bool CEntityBakeSkyHelpers::HasAmbientOcclusionHelper(const CMapNode* /*entity*/)
{
	return false;
}

bool CEntityBakeSkyHelpers::GetSkyboxTint(const CMapNode* /*skyEntity*/, Vector* /*tint*/,
	Vector* /*lightingOnlyTint*/, float* /*brightness*/)
{
	return false;
}

void InstallEntityLightExport()
{
	// Only pointers are registered, so both objects are static and outlive this call.
	static CEntityLightDescriptionBuilder s_Builder;
	static CEntityBakeSkyHelpers s_SkyHelpers;
	// The initializer runs once, on the first call, and later calls change nothing. A builder or
	// helper object registered before that is kept.
	static const bool s_bInstalled = [] {
		if (!GetMapLightDescriptionBuilder())
			SetMapLightDescriptionBuilder(&s_Builder);
		if (!GetMapBakeSkyHelpers())
			SetMapBakeSkyHelpers(&s_SkyHelpers);
		return true;
	}();
	(void)s_bInstalled;
}
