// The light node stage: the brix game's lights are omni lights with a size and barn-door lights shaped by a light
// volume. Once every node exists, each old-style spot and omni light node is turned into one of those, its shape and
// brightness taken from the light description the node's keys give.
#include <zmftozmap/zmftozmap.h>

#include "keynumbers.h"

#include <mapdoclib/entities/entitylightdesc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mathlib/barnlight.h>
#include <mathlib/colorconversion.h>
#include <mathlib/vectorbasis.h>
#include <mathlib/vmatrix.h>
#include <plinth0/logging.h>
#include <quarn1importlib/importsettings.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float kLightShapeParameter = 0.15f;
constexpr float kLightReferenceDistance = 100.0f;
constexpr float kLightSmallestFogContribution = 0.03125f;

// The old light styles by number; any other number has no style.
const char* const kLightStyleNames[] = {"", "flicker_1", "slow_strong_pulse", "candle_1", "fast_strobe",
	"gentle_pulse", "flicker_2", "candle_2", "candle_3", "slow_strobe", "fluorescent_flicker", "slow_pulse_nofade"};

// Keys the new light classes do not have.
const char* const kLightNodeObsoleteKeys[] = {"baked_light_indexing", "renderdiffuse", "renderspecular",
	"rendertransmissive", "innerconeangle", "outerconeangle", "falloff", "attenuation0", "attenuation1",
	"attenuation2", "nearclipplane", "indirectlight", "fog_lighting", "fogcontributionstrength", "ortholightwidth",
	"ortholightheight", "style"};
const char* const kLightNodeZeroKeys[] = {"priority", "shadowtexturewidth", "shadowtextureheight"};
const char* const kLightNodeEmptyKeys[] = {"lightgroup", "pattern"};

Vector TransformLightClipPoint(const VMatrix& clipToWorld, float x, float y, float z)
{
	Vector4D p;
	VMatrixTransformVector4D(clipToWorld, Vector4D(x, y, z, 1.0f), p);
	return Vector(p.x, p.y, p.z) * (1.0f / p.w);
}

bool IsFiniteVector(const Vector& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What a barn light's volume gives: origin, range, size and softness.
struct BarnLightShapeKeys_t
{
	Vector m_vOrigin;
	float m_flRange;
	Vector m_vSize;
	float m_flSoftX, m_flSoftY, m_flShape;

	bool IsFinite() const
	{
		return IsFiniteVector(m_vOrigin) && std::isfinite(m_flRange) && IsFiniteVector(m_vSize) &&
			std::isfinite(m_flSoftX) && std::isfinite(m_flSoftY) && std::isfinite(m_flShape);
	}
};

BarnLightShapeKeys_t ComputeBarnLightShape(const EntityLightDesc_t& desc, const BarnLight_t& shape,
	const VMatrix& clipToWorld)
{
	BarnLightShapeKeys_t keys;
	keys.m_vOrigin = TransformLightClipPoint(clipToWorld, 0.0f, 0.0f, 0.0f);
	Vector forward = desc.m_vDirection;
	const Vector up = desc.m_vUp;
	const Vector side = forward.Cross(up);
	NormalizeVectorInPlace(forward);
	const Vector farCentre = TransformLightClipPoint(clipToWorld, 0.0f, 0.0f, 1.0f);
	keys.m_flRange = std::floor((farCentre - keys.m_vOrigin).Dot(forward) + 0.5f);
	const Vector farEdge = TransformLightClipPoint(clipToWorld, 0.0f, 1.0f, 1.0f);
	const float upLength = up.Length();
	// A volume without depth or height has no narrowing to give.
	const float narrowing = keys.m_flRange > 0.0f && upLength > 0.0f
		? ((farEdge - farCentre).Length() / upLength - 1.0f) / keys.m_flRange
		: 0.0f;
	keys.m_vSize = Vector(side.Length(), upLength, narrowing);
	keys.m_flSoftX = 1.0f - shape.m_vInnerRadius.x;
	keys.m_flSoftY = 1.0f - shape.m_vInnerRadius.y;
	keys.m_flShape = shape.m_flShape;
	return keys;
}

void WriteBarnLightShape(CMapEntity* entity, const BarnLightShapeKeys_t& keys)
{
	entity->SetOrigin(keys.m_vOrigin);
	entity->SetKeyValueFloat("range", keys.m_flRange);
	entity->SetKeyValueVector("size_params", keys.m_vSize);
	entity->SetKeyValueFloat("soft_x", keys.m_flSoftX);
	entity->SetKeyValueFloat("soft_y", keys.m_flSoftY);
	entity->SetKeyValueFloat("shape", keys.m_flShape);
}

// Colour and brightness as the new lights want them: the colour at the reference distance, its largest component
// as a brightness in stops.
void WriteLightNodeBrightness(CMapEntity* entity, const BarnLight_t& shape)
{
	const float scale = LightDistanceCompensation(shape.m_vLightPosition, kLightReferenceDistance);
	// A damaged brightness can take the colour beyond a float's range: it keeps the largest float, so the colour
	// stays a colour and the stops a number; NaN is no light.
	Vector color = shape.m_vColor / scale;
	for (int i = 0; i < 3; ++i)
		color[i] = std::isnan(color[i]) ? 0.0f : std::clamp(color[i], -FLT_MAX, FLT_MAX);
	const float m = std::max({color.x, color.y, color.z});
	if (m > 0.0f)
	{
		Color bytes;
		LinearColorToSRGBBytes(bytes, color / m);
		entity->SetKeyValueColor("color", bytes);
		entity->SetKeyValueFloat("brightness", std::log2(m));
	}
	else
	{
		// A black light has no stops to give: it stays black at brightness 0 rather than -inf and NaN colours.
		entity->SetKeyValueColor("color", Color(0, 0, 0, 255));
		entity->SetKeyValueFloat("brightness", 0.0f);
	}
	entity->SetKeyValueInt("brightness_units", 0);
}

void WriteLightNodeFog(CMapEntity* entity)
{
	int32 lighting = entity->GetKeyValueInt("fog_lighting", 0);
	// NaN or an infinite strength counts as none given.
	float strength = KeyFiniteOr(entity->GetKeyValueFloat("fogcontributionstrength", 0.0f), 0.0f);
	if (strength < kLightSmallestFogContribution)
	{
		strength = kLightSmallestFogContribution;
		lighting = 0;
	}
	entity->SetKeyValueInt("fogshadows", lighting >= 0 && lighting <= 2 ? -1 : 0);
	entity->SetKeyValueInt("fog", lighting == 2 || lighting == 4 ? 2 : (lighting == 1 || lighting == 3 ? 1 : 0));
	entity->SetKeyValueFloat("fogstrength", std::log2(strength));
}

void RemoveObsoleteLightNodeKeys(CMapEntity* entity, bool omni)
{
	for (const char* key : kLightNodeObsoleteKeys)
		entity->ClearKey(key);
	for (const char* key : kLightNodeZeroKeys)
	{
		if (entity->GetKeyValue(key) && entity->GetKeyValueInt(key, 0) == 0)
			entity->ClearKey(key);
	}
	for (const char* key : kLightNodeEmptyKeys)
	{
		const char* value = entity->GetKeyValue(key);
		if (value && !*value)
			entity->ClearKey(key);
	}
	if (omni)
		entity->ClearKey("lightsourceradius");
}

void ConvertLightNode(CMapEntity* entity)
{
	EntityLightDesc_t desc;
	LightBakeSettings_t bake;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	if (!BuildLightDesc(&desc, &bake, entity, identity))
		return;
	const bool omni = desc.m_Type == LIGHT_TYPE_POINT;
	const char* newClass = omni ? "light_omni2" : "light_barn";

	BarnLight_t shape{};
	matrix3x4_t placement;
	if (BuildLightRecordsFromDescription(&shape, &placement, desc, false, kLightShapeParameter) != 1)
	{
		entity->SetClassName(newClass, false);
		return;
	}
	VMatrix toWorld, clipToWorld;
	VMatrixFromMatrix3x4(placement, toWorld);
	MatrixMultiply(toWorld, shape.m_mFromClipSpace, clipToWorld);
	// A spot light of no range or no cone has a volume of no size: its origin and shape would be divisions by zero.
	// Such a light is left as it was, as one whose description cannot be built is.
	const BarnLightShapeKeys_t barn = omni ? BarnLightShapeKeys_t{} : ComputeBarnLightShape(desc, shape, clipToWorld);
	if (omni ? !std::isfinite(desc.m_Range) : !barn.IsFinite())
	{
		const Vector origin = entity->GetOriginValue();
		Log_Warning(LOG_ZMFTOZMAP,
			"Map \"%s\": light \"%s\" (class \"%s\") at (%g %g %g) has a light volume of no finite size and is not "
			"converted.\n",
			g_CurrentMapName.Get(), entity->GetKeyValue("targetname") ? entity->GetKeyValue("targetname") : "",
			entity->GetClassName(), double(origin.x), double(origin.y), double(origin.z));
		return;
	}
	entity->SetClassName(newClass, false);
	if (omni)
		entity->SetKeyValueVector("size_params", Vector(desc.m_Range, desc.m_Range, desc.m_Range));
	else
		WriteBarnLightShape(entity, barn);

	WriteLightNodeBrightness(entity, shape);
	entity->SetKeyValueInt("skirt", 0);
	if (!omni)
		entity->SetKeyValueInt("skirt_near", 0);
	if ((desc.m_nFlags & ENTITY_LIGHT_DIRECT_MODE_1) && entity->GetKeyValueInt("baked_light_indexing", 1) != 0)
		entity->SetKeyValueInt("directlight", 3);
	if (entity->GetKeyValueInt("renderspecular", 1) == 0)
		entity->SetKeyValueInt("minroughness", 1);
	entity->SetKeyValueInt("bouncelight", entity->GetKeyValueInt("indirectlight", 0));
	WriteLightNodeFog(entity);
	const int32 style = entity->GetKeyValueInt("style", 0);
	const bool named = style > 0 && style < int32(std::size(kLightStyleNames));
	entity->SetKeyValue("light_style", named ? kLightStyleNames[style] : "");
	RemoveObsoleteLightNodeKeys(entity, omni);
}
} // namespace

void CZMFtoZMAP::ConvertLightNodes()
{
	if (!IsImportModBrix())
		return;
	for (const ZmfCreatedNode_t& created : m_CreatedNodes)
	{
		CMapEntity* entity = dynamic_cast<CMapEntity*>(created.m_pNode);
		if (entity && (entity->ClassNameMatches("light_spot") || entity->ClassNameMatches("light_omni")))
			ConvertLightNode(entity);
	}
}
