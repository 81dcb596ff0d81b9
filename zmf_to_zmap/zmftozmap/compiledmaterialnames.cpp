// Material naming of the map conversion: compiled-face names cleaned, new material paths, mapping sizes, and the
// old-material and new-material tests.
#include "compiledfaces.h"

#include <zmftozmap/zmftozmap.h>

#include <keyvalues3/resourcename.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/morphlist.h>
#include <resourcesystem/toolmaterialresources.h>
#include <toolrenderutils/toolmaterials.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <utility>

namespace
{
std::string LowerCase(std::string text)
{
	// The cast to unsigned char matters because std::tolower is undefined for negative values,
	// which a plain char above 127 can have.
	for (char& c : text)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return text;
}

// Removes every occurrence of part, letters in any case: the compiler writes these parts in the case the map
// text gave, which need not be the case of the map's file name.
void RemoveAllNoCase(std::string& text, const std::string& part)
{
	// An empty part would be found at position 0 forever while erasing nothing, so the loop below
	// would not end.
	if (part.empty())
		return;
	const std::string lowerPart = LowerCase(part);
	// The lowered copy has the same length as text, so an offset found in it is valid in both;
	// each erase must hit both strings to keep them aligned.
	std::string lower = LowerCase(text);
	size_t at;
	// Each search starts again from the front, so a part that forms when the pieces around an
	// erased one join is removed as well.
	while ((at = lower.find(lowerPart)) != std::string::npos)
	{
		text.erase(at, part.size());
		lower.erase(at, part.size());
	}
}

// The caches live for the run. Mapping sizes are keyed by the name without regard to case, legacy-water answers by
// the name as given.
std::unordered_map<std::string, std::pair<int, int>>& MappingSizeCache()
{
	// Allocated once and not deleted, so no destructor runs at exit while other static objects
	// might still use the map.
	static auto* s_pCache = new std::unordered_map<std::string, std::pair<int, int>>;
	return *s_pCache;
}

std::unordered_map<std::string, bool>& LegacyWaterCache()
{
	static auto* s_pCache = new std::unordered_map<std::string, bool>;
	return *s_pCache;
}

std::string OldMaterialFile(const char* name)
{
	return LowerCase(std::string("materials/") + (name ? name : "") + ".zmt");
}
} // namespace

// The position suffix goes first, then the folder, then the patch mark. With the current map
// "foo", "maps/foo/brick_wvt_patch_12_-3_64" becomes "maps/foo/brick_wvt_patch", then
// "brick_wvt_patch", then "brick". Null gives an empty name.
CUtlString CleanCompiledMaterialName(const char* name)
{
	std::string text = name ? name : "";

	// Back from the end over "_<digits>" groups, a "-" allowed in front of the digits.
	int groups = 0;
	size_t end = text.size();
	size_t cut = std::string::npos;
	while (groups < 3)
	{
		size_t pos = end;
		while (pos > 0 && std::isdigit(static_cast<unsigned char>(text[pos - 1])))
			--pos;
		if (pos == end)
			break;
		if (pos > 0 && text[pos - 1] == '-')
			--pos;
		if (pos == 0 || text[pos - 1] != '_')
			break;
		end = pos - 1;
		++groups;
		cut = end;
	}
	// Fewer than three groups leave the name whole: "brick_1_2" keeps its numbers. With four, as
	// in "brick_1_2_3_4", the last three go and "brick_1" remains.
	if (groups == 3)
		text.erase(cut);

	RemoveAllNoCase(text, std::string("maps/") + g_CurrentMapName.Get() + "/");
	RemoveAllNoCase(text, "_wvt_patch");
	return CUtlString(text.c_str());
}

CUtlString CZMFtoZMAP::GetNewMaterialPath(const char* oldMaterial)
{
	const char* name = oldMaterial ? oldMaterial : "";
	// Any name containing "toolsblack" gets the fixed material and returns before the old file is
	// recorded as referenced.
	if (Z_stristr_fast(name, "toolsblack"))
		return CUtlString("materials/dev/black_simple.zmat");

	const std::string oldFile = OldMaterialFile(name);
	m_ReferencedMaterialIndex.AddUnique(m_ReferencedMaterials, oldFile.c_str());

	// Drops the four characters of ".zmt", which OldMaterialFile always appends. "Brick/Wall (1)"
	// ends up as "materials/brick/wall__1_.zmat".
	std::string path = oldFile.substr(0, oldFile.size() - 4);
	for (char& c : path)
		if (c == ' ' || c == '(' || c == ')' || c == '\'' || c == '!')
			c = '_';
	path += ".zmat";
	return CUtlString(path.c_str());
}

bool CZMFtoZMAP::IsOldMaterialShader(const char* oldMaterial, const char* shader) const
{
	if (!g_pFullFileSystem || !shader)
		return false;
	KeyValues* material = new KeyValues("material");
	const bool loaded = material->LoadFromFile(g_pFullFileSystem, OldMaterialFile(oldMaterial).c_str(), "IMPORT_GAME");
	// The shader is the name of the file's root key, compared without regard to case; a file that
	// fails to load matches no shader.
	const bool matches = loaded && Z_stricmp_fast(material->GetName(), shader) == 0;
	material->deleteThis();
	return matches;
}

void GetMappingDimensionsForZMTCached(const char* material, float& invWidth, float& invHeight)
{
	const std::string name = material ? material : "";
	const std::string key = LowerCase(name);
	auto found = MappingSizeCache().find(key);
	if (found == MappingSizeCache().end())
	{
		const std::string path = std::string("materials/") + name + ".zmt";
		// These defaults are cached too when the file is missing, so later calls for that name
		// neither look for it nor warn again.
		int width = 16, height = 16;
		if (g_pFullFileSystem && g_pFullFileSystem->FileExists(path.c_str(), "IMPORT_GAME"))
			GetMappingDimensionsForZMT(path.c_str(), width, height);
		else
			Log_Warning(LOG_ZMFTOZMAP, "GetMappingDimensionsForZMTCached: can't open \"%s\"\n", path.c_str());
		found = MappingSizeCache().emplace(key, std::make_pair(width, height)).first;
	}
	// The cache holds the raw sizes and the lower bound is applied here, which avoids dividing by
	// zero. A width of 512 gives 1/512, a width of 0 gives 1.
	invWidth = 1.0f / static_cast<float>(found->second.first > 0 ? found->second.first : 1);
	invHeight = 1.0f / static_cast<float>(found->second.second > 0 ? found->second.second : 1);
}

bool IsLegacyWaterMaterial(const char* newMaterialPath)
{
	static const uint64 s_nMaterialType = ResourceTypeCodeFromExtension("zmat");
	CResourceNameTyped name;
	// Null and names of another resource type return here, before the cache, so they never add an
	// entry.
	if (!newMaterialPath || ResourceTypeCodeFromName(newMaterialPath) != s_nMaterialType ||
	    !name.SetName(newMaterialPath) || name.IsEmpty() || !name.IsOfType(s_nMaterialType))
		return false;
	const std::string key = newMaterialPath;
	auto found = LegacyWaterCache().find(key);
	if (found != LegacyWaterCache().end())
		return found->second;

	bool water = false;
	if (IToolMaterialResources* resources = GetToolMaterialResources())
	{
		CMaterialHandle handle;
		handle.Adopt(resources->FindOrBlockingLoad(name, "IsLegacyWaterMaterial"));
		water = GetMaterialBoolAttribute(handle, CUtlStringToken("mapbuilder.water"), false);
	}
	// False is stored as well, including when no material resources interface was available, and
	// stands until the caches are cleared.
	LegacyWaterCache().emplace(key, water);
	return water;
}

void ClearCompiledMaterialCaches()
{
	MappingSizeCache().clear();
	LegacyWaterCache().clear();
}
