// The document filling the light simulation's path-trace scene info: its region, its lights as the light walk gives
// them, the sky of its sky-light helper, the bounce light and the ambient-occlusion settings, then the cookies.
#include <mapdoclib/document/mappathtracescene.h>

#include <mapdoclib/document/maplightexport.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocutilities.h>
#include <mapdoclib/document/mapskylightexport.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/colorconversion.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/color.h>
#include <texturelib/pathtracesceneinfo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{
IMapAmbientOcclusionValues* g_pAmbientOcclusionValues = nullptr;

// The tracer's light record is the light's own projective record; only its leading bounds are ours to fill.
static_assert(sizeof(LightShapeDesc_t) <= sizeof(BarnLight_t)); // the latter padded to its alignment
static_assert(offsetof(LightShapeDesc_t, m_vColor) == offsetof(BarnLight_t, m_vColor));
static_assert(offsetof(LightShapeDesc_t, m_nLightCookieId) == offsetof(BarnLight_t, m_nCookie));
constexpr std::size_t kShapeStart = offsetof(LightShapeDesc_t, m_Shape24);

LightShapeDesc_t MakeLightShape(const BarnLight_t& barn)
{
	LightShapeDesc_t shape;
	std::memcpy(reinterpret_cast<uint8*>(&shape) + kShapeStart, reinterpret_cast<const uint8*>(&barn) + kShapeStart,
		sizeof(shape) - kShapeStart);
	Vector mins, maxs;
	barn.ComputeClipBounds(mins, maxs);
	const float lo[3] = {mins.x, mins.y, mins.z};
	const float hi[3] = {maxs.x, maxs.y, maxs.z};
	shape.SetBounds(lo, hi);
	return shape;
}

void AddLight(CPathTraceSceneInfoBase* info, const MapLightExportDesc_t& desc, uint32 flags)
{
	PathTraceLightGroupInfo_t group;
	// The baked-shadow slot is the light's group; the tracer keeps eight.
	if (desc.m_nBakedShadowIndex >= 0 && desc.m_nBakedShadowIndex < 8)
		group.m_nGroupIndex = int8(desc.m_nBakedShadowIndex);
	info->AddLight(MakeLightShape(desc.m_Barn), int32(flags), &group);
}

// The light export's walk, each light going to the scene info.
void AddDocumentLights(const CMapDoc* doc, CPathTraceSceneInfoBase* info, bool bakeAll)
{
	WalkDocumentLights(doc, bakeAll,
		[](void* context, const MapLightExportDesc_t& desc, uint32 flags) {
			AddLight(static_cast<CPathTraceSceneInfoBase*>(context), desc, flags);
		},
		info);
}

// The sky the tracer lights with, as it is seen (its own material and normal tint); the helper's uniform colour when
// it names no sky texture or the scene info cannot load the sky.
void SetSky(CPathTraceSceneInfoBase* info, const CMapGameDataNode* helper, float brightness)
{
	MapBakeSkyImage_t sky;
	if (ResolveBakeSkyImage(helper, brightness, false, &sky) && sky.m_Material.Get() && *sky.m_Material.Get() &&
		info->LoadSky(sky.m_Material.Get(), ReadSkyLightKeyFloat(helper, "sunlightminbrightness")))
	{
		float rows[3][4];
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 4; ++c)
				rows[r][c] = sky.m_Transform[r][c];
		info->SetSkyOrientation(rows);
		const float s[3] = {sky.m_vScale.x, sky.m_vScale.y, sky.m_vScale.z};
		info->ScaleSky(s);
		return;
	}
	const Vector colour = BakeSkyUniformColor(helper, brightness);
	const float uniform[3] = {colour.x, colour.y, colour.z};
	info->SetSkyColors(uniform, uniform);
}

// The tracer reads the direct sky scale as a whole number: the nearest one, within the range it can hold.
int32 WholeNumber(float value)
{
	if (std::isnan(value))
		return 0;
	return int32(std::lround(std::clamp(value, -2.0e9f, 2.0e9f)));
}

void SetSkyLight(CPathTraceSceneInfoBase* info, const CMapGameDataNode* helper)
{
	const float brightness = ReadSkyLightKeyFloat(helper, "brightnessscale");
	SetSky(info, helper, brightness);

	const Color bounceBytes = ReadSkyLightKeyColor(helper, "skyambientbounce");
	Vector bounce;
	SRGBBytesToLinearColor(bounce, bounceBytes);
	const float bounceColour[3] = {bounce.x, bounce.y, bounce.z};
	info->ApplySkyLight(bounceColour, float(bounceBytes.a()) / 255.0f);

	info->BounceScale() = ReadSkyLightKeyBool(helper, "skybouncelight")
							  ? ReadSkyLightKeyFloat(helper, "skybouncescale") * brightness
							  : 0.0f;
	const float direct = ReadSkyLightKeyBool(helper, "skydirectlight") ? brightness : 0.0f;
	info->DirectSkyScale() = WholeNumber(direct);
}

void SetAmbientOcclusion(const CMapDoc* doc, CPathTraceSceneInfoBase* info)
{
	if (!g_pAmbientOcclusionValues)
		return;
	CUtlVector<LightInstance_t> lights;
	CollectLightInstances(doc, &lights);
	for (const LightInstance_t& light : lights)
	{
		PathTraceAOSettings_t values;
		if (light.m_pNode && g_pAmbientOcclusionValues->GetAmbientOcclusionValues(light.m_pNode, &values))
		{
			info->SetAmbientOcclusionSettings(values.m_nValue0, values.m_flValue1, values.m_flValue2,
				values.m_flValue3, values.m_nValue4);
			return;
		}
	}
}

// The region of the world seen through path: its bounds carried by the path's placement.
void SetUpRegion(CMapWorld* world, const CMapInstancePath& path, CPathTraceSceneInfoBase* info)
{
	world->EnsureBoundsUpToDate(0);
	Vector mins, maxs;
	world->GetWorldBoundsMinsMaxs(mins, maxs);
	if (!(mins.x <= maxs.x && mins.y <= maxs.y && mins.z <= maxs.z))
		mins = maxs = Vector(0.0f, 0.0f, 0.0f); // an empty world is a point at the origin
	else if (!path.IsEmpty())
	{
		matrix3x4_t placement;
		path.GetTransform(placement);
		Vector placedMins, placedMaxs;
		TransformAABB(placement, mins, maxs, placedMins, placedMaxs);
		mins = placedMins;
		maxs = placedMaxs;
	}
	const float lo[3] = {mins.x, mins.y, mins.z};
	const float hi[3] = {maxs.x, maxs.y, maxs.z};
	info->SetUpForRegion(lo, hi);
}
} // namespace

void SetMapAmbientOcclusionValues(IMapAmbientOcclusionValues* values)
{
	g_pAmbientOcclusionValues = values;
}

IMapAmbientOcclusionValues* GetMapAmbientOcclusionValues()
{
	return g_pAmbientOcclusionValues;
}

bool CMapDoc::FillPathTraceSceneInfo(CPathTraceSceneInfoBase* info, const CMapInstancePath* path, bool bakeAll)
{
	if (!info || !m_pWorld)
		return false;
	// Without a path the world is seen as it stands: through no instance.
	const CMapInstancePath own;
	SetUpRegion(m_pWorld, path ? *path : own, info);
	AddDocumentLights(this, info, bakeAll);
	if (const auto* helper = dynamic_cast<const CMapGameDataNode*>(FindSkyLightEntity(this)))
		SetSkyLight(info, helper);
	SetAmbientOcclusion(this, info);
	info->LoadLightCookies();
	return true;
}
