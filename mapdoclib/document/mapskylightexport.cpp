// The "ibl" table of the light export.
#include <mapdoclib/document/mapskylightexport.h>

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocutilities.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/colorconversion.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/color.h>

#include <cstdlib>
#include <cstring>

namespace
{
// A key's text, "" when the entity lacks it.
const char* KeyText(const CMapGameDataNode* entity, const char* key)
{
	const char* value = entity->GetKeyValue(key);
	// Callers can test the first character without a null check; a missing key and an empty one
	// look the same to them.
	return value ? value : "";
}

// Set from outside and not owned here. While it is null, FindSkyLightEntity finds no helper, so
// the light export writes an empty table.
IMapBakeSkyHelpers* g_pSkyHelpers = nullptr;

} // namespace

// Reads up to four decimal numbers separated by white space over the given colour, which supplies
// whatever the text leaves out. "300 -5 12" over an alpha of 255 gives 255, 0, 12, 255.
Color ReadEntityColorKey(const CMapGameDataNode* entity, const char* key, Color colour)
{
	const char* text = entity->GetKeyValue(key, nullptr);
	if (!text)
		return colour;
	int channels[4] = {colour.r(), colour.g(), colour.b(), colour.a()};
	for (int& channel : channels)
	{
		char* end = nullptr;
		const long value = std::strtol(text, &end, 10);
		// No digits were consumed: the text has ended or something else stands there. In "10,20"
		// the comma stops the reading after the red channel.
		if (end == text)
			break;
		channel = value < 0 ? 0 : value > 255 ? 255 : static_cast<int>(value);
		text = end;
	}
	return Color(channels[0], channels[1], channels[2], channels[3]);
}

namespace
{
// The sky-light helper's keys: the setting a key the entity lacks stands for (colours: none, all zero), and for a
// colour key given in part, the bytes it leaves out.
struct SkyLightKey_t
{
	const char* m_pszKey;
	// Also serves the boolean keys, where anything but zero means on.
	float m_flInitial;
	Color m_Parts;
};
// Only skycolor fills missing channels with white: "128" reads as 128, 255, 255, 255 there, but as
// 128, 0, 0, 255 for skyambientbounce.
constexpr SkyLightKey_t kSkyLightKeys[] = {
	{"skycolor", 0.0f, Color(255, 255, 255, 255)},
	{"skyintensity", 0.0f, Color(0, 0, 0, 255)},
	{"skytexturescale", 1.0f, Color(0, 0, 0, 255)},
	{"brightnessscale", 1.0f, Color(0, 0, 0, 255)},
	{"skyambientbounce", 0.0f, Color(0, 0, 0, 255)},
	{"sunlightminbrightness", 32.0f, Color(0, 0, 0, 255)},
	{"skydirectlight", 1.0f, Color(0, 0, 0, 255)},
	{"skybouncelight", 1.0f, Color(0, 0, 0, 255)},
	{"skybouncescale", 1.0f, Color(0, 0, 0, 255)},
};

const SkyLightKey_t& FindSkyLightKey(const char* key)
{
	// Static, because the function returns a reference to it. A key outside the table thus
	// defaults to 0, off, or black parts with full alpha.
	static constexpr SkyLightKey_t kUnknown = {"", 0.0f, Color(0, 0, 0, 255)};
	for (const SkyLightKey_t& entry : kSkyLightKeys)
	{
		if (std::strcmp(entry.m_pszKey, key) == 0)
			return entry;
	}
	return kUnknown;
}
} // namespace

float ReadSkyLightKeyFloat(const CMapGameDataNode* entity, const char* key)
{
	return entity->GetKeyValueFloat(key, FindSkyLightKey(key).m_flInitial);
}

bool ReadSkyLightKeyBool(const CMapGameDataNode* entity, const char* key)
{
	return entity->GetKeyValueBool(key, FindSkyLightKey(key).m_flInitial != 0.0f);
}

// A missing key and a partly given one differ in alpha: no skyambientbounce gives alpha 0, while
// "10 20 30" gives 255.
Color ReadSkyLightKeyColor(const CMapGameDataNode* entity, const char* key)
{
	if (!entity->GetKeyValue(key, nullptr))
		return Color(0, 0, 0, 0);
	return ReadEntityColorKey(entity, key, FindSkyLightKey(key).m_Parts);
}

namespace
{
Vector Linear(const Color& colour)
{
	Vector out;
	SRGBBytesToLinearColor(out, colour);
	return out;
}

void SetVector(KeyValues3* table, const char* name, const Vector& v)
{
	const float values[3] = {v.x, v.y, v.z};
	table->SetMemberFloatArray(name, 3, values);
}

Vector Multiply(const Vector& a, const Vector& b)
{
	return Vector(a.x * b.x, a.y * b.y, a.z * b.z);
}
} // namespace

void SetMapBakeSkyHelpers(IMapBakeSkyHelpers* helpers)
{
	g_pSkyHelpers = helpers;
}

IMapBakeSkyHelpers* GetMapBakeSkyHelpers()
{
	return g_pSkyHelpers;
}

// The first node in the collected order that has the helper wins; later ones are ignored.
CMapNode* FindSkyLightEntity(const CMapDoc* doc)
{
	if (!g_pSkyHelpers || !doc)
		return nullptr;
	CUtlVector<LightInstance_t> lights;
	CollectLightInstances(doc, &lights);
	for (const LightInstance_t& light : lights)
	{
		if (light.m_pNode && g_pSkyHelpers->HasSkyLightHelper(light.m_pNode))
			return light.m_pNode;
	}
	return nullptr;
}

// Returns false, with out untouched, only when the helper names no sky texture; callers then use
// BakeSkyUniformColor. True does not promise a sky entity or a non-empty material.
bool ResolveBakeSkyImage(const CMapGameDataNode* helper, float brightness, bool bLightingOnly, MapBakeSkyImage_t* out)
{
	const char* skyTexture = KeyText(helper, "skytexture");
	if (!*skyTexture)
		return false;
	const float b = brightness * ReadSkyLightKeyFloat(helper, "skytexturescale");
	out->m_vScale = Vector(b, b, b);
	out->m_Material = skyTexture;
	SetIdentityMatrix3x4(out->m_Transform);
	// The sky entity is found by name in the helper's own world.
	CMapWorld* world = helper->GetWorld();
	const CMapEntityIONode* sky = world ? world->FindEntityByName(skyTexture, false) : nullptr;
	const auto* skyEntity = dynamic_cast<const CMapGameDataNode*>(sky);
	// No such entity: the text itself stays as the material, with the identity transform and the
	// plain scale set above.
	if (!skyEntity)
		return true;
	Vector tint(1.0f, 1.0f, 1.0f), lightingOnlyTint(1.0f, 1.0f, 1.0f);
	float skyBrightness = 1.0f;
	if (!g_pSkyHelpers || !g_pSkyHelpers->GetSkyboxTint(skyEntity, &tint, &lightingOnlyTint, &skyBrightness))
	{
		// Neutral values again, whatever a failed call may have left in them.
		tint = lightingOnlyTint = Vector(1.0f, 1.0f, 1.0f);
		skyBrightness = 1.0f;
	}
	// Only the lighting-only request looks at this key, and a sky entity without it falls back to
	// its visible material and tint.
	const char* lightingOnly = bLightingOnly ? KeyText(skyEntity, "sky_lightingonly_name") : "";
	if (*lightingOnly)
	{
		out->m_Material = lightingOnly;
		out->m_vScale = Multiply(out->m_vScale, lightingOnlyTint * skyBrightness);
	}
	else
	{
		out->m_Material = KeyText(skyEntity, "skyname");
		// With a base scale of 2, a tint of (1, 0.5, 0.5) and a sky brightness of 3, the result is
		// (6, 3, 3).
		out->m_vScale = Multiply(out->m_vScale, tint * skyBrightness);
	}
	skyEntity->GetLocalMatrix(out->m_Transform);
	return true;
}

// An absent skyintensity counts as 0, so the colour is black until that key is set, whatever
// skycolor says.
Vector BakeSkyUniformColor(const CMapGameDataNode* helper, float brightness)
{
	return Linear(ReadSkyLightKeyColor(helper, "skycolor")) *
		   (ReadSkyLightKeyFloat(helper, "skyintensity") * brightness);
}

void WriteImageBasedLighting(const CMapDoc* doc, KeyValues3* ibl)
{
	// Emptied before the helper is looked up, so a document without one leaves an empty table and
	// no old members.
	ibl->SetToEmptyTable();
	const auto* helper = dynamic_cast<const CMapGameDataNode*>(FindSkyLightEntity(doc));
	if (!helper)
		return;

	const float brightness = ReadSkyLightKeyFloat(helper, "brightnessscale");
	MapBakeSkyImage_t sky;
	if (ResolveBakeSkyImage(helper, brightness, true, &sky))
	{
		// The twelve floats are the three rows of four, passed as one run from the first element.
		ibl->SetMemberFloatArray("transform", 12, &sky.m_Transform[0][0]);
		SetVector(ibl, "scale", sky.m_vScale);
		ibl->FindOrCreateMember("material")->SetString(sky.m_Material.Get() ? sky.m_Material.Get() : "");
	}
	else
		SetVector(ibl, "uniform_color", BakeSkyUniformColor(helper, brightness));

	const Color bounceBytes = ReadSkyLightKeyColor(helper, "skyambientbounce");
	const Vector bounce = Linear(bounceBytes);
	// The fourth value is the alpha byte scaled to 0..1 without the colour conversion: 255 becomes
	// 1. The helper's brightness goes into the bounce scale below, not into this colour.
	const float bounceValues[4] = {bounce.x, bounce.y, bounce.z, static_cast<float>(bounceBytes.a()) / 255.0f};
	ibl->SetMemberFloatArray("bounce", 4, bounceValues);
	const float bounceScale = ReadSkyLightKeyBool(helper, "skybouncelight")
								  ? ReadSkyLightKeyFloat(helper, "skybouncescale") * brightness
								  : 0.0f;
	ibl->FindOrCreateMember("bounce_scale")->SetFloat(bounceScale);
	ibl->FindOrCreateMember("sun_light_min_brightness")->SetFloat(ReadSkyLightKeyFloat(helper, "sunlightminbrightness"));
}
