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

namespace
{
// A key's text, "" when the entity lacks it.
const char* KeyText(const CMapGameDataNode* entity, const char* key)
{
	const char* value = entity->GetKeyValue(key);
	return value ? value : "";
}

IMapBakeSkyHelpers* g_pSkyHelpers = nullptr;

// A colour key: "r g b" or "r g b a", bytes; missing parts keep the default's.
Color ReadColorKey(const CMapGameDataNode* entity, const char* key, Color colour)
{
	const char* text = entity->GetKeyValue(key, nullptr);
	if (!text)
		return colour;
	int channels[4] = {colour.r(), colour.g(), colour.b(), colour.a()};
	for (int& channel : channels)
	{
		char* end = nullptr;
		const long value = std::strtol(text, &end, 10);
		if (end == text)
			break;
		channel = value < 0 ? 0 : value > 255 ? 255 : static_cast<int>(value);
		text = end;
	}
	return Color(channels[0], channels[1], channels[2], channels[3]);
}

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

void WriteImageBasedLighting(const CMapDoc* doc, KeyValues3* ibl)
{
	ibl->SetToEmptyTable();
	const auto* helper = dynamic_cast<const CMapGameDataNode*>(FindSkyLightEntity(doc));
	if (!helper)
		return;

	const float brightness = helper->GetKeyValueFloat("brightnessscale", 1.0f);
	const char* skyTexture = KeyText(helper, "skytexture");
	if (skyTexture && *skyTexture)
	{
		const float b = brightness * helper->GetKeyValueFloat("skytexturescale", 1.0f);
		Vector scale(b, b, b);
		CUtlString material(skyTexture);
		matrix3x4_t transform;
		SetIdentityMatrix3x4(transform);
		// The sky entity is found by name in the helper's own world.
		CMapWorld* world = helper->GetWorld();
		const CMapEntityIONode* sky = world ? world->FindEntityByName(skyTexture, false) : nullptr;
		if (const auto* skyEntity = dynamic_cast<const CMapGameDataNode*>(sky))
		{
			Vector tint(1.0f, 1.0f, 1.0f), lightingOnlyTint(1.0f, 1.0f, 1.0f);
			float skyBrightness = 1.0f;
			if (!g_pSkyHelpers->GetSkyboxTint(skyEntity, &tint, &lightingOnlyTint, &skyBrightness))
			{
				tint = lightingOnlyTint = Vector(1.0f, 1.0f, 1.0f);
				skyBrightness = 1.0f;
			}
			const char* lightingOnly = KeyText(skyEntity, "sky_lightingonly_name");
			if (lightingOnly && *lightingOnly)
			{
				material = lightingOnly;
				scale = Multiply(scale, lightingOnlyTint * skyBrightness);
			}
			else
			{
				material = KeyText(skyEntity, "skyname");
				scale = Multiply(scale, tint * skyBrightness);
			}
			skyEntity->GetLocalMatrix(transform);
		}
		ibl->SetMemberFloatArray("transform", 12, &transform[0][0]);
		SetVector(ibl, "scale", scale);
		ibl->FindOrCreateMember("material")->SetString(material.Get() ? material.Get() : "");
	}
	else
	{
		const Vector colour = Linear(ReadColorKey(helper, "skycolor", Color(255, 255, 255, 255))) *
							  (helper->GetKeyValueFloat("skyintensity", 1.0f) * brightness);
		SetVector(ibl, "uniform_color", colour);
	}

	const Color bounceBytes = ReadColorKey(helper, "skyambientbounce", Color(0, 0, 0, 255));
	const Vector bounce = Linear(bounceBytes);
	const float bounceValues[4] = {bounce.x, bounce.y, bounce.z, static_cast<float>(bounceBytes.a()) / 255.0f};
	ibl->SetMemberFloatArray("bounce", 4, bounceValues);
	const float bounceScale = helper->GetKeyValueBool("skybouncelight", true)
								  ? helper->GetKeyValueFloat("skybouncescale", 1.0f) * brightness
								  : 0.0f;
	ibl->FindOrCreateMember("bounce_scale")->SetFloat(bounceScale);
	ibl->FindOrCreateMember("sun_light_min_brightness")->SetFloat(helper->GetKeyValueFloat("sunlightminbrightness", 0.0f));
}
