/*
 * Rewrites the portrait blocks of a KeyValues tree in place. UpdatePortraitKeyValues walks down
 * the tree and lets the keys a block holds decide what happens to it: a light colour sends it
 * through ConvertPortraitLighting, a position moves its camera keys into a nested block, and a
 * background texture becomes a material path. The lighting step splits linear colours into sRGB
 * bytes and an intensity scale. Colours are written back under their old keys, so a block must
 * pass through only once.
 */
#include <quarn1importlib/portraitsettings.h>

#include <quarn1importlib/fixedbufferformat.h>
#include <quarn1importlib/importlogging.h>

#include <mathlib/colorconversion.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Indexed by the numeric activity in the block, so the order is the mapping: 3 gives
// ACT_ORRA_ATTACK.
const char* const s_ActivityNames[] = {"ACT_ORRA_IDLE",  "ACT_ORRA_RUN",     "ACT_ORRA_DIE",  "ACT_ORRA_ATTACK",
                                       "ACT_ORRA_FLAIL", "ACT_ORRA_CAPTURE", "ACT_ORRA_TAUNT"};

void ParseThreeFloats(const char* text, const char* fallback, float (&out)[3])
{
	float defaults[3];
	Z_StringToFloatArray(fallback, defaults, 3, nullptr);
	Z_StringToFloatArray(text, out, 3, defaults);
}

// Linear colour (times k) to sRGB bytes of the colour divided by its largest component (at least 1); returns that
// largest component, which becomes the intensity scale.
float ConvertColor(KeyValues* block, const char* key, const char* fallback, float k)
{
	float rgb[3];
	ParseThreeFloats(block->GetString(key, fallback), fallback, rgb);
	for (float& c : rgb)
		c *= k;
	// The floor of 1 keeps dim colours from being brightened and a black one from dividing by
	// zero. The default light colour, 0.9 0.85 0.8 times 5, gives 4.5 4.25 4.0, so m is 4.5 and
	// red becomes about 1.0.
	const float m = std::max({1.0f, rgb[0], rgb[1], rgb[2]});
	const float inverse = 1.0f / m;
	int bytes[3];
	for (int i = 0; i < 3; ++i)
	{
		const float value = LinearToSRGB(rgb[i] * inverse) * 255.0f;
		// The comparison sends a component that is not a number ("nan" in the file, or an infinite colour divided by
		// itself) to 0: a clamp lets it through, and no integer stands for it.
		bytes[i] = value >= 0.0f ? int(std::min(value, 255.0f)) : 0;
	}
	char text[FIXED_FORMAT_BUFFER_SIZE];
	FormatIntoFixedBuffer(text, "%d %d %d", bytes[0], bytes[1], bytes[2]);
	block->SetString(key, text);
	return m;
}

void MoveKey(KeyValues* from, KeyValues* to, const char* name, const char* newName)
{
	KeyValues* key = from->FindKey(name);
	if (!key)
		return;
	// The key has to leave its old parent before it joins the new one, since a key is linked into
	// a single list of siblings.
	from->RemoveSubKey(key);
	if (newName)
		key->SetName(newName);
	to->AddSubKey(key);
}
} // namespace

void ConvertPortraitLighting(KeyValues* block)
{
	if (!block)
		return;
	const float lightScale = ConvertColor(block, "PortraitLightColor", "0.9 0.85 0.8", 5.0f);
	block->SetFloat("PortraitLightScale", lightScale);

	// The largest colour component is folded into the scale: with the defaults, 0.3 * 5 * 1 = 1.5.
	const float shadowScale = block->GetFloat("PortraitShadowScale", 0.3f);
	const float shadowMax = ConvertColor(block, "PortraitShadowColor", "0.1 0.1 0.1", 1.0f);
	block->SetFloat("PortraitShadowScale", shadowScale * 5.0f * shadowMax);

	block->SetFloat("PortraitGroundShadowScale", block->GetFloat("PortraitSGroundhadowScale", 0.3f) * 5.0f);

	if (block->FindKey("PortraitAmbientOrigin"))
	{
		// The origin becomes the direction from it towards zero: -400 400 50 gives 400.000
		// -400.000 -50.000.
		float origin[3];
		ParseThreeFloats(block->GetString("PortraitAmbientOrigin", "-400.0 400.0 50.0"), "-400.0 400.0 50.0", origin);
		char text[FIXED_FORMAT_BUFFER_SIZE];
		FormatIntoFixedBuffer(text, "%.3f %.3f %.3f", -origin[0], -origin[1], -origin[2]);
		block->SetString("PortraitAmbientDirection", text);
		block->FindAndDeleteSubKey("PortraitAmbientOrigin");
	}

	if (KeyValues* lookAt = block->FindKey("PortraitLightLookAt"))
		lookAt->SetName("PortraitLightAngles");

	const float ambientScale = block->GetFloat("PortraitAmbientScale", 0.5f);
	const float ambientMax = ConvertColor(block, "PortraitAmbientColor", "0.2 0.4 0.4", 1.0f);
	block->SetFloat("PortraitAmbientScale", ambientScale * 5.0f * ambientMax);

	ConvertColor(block, "PortraitSpecularColor", "0.96862745 0.066666670 0.086274512", 1.0f);

	// A block without this key reads as 0 and so gains ACT_ORRA_IDLE.
	const int activity = block->GetInt("PortraitAnimationActivity", 0);
	if (activity >= 0 && activity < int(sizeof(s_ActivityNames) / sizeof(s_ActivityNames[0])))
		block->SetString("PortraitAnimationActivity", s_ActivityNames[activity]);
	else
		// No name is known for it: the value is kept so that nothing is lost, and the user is told.
		Log_Warning(LOG_QUARN1IMPORT, "Portrait activity %d has no activity name; left unchanged\n", activity);
}

bool UpdatePortraitKeyValues(KeyValues* block)
{
	if (!block)
		return false;
	bool converted = false;
	if (block->FindKey("PortraitLightColor"))
	{
		ConvertPortraitLighting(block);
		converted = true;
	}
	if (block->FindKey("PortraitPosition"))
	{
		// Passing true creates either level when it is missing, so camera can take the keys at
		// once.
		KeyValues* camera = block->FindKey("cameras", true)->FindKey("default", true);
		MoveKey(block, camera, "PortraitPosition", nullptr);
		MoveKey(block, camera, "PortraitLookAt", "PortraitAngles");
		MoveKey(block, camera, "PortraitFOV", nullptr);
		MoveKey(block, camera, "PortraitFar", nullptr);
		converted = true;
	}
	const char* background = block->GetString("PortraitBackgroundTexture", "");
	if (background[0])
	{
		char texture[260];
		_Z_strncpy(texture, background, sizeof(texture));
		Z_FixSlashes(texture, '/');
		std::string material(texture);
		if (material.compare(0, std::strlen("materials/"), "materials/") != 0)
			material.insert(0, "materials/");
		// The extension starts just past the dot, so the extra 1 drops the dot too: bg.zmt ends up
		// as materials/bg.zmat.
		const char* extension = Z_GetFileExtension(material.c_str());
		if (extension)
			material.resize(std::size_t(extension - material.c_str()) - 1);
		material += ".zmat";
		block->SetString("PortraitBackgroundTexture", material.c_str());
	}
	if (converted)
		return true;
	bool anyConverted = false;
	// With |= the call runs for each sub-block even after one has converted; a block converted
	// above has returned already, without a visit to its sub-blocks.
	for (KeyValues* sub = block->GetFirstTrueSubKey(); sub; sub = sub->GetNextTrueSubKey())
		anyConverted |= UpdatePortraitKeyValues(sub);
	return anyConverted;
}
