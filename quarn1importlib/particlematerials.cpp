// Old particle materials into renderer members: read once per material name, their texture carried over through
// the sheet conversion, and the old particle shaders met counted for the end-of-run report.
#include <quarn1importlib/particlematerials.h>

#include "particlepaths.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

using namespace particlepaths;

namespace
{
// One finished result per material. An entry is made after every step has succeeded, so a hit
// needs no file, texture conversion or warning.
struct MaterialCacheEntry_t
{
	RenderOpMaterialParams_t m_Params;
	std::string m_Texture;
};

// Material names compare without regard to letter case.
std::unordered_map<std::string, MaterialCacheEntry_t>& MaterialCache()
{
	// Built on first use, so it does not depend on the order in which global objects are set up.
	static std::unordered_map<std::string, MaterialCacheEntry_t> s_Cache;
	return s_Cache;
}

// Kept in the order in which the shaders were first met, which is also the order of the report.
std::vector<std::pair<std::string, int>>& ShaderList()
{
	static std::vector<std::pair<std::string, int>> s_Shaders;
	return s_Shaders;
}

// May stay null; ImportRenderOperatorMaterial then leaves out the visibility step.
RenderOpVisibilityImporter_t g_pVisibilityImporter = nullptr;

// Presence is asked apart from the value, because the getters answer with a fallback for a missing
// key.
bool HasKey(KeyValues* material, const char* key) { return material->FindKey(key) != nullptr; }

// The readers' rows shared by the sprite and refraction materials.
void ReadSharedParams(KeyValues* material, RenderOpMaterialParams_t& params)
{
	// Without this switch the second sequence's fields stay as the caller passed them, even if the
	// material names a blend mode.
	if (material->GetInt("$DUALSEQUENCE", 0) != 0)
	{
		params.m_nSequenceCombineMode = material->GetInt("$SEQUENCE_BLEND_MODE", 0);
		params.m_bSequenceCombineModePresent = HasKey(material, "$SEQUENCE_BLEND_MODE");
		params.m_bMaxLuminanceBlendingSequence1 = material->GetInt("$MAXLUMFRAMEBLEND1", 0) != 0;
		params.m_bMaxLuminanceBlendingSequence1Present = HasKey(material, "$MAXLUMFRAMEBLEND1");
	}
	// Stores the fallback and the presence side by side. A material without $MAXSIZE gets the
	// value 20 with the flag false, so WriteMaterialMembers leaves that member out.
	auto readFloat = [&](const char* key, float fallback, float& value, bool& present)
	{
		value = material->GetFloat(key, fallback);
		present = HasKey(material, key);
	};
	readFloat("$MINSIZE", 0.0f, params.m_flMinSize, params.m_bMinSizePresent);
	readFloat("$MAXSIZE", 20.0f, params.m_flMaxSize, params.m_bMaxSizePresent);
	readFloat("$ZOOMANIMATESEQ2", 1.0f, params.m_flZoomAmount, params.m_bZoomAmountPresent);
	readFloat("$RADIUSTRAILFADE", 1.0f, params.m_flRadiusTaper, params.m_bRadiusTaperPresent);
	params.m_nOrientation = material->GetInt("$ORIENTATION", 0);
	params.m_bOrientationPresent = HasKey(material, "$ORIENTATION");
	params.m_bMaxLuminanceBlendingSequence0 = material->GetInt("$MAXLUMFRAMEBLEND1", 0) != 0;
	params.m_bMaxLuminanceBlendingSequence0Present = HasKey(material, "$MAXLUMFRAMEBLEND1");
	readFloat("$STARTFADESIZE", 10.0f, params.m_flStartFadeSize, params.m_bStartFadeSizePresent);
	readFloat("$ENDFADESIZE", 20.0f, params.m_flEndFadeSize, params.m_bEndFadeSizePresent);
	readFloat("$ALPHATRAILFADE", 1.0f, params.m_flTrailEndAlpha, params.m_bTrailEndAlphaPresent);
	params.m_bDisableZBuffering = material->GetInt("$ignorez", 0) != 0;
	params.m_bDisableZBufferingPresent = HasKey(material, "$ignorez");
	params.m_bBlendFramesSeq0 = material->GetInt("$blendframes", 1) != 0;
	params.m_bBlendFramesSeq0Present = HasKey(material, "$blendframes");
}

// A texture parameter that leaves the materials folder is refused before it names any file.
bool TextureNameStaysInside(const char* texture, const char* materialPath)
{
	std::string collapsed;
	if (CollapseBelowRoot(texture, collapsed))
		return true;
	ReportParticleImportWarningF("WARNING: Refusing texture path '%s' of '%s': it leaves the materials folder.\n",
	                             CDisplayText(texture).Get(), CDisplayPath(materialPath).Get());
	return false;
}

// The texture the material names under key: it must be set and stay inside the materials folder.
bool ReadRenderOpTexture(KeyValues* material, const char* key, const char* materialPath, bool warnOnMissing,
                         std::string& texturePath)
{
	// Stands in for a null path, which could not be shown in a warning.
	const char* shownPath = materialPath ? materialPath : "";
	const char* texture = material->GetString(key, "");
	if (!texture || !texture[0])
	{
		// Silences the missing key alone; a refused path is reported either way. On both failures
		// texturePath keeps its old content.
		if (warnOnMissing)
			ReportParticleImportWarningF("WARNING: ZMT for render op is missing key '%s': '%s'\n", key,
			                             CDisplayPath(shownPath).Get());
		return false;
	}
	if (!TextureNameStaysInside(texture, shownPath))
		return false;
	texturePath = texture;
	return true;
}

bool AddonHasGameAsset(const std::string& path)
{
	std::string full;
	// The addon's own files are searched before the base game's, and a hit in either is enough.
	if (FindOnPath(path, "IMPORT_ADDON_GAME", full) || FindOnPath(path, "IMPORT_GAME", full))
		return true;
	Log_Warning(LOG_PARTICLEIMPORT, "Warning: Addon needs game asset %s not found in base mod\n",
	            CDisplayPath(path.c_str()).Get());
	return false;
}

// A missing mode and a mode of 0 differ: the first uses sequence 0, the second averages. A value
// outside 0 to 2 is treated like a missing one.
const char* SequenceCombineModeName(const RenderOpMaterialParams_t& params)
{
	if (!params.m_bSequenceCombineModePresent)
		return "SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0";
	switch (params.m_nSequenceCombineMode)
	{
	case 0:
		return "SEQUENCE_COMBINE_MODE_AVERAGE";
	case 1:
		return "SEQUENCE_COMBINE_MODE_ALPHA_FROM0_RGB_FROM_1";
	case 2:
		return "SEQUENCE_COMBINE_MODE_ALPHA_BLEND_0_OVER_1";
	default:
		return "SEQUENCE_COMBINE_MODE_USE_SEQUENCE_0";
	}
}

// Writes mostly what the material set itself, so the operator's own defaults hold for the rest.
// The combine mode is written each time, and the last two flags when they are false. The spline
// type and depth blend are not written here; the caller gets them through params.
void WriteMaterialMembers(KeyValues3* op, const RenderOpMaterialParams_t& p)
{
	op->SetMemberString("m_nSequenceCombineMode", SequenceCombineModeName(p));
	if (p.m_bAdditivePresent)
		op->SetMemberBool("m_bAdditive", p.m_bAdditive);
	if (p.m_bMod2xPresent)
		op->SetMemberBool("m_bMod2X", p.m_bMod2x);
	if (p.m_bSelfIllumAmountPresent)
		op->SetMemberFloat("m_flSelfIllumAmount", p.m_flSelfIllumAmount);
	if (p.m_bZoomAmountPresent)
		op->SetMemberFloat("m_flZoomAmount1", p.m_flZoomAmount);
	if (p.m_bOrientationPresent)
		op->SetMemberInt("m_nOrientationType", p.m_nOrientation);
	if (p.m_bMaxLuminanceBlendingSequence0Present)
		op->SetMemberBool("m_bMaxLuminanceBlendingSequence0", p.m_bMaxLuminanceBlendingSequence0);
	if (p.m_bMaxLuminanceBlendingSequence1Present)
		op->SetMemberBool("m_bMaxLuminanceBlendingSequence1", p.m_bMaxLuminanceBlendingSequence1);
	if (p.m_bStartFadeSizePresent)
		op->SetMemberFloat("m_flStartFadeSize", p.m_flStartFadeSize);
	if (p.m_bEndFadeSizePresent)
		op->SetMemberFloat("m_flEndFadeSize", p.m_flEndFadeSize);
	if (p.m_bMinSizePresent)
		op->SetMemberFloat("m_flMinSize", p.m_flMinSize);
	if (p.m_bMaxSizePresent)
		op->SetMemberFloat("m_flMaxSize", p.m_flMaxSize);
	if (p.m_bRadiusTaperPresent)
		op->SetMemberFloat("m_flRadiusTaper", p.m_flRadiusTaper);
	if (p.m_bDrawAsOpaquePresent)
		op->SetMemberBool("m_bDrawAsOpaque", p.m_bDrawAsOpaque);
	if (p.m_bTrailEndAlphaPresent)
		op->SetMemberFloat("m_flTrailEndAlpha", p.m_flTrailEndAlpha);
	if (p.m_bDisableZBufferingPresent)
		op->SetMemberBool("m_bDisableZBuffering", p.m_bDisableZBuffering);
	if (p.m_bRefract)
		op->SetMemberBool("m_bRefract", true);
	if (p.m_bRefractAmountPresent)
		op->SetMemberFloat("m_flRefractAmount", p.m_flRefractAmount);
	// A radius of 0 means no blur, and then neither the radius nor the filter is written.
	if (p.m_bRefractBlurRadiusPresent && p.m_nRefractBlurRadius != 0)
	{
		op->SetMemberInt("m_nRefractBlurRadius", p.m_nRefractBlurRadius);
		op->SetMemberString("m_nRefractBlurType", "BLURFILTER_BOX");
	}
	if (p.m_bOverbrightFactorPresent)
		op->SetMemberFloat("m_flOverbrightFactor", p.m_flOverbrightFactor);
	if (p.m_bAddSelfAmountPresent)
		op->SetMemberFloat("m_flAddSelfAmount", p.m_flAddSelfAmount);
	if (p.m_bBlendFramesSeq0Present)
		op->SetMemberBool("m_bBlendFramesSeq0", p.m_bBlendFramesSeq0);
	if (!p.m_bGammaCorrectVertexColors)
		op->SetMemberBool("m_bGammaCorrectVertexColors", false);
	if (!p.m_bSaturateColorPreAlphaBlend)
		op->SetMemberBool("m_bSaturateColorPreAlphaBlend", false);
}
} // namespace

void SetRenderOpVisibilityImporter(RenderOpVisibilityImporter_t importer) { g_pVisibilityImporter = importer; }

// Fills params before it looks for the texture, so they hold the material's values even when a
// missing or refused texture makes it return false. ImportRenderOperatorMaterial relies on that
// and writes them anyway.
bool ReadSpriteMaterialParams(const char* materialPath, KeyValues* material, RenderOpMaterialParams_t& params,
                              std::string& texturePath, bool warnOnMissingTexture)
{
	if (!material)
		return false;
	params.m_bAdditive = material->GetInt("$additive", 0) != 0;
	params.m_bAdditivePresent = HasKey(material, "$additive");
	params.m_bMod2x = material->GetInt("$mod2x", 0) != 0;
	params.m_bMod2xPresent = HasKey(material, "$mod2x");
	params.m_nSplineType = material->GetInt("$SPLINETYPE", 0);
	params.m_bSplineTypePresent = HasKey(material, "$SPLINETYPE");
	params.m_bDrawAsOpaque = material->GetInt("$OPAQUE", 0) != 0;
	params.m_bDrawAsOpaquePresent = HasKey(material, "$OPAQUE");
	params.m_flOverbrightFactor = material->GetFloat("$OVERBRIGHTFACTOR", 1.0f);
	params.m_bOverbrightFactorPresent = HasKey(material, "$OVERBRIGHTFACTOR");
	params.m_flAddSelfAmount = material->GetFloat("$ADDSELF", 1.0f);
	params.m_bAddSelfAmountPresent = HasKey(material, "$ADDSELF");
	params.m_bDepthBlend = material->GetInt("$DEPTHBLEND", 0) != 0;
	params.m_bDepthBlendPresent = HasKey(material, "$DEPTHBLEND");
	// Turned off just for a $ADDSELF that is present and not zero. With 0.5 it becomes false and
	// is written; without the key the value reads 1.0 but the presence flag is false, so it stays
	// true.
	params.m_bSaturateColorPreAlphaBlend = !(params.m_bAddSelfAmountPresent && params.m_flAddSelfAmount != 0.0f);
	ReadSharedParams(material, params);

	return ReadRenderOpTexture(material, "$basetexture", materialPath, warnOnMissingTexture, texturePath);
}

// Shares the common rows with the sprite reader and then fixes the fields a refraction material
// has no say in. They are set outright because params may arrive with other values.
bool ReadRefractMaterialParams(const char* materialPath, KeyValues* material, RenderOpMaterialParams_t& params,
                               std::string& texturePath)
{
	if (!material)
		return false;
	ReadSharedParams(material, params);
	params.m_nSplineType = 0;
	params.m_bSplineTypePresent = false;
	params.m_bRefract = true;
	params.m_flRefractAmount = material->GetFloat("$REFRACTAMOUNT", 1.0f);
	params.m_bRefractAmountPresent = HasKey(material, "$REFRACTAMOUNT");
	// The old amount acts as a switch: 1 and 8 both give radius 3, and 0 gives none.
	params.m_nRefractBlurRadius = material->GetInt("$BLURAMOUNT", 0) != 0 ? 3 : 0;
	params.m_bRefractBlurRadiusPresent = HasKey(material, "$BLURAMOUNT");
	params.m_flOverbrightFactor = 1.0f;
	params.m_bOverbrightFactorPresent = false;
	params.m_flAddSelfAmount = 1.0f;
	params.m_bAddSelfAmountPresent = false;
	// False is the value that WriteMaterialMembers writes out, so a refraction operator carries
	// this member.
	params.m_bGammaCorrectVertexColors = false;
	params.m_bSaturateColorPreAlphaBlend = true;

	// The texture comes from the normal map here, and its absence is reported whatever the caller
	// asked for.
	return ReadRenderOpTexture(material, "$normalmap", materialPath, true, texturePath);
}

// Turns a material name into renderer values and the new texture name, from the cache or from the
// material file. False can still leave params filled, while textureName is set on success alone.
bool GetRenderOpMaterialParams(const char* materialName, std::string& textureName, RenderOpMaterialParams_t& params,
                               bool warnOnMissingTexture)
{
	if (!materialName)
		return false;
	// An empty name (a definition whose "material" is empty or no text) names no file: it is not found, and says so.
	if (!materialName[0])
	{
		ReportParticleImportWarningF("WARNING: Failed to find ZMT for render op: '%s'\n", "materials\\.zmt");
		return false;
	}
	// The lowered name is the cache key, so "Smoke\Puff" and "smoke\puff" share one entry.
	const std::string key = Lower(materialName);
	if (const auto found = MaterialCache().find(key); found != MaterialCache().end())
	{
		textureName = found->second.m_Texture;
		params = found->second.m_Params;
		return true;
	}
	// The material's name comes from the old file: one that leaves the materials folder is not followed.
	std::string relative;
	if (!CollapseBelowRoot(materialName, relative))
	{
		ReportParticleImportWarningF("WARNING: Refusing material path '%s': it leaves the materials folder.\n",
		                             CDisplayText(materialName).Get());
		return false;
	}
	// Two forms of one name: this one keeps the old spelling for the warning, while the collapsed
	// one below is used to find the file.
	const std::string path = WithSeparators(WithExtension(Join("materials", materialName, '\\'), "zmt"), '\\');
	const std::string lookup = WithExtension(Join("materials", relative), "zmt");
	bool convertTexture = true;
	if (IsImportingIntoAddon() && !AddonHasGameAsset(lookup))
		convertTexture = false;

	std::string fullPath;
	if (!FindOnPath(lookup, "IMPORT_GAME", fullPath))
	{
		ReportParticleImportWarningF("WARNING: Failed to find ZMT for render op: '%s'\n", CDisplayText(path.c_str()).Get());
		return false;
	}
	KeyValues* material = new KeyValues("material");
	if (!material->LoadFromFile(g_pFullFileSystem, fullPath.c_str(), nullptr))
	{
		material->deleteThis();
		ReportParticleImportWarningF("WARNING: Failed to load ZMT for render op: '%s'\n",
		                             CDisplayPath(fullPath.c_str()).Get());
		return false;
	}
	const std::string shader = material->GetName();
	// Counted before the texture is read, so a material that fails afterwards still shows in the
	// report. A cache hit is not counted again, but a failed material is not cached and counts at
	// each request.
	RecordParticleShader(shader.c_str());
	std::string texture;
	// The root key of a material file names its shader. "Refract" in any letter case goes to the
	// refraction reader, and every other shader is read as a sprite.
	const bool read = Z_stricmp_fast(shader.c_str(), "refract") == 0
	                      ? ReadRefractMaterialParams(fullPath.c_str(), material, params, texture)
	                      : ReadSpriteMaterialParams(fullPath.c_str(), material, params, texture,
	                                                 warnOnMissingTexture);
	if (!read)
	{
		material->deleteThis();
		return false;
	}
	// Needs the key tree, so it must run before the tree is released. A failed conversion fails
	// the material and leaves the cache untouched.
	if (convertTexture && !ImportSheetTexture(texture.c_str(), material, "$basetexture"))
	{
		material->deleteThis();
		return false;
	}
	material->deleteThis();

	CBufferString newTexture;
	if (!GenerateQuarn2Filename(Join("materials", texture, '\\').c_str(), ".ztex", newTexture))
		return false;
	// The cached name has forward slashes, so a hit returns the same text as the first read.
	textureName = WithSeparators(newTexture.Get(), '/');
	MaterialCacheEntry_t& entry = MaterialCache()[key];
	entry.m_Params = params;
	entry.m_Texture = textureName;
	return true;
}

// Sets the members of one new renderer from its old material. It returns true whatever happens to
// the material: problems show up as warnings and as an empty texture.
bool ImportRenderOperatorMaterial(CDmElement* oldDefinition, CDmElement* oldOperator, KeyValues3* newOperator,
                                  const char* materialName, RenderOpMaterialParams_t& params)
{
	if (!newOperator)
		return true;
	if (g_pVisibilityImporter)
		g_pVisibilityImporter(oldDefinition, oldOperator, newOperator);
	std::string texture;
	// The plain white interface material is mapped straight to a fixed texture. No file is read,
	// no material members are written and params stays as passed.
	if (materialName && Z_stricmp_fast(materialName, "zgui\\white") == 0)
		texture = "materials\\lights\\white.ztex";
	else
	{
		// The result is not tested on purpose of the flow below: on failure texture stays empty,
		// and whatever was read into params is still written.
		GetRenderOpMaterialParams(materialName ? materialName : "", texture, params, true);
		WriteMaterialMembers(newOperator, params);
		// Must follow WriteMaterialMembers, so that the value 1 replaces a self-illumination
		// amount written from the material.
		if (CommandLine()->HasParm("-particle_disable_diffuse"))
		{
			newOperator->SetMemberFloat("m_flDiffuseAmount", 0.0f);
			newOperator->SetMemberFloat("m_flSelfIllumAmount", 1.0f);
		}
		// Needs both the switch and the key in the material. A present key with value 0 writes the
		// OFF mode, while a missing key writes nothing.
		if (CommandLine()->HasParm("-particle_allow_depth_blend") && params.m_bDepthBlendPresent)
			newOperator->SetMemberString("m_nFeatheringMode", params.m_bDepthBlend
			                                                      ? "PARTICLE_DEPTH_FEATHERING_ON_OPTIONAL"
			                                                      : "PARTICLE_DEPTH_FEATHERING_OFF");
	}
	newOperator->SetMemberString("m_hTexture", texture.c_str());
	return true;
}

// Finds the old settings text beside the texture's source and reads its clampt entry. Anything
// missing on the way, be it the file or the key, means no clamping.
bool GetTextureClampT(const char* textureName)
{
	// Only a name in the new materials folder maps back to an old source; the rest must stay below materialsrc. The
	// white texture of a renderer without material is named with backslashes ("materials\\lights\\white.ztex").
	if (!textureName || Z_strnicmp_fast(textureName, "materials", 9) != 0 ||
	    (textureName[9] != '/' && textureName[9] != '\\'))
		return false;
	std::string relative;
	// Skips the nine letters of "materials" and the separator: "materials/fx/puff.ztex" leaves
	// "fx/puff.ztex", which is then looked up as "materialsrc/fx/puff.txt".
	if (!CollapseBelowRoot(textureName + 10, relative))
		return false;
	std::string full;
	if (!FindOnPath(WithExtension(Join("materialsrc", relative), "txt"), "IMPORT_CONTENT", full))
		return false;
	CUtlBuffer text;
	if (!ReadWholeFile(full, text, true))
		return false;
	std::vector<std::pair<std::string, std::string>> pairs;
	ReadSettingsPairs(static_cast<const char*>(text.Base()), text.TellPut(), pairs);
	// The first clampt entry decides, in any letter case. Text that is no number reads as 0 and
	// gives false.
	for (const auto& [key, value] : pairs)
		if (Z_stricmp_fast(key.c_str(), "clampt") == 0)
			return std::atoi(value.c_str()) != 0;
	return false;
}

// Names match without regard to case and keep the spelling met first: "Refract" followed by
// "refract" gives one entry, "Refract" with count 2. A null name is counted under the empty name.
void RecordParticleShader(const char* shaderName)
{
	const char* name = shaderName ? shaderName : "";
	for (auto& [shader, count] : ShaderList())
		if (Z_stricmp_fast(shader.c_str(), name) == 0)
		{
			++count;
			return;
		}
	ShaderList().emplace_back(name, 1);
}

// Prints nothing, not even the rules, when no shader was met. Counts are padded to four places, so
// 12 appears as "  12x".
void PrintParticleShaders()
{
	if (ShaderList().empty())
		return;
	const std::string rule(65, '-');
	LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_WARNING, "%s\n", rule.c_str());
	LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_WARNING, "Particle shaders used in quarn1:\n");
	for (const auto& [shader, count] : ShaderList())
		LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_WARNING, " %4dx %s\n", count, shader.c_str());
	LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_WARNING, "%s\n\n", rule.c_str());
}

// Hands out the live list, not a copy: later records show in it, and a reset empties it.
const std::vector<std::pair<std::string, int>>& GetParticleShaders() { return ShaderList(); }

// Clears what this part holds itself. The sheet state and the warnings have their own resets,
// called together below.
void particlepaths::ResetMaterialState()
{
	MaterialCache().clear();
	ShaderList().clear();
}

// Starts a new run from nothing. If the material cache outlived the sheet state, a cached name
// would be answered without converting its texture again.
void ResetParticleMaterialState()
{
	particlepaths::ResetMaterialState();
	particlepaths::ResetSheetState();
	ClearParticleImportWarnings();
}
