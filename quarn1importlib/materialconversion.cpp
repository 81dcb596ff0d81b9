/*
 * Turns one old material file into a new one, or reports it as skipped or failed. ConvertZMTtoZMAT
 * loads the old tree, offers it to the sky conversion and otherwise hands it to PopulateMaterial.
 * That resolves patches and subrects, chooses a shader name, finds the shader's row in
 * kShaderTable and runs the row's branch and, where the row asks for them, the common texture
 * steps. The old tree ends up inside the new one, which is then written as text. Shader counts and
 * the whitelist stay in one state object until ResetMaterialConversionState, and the material
 * cache lets later calls skip finished materials.
 */
#include <quarn1importlib/materialconversion.h>

#include "importhelpers.h"
#include "logcolors.h"
#include "materialpopulate.h"

#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/materialparamgroups.h>
#include <quarn1importlib/materialsettings.h>
#include <quarn1importlib/materialtypes.h>
#include <quarn1importlib/morphlist.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/skyconversion.h>
#include <quarn1importlib/textureprocessing.h>
#include <quarn1importlib/toolmaterialattributes.h>

#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_lower.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
constexpr const char* kErrorShader = "error.zfx";
// Magenta marks a material whose populate function failed; the cyan below marks one for which the
// error shader was chosen by name.
constexpr const char* kMagentaTint = "[1.000000 0.000000 1.000000 1.000000]";
constexpr const char* kCyanTint = "[0.000000 1.000000 1.000000 1.000000]";
constexpr const char* kWhitelistFile = "zmttozmat_whitelist.txt";

struct ConversionState_t
{
	std::map<std::string, int> m_UnknownShaders;
	// Filled only under the -shaderlist switch, whereas m_UnknownShaders counts materials skipped
	// for want of a shader.
	std::map<std::string, int> m_ShaderUse;
	// Owned here. The values in m_WhitelistIndex point into this tree, so the two have to be
	// cleared together.
	KeyValues* m_pWhitelist = nullptr;
	// Every material asks the whitelist first: its names, in the form they are compared in (backslashes, letter case
	// folded), each with the value of the first key of that name, so a question does not walk the whole list.
	std::unordered_map<std::string, const char*> m_WhitelistIndex;
};

ConversionState_t& State()
{
	static ConversionState_t s_State;
	return s_State;
}

bool SkipErrorMaterials()
{
	return HasSwitch(QUARN1IMPORT_SKIP_ERROR_MATERIALS_SWITCH);
}

// Asks about the name from GetQuarn2ModName, whereas IsImportModBrix looks at the imported mod's
// name, so the two can give different answers for "brix".
bool GameNameHas(const char* game)
{
	return Z_stristr_fast(GetQuarn2ModName(), game) != nullptr;
}

// The path with backslash separators, for the comparisons that name folders.
std::string BackslashPath(const char* path)
{
	std::string text(path ? path : "");
	for (char& c : text)
		c = c == '/' ? '\\' : c;
	return text;
}

std::string WhitelistForm(const char* path)
{
	return Z_LowerAsciiCopy(BackslashPath(path).c_str());
}

std::string SearchPathText(const char* pathID)
{
	CBufferString text;
	if (g_pFullFileSystem)
		g_pFullFileSystem->GetSearchPath(pathID, false, &text, -1);
	return text.Get();
}

KeyValues* LoadOldMaterial(const char* path)
{
	// The caller owns the returned tree and frees it with deleteThis; after a failed load it is
	// freed here.
	KeyValues* material = new KeyValues("material");
	if (g_pFullFileSystem && material->LoadFromFile(g_pFullFileSystem, path, "IMPORT_GAME"))
		return material;
	material->deleteThis();
	return nullptr;
}

// The top-level keys of a material by name, found or appended as KeyValues::FindKey (create) does it, the first key
// of a name (letter case folded) answering: a patch inserts every key of its insert section, and a search of the
// whole material per key made a patch of many keys cost the square of their count.
class CTopLevelKeys
{
public:
	// The index is taken once, so no top-level key may be added to or removed from the tree by
	// another route while this object is in use.
	explicit CTopLevelKeys(KeyValues* root) : m_pRoot(root)
	{
		for (KeyValues* key = root->GetFirstSubKey(); key; key = key->GetNextKey())
			m_Keys.emplace(Z_LowerAsciiCopy(key->GetName()), key);
	}
	KeyValues* Find(const char* name)
	{
		// As in FindKey, a name is a path whose empty components are passed over; the first one is a top-level key. A
		// name without any (empty, or separators only) would be the material itself, and a value set there drops all
		// its keys: it is a top-level key of that name instead.
		const char* text = name ? name : "";
		const char* first = text;
		while (*first == '/')
			++first;
		const char* slash = *first ? std::strchr(first, '/') : nullptr;
		// For "/a/b/c" the component is "a", and the rest, "b/c", goes to FindKey below. For "///"
		// the whole text becomes the name.
		const std::string component = !*first ? std::string(text)
		                              : slash ? std::string(first, std::size_t(slash - first))
		                                      : std::string(first);
		// One lookup both finds a name and reserves its slot. The null placeholder is replaced at
		// once, so later calls find a real key.
		auto [slot, added] = m_Keys.emplace(Z_LowerAsciiCopy(component.c_str()), nullptr);
		if (added)
			slot->second = m_pRoot->AddKey(component.c_str());
		return slash ? slot->second->FindKey(slash + 1, true) : slot->second;
	}

private:
	KeyValues* m_pRoot;
	std::unordered_map<std::string, KeyValues*> m_Keys;
};

// A file an old material names, inside IMPORT_GAME only; null (after the can't-open message) otherwise.
KeyValues* LoadNamedMaterial(const char* path, const char* caller)
{
	// The escape test comes first, so such a path does not reach the file system and gets the same
	// message as a missing file.
	KeyValues* material = IsEscapingRelativePath(path) ? nullptr : LoadOldMaterial(path);
	if (!material)
		Log_Warning(LOG_ZMTTOZMAT, "%s: can't open \"%s\" in path \"%s\"\n", caller, CDisplayPath(path).Get(),
		            SearchPathText("IMPORT_GAME").c_str());
	return material;
}

// A written vector (a bracketed list of numbers) of which one is not finite: an old value such as "nan" or "1e999"
// that went through the conversion's arithmetic. Plain strings are names (a surface property may be called "inf").
bool HoldsNonFiniteNumber(const char* text)
{
	std::string inner(text ? text : "");
	if (inner.size() < 2 || inner.front() != '[' || inner.back() != ']')
		return false;
	inner = inner.substr(1, inner.size() - 2);
	bool nonFinite = false;
	const char* p = inner.c_str();
	// Goes through the text word by word. "[1 nan 0]" gives true; "[1 foo nan]" gives false,
	// because one word that is no number means the text is not a vector; "[]" gives false too.
	for (;;)
	{
		while (*p == ' ' || *p == '\t')
			++p;
		// The verdict waits for the end of the text, because a later word can still show that this
		// is no vector.
		if (!*p)
			return nonFinite;
		char* end = nullptr;
		const double value = std::strtod(p, &end);
		// If end equals p, strtod read nothing. A character right behind the number, as in "1,2"
		// or "3px", rules out a vector as well.
		if (end == p || (*end && *end != ' ' && *end != '\t'))
			return false;
		nonFinite = nonFinite || !std::isfinite(value);
		p = end;
	}
}

// An expression of the dynamic parameters in which a number printed as "nan" or "inf" (either signed) stands as a
// word of its own: the proxies print their old settings into these texts, and the material system has no such
// literal, so the expression would not compile.
bool ExpressionHoldsNonFiniteNumber(const char* text)
{
	// A dollar sign belongs to a word, so "$nan" and "info" are passed over, while "-inf" and
	// "max(nan,1)" are caught because signs and brackets separate words. The cast is needed since
	// isalnum is undefined for negative char values.
	const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
	for (const char* p = text ? text : ""; *p;)
	{
		if (!isWordChar(*p))
		{
			++p;
			continue;
		}
		const char* start = p;
		while (isWordChar(*p))
			++p;
		const std::size_t length = std::size_t(p - start);
		if (length == 3 && (Z_strnicmp_fast(start, "nan", 3) == 0 || Z_strnicmp_fast(start, "inf", 3) == 0))
			return true;
	}
	return false;
}

// The new material would carry such a value silently: every one is named with the file it came from. The old
// material under legacy_import is the file's own text and is not looked at.
void WarnNonFiniteValues(KeyValues* block, const char* oldPath, bool topLevel, bool expressions = false)
{
	for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (key->GetDataType() == KeyValues::TYPE_NONE)
		{
			// The expression test reaches just the direct children of a top-level DynamicParams
			// block, as the flag is not handed on to deeper blocks. A block called legacy_import
			// further down is searched like any other.
			if (!(topLevel && Is(key->GetName(), "legacy_import")))
				WarnNonFiniteValues(key, oldPath, false, topLevel && Is(key->GetName(), "DynamicParams"));
			continue;
		}
		// Stored floats are tested as numbers: their text has no brackets, so HoldsNonFiniteNumber
		// would let them through.
		const bool isFloat = key->GetDataType() == KeyValues::TYPE_FLOAT;
		if (isFloat ? std::isfinite(key->GetFloat())
		            : !HoldsNonFiniteNumber(key->GetString()) &&
		                  !(expressions && ExpressionHoldsNonFiniteNumber(key->GetString())))
			continue;
		Log_Warning(LOG_ZMTTOZMAT,
		            "ConvertZMTtoZMAT: \"%s\" gets %s \"%s\", which is not a finite number: a value of the old "
		            "material is not a number or out of range\n",
		            CDisplayPath(oldPath).Get(), key->GetName(), key->GetString());
	}
}

void Tally(std::map<std::string, int>& table, const char* shader)
{
	// A null name is counted under the empty string. A name seen for the first time starts at 0,
	// so its first count is 1.
	++table[shader ? shader : ""];
}

// What a row of the shader table does besides its populate step.
enum ShaderBranch_t
{
	BRANCH_NONE,
	BRANCH_UI,
	BRANCH_COLORCORRECTION,
	BRANCH_MODULATE_2X,
	BRANCH_COLOR_MAP,
	BRANCH_TOOLS_SPRITE,
	BRANCH_SPRITE_ENTITY,
	BRANCH_ERROR,
	BRANCH_POPULATE, // the populate function the row names
};

// One row ties a new shader name to the work it needs: the branch to run, the conditions under
// which the row applies, and whether the common texture steps follow.
struct ShaderRow_t
{
	const char* m_pShader;
	const char* m_pOldShader; // the row applies only to this old shader, when given
	// Refers to the imported mod, as IsImportModBrix reports it. When it does not hold, the search
	// goes on past the row.
	bool m_bBrixOnly;
	ShaderBranch_t m_Branch;
	const char* m_pPopulate; // the populate function of a BRANCH_POPULATE row, looked up by this name
	// False leaves the textures to the branch alone: RunCommonTextureSteps is not called.
	bool m_bCommonSteps;
};

// First match wins; names compare case-blind. Rows without a match fall to "nothing, common steps".
constexpr ShaderRow_t kShaderTable[] = {
    {"refract.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_refract", false},
    {"ui.zfx", nullptr, false, BRANCH_UI, nullptr, true},
    {"colorcorrection.zfx", nullptr, false, BRANCH_COLORCORRECTION, nullptr, false},
    {"gorm_infected.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_gorm_infected", true},
    {"projected_decal_modulate.zfx", nullptr, false, BRANCH_MODULATE_2X, nullptr, true},
    {"projected_decals.zfx", nullptr, false, BRANCH_COLOR_MAP, nullptr, true},
    {"brix_projected_decals.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_projected_decals_brix", false},
    {"tools_sprite.zfx", nullptr, false, BRANCH_TOOLS_SPRITE, nullptr, true},
    {"spriteentity.zfx", nullptr, false, BRANCH_SPRITE_ENTITY, nullptr, true},
    {"global_lit_simple.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_global_lit_simple", false},
    {"multiblend.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_multiblend", false},
    {"hero.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_hero", false},
    {"water_orra.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_water_orra", false},
    {"projected_orra.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_projected_orra", false},
    {"ice_surface_orra.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_ice_surface_orra", false},
    {"brix_lightmappedgeneric.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_lightmappedgeneric_brix", false},
    {"brix_lightmapped_4wayblend.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_lightmapped4wayblend_brix",
     false},
    {"vr_standard.zfx", "WorldVertexTransition", false, BRANCH_POPULATE,
     "PopulateSettings_WorldVertexTransition_VrStandard", true},
    {"vr_simple_2way_blend.zfx", "WorldVertexTransition", false, BRANCH_POPULATE,
     "PopulateSettings_WorldVertexTransition_vr_simple_2way_blend", true},
    {"brix_simple.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_simple_brix", false},
    {"brix_unlitgeneric.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_unlitgeneric_brix", false},
    {"brix_vertexlitgeneric.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_vertexlitgeneric_brix", false},
    {"brix_character.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_character_brix", false},
    {"brix_refract.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_refract", false},
    {"cables.zfx", nullptr, true, BRANCH_POPULATE, "PopulateSettings_cables", false},
    {"simple.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_simple", false},
    {"brix_water.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_water_brix", false},
    {"brix_decalmodulate.zfx", nullptr, false, BRANCH_POPULATE, "PopulateSettings_decalmodulate_brix", false},
    {"error.zfx", nullptr, false, BRANCH_ERROR, nullptr, false},
};
// The answer for names that have no row, such as "generic.zfx": no branch, then the common steps.
constexpr ShaderRow_t kDefaultRow = {"", nullptr, false, BRANCH_NONE, nullptr, true};

// A condition that does not hold passes over the row without ending the search. "cables.zfx"
// outside a brix import therefore ends at kDefaultRow and gets the common steps. The returned rows
// are constants, so the reference stays valid.
const ShaderRow_t& FindShaderRow(const char* shader, const char* oldShader, bool brix)
{
	for (const ShaderRow_t& row : kShaderTable)
	{
		if (!Is(row.m_pShader, shader))
			continue;
		if (row.m_pOldShader && !Is(row.m_pOldShader, oldShader))
			continue;
		if (row.m_bBrixOnly && !brix)
			continue;
		return row;
	}
	return kDefaultRow;
}

// The old "$spriteorientation" names in the order of their F_ORIENTATION values.
constexpr const char* kSpriteOrientations[] = {"vp_parallel_upright", "facing_upright", "vp_parallel", "oriented",
                                               "vp_parallel_oriented"};

void RunColorCorrection(KeyValues* newMaterial, KeyValues* oldMaterial, const MaterialSubrect_t& subrect)
{
	if (GetMaterialKeyBool(oldMaterial, "$nosrgb", false))
		newMaterial->SetInt("F_DISABLE_SRGB", 1);
	const char* warp = FindMaterialKeyString(oldMaterial, "$COLORWARP");
	// A name of one character counts as no texture, and the blend factor is then not written
	// either.
	if (!warp || std::strlen(warp) <= 1)
		return;
	newMaterial->SetFloat("g_flColorWarpBlendFactor", GetMaterialKeyFloat(oldMaterial, "$COLORWARPBLENDFACTOR", 1.0f));
	std::string name(warp);
	// The characters are edited in place, so the string's own length is taken again from the
	// terminating zero afterwards, in case the text became shorter.
	NormalizeImportPath(name.data());
	name.resize(std::strlen(name.c_str()));
	// After a failure the branch still counts as run, because this function returns nothing.
	if (!ProcessTexture(name.c_str(), newMaterial, "_colorwarp3D", "TextureColorWarp3D",
	                    PTF_KEEP_ALPHA | PTF_VOLUME_SLICES, PTC_NONE, subrect, "_colorwarp", ""))
		Log_Warning(LOG_ZMTTOZMAT,
		            "\tPopulateSettings_colorcorrection(6795): ERROR converting '%s' by calling ProcessTexture()!\n",
		            name.c_str());
}

// The two failures are kept apart because they end differently: a failed populate step still gives
// a tree, with the error shader in it, while an unavailable one gives none.
enum BranchOutcome_t
{
	BRANCH_RAN,
	BRANCH_POPULATE_FAILED, // the material takes the error shader
	BRANCH_UNAVAILABLE,     // this program cannot convert it: nothing is written
};

BranchOutcome_t RunPopulate(const ShaderRow_t& row, const MaterialPopulateArgs_t& args)
{
	// Rows hold a name, not a pointer, so a name that no populate table holds shows up only here,
	// when a material of that shader is converted.
	const MaterialPopulateFn_t populate = FindMaterialPopulateFunction(row.m_pPopulate);
	if (!populate)
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
		                  "ConvertZMTtoZMAT: cannot convert \"%s\": shader %s needs %s, which is not part of this "
		                  "program yet\n",
		                  CDisplayPath(args.m_pOldPath).Get(), row.m_pShader, row.m_pPopulate);
		return BRANCH_UNAVAILABLE;
	}
	if (populate(args))
		return BRANCH_RAN;
	// Replaces the Shader value set before the branch ran. The tree stays usable and goes back to
	// the caller along with a false result.
	args.m_pNewMaterial->SetString("Shader", kErrorShader);
	args.m_pNewMaterial->SetString("g_vErrorColorTint", kMagentaTint);
	return BRANCH_POPULATE_FAILED;
}

// Runs the branch of row.
BranchOutcome_t RunShaderBranch(const ShaderRow_t& row, const MaterialPopulateArgs_t& args)
{
	KeyValues* newMaterial = args.m_pNewMaterial;
	KeyValues* oldMaterial = args.m_pOldMaterial;
	const MaterialSubrect_t& subrect = args.m_Subrect;
	switch (row.m_Branch)
	{
	case BRANCH_NONE:
		break;
	case BRANCH_UI:
		newMaterial->SetInt("F_STENCIL_MASKING", 1);
		break;
	case BRANCH_COLORCORRECTION:
		RunColorCorrection(newMaterial, oldMaterial, subrect);
		break;
	case BRANCH_MODULATE_2X:
		newMaterial->SetInt("F_MODULATE_2X", 1);
		break;
	case BRANCH_COLOR_MAP:
		newMaterial->SetInt("F_COLOR_MAP", 1);
		break;
	case BRANCH_TOOLS_SPRITE:
		newMaterial->SetInt("F_ALPHA_TEST", 2);
		newMaterial->SetInt("F_PER_POINT_SIZE", 0);
		newMaterial->SetInt("F_TEXTURED", 1);
		newMaterial->SetInt("F_WORLD_SPACE_SIZE", 1);
		newMaterial->SetInt("F_BORDER", 0);
		newMaterial->SetInt("F_CULL_LARGER_THAN_BOX", 0);
		newMaterial->SetFloat("g_flAlphaTestReference", 0.3f);
		newMaterial->SetFloat("g_flUniformPointSize", 32.0f);
		break;
	case BRANCH_SPRITE_ENTITY:
	{
		const char* orientation = FindMaterialKeyString(oldMaterial, "$spriteorientation");
		// The index of the matching name is the value: "vp_parallel" gives 2. An unknown or absent
		// orientation leaves F_ORIENTATION unset. The bound must equal the number of names in
		// kSpriteOrientations.
		for (int value = 0; orientation && value < 5; ++value)
		{
			if (Is(orientation, kSpriteOrientations[value]))
			{
				newMaterial->SetInt("F_ORIENTATION", value);
				break;
			}
		}
		break;
	}
	case BRANCH_ERROR:
		newMaterial->SetString("g_vErrorColorTint", kCyanTint);
		// A material that shows this texture is meant not to be seen, so it also gets the nodraw
		// attribute besides the error tint.
		if (Is(GetMaterialKeyString(oldMaterial, "$basetexture", ""), "models/development/invisibletexture"))
			newMaterial->AddKey("Attributes")->SetString("mapbuilder.nodraw", "1");
		break;
	// The one branch whose outcome can differ from BRANCH_RAN.
	case BRANCH_POPULATE:
		return RunPopulate(row, args);
	}
	return BRANCH_RAN;
}

// The common texture steps; false when the material is skipped (render-target base texture).
bool RunCommonTextureSteps(const char* oldPath, KeyValues* newMaterial, KeyValues* oldMaterial,
                           const MaterialSubrect_t& subrect)
{
	std::string base;
	if (!RunBaseTextureStep(base, newMaterial, oldMaterial, subrect, oldPath))
		return false;
	// The later steps take null for "no base texture". The pointer refers to the text of base,
	// which must not change until they are done.
	const char* baseName = base.empty() ? nullptr : base.c_str();
	const bool alphaTest = PopulateAlphaTest(newMaterial, oldMaterial, baseName, subrect);
	// Alpha test wins: once it applies, translucency is not tried. At most one of the two flags is
	// therefore true when PopulateSpecular gets them.
	const bool translucent = !alphaTest && PopulateTranslucency(newMaterial, oldMaterial, baseName, subrect);
	PopulateSelfIllum(newMaterial, oldMaterial, baseName, subrect);
	if (GetMaterialKeyBool(oldMaterial, "$additive", false))
		newMaterial->SetInt("F_ADDITIVE", 1);
	// Has to come before the specular step, which takes the normal map's name as an input.
	const char* bump = PopulateNormalMap(newMaterial, oldMaterial, subrect);
	if (bump)
		newMaterial->SetInt("F_NORMAL_MAP", 1);
	PopulateSpecular(newMaterial, oldMaterial, baseName, bump, translucent, alphaTest, subrect);
	return true;
}

void AddSurfaceProperties(KeyValues* newMaterial, KeyValues* oldMaterial)
{
	const char* surface = FindMaterialKeyString(oldMaterial, "$surfaceprop");
	if (!surface)
		return;
	// Created only once a first surface property is known, so other materials get no empty block.
	KeyValues* system = newMaterial->CreateNewKey("SystemAttributes");
	system->SetString("PhysicsSurfaceProperties", surface);
	constexpr const char* kMore[][2] = {{"$surfaceprop2", "PhysicsSurfaceProperties2"},
	                                    {"$surfaceprop3", "PhysicsSurfaceProperties3"},
	                                    {"$surfaceprop4", "PhysicsSurfaceProperties4"}};
	for (const auto& more : kMore)
	{
		const char* value = FindMaterialKeyString(oldMaterial, more[0]);
		// Stops at the first gap: without $surfaceprop2, a $surfaceprop3 is ignored even if the
		// material has one.
		if (!value)
			break;
		system->SetString(more[1], value);
	}
}
} // namespace

// Returns the live table, not a copy: it goes on counting, and ResetMaterialConversionState
// empties it.
const std::map<std::string, int>& UnknownShaderTable()
{
	return State().m_UnknownShaders;
}
const std::map<std::string, int>& ShaderUseTable()
{
	return State().m_ShaderUse;
}

void ResetMaterialConversionState()
{
	ConversionState_t& state = State();
	state.m_UnknownShaders.clear();
	state.m_ShaderUse.clear();
	if (state.m_pWhitelist)
		state.m_pWhitelist->deleteThis();
	// Null is what makes the next LoadWhitelist read the file again.
	state.m_pWhitelist = nullptr;
	state.m_WhitelistIndex.clear();
	FreeMorphList();
	FreeMaterialProcessingSettingsFile();
	ResetMaterialProcessingSettings(GetMaterialProcessingSettings());
}

bool IsMaterialConverted(const char* oldPath)
{
	return oldPath && GetMaterialCache().Contains(oldPath, true);
}

// Gives the shader listed for a material, or null if none is. A null path loads the list and
// nothing more. The returned text belongs to the whitelist tree, so it is valid until
// ResetMaterialConversionState.
const char* LoadWhitelist(const char* oldPath)
{
	ConversionState_t& state = State();
	if (!state.m_pWhitelist)
	{
		state.m_pWhitelist = new KeyValues("whitelist");
		if (!g_pFullFileSystem || !state.m_pWhitelist->LoadFromFile(g_pFullFileSystem, kWhitelistFile, "GAME"))
		{
			Log_Warning(LOG_ZMTTOZMAT, "LoadWhitelist: can't open \"%s\" in path \"%s\"\n", kWhitelistFile,
			            SearchPathText("GAME").c_str());
			state.m_pWhitelist->deleteThis();
			// An empty tree takes the place of the missing list, so the file is not tried again
			// and the warning is not repeated for later materials.
			state.m_pWhitelist = new KeyValues("whitelist");
		}
		// Lists written on either system name the same file with either separator; the first key of a name wins.
		state.m_WhitelistIndex.clear();
		// Keys with children are left out of the index, as they hold no shader name of their own.
		for (KeyValues* key = state.m_pWhitelist->GetFirstSubKey(); key; key = key->GetNextKey())
			if (!key->GetFirstSubKey())
				state.m_WhitelistIndex.emplace(WhitelistForm(key->GetName()), key->GetString());
	}
	if (!oldPath)
		return nullptr;
	// Both sides go through WhitelistForm, so a question for "materials/A.zmt" finds an entry
	// written "MATERIALS\a.zmt".
	const auto found = state.m_WhitelistIndex.find(WhitelistForm(oldPath));
	return found == state.m_WhitelistIndex.end() ? nullptr : found->second;
}

// Chooses the new shader in a fixed order: the whitelist, the rules for the name GetQuarn2ModName
// gives, then the general rules. Null tells the caller to skip the material, while kErrorShader
// has it converted with the error shader. Order matters throughout, as the first rule that fits
// returns.
const char* GetQuarn2ShaderName(const char* oldPath, KeyValues* oldMaterial, bool uiMaterial)
{
	if (!oldMaterial)
		return nullptr;
	if (const char* listed = LoadWhitelist(oldPath))
	{
		Log_Msg(LOG_ZMTTOZMAT, "%s was found in zmttozmat_whitelist.\n", CDisplayPath(oldPath).Get());
		return listed;
	}
	const char* shader = oldMaterial->GetName();
	auto ui = [&]
	{
		Log_Msg(LOG_ZMTTOZMAT, "%s converted to zgui shader.\n", CDisplayPath(oldPath).Get());
		return "ui.zfx";
	};
	if (GameNameHas("brix"))
	{
		// Tested before uiMaterial, so a sprite card is skipped even when a UI material was asked
		// for.
		if (Is(shader, "spritecard"))
			return nullptr;
		if (uiMaterial)
			return ui();
		if (Is(shader, "LightmappedGeneric"))
		{
			KeyValues* block = GetQuarn1ImportBlock();
			// A decal is projected unless the import block turns on createStaticOverlays. Without
			// a block the setting counts as 0, so the decal is projected.
			const bool decalShader = GetMaterialKeyBool(oldMaterial, "$decal", false) &&
			                         (!block || block->GetInt("createStaticOverlays", 0) == 0);
			return decalShader ? "brix_projected_decals.zfx" : "brix_lightmappedgeneric.zfx";
		}
		// A row with a null shader is still a match and means "skip". A shader that is absent from
		// the table gets the error shader instead, so removing such a row changes the outcome.
		constexpr const char* kBrix[][2] = {{"VertexLitGeneric", "brix_vertexlitgeneric.zfx"},
		                                    {"Lightmapped_4WayBlend", "brix_lightmapped_4wayblend.zfx"},
		                                    {"UnlitGeneric", "brix_unlitgeneric.zfx"},
		                                    {"WorldVertexTransition", "brix_lightmappedgeneric.zfx"},
		                                    {"Refract", "brix_refract.zfx"},
		                                    {"UnlitTwoTexture", "brix_unlitgeneric.zfx"},
		                                    {"Modulate", "brix_unlitgeneric.zfx"},
		                                    {"Character", "brix_character.zfx"},
		                                    {"SplineRope", "cables.zfx"},
		                                    {"DecalModulate", "brix_decalmodulate.zfx"},
		                                    {"Water", "brix_water.zfx"},
		                                    {"WeaponDecal", nullptr},
		                                    {"patch", nullptr},
		                                    {"customcharacter", nullptr},
		                                    {"customweapon", nullptr},
		                                    {"Sprite", "spritecard.zfx"}};
		for (const auto& row : kBrix)
		{
			if (Is(shader, row[0]))
				return row[1];
		}
		return kErrorShader;
	}
	if (GameNameHas("orra"))
	{
		// This table is searched before uiMaterial is looked at, the reverse of the brix rules: a
		// UI material whose old shader is Refract still becomes refract.zfx.
		constexpr const char* kOrra[][2] = {{"spritecard", nullptr},
		                                    {"GlobalLitSimple", "global_lit_simple.zfx"},
		                                    {"Multiblend", "multiblend.zfx"},
		                                    {"CustomHero", "hero.zfx"},
		                                    {"Water", "water_orra.zfx"},
		                                    {"Projected", "projected_orra.zfx"},
		                                    {"IceSurface", "ice_surface_orra.zfx"},
		                                    {"Refract", "refract.zfx"}};
		for (const auto& row : kOrra)
		{
			if (Is(shader, row[0]))
				return row[1];
		}
		if (uiMaterial)
			return ui();
		// With the skip switch on, an unknown shader is dropped here already, before a new tree is
		// built for it.
		if (Is(shader, "VertexLitGeneric") || SkipErrorMaterials())
			return nullptr;
		Log_Warning(LOG_ZMTTOZMAT, "\tFailed to find a quarn2 shader name to use for %s! Importing %s as error.zfx!\n",
		            shader, CDisplayPath(oldPath).Get());
		return kErrorShader;
	}
	// The one rule for this name; its other shaders go through the general rules below.
	if (GameNameHas("wem") && Is(shader, "WorldVertexTransition"))
		return "vr_simple_2way_blend.zfx";
	if (Is(shader, "spritecard"))
		return nullptr;
	if (Is(shader, "refract"))
		return "refract.zfx";
	// Stands after spritecard and refract, which keep their own treatment even when a UI material
	// was asked for, and before the remaining rules, which it overrides.
	if (uiMaterial)
		return ui();
	if (Is(shader, "infected"))
		return "gorm_infected.zfx";
	if (Is(shader, "DecalModulate"))
		return "projected_decals.zfx";
	// The 16 is the length of "materials\editor". BackslashPath comes first so that
	// "materials/editor/icon.zmt" matches as well. The test is on the prefix alone, so
	// "materials\editor2\icon.zmt" also gives tools_sprite.zfx.
	if (Is(shader, "Sprite"))
		return Z_strnicmp_fast(BackslashPath(oldPath).c_str(), "materials\\editor", 16) == 0 ? "tools_sprite.zfx"
		                                                                                     : "spriteentity.zfx";
	if (Is(shader, "WorldVertexTransition"))
	{
		KeyValues* gameInfo = GetQuarn2GameInfo();
		KeyValues* system = gameInfo ? gameInfo->FindKey("MaterialSystem2") : nullptr;
		KeyValues* modes = system ? system->FindKey("RenderModes") : nullptr;
		// One value spelled exactly "VrForward" under RenderModes is enough, whatever its key is
		// called. A missing level on the way there yields null, so the loop does not run and
		// generic.zfx is the answer.
		for (KeyValues* mode = modes ? modes->GetFirstSubKey() : nullptr; mode; mode = mode->GetNextKey())
		{
			if (!mode->GetFirstSubKey() && std::strcmp(mode->GetString(), "VrForward") == 0)
				return "vr_simple.zfx";
		}
		return "generic.zfx";
	}
	if (Is(shader, "water"))
		return "generic.zfx";
	if (Is(shader, "sky"))
		return "sky.zfx";
	if (Is(shader, "shadow") || Is(shader, "cable"))
		return nullptr;
	// Shaders no rule above has named end here, LightmappedGeneric and VertexLitGeneric among
	// them, and $decal alone decides between the two results.
	return GetMaterialKeyBool(oldMaterial, "$decal", false) ? "projected_decals.zfx" : "generic.zfx";
}

// Resolves a patch by loading the file it includes and laying the insert section over it. It takes
// ownership of material: the tree comes back as it was, or is freed and replaced by the included
// one, or is freed and null returned. The included file is not itself resolved if it is a patch.
KeyValues* ProcessIncludes(KeyValues* material)
{
	if (!material || !Is(material->GetName(), "patch"))
		return material;
	KeyValues* includeKey = material->FindKey("include");
	if (!includeKey || includeKey->GetFirstSubKey())
	{
		Log_Warning(LOG_ZMTTOZMAT, "Missing include key in patch zmt\n");
		material->deleteThis();
		return nullptr;
	}
	const std::string include = includeKey->GetString();
	KeyValues* loaded = LoadNamedMaterial(include.c_str(), "ProcessIncludes");
	if (!loaded)
	{
		material->deleteThis();
		return nullptr;
	}
	// An empty block is an insert section with nothing in it; a value of that name is none.
	if (KeyValues* insert = material->FindKey("insert"); insert && insert->GetDataType() == KeyValues::TYPE_NONE)
	{
		CTopLevelKeys targets(loaded);
		// An inserted key overwrites the included one or is added. If the included file has $alpha
		// 1 and the patch inserts $alpha 0.5, the result has 0.5. The switch keeps the type of the
		// inserted value.
		for (KeyValues* key = insert->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			switch (key->GetDataType())
			{
			case KeyValues::TYPE_STRING:
				// With a null key name the value is set on the found key itself, not on a child of
				// it.
				targets.Find(key->GetName())->SetString(nullptr, key->GetString());
				break;
			case KeyValues::TYPE_INT:
				targets.Find(key->GetName())->SetInt(nullptr, key->GetInt());
				break;
			case KeyValues::TYPE_FLOAT:
				targets.Find(key->GetName())->SetFloat(nullptr, key->GetFloat());
				break;
			case KeyValues::TYPE_COLOR:
				targets.Find(key->GetName())->SetColor(nullptr, key->GetColor());
				break;
			default:
				Log_Warning(LOG_ZMTTOZMAT, "Unsupported key type\n");
				break;
			}
		}
	}
	else
		Log_Warning(LOG_ZMTTOZMAT, "Missing insert section in patch zmt\n");
	// Freed only now, because the loop above still reads the inserted values from it.
	material->deleteThis();
	return loaded;
}

// Replaces a subrect by the material it cuts from and reports the rectangle through subrect. Like
// ProcessIncludes it consumes material, so the caller goes on with the returned tree alone. The
// rectangle is reset first, so an ordinary material gets the default one.
KeyValues* ProcessSubrect(KeyValues* material, MaterialSubrect_t& subrect)
{
	subrect = MaterialSubrect_t();
	if (!material || !Is(material->GetName(), "subrect"))
		return material;
	// Read by the one key rule of the conversion: a key inside a block of the subrect counts as well.
	std::sscanf(GetMaterialKeyString(material, "$pos", ""), "%d %d", &subrect.x, &subrect.y);
	// Numbers that sscanf cannot read keep their values from the reset above, so a missing $size
	// leaves the default size.
	std::sscanf(GetMaterialKeyString(material, "$size", ""), "%d %d", &subrect.width, &subrect.height);
	// Copied, because the tree that holds the text is freed before the name is used for the last
	// time.
	const std::string named = GetMaterialKeyString(material, "$material", "");
	// A $material of "brick/wall" gives "materials/brick/wall.zmt" before normalising.
	std::string path = "materials/" + named + ".zmt";
	NormalizeImportPath(path.data());
	path.resize(std::strlen(path.c_str()));
	material->deleteThis();
	// The name must not leave the materials folder.
	return LoadNamedMaterial(IsEscapingRelativePath(named.c_str()) ? named.c_str() : path.c_str(), "ProcessSubrect");
}

MaterialPopulateFn_t FindMaterialPopulateFunction(const char* name)
{
	if (!name)
		return nullptr;
	// The brix table is searched first, so its entry wins if both tables hold the same name.
	for (std::span<const MaterialPopulateEntry_t> table : {BrixPopulateTable(), WorldPopulateTable()})
	{
		for (const MaterialPopulateEntry_t& entry : table)
		{
			if (Is(entry.m_pName, name))
				return entry.m_pFunction;
		}
	}
	return nullptr;
}

KeyValues* FindFallbackMaterial(KeyValues* material)
{
	// Looks in the first block inside the material, not among its top-level values. The material
	// itself is left untouched, and the caller owns the tree returned.
	KeyValues* block = material ? material->GetFirstTrueSubKey() : nullptr;
	KeyValues* key = block ? block->FindKey("$fallbackmaterial") : nullptr;
	if (!key || key->GetFirstSubKey())
		return nullptr;
	const std::string named = key->GetString();
	CBufferString path("materials\\");
	path.Append(named.c_str());
	path.SetExtension(".zmt");
	// An escaping name is passed on bare so that LoadNamedMaterial refuses it. Behind
	// "materials\", a name such as "..\x" would lead out of the materials folder yet stay within
	// the game folder.
	return LoadNamedMaterial(IsEscapingRelativePath(named.c_str()) ? named.c_str() : path.Get(),
	                         "FindFallbackMaterial");
}

namespace
{
// PopulateMaterialForShader without the cache entry: cacheable tells whether the material may enter the cache once
// it is written.
KeyValues* PopulateMaterial(const char* oldPath, KeyValues* oldMaterial, bool uiMaterial, bool morphSupported,
                            bool& result, bool* skipped, bool& cacheable)
{
	cacheable = false;
	// These defaults serve the early exits: a skipped material returns null with result still
	// true, a failed one returns null with result false.
	result = true;
	const bool brix = IsImportModBrix();
	auto skip = [&]
	{
		// The flag is set here and not cleared on other paths, so a caller has to clear it
		// beforehand, as ConvertZMTtoZMAT does.
		if (skipped)
			*skipped = true;
		return nullptr;
	};
	// A material that needs morph support is built again even when cached, since the earlier one
	// may lack F_MORPH_SUPPORTED.
	if (!morphSupported && GetMaterialCache().Contains(oldPath, true))
	{
		oldMaterial->deleteThis();
		return skip();
	}
	// ProcessIncludes takes over oldMaterial and may free it, so from here on only material may be
	// used. The patch is resolved before the subrect because the included file can itself be a
	// subrect.
	KeyValues* material = ProcessIncludes(oldMaterial);
	MaterialSubrect_t subrect;
	if (material)
		material = ProcessSubrect(material, subrect);
	if (!material)
	{
		// Its messages name what was missing.
		result = false;
		return nullptr;
	}
	KeyValues* fallback = FindFallbackMaterial(material);
	if (fallback)
		fallback = ProcessIncludes(fallback);

	// Points into material, so the messages below have to be printed before that tree is freed.
	const char* oldShader = material->GetName();
	const char* shaderName = GetQuarn2ShaderName(oldPath, material, uiMaterial);
	if (!shaderName)
	{
		if (Is(oldShader, "spritecard"))
			Log_Warning(LOG_ZMTTOZMAT,
			            "\tConvertZMTtoZMAT: Skipping importing material %s using qrn1 shader '%s'. Spritecard "
			            "materials are autoblacklisted.\n",
			            CDisplayPath(oldPath).Get(), oldShader);
		else if (Is(oldShader, "VertexLitGeneric") && GameNameHas("orra"))
			Log_Warning(LOG_ZMTTOZMAT,
			            "\tConvertZMTtoZMAT: Skipping importing material %s using qrn1 shader '%s'. VertexLitGeneric "
			            "materials are autoblacklisted for orra.\n",
			            CDisplayPath(oldPath).Get(), oldShader);
		else
		{
			Log_Warning(LOG_ZMTTOZMAT,
			            "\tConvertZMTtoZMAT: Skipping importing material %s using unknown qrn1 shader '%s'.\n",
			            CDisplayPath(oldPath).Get(), oldShader);
			// The two cases above are known exclusions and stay out of the count.
			Tally(State().m_UnknownShaders, oldShader);
		}
		if (fallback)
			fallback->deleteThis();
		material->deleteThis();
		return skip();
	}
	// A copy, because the tool step below can change the name, and the row has to be looked up by
	// the final one.
	std::string shader = shaderName;

	KeyValues* newMaterial = new KeyValues("Layer0");
	newMaterial->SetString("Shader", shader.c_str());
	KeyValues* attributes = nullptr;
	// A brix tool material gets generic.zfx whatever shader was chosen above. The attributes
	// pointer goes on to the branch through args, so a populate function can reach the same block.
	if (brix && PopulateToolsMaterialAttributes(newMaterial, material, subrect, &attributes))
	{
		shader = "generic.zfx";
		newMaterial->SetString("Shader", shader.c_str());
	}

	const ShaderRow_t& row = FindShaderRow(shader.c_str(), oldShader, brix);
	const MaterialPopulateArgs_t args{newMaterial, material, subrect, oldPath, fallback, &attributes};
	const BranchOutcome_t branch = RunShaderBranch(row, args);
	// The fallback tree is lent to the branch and goes away right after it, so a populate function
	// must not keep pointers into it.
	if (fallback)
		fallback->deleteThis();
	if (branch == BRANCH_POPULATE_FAILED)
		result = false;
	if (branch == BRANCH_UNAVAILABLE)
	{
		// The skipped flag stays unset, so the caller sees a failure and not a material left out
		// on purpose.
		result = false;
		newMaterial->deleteThis();
		material->deleteThis();
		return nullptr;
	}

	if (row.m_bCommonSteps && !RunCommonTextureSteps(oldPath, newMaterial, material, subrect))
	{
		newMaterial->deleteThis();
		material->deleteThis();
		return skip();
	}
	// A texture that could not be rebuilt switches the material to the error shader.
	if (Is(newMaterial->GetString("Shader", ""), kErrorShader) && !Is(shader.c_str(), kErrorShader))
		result = false;

	if (GetMaterialKeyBool(material, "$nocull", false))
		newMaterial->SetInt("F_RENDER_BACKFACES", 1);
	AddSurfaceProperties(newMaterial, material);
	if (morphSupported)
		newMaterial->SetInt("F_MORPH_SUPPORTED", 1);
	// Hands the old tree to the new one, which frees it from now on. The exits above still have to
	// free both trees themselves.
	newMaterial->CreateNewKey("legacy_import")->AddSubKey(material);

	// A material with the error shader stays out of the cache even if that shader was chosen by
	// name, so a later call tries it again. A missing Shader value counts as the error shader.
	cacheable = result && !Is(newMaterial->GetString("Shader", kErrorShader), kErrorShader);
	return newMaterial;
}
} // namespace

// Consumes oldMaterial and gives the caller ownership of the new tree, or null when the material
// was skipped or failed. The material is cached as soon as it is built, because the writing is up
// to the caller.
KeyValues* PopulateMaterialForShader(const char* oldPath, KeyValues* oldMaterial, bool uiMaterial, bool morphSupported,
                                     bool& result, bool* skipped)
{
	bool cacheable = false;
	KeyValues* newMaterial =
	    PopulateMaterial(oldPath, oldMaterial, uiMaterial, morphSupported, result, skipped, cacheable);
	if (cacheable)
		GetMaterialCache().AddFile(oldPath);
	return newMaterial;
}

// True without skip means that the material was converted; true with skip means there was nothing
// to do. False with skip means a command-line switch left it out. False alone is a failure, though
// a file can still have been written: a material that fell back to the error shader is saved and
// reported as failed.
bool ConvertZMTtoZMAT(CUtlString& newPath, const char* oldPath, bool uiMaterial, bool morphRequest, bool* skipped)
{
	bool skippedLocal = false;
	// A local stands in when the caller passes no flag, so the code below can write through the
	// reference without a test.
	bool& skip = skipped ? *skipped : skippedLocal;
	skip = false;
	newPath = "";
	if (!oldPath)
		return false;
	CBufferString generated;
	if (!GenerateQuarn2Filename(oldPath, ".zmat", generated))
		return false;
	// Set before the cache test, so the caller learns the new path of a skipped material too.
	newPath = generated.Get();
	// Spares loading the file. PopulateMaterial has a similar test of its own, for callers that
	// arrive with a loaded tree.
	if (!morphRequest && GetMaterialCache().Contains(oldPath, true))
	{
		skip = true;
		return true;
	}
	ProcessTextureBRIXKV(GetMaterialProcessingSettings());

	KeyValues* oldMaterial = LoadOldMaterial(oldPath);
	if (!oldMaterial)
	{
		Log_Warning(LOG_ZMTTOZMAT, "ConvertZMTtoZMAT: can't open \"%s\" in path \"%s\"\n", CDisplayPath(oldPath).Get(),
		            SearchPathText("IMPORT_GAME").c_str());
		return false;
	}
	if (HasSwitch("-shaderlist"))
	{
		// Only counts; nothing is converted under this switch. The name is the one in the file,
		// before includes are resolved, so a patch is counted as "patch" and not under the shader
		// it ends up with.
		Tally(State().m_ShaderUse, oldMaterial->GetName());
		oldMaterial->deleteThis();
		skip = true;
		return false;
	}
	// The old tree stays this function's to free: it goes just below for a sky and is passed on to
	// PopulateMaterial otherwise.
	const SkyConversionResult_t sky = ConvertZMTtoZSKY(newPath, oldPath, oldMaterial);
	if (sky != SKY_NOT_SKY)
	{
		oldMaterial->deleteThis();
		// The five faces after the first are written with it: skipped, and left out of the cache so that a sky
		// whose first face failed is tried again whole on the next run.
		if (sky == SKY_OTHER_FACE)
			skip = true;
		else if (sky == SKY_CONVERTED)
			GetMaterialCache().AddFile(oldPath);
		return sky != SKY_FAILED;
	}

	// Morph support also comes from the list that the end of this function extends, so a material
	// requested with morphs once keeps the flag when it is converted again without the request.
	const bool morphSupported = morphRequest || IsInMorphList(newPath.Get());
	bool result = false;
	bool cacheable = false;
	KeyValues* newMaterial =
	    PopulateMaterial(oldPath, oldMaterial, uiMaterial, morphSupported, result, &skip, cacheable);
	// PopulateMaterial has freed the old tree by now. The result is true for a skipped material,
	// with skip set through the pointer, and false for a failed one.
	if (!newMaterial)
		return result;
	// Tested on the finished tree, because a populate or texture step can switch to the error
	// shader after the name was chosen.
	if (SkipErrorMaterials() && Is(newMaterial->GetString("Shader", kErrorShader), kErrorShader))
	{
		Log_Warning(LOG_ZMTTOZMAT,
		            "ConvertZMTtoZMAT: Skipping import for \"%s\". It wound up with the error shader.\n\n",
		            CDisplayPath(oldPath).Get());
		newMaterial->deleteThis();
		skip = true;
		return false;
	}

	// Has to run before the tree is freed below. It warns and changes nothing, so the values are
	// written as they are.
	WarnNonFiniteValues(newMaterial, oldPath, true);
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	newMaterial->RecursiveSaveToFile(text, 0, true, false);
	// Frees the old material as well, which hangs under legacy_import.
	newMaterial->deleteThis();
	std::string fullPath;
	// Stays empty when the old file's full path is not found; the write then gets null for its
	// source.
	CBufferString origin;
	if (g_pFullFileSystem)
		g_pFullFileSystem->RelativePathToFullPath(oldPath, "IMPORT_GAME", origin);
	if (!GetExportContentWritePath(newPath.Get(), fullPath) ||
	    !WriteFileAndEditAddToPerforceSimple(fullPath.c_str(), "EXPORT_CONTENT", text,
	                                         origin.IsEmpty() ? nullptr : origin.Get()))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "ConvertZMTtoZMAT: could not write \"%s\" for \"%s\"\n",
		                  CDisplayPath(newPath.Get()).Get(), CDisplayPath(oldPath).Get());
		return false;
	}
	// Only a material that was written counts as converted.
	if (cacheable)
		GetMaterialCache().AddFile(oldPath);
	// Done after the write, so a failed write leaves no entry in the list.
	if (morphRequest)
		AddToMorphList(newPath.Get(), nullptr, true);
	return result;
}
