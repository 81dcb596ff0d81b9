// Light helpers: the preview scene light of a light entity, its light style, and the sky-light keys.
#include <mapdoclib/entities/lighthelpers.h>

#include "entitylightinternal.h"
#include "modelhelperinternal.h"
#include "../nodes/mapdoclog.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/render/lightsceneobjectcontainer.h>
#include <mapdoclib/render/polygonmeshrenderdata.h>
#include <mapdoclib/entities/entitylightdesc.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/entities/parsekeyhelper.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/colorconversion.h>
#include <mathlib/mathconst.h>
#include <plinth0/strtools.h>
#include <plinth0/strtools_math.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolrenderitem.h>
#include <toolrenderutils/toolservices.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
// Render attribute tokens of a preview light.
constexpr uint32 kAttrMinRoughness = 0x230dbc02u;
constexpr uint32 kAttrDirectLightMode = 0x68bf6d75u;
constexpr uint32 kAttrBounceLightMode = 0x33c70d35u;
constexpr uint32 kAttrSkyRed = 0xe3e2f785u;
constexpr uint32 kAttrSkyGreen = 0xa9844f8bu;
constexpr uint32 kAttrSkyBlue = 0xbf7a0f9au;
constexpr uint32 kAttrSkyColor = 0x7506b3e2u;
constexpr uint32 kAttrBounceColor = 0x871db7beu;
constexpr uint32 kAttrBounceScale = 0xc3171f3eu;
constexpr uint32 kAttrSkyTextureScale = 0x93b59797u;
constexpr uint32 kAttrSunlightMinBrightness = 0x2988f7dfu;
constexpr uint32 kAttrSkyTexture = 0xe7bca851u;

constexpr uint64 kLightFlagCleared = 0x1000000000000000ull;
constexpr uint64 kLightFlagRenderToCubeMaps = 0x400000ull;

// The float just below 1/12: 'm' gives 0.99999994.
constexpr float kStyleStep = 0.083333328f;

// The index is the style number. Each letter is one brightness step lasting a tenth of a second,
// and ComputeStyleBrightness blends between neighbours, so "mamamamamama" swings smoothly instead
// of switching.
const char* const kStylePatterns[12] = {
	"m",
	"mmnmmommommnonmmonqnmmo",
	"abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba",
	"mmmmmaaaaammmmmaaaaaabcdefgabcdefg",
	"mamamamamama",
	"jklmnopqrstuvwxyzyxwvutsrqponmlkj",
	"nmonqnmomnmomomno",
	"mmmaaaabcdefgmmmmaaaammmaamm",
	"mmmaaammmaaammmabcdefaaaammmmabcdefmmmaaaa",
	"aaaaaaaazzzzzzzz",
	"mmamammmmammamamaaamammma",
	"abcdefghijklmnopqrrqponmlkjihgfedcba",
};

float StyleLevel(char letter)
{
	// Letters outside 'a'..'z' are clamped, so no pattern can drive a light negative or past 'z'.
	const char clamped = std::clamp(letter, 'a', 'z');
	// The scale is 0 for 'a', just under 1 for 'm' at 12 steps and about 2.08 for 'z' at 25 steps,
	// so a style can also brighten a light beyond its own colour.
	return float(clamped - 'a') * kStyleStep;
}

CMapGameDataNode* OwnerEntity(const CBaseHelper* helper)
{
	// Null when there is no owner or the owner is another kind of node; callers must test the
	// result.
	return dynamic_cast<CMapGameDataNode*>(helper->GetOwnerNode());
}

// Squared fade distances: a negative minimum counts back from the maximum; 1e10 or more is unlimited.
void FadeDistancesSquared(float minDist, float maxDist, float* minSq, float* maxSq)
{
	// A maximum of zero or less means no fading at all, and the minimum is then ignored too.
	if (maxDist <= 0.0f)
	{
		*minSq = *maxSq = kFloatMax;
		return;
	}
	// With a maximum of 1000, a minimum of -200 becomes 800, so the results are 640000 and
	// 1000000. A minimum of -1500 would fall below zero and is held at 0.
	if (minDist < 0.0f)
		minDist = std::max(0.0f, maxDist + minDist);
	*minSq = minDist >= 1e10f ? kFloatMax : minDist * minDist;
	*maxSq = maxDist >= 1e10f ? kFloatMax : maxDist * maxDist;
}

// The key parser reads "nan" as a number; a light setting keeps its value rather than carry it into the scene
// light's squared distances and render attributes.
bool ParseLightKeyFloat(CParseKeyHelper& parse, const char* name, float* out)
{
	// Starting from the current setting keeps it intact if the parser writes nothing. A true
	// result means that the key was parsed, not that the setting changed, as a NaN also returns
	// true.
	float value = *out;
	if (!parse.ParseFloat32(name, &value))
		return false;
	if (!std::isnan(value))
		*out = value;
	return true;
}

void SetVector4(PreviewSceneLight_t* light, uint32 token, float x, float y, float z, float w)
{
	light->m_VectorAttributes.Set(token, RenderVectorValue_t::FromFloats(x, y, z, w));
}
} // namespace

// Preview scene lights -----------------------------------------------------------------------------------------------

PreviewSceneLight_t::PreviewSceneLight_t() = default;

PreviewSceneLight_t::~PreviewSceneLight_t()
{
	// The scene system may be gone by the time a light is destroyed, so its light is released only
	// while the system can still be reached.
	if (m_pSceneSystemLight)
	{
		if (IToolSceneSystem* scene = GetToolSceneSystem())
			scene->ReleaseSceneLight(m_pSceneSystemLight);
	}
}

CLightHelperBase::~CLightHelperBase()
{
	ClearSceneLights();
}

// The helper owns the lights through plain pointers. Emptying the list right after the deletes
// matters, because ApplyLightStyle dereferences each entry without a test.
void CLightHelperBase::ClearSceneLights()
{
	for (LightSceneObjectEntry_t& entry : m_SceneLights)
		delete entry.m_pLight;
	m_SceneLights.RemoveAll();
}

PreviewSceneLight_t* CLightHelperBase::AddSceneLight(const Vector& color)
{
	LightSceneObjectEntry_t& entry = m_SceneLights[m_SceneLights.AddToTail()];
	entry.m_pLight = new PreviewSceneLight_t;
	entry.m_pLight->m_vColor = color;
	// The original colour is stored apart from the light's current one. Styles multiply this copy,
	// so repeated modulation does not build up. The returned light stays owned by the list.
	entry.m_vUnmodulatedColor = color;
	return entry.m_pLight;
}

// Light helper ---------------------------------------------------------------------------------------------------------

CLightHelper::CLightHelper()
{
	SetPassMask(0x22);
	MarkRenderDirty(1);
}

CLightHelper::~CLightHelper()
{
	SetCookieTexture(nullptr);
	// The containers are kept by the render binding and can outlive the helper. Detaching them
	// ends their link to an owner that is about to disappear.
	for (CLightSceneObjectContainer* container : m_LightContainers)
		container->DetachOwner();
}

CSceneObject* CLightHelper::GetContainerLightObject(int index) const
{
	// The index must be below the container count. The object returned may be null, which
	// ApplyLightStyle checks before use.
	return m_LightContainers[index]->GetLightObject();
}

const Vector& CLightHelper::GetContainerColor(int index) const
{
	return m_LightContainers[index]->GetColor();
}

const char* CLightHelper::GetStylePattern(int32 style)
{
	return (style >= 0 && style < 12) ? kStylePatterns[style] : nullptr;
}

// A non-empty custom pattern wins over the style number. Among the numbers, 2 to 11 select a table
// row here, and any other gives null, which ApplyLightStyle takes as no modulation.
const char* CLightHelper::GetActivePattern() const
{
	if (m_Pattern.Get() && *m_Pattern.Get())
		return m_Pattern.Get();
	if (m_nStyle >= 2 && m_nStyle <= 11)
		return kStylePatterns[m_nStyle];
	return nullptr;
}

// Brightness at a given time, at ten letters a second with linear blending. For "mamamamamama" at
// 0.05 seconds, t is 0.5 and the frame 0; halfway from 'm' (about 1) to 'a' (0) gives about 0.5.
// An empty or null pattern gives 1, so the colour is unchanged.
float CLightHelper::ComputeStyleBrightness(const char* pattern, float time)
{
	const int n = pattern ? int(std::strlen(pattern)) : 0;
	if (n == 0)
		return 1.0f;
	// The time wraps at the pattern's period, so a long-running style never overflows the frame count. A time with
	// no period to wrap (no number, or tenths past the float range) counts as 0 like a negative one: its frame would
	// be no integer at all.
	float t = std::max(time, 0.0f) * 10.0f;
	t = std::fmod(t, float(n));
	if (!(t >= 0.0f))
		t = 0.0f;
	const int frame = std::min(int(std::floor(t)), n - 1);
	const float v0 = StyleLevel(pattern[frame % n]);
	// The next letter wraps around, so the last one blends into the first and the loop has no
	// jump.
	const float v1 = StyleLevel(pattern[(frame + 1) % n]);
	return v0 + (v1 - v0) * (t - float(frame));
}

void CLightHelper::ApplyLightStyle()
{
	const char* pattern = GetActivePattern();
	// Without a pattern the colours are left as they stand; it takes a rebuild in BuildSceneLight
	// to bring back the unmodulated ones.
	if (!pattern)
		return;
	const float brightness = ComputeStyleBrightness(pattern, m_flStyleTime);
	IToolSceneSystem* scene = GetToolSceneSystem();
	for (LightSceneObjectEntry_t& entry : m_SceneLights)
	{
		entry.m_pLight->m_vColor = entry.m_vUnmodulatedColor * brightness;
		++entry.m_pLight->m_nUpdateCount;
		if (scene && entry.m_pLight->m_pSceneSystemLight)
			scene->UpdateLight(entry.m_pLight->m_pSceneSystemLight);
	}
	// The scene objects the views hold show the same brightness.
	for (int i = 0; i < m_LightContainers.Count(); ++i)
	{
		CSceneObject* object = GetContainerLightObject(i);
		if (object && object->m_pRenderData)
		{
			// The container was created with the unmodulated colour, so this product matches the
			// one computed for the scene lights above.
			const Vector color = GetContainerColor(i) * brightness;
			object->m_pRenderData->m_Attributes.Set(LIGHT_COLOR_ATTRIBUTE_TOKEN,
				RenderVectorValue_t::FromFloats(color.x, color.y, color.z, 0.0f));
		}
	}
}

void CLightHelper::Think(float seconds)
{
	// Only Think advances the style clock. ApplyLightStyle can therefore run any number of times
	// between two ticks with the same result.
	m_flStyleTime += seconds;
	ApplyLightStyle();
}

void CLightHelper::PostRender(CToolRenderContext* /*context*/)
{
	// Render rebuilds the lights with their unmodulated colour, so the style must be applied again
	// after it. The clock is not advanced here.
	ApplyLightStyle();
}

void CLightHelper::SetCookieTexture(const char* name)
{
	IToolSceneSystem* scene = GetToolSceneSystem();
	// The old texture is withdrawn from the scene system while the handle still holds it;
	// resetting the handle first would leave nothing to pass to the release.
	if (m_CookieTexture.IsValid() && scene)
		scene->ReleaseCookieTexture(m_CookieTexture.Get());
	m_CookieTexture.Reset();
	// The name is stored before any test, so it is remembered even if the texture is refused or
	// fails to load. OnKeyValueChanged compares against it and does not retry the same name.
	m_CookieName.Set(name && *name ? name : nullptr);
	if (!name || !*name)
		return;
	const size_t length = std::strlen(name);
	IToolResourceSystem* resources = GetToolResourceSystem();
	// The length test comes before the suffix comparison, so the pointer never starts before the
	// string. It also turns away a name that is nothing but the extension.
	if (!resources || length <= 5 || Z_stricmp_fast(name + length - 5, ".ztex") != 0)
		return;
	// This test must stay ahead of the load, so that a refused name never reaches the resource
	// system. The warning uses -1 when the helper has no owner node.
	if (IsUnsafeResourcePath(name))
	{
		const CMapNode* owner = GetOwnerNode();
		Log_Warning(GetMapDocLogChannel(), "Entity %d names '%s', which leaves the game's content; it is not loaded.\n",
			owner ? owner->GetNodeID() : -1, name);
		return;
	}
	m_CookieTexture.Adopt(resources->LoadResourceStrong(name, "LightCookie"));
	// The handle is kept only if registration succeeded. A valid handle thus implies a registered
	// texture, which the release at the top relies on.
	if (m_CookieTexture.IsValid() && (!scene || !scene->RegisterCookieTexture(m_CookieTexture.Get())))
		m_CookieTexture.Reset();
}

void CLightHelper::OnKeyValueChanged(const char* key, const char* value)
{
	CMapGameDataNode* owner = OwnerEntity(this);
	if (!key || !owner)
		return;
	// A value that does not parse is logged with the key and the entity and keeps the current setting.
	CParseKeyHelper parse(owner, key, value);
	// Every parser is offered the key and acts only on its own name, so the order of these calls
	// does not matter.
	parse.ParseInt32("style", &m_nStyle);
	parse.ParseString("pattern", &m_Pattern);
	ParseLightKeyFloat(parse, "fademindist", &m_flFadeMinDist);
	ParseLightKeyFloat(parse, "fademaxdist", &m_flFadeMaxDist);
	ParseLightKeyFloat(parse, "shadowfademindist", &m_flShadowFadeMinDist);
	ParseLightKeyFloat(parse, "shadowfademaxdist", &m_flShadowFadeMaxDist);
	parse.ParseBool("rendertocubemaps", &m_bRenderToCubeMaps);
	ParseLightKeyFloat(parse, "minroughness", &m_flMinRoughness);
	if (Z_stricmp_fast(key, "lightcookie") == 0)
	{
		const char* name = value ? value : "";
		// The comparison ignores case and spares a reload when the same cookie name arrives again.
		if (Z_stricmp_fast(name, GetCookieName()) != 0)
			SetCookieTexture(name);
	}
	// Set for any key, not just those parsed here, because BuildLightDesc works from the owner
	// entity, whose other keys can change the light as well.
	MarkRenderDirty(1);
}

void CLightHelper::Render(CToolRenderContext* context)
{
	// Pass 1 creates lights, and other passes can only draw the truncation text. Without a context
	// the lights are still built, but there is no scene world to put objects in.
	if (GetHelperRenderPass(context) == 1)
	{
		// The scene lights are rebuilt for this view; each gets a scene object in the view's scene world, held by a
		// light container that the binding keeps and releases.
		if (BuildSceneLight(context ? &context->GetTopTransform() : nullptr) && context)
			CreateLightContainers(context);
		return;
	}
	if (!context || !ReadMapDocConVarBool(dravik_show_light_truncation_error))
		return;
	CUtlString text;
	FormatTruncationError(&text);
	if (text.IsEmpty())
		return;
	DrawHelperText3D(context, GetOwnerOrigin() + Vector(0.0f, 0.0f, 6.0f), Vector2D(0.0f, -64.0f),
		Color(0xff, 0x80, 0x80, 0xff), text.Get(), -1.0f);
}

void CLightHelper::CreateLightContainers(CToolRenderContext* context)
{
	ISceneSystem* scene = GetSceneSystem();
	// Without a scene system or a descriptor no scene object can be made, so the view simply gets
	// no containers.
	ISceneObjectDesc* desc = scene ? scene->FindSceneObjectDesc(GetSceneObjectDescName(0)) : nullptr;
	if (!desc)
		return;
	const ToolRenderItem_t* item = context->GetCurrentRenderItem();
	for (const LightSceneObjectEntry_t& entry : m_SceneLights)
	{
		CSceneObject* object = scene->CreateSceneObject(desc, 0, entry.m_pLight->m_nFlags, context->GetSceneWorld());
		if (!object)
			continue;
		object->m_Transform = context->GetTopTransform();
		// The container takes over the scene object and keeps the unmodulated colour for later
		// style updates. If no container is made, nothing else holds the object, so it is deleted
		// here.
		if (CLightSceneObjectContainer* container = CreateLightSceneObjectContainer(this, item ? &item->m_Path : nullptr,
				object, &entry.m_vUnmodulatedColor, 0.0f))
			context->AddSceneObjectContainer(container);
		else
			scene->DeleteSceneObject(object);
	}
}

// Rebuilds the preview light from the owner's current keys and returns true if one was created.
// The steps are: describe the light, adapt the description for preview, test whether it should
// show, then create it and fill in its attributes.
bool CLightHelper::BuildSceneLight(const matrix3x4_t* parentTransform)
{
	// Clearing comes first, so every early return below leaves the helper with no lights instead
	// of outdated ones.
	ClearSceneLights();
	CMapGameDataNode* owner = OwnerEntity(this);
	if (!owner)
		return false;
	matrix3x4_t parent;
	if (parentTransform)
		parent = *parentTransform;
	else
		SetIdentityMatrix3x4(parent);
	EntityLightDesc_t desc;
	LightBakeSettings_t bake;
	if (!BuildLightDesc(&desc, &bake, owner, parent))
		return false;

	// The preview shows baked direct light as dynamic light with a modest shadow map.
	uint8 mode = desc.m_nDirectLightMode;
	if (mode == 1 || mode == 3)
	{
		mode = 2;
		desc.m_nFlags = (desc.m_nFlags & ~ENTITY_LIGHT_DIRECT_MODE_1) | ENTITY_LIGHT_PREVIEW_DYNAMIC;
		const int32 side = desc.m_Type == LIGHT_TYPE_POINT ? 256 : 512;
		// The default side applies only where the entity gives no size: 256 for point lights, 512
		// for the others.
		if (desc.m_nShadowMapWidth < 1)
			desc.m_nShadowMapWidth = side;
		if (desc.m_nShadowMapHeight < 1)
			desc.m_nShadowMapHeight = side;
		// Both sides are halved together to keep the aspect ratio: 2048 by 1024 becomes 1024 by
		// 512, then 512 by 256. The floor of 1 keeps a very narrow map from reaching zero.
		while (std::max(desc.m_nShadowMapWidth, desc.m_nShadowMapHeight) > 512)
		{
			desc.m_nShadowMapWidth = std::max(1, desc.m_nShadowMapWidth / 2);
			desc.m_nShadowMapHeight = std::max(1, desc.m_nShadowMapHeight / 2);
		}
	}
	if (desc.m_nFogLighting == 1)
		desc.m_nFogLighting = 2;
	else if (desc.m_nFogLighting == 3)
		desc.m_nFogLighting = 4;
	desc.m_nDirectLightMode = mode;

	// After the remapping above, mode 2 covers the original modes 1, 2 and 3; any other shows no
	// preview. Visibility is required even when the editor option forces previews.
	if (!IsVisible() || mode != 2 || !(m_bPreviewEnabled || GetEditorOptions().GetForceLightPreview()))
		return false;

	PreviewSceneLight_t* light = AddSceneLight(desc.m_Color);
	// Without a scene system the preview light still exists with its attributes and just has no
	// counterpart there, which is why later uses test the pointer.
	if (IToolSceneSystem* scene = GetToolSceneSystem())
		light->m_pSceneSystemLight = scene->CreateSceneLight(desc, nullptr);
	light->m_bCastShadows = desc.m_nCastShadows != 0;
	light->m_nFlags &= ~kLightFlagCleared;
	FadeDistancesSquared(m_flFadeMinDist, m_flFadeMaxDist, &light->m_flFadeMinDistSq, &light->m_flFadeMaxDistSq);
	FadeDistancesSquared(m_flShadowFadeMinDist, m_flShadowFadeMaxDist, &light->m_flShadowFadeMinDistSq,
		&light->m_flShadowFadeMaxDistSq);
	if (m_bRenderToCubeMaps)
		light->m_nFlags |= kLightFlagRenderToCubeMaps;
	SetVector4(light, kAttrMinRoughness, m_flMinRoughness, m_flMinRoughness, m_flMinRoughness, m_flMinRoughness);
	light->m_IntAttributes.Set(CUtlStringToken(kAttrDirectLightMode), mode);
	light->m_IntAttributes.Set(CUtlStringToken(kAttrBounceLightMode), bake.m_nBounceLightMode);

	// Sky attributes are set only if the same entity also carries a sky-light helper; for other
	// lights these tokens stay absent.
	if (const CBakeSkyLightHelper* sky = FindBakeSkyLightHelper(owner))
	{
		const Vector k = sky->GetSkyColor();
		float bounce[4];
		sky->GetAmbientBounceColor(bounce);
		float channels[3][4];
		// The sky terms depend on the light's own colour and vertical direction, so they must be
		// computed from the finished description.
		ComputeSkyChannelAttributes(k, bounce, desc.m_Color, desc.m_vDirection.z, channels);
		const uint32 channelTokens[3] = {kAttrSkyRed, kAttrSkyGreen, kAttrSkyBlue};
		for (int c = 0; c < 3; ++c)
			SetVector4(light, channelTokens[c], channels[c][0], channels[c][1], channels[c][2], channels[c][3]);
		SetVector4(light, kAttrSkyColor, k.x, k.y, k.z, 0.0f);
		SetVector4(light, kAttrBounceColor, bounce[0], bounce[1], bounce[2], bounce[3]);
		const float bounceScale = sky->GetBounceScale(), textureScale = sky->GetSkyTextureScale(),
					minBrightness = sky->GetSunlightMinBrightness();
		SetVector4(light, kAttrBounceScale, bounceScale, bounceScale, bounceScale, bounceScale);
		SetVector4(light, kAttrSkyTextureScale, textureScale, textureScale, textureScale, textureScale);
		SetVector4(light, kAttrSunlightMinBrightness, minBrightness, minBrightness, minBrightness, minBrightness);
		if (*sky->GetSkyTexture())
		{
			CUtlString texture(sky->GetSkyTexture());
			light->m_StringAttributes.Set(CUtlStringToken(kAttrSkyTexture), texture);
		}
	}
	// These calls come last because the flags and distances must be final by then. The cast passes
	// on the low 32 bits, which include the cube-map flag at bit 22. Only the maximum distances
	// are handed over.
	if (IToolSceneSystem* scene = GetToolSceneSystem(); scene && light->m_pSceneSystemLight)
	{
		scene->SetLightCastShadows(light->m_pSceneSystemLight, light->m_bCastShadows);
		scene->SetLightFlags(light->m_pSceneSystemLight, uint32(light->m_nFlags));
		scene->SetLightFadeDistances(light->m_pSceneSystemLight, light->m_flFadeMaxDistSq,
			light->m_flShadowFadeMaxDistSq);
	}
	return true;
}

// Estimates how much light is cut off at the range limit as luminance divided by falloff there.
// White light with a quadratic coefficient of 1 alone gives 1/100 = 0.01 at range 10, which is
// reported; at range 40 it gives 0.000625, below the 0.001 threshold. Empty text tells Render to
// draw nothing.
void CLightHelper::FormatTruncationError(CUtlString* out) const
{
	out->Set(nullptr);
	const CMapGameDataNode* owner = OwnerEntity(this);
	// The text is limited to selected entities, so the view is not filled with messages from every
	// light.
	if (!owner || owner->GetSelectionState() == 0)
		return;
	matrix3x4_t parent;
	SetIdentityMatrix3x4(parent);
	EntityLightDesc_t desc;
	if (!BuildLightDesc(&desc, nullptr, owner, parent) ||
		(desc.m_Type != LIGHT_TYPE_POINT && desc.m_Type != LIGHT_TYPE_SPOT))
		return;
	const float r = desc.m_flKeyRange;
	const float luminance = 0.2126f * desc.m_Color.x + 0.7152f * desc.m_Color.y + 0.0722f * desc.m_Color.z;
	const float falloff = desc.m_Attenuation2 * r * r + desc.m_Attenuation1 * r + desc.m_Attenuation0;
	// Guards the division below: a range and coefficients that are all zero would otherwise divide
	// by zero.
	if (falloff <= 0.0f)
		return;
	const float error = luminance / falloff;
	if (error <= 0.001f)
		return;
	char text[128];
	// The distance is rounded up, so the suggested range does not fall short of the point where
	// intensity drops to the threshold.
	std::snprintf(text, sizeof(text), "Truncation Error %.4f\nIdeal Range %d", double(error),
		SaturatingTruncate(std::ceil(double(desc.DistanceAtIntensity(0.001f)))));
	out->Set(text);
}

void CLightHelper::AddToBounds(BoundingBox_t& fullExtent, BoundingBox_t& /*worldBounds*/,
	BoundingBox_t& /*localBounds*/, BoundingBox_t& /*displayBounds*/)
{
	const float limit = GetEditorOptions().IsConfigured() ? g_flConfigMaxCoord : 4096.0f;
	// Only the full extent grows, to a cube around the origin that ignores the light's position
	// and range. The other three boxes are left alone.
	fullExtent.AddMinsMaxs(Vector(-limit, -limit, -limit), Vector(limit, limit, limit));
	MarkRenderDirty(1);
}

CBaseHelper* CreateLightHelper(const CGameDataHelper* /*declaration*/, CMapNode* /*owner*/)
{
	return new CLightHelper;
}

// Sky-light helper -------------------------------------------------------------------------------------------------------

void CBakeSkyLightHelper::OnKeyValueChanged(const char* key, const char* value)
{
	if (!key)
		return;
	// Each key matches one name; a value that does not parse is logged and keeps the current setting.
	CParseKeyHelper parse(GetOwnerNode(), key, value);
	parse.ParseColor("skycolor", &m_SkyColor);
	ParseLightKeyFloat(parse, "skyintensity", &m_flSkyIntensity);
	parse.ParseString("skytexture", &m_SkyTexture);
	ParseLightKeyFloat(parse, "skytexturescale", &m_flSkyTextureScale);
	ParseLightKeyFloat(parse, "brightnessscale", &m_flBrightnessScale);
	parse.ParseColor("skyambientbounce", &m_AmbientBounceColor);
	ParseLightKeyFloat(parse, "sunlightminbrightness", &m_flSunlightMinBrightness);
	parse.ParseBool("skydirectlight", &m_bSkyDirectLight);
	parse.ParseBool("skybouncelight", &m_bSkyBounceLight);
	ParseLightKeyFloat(parse, "skybouncescale", &m_flSkyBounceScale);
}

Vector CBakeSkyLightHelper::GetSkyColor() const
{
	Vector linear;
	SRGBBytesToLinearColor(linear, m_SkyColor);
	// Scaling happens after the conversion to linear, where doubling the factor doubles the light.
	// The two factors multiply, so an intensity of 2 with a scale of 0.5 leaves the colour
	// unchanged.
	return linear * (m_flSkyIntensity * m_flBrightnessScale);
}

void CBakeSkyLightHelper::GetAmbientBounceColor(float out[4]) const
{
	Vector linear;
	SRGBBytesToLinearColor(linear, m_AmbientBounceColor);
	out[0] = linear.x;
	out[1] = linear.y;
	out[2] = linear.z;
	// Alpha is a weight, not a colour, so it is only divided by 255 without the sRGB conversion:
	// 128 gives about 0.502. ComputeSkyChannelAttributes uses it as w.
	out[3] = float(m_AmbientBounceColor.a()) / 255.0f;
}

CBakeSkyLightHelper* FindBakeSkyLightHelper(const CMapNode* node)
{
	if (!node)
		return nullptr;
	// The first matching helper wins, so further ones on the same node have no effect on the
	// preview.
	for (CBaseHelper* helper : node->GetHelpers())
	{
		if (auto* sky = dynamic_cast<CBakeSkyLightHelper*>(helper))
			return sky;
	}
	return nullptr;
}

// Fills four values per colour channel, of which the first two are always 0. With sky 1, bounce
// 0.5, weight 1, light 2 and direction -1, the third is 0.25 + 0.5 = 0.75 and the fourth 0.5 +
// 0.25 + 0.5 = 1.25. With weight 0 the bounce drops out and the fourth is just the sky colour.
void ComputeSkyChannelAttributes(const Vector& sky, const float bounce[4], const Vector& lightColor, float directionZ,
	float channels[3][4])
{
	const float w = bounce[3];
	const float d = directionZ;
	for (int c = 0; c < 3; ++c)
	{
		const float k = sky[c], b = bounce[c], color = lightColor[c];
		channels[c][0] = 0.0f;
		channels[c][1] = 0.0f;
		channels[c][2] = 0.5f * w * k * (1.0f - b) - 0.5f * d * w * color * b;
		// Leaving out the light's terms, the fourth and third values always add up to k, so the
		// bounce weight shifts sky light between them. The absolute value keeps the light's share
		// here independent of the sign of the direction, while above that sign matters.
		channels[c][3] = k * (1.0f - 0.5f * w) + 0.5f * w * k * b + 0.5f * std::fabs(d) * w * color * b;
	}
}

CBaseHelper* CreateBakeSkyLightHelper(const CGameDataHelper* /*declaration*/, CMapNode* /*owner*/)
{
	return new CBakeSkyLightHelper;
}
