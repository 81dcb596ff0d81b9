/*
 * Rewrites the keys of sprite, sun glow and world text blocks in place and leaves their class name
 * alone. Each conversion reads the old values it needs before it deletes the old keys, so the
 * deletions come last. The sprite conversion may also open the old material through the
 * IMPORT_GAME search path to find the texture it names.
 */
#include "entitysprites.h"

#include "entitylightangles.h"
#include "keynumbers.h"
#include "references.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialkeys.h>

namespace
{
const char* const SPRITE_REMOVED_KEYS[] = {"spawnflags", "rendermode", "renderfx", "rendercolor", "renderamt", "model",
	"HDRColorScale", "GlowProxySize", "framerate", "fadescale", "fademindist", "fademaxdist", "disablereceiveshadows"};

const char* const SUN_GLOW_REMOVED_KEYS[] = {"glowDistanceScale", "HDRColorScale", "overlaymaterial", "material",
	"overlaysize", "size", "overlaycolor", "rendercolor", "use_angles", "target"};

void DeleteSpriteKeys(KeyValues* block, const char* const* keys, int count)
{
	for (int i = 0; i < count; ++i)
		block->FindAndDeleteSubKey(keys[i]);
}

// The sprite's old material names the texture the glow particle draws.
void SetSpriteTextureOverride(KeyValues* block, const char* material)
{
	// A model whose name does not contain ".zmt", in whatever letter case, gets no texture
	// override.
	if (!Z_stristr_fast(material, ".zmt"))
		return;
	if (IsRefusedMapDataPath(material))
	{
		WarnRefusedMapDataPath(block, "model", material);
		return;
	}
	CBufferStringN<MAX_PATH> path;
	path.Format("materials/%s", material);
	path.ToLowerFast();
	// The tree is released through deleteThis below, whether or not the load succeeded.
	KeyValues* file = new KeyValues("material");
	if (g_pFullFileSystem && file->LoadFromFile(g_pFullFileSystem, path.Get(), "IMPORT_GAME"))
	{
		if (const char* baseTexture = FindMaterialKeyString(file, "$basetexture"))
		{
			CBufferStringN<MAX_PATH> texture;
			texture.Format("materials/%s", baseTexture);
			texture.SetExtension("ztex");
			block->SetString("effect_textureOverride", texture.Get());
		}
	}
	file->deleteThis();
}
} // namespace

void ConvertSprite(KeyValues* block)
{
	if (!block || !IsImportModBrix())
		return;
	block->SetString("effect_name", "particles/environment/glow01.zpcf");
	// Held in a string of its own, so the value stays valid while the block's keys change.
	const CUtlString color(block->GetString("rendercolor"));
	block->SetString("colortint", color.Get());
	block->SetString("selfillumscale", "1");
	// Maps 0..255 to 0..1 without clamping: 128 gives about 0.502, and a missing key gives 0.
	block->SetFloat("alphascale", float(block->GetInt("renderamt", 0)) / 255.0f);
	const CUtlString material(block->GetString("model"));
	block->SetString("q1 env_sprite material", material.Get());
	SetSpriteTextureOverride(block, material.Get());
	// The list includes "rendercolor", "renderamt" and "model", so it can only run after the reads
	// above.
	DeleteSpriteKeys(block, SPRITE_REMOVED_KEYS, int(sizeof(SPRITE_REMOVED_KEYS) / sizeof(SPRITE_REMOVED_KEYS[0])));
}

void ConvertSunGlow(KeyValues* block)
{
	if (!block)
		return;
	ConvertLightAngles(block);
	const CUtlString color(block->GetString("rendercolor"));
	block->SetString("colortint", color.Get());
	// A quarter of the old size: 40 becomes 10. A missing or non-finite size gives 0.
	block->SetFloat("scale", KeyFiniteOr(block->GetFloat("size", 0.0f), 0.0f) * 0.25f);
	block->SetFloat("rotation", 0.0f);
	block->SetFloat("alphascale", 1.0f);
	block->SetFloat("alphahdr", 1.0f);
	block->SetFloat("alphahaze", 1.0f);
	block->SetFloat("selfillumscale", 5.0f);
	block->SetFloat("farzscale", 0.95f);
	block->SetInt("mapfarz", 0);
	DeleteSpriteKeys(block, SUN_GLOW_REMOVED_KEYS,
		int(sizeof(SUN_GLOW_REMOVED_KEYS) / sizeof(SUN_GLOW_REMOVED_KEYS[0])));
}

void ConvertWorldText(KeyValues* block)
{
	if (!block)
		return;
	float angles[3] = {0.0f, 0.0f, 0.0f};
	Z_sscanf(block->GetString("angles"), "%f %f %f", &angles[0], &angles[1], &angles[2]);
	// Widened to long long so that subtracting 90 from a value near the lower int limit cannot
	// overflow before KeyWholeNumberToInt narrows it.
	const long long pitch = SaturateToInt32(angles[0]);
	const long long yaw = SaturateToInt32(angles[1]);
	const int roll = SaturateToInt32(angles[2]);
	// The old text faced along its pitch axis; the new one rolls first and turns a quarter about two axes.
	char text[96];
	// The order is reversed as well as shifted: "0 90 0" becomes "0 0 -90".
	Z_snprintf(text, sizeof(text), "%d %d %d", roll, KeyWholeNumberToInt(yaw - 90), KeyWholeNumberToInt(pitch - 90));
	block->SetString("angles", text);
	block->SetFloat("font_size", KeyFiniteOr(block->GetFloat("textsize", 20.0f), 20.0f));
	block->FindAndDeleteSubKey("textsize");
	block->FindAndDeleteSubKey("spawnflags");
}
