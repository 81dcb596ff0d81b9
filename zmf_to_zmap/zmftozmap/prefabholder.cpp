// Maps that hold one prefab per map file (the top map of a converted map, the map of a converted manifest), with the
// sky and height fog of the old game's fog file for the maps of that game, and the texture descriptors of fog
// textures.
#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/prefabmaps.h>
#include <zmftozmap/zmftozmap.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <p4lib/p4file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/particlematerials.h>
#include <quarn1importlib/textureprocessing.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
struct ZmfFogFloatKey_t
{
	const char* m_pOldKey;
	const char* m_pWorldKey;
};

const ZmfFogFloatKey_t kZmfFogFloatKeys[] = {
	{"$FOG_HEIGHT_WORLD_SCALE", "HeightFogWorldScale"},
	{"$FOG_HEIGHT_ADJUSTMENT", "HeightFogAdjustment"},
	{"$FOG_HEIGHT_SCALE", "HeightFogScale"},
	{"$FOG_HEIGHT_SCALE_1", "HeightFogScale1"},
	{"$FOG_HEIGHT_SCALE_2", "HeightFogScale2"},
	{"$FOG_HEIGHT_DRAW_SCALE_1", "HeightFogDrawScale1"},
	{"$FOG_HEIGHT_DRAW_SCALE_2", "HeightFogDrawScale2"},
};

// A quoted DMX string: backslashes, quotes and line breaks as escape sequences, so a name cannot end the string.
std::string EscapeDmxString(const char* text)
{
	std::string out;
	for (const char* c = text; *c; ++c)
	{
		switch (*c)
		{
		case '\\': out += "\\\\"; break;
		case '"': out += "\\\""; break;
		case '\n': out += "\\n"; break;
		case '\r': out += "\\r"; break;
		default: out += *c; break;
		}
	}
	return out;
}

// Texture names of the fog file name files below the game's materials: a ".." part, a drive or a leading separator
// would reach elsewhere.
bool IsSafeFogTextureName(const char* name)
{
	return name && *name && !Z_IsAbsolutePath(name) && !std::strchr(name, ':') && !PathHasParentPart(name);
}

// The old game's fog file of a map: "...\game\...\materials\maps\<map>.txt" for "...\content\...\maps\<map>.<ext>";
// empty when the path has no maps folder.
std::string MakeFogFilePath(const char* oldFilePath)
{
	std::string path(oldFilePath ? oldFilePath : "");
	for (char& c : path)
	{
		if (c == '/')
			c = '\\';
	}
	const std::size_t lastSeparator = path.rfind('\\');
	const std::size_t dot = path.rfind('.');
	if (dot != std::string::npos && (lastSeparator == std::string::npos || dot > lastSeparator))
		path.erase(dot);
	const char* maps = Z_stristr_fast(path.c_str(), "maps\\");
	if (!maps)
		return std::string();
	const std::size_t at = std::size_t(maps - path.c_str());
	std::string before = path.substr(0, at);
	if (const char* content = Z_stristr_fast(before.c_str(), "content\\"))
		before.replace(std::size_t(content - before.c_str()), 8, "game\\");
	return before + "materials\\" + path.substr(at) + ".txt";
}

// Converts a fog texture and writes its descriptor; the world key names the old texture as a descriptor.
bool ConvertFogTexture(const char* oldTexture, CMapWorld* world, const char* worldKey, bool setAlways)
{
	if (!IsSafeFogTextureName(oldTexture))
	{
		Warning("Refusing fog texture \"%s\": it names a file outside the materials folder\n",
			oldTexture ? oldTexture : "");
		// Only the conversion reads and writes files; the mask key is the map's own text and is kept as it says.
		if (setAlways)
			world->SetKeyValue(worldKey, (std::string("materials/") + (oldTexture ? oldTexture : "") + ".ztex").c_str());
		return false;
	}
	KeyValues* scratch = new KeyValues("material");
	const bool converted =
		ProcessTexture(oldTexture, scratch, "", "dummyTexture", 0, 0, MaterialSubrect_t(), "", "") &&
		WriteTextureDescriptor(scratch->GetString("dummyTexture", ""));
	scratch->deleteThis();
	if (converted || setAlways)
		world->SetKeyValue(worldKey, (std::string("materials/") + oldTexture + ".ztex").c_str());
	return converted;
}

void ApplyOrraSkyAndFog(const char* oldFilePath, CMapWorld* world)
{
	world->SetKeyValue("skyname", "materials/skybox/sky_orrasky_01");
	bool allow = false;
	const std::string fogPath = MakeFogFilePath(oldFilePath);
	if (!fogPath.empty() && g_pFullFileSystem)
	{
		KeyValues* fog = new KeyValues("Fog");
		if (fog->LoadFromFile(g_pFullFileSystem, fogPath.c_str(), nullptr))
		{
			if (KeyValues* vars = fog->FindKey("FogVars"))
			{
				allow = true;
				char text[128];
				for (const ZmfFogFloatKey_t& key : kZmfFogFloatKeys)
				{
					// A fog number that is no number (NaN, an infinity) takes the default, as an absent key does.
					const float value = vars->GetFloat(key.m_pOldKey, 0.0f);
					std::snprintf(text, sizeof(text), "%g", std::isfinite(value) ? value : 0.0f);
					world->SetKeyValue(key.m_pWorldKey, text);
				}
				float a = 0, b = 0, c = 0, d = 0;
				// Four numbers, each a finite one: a scroll direction of no number is set no more than one of three.
				if (std::sscanf(vars->GetString("$FOG_HEIGHT_SCROLL", ""), "[%g %g %g %g]", &a, &b, &c, &d) == 4 &&
					std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d))
				{
					std::snprintf(text, sizeof(text), "%g %g %g", a, b, 0.0f);
					world->SetKeyValue("HeightFogScrollDir1", text);
					std::snprintf(text, sizeof(text), "%g %g %g", c, d, 0.0f);
					world->SetKeyValue("HeightFogScrollDir2", text);
				}
				if (vars->FindKey("$FOG_HEIGHT_TEXTURE"))
					ConvertFogTexture(vars->GetString("$FOG_HEIGHT_TEXTURE", ""), world, "HeightFogTexture", false);
				if (vars->FindKey("$FOG_TEXTURE"))
					ConvertFogTexture(vars->GetString("$FOG_TEXTURE", ""), world, "HeightFogMaskTexture", true);
			}
		}
		fog->deleteThis();
	}
	world->SetKeyValue("AllowHeightFog", allow ? "1" : "0");
}
} // namespace

bool WriteTextureDescriptor(const char* textureName)
{
	if (!IsSafeFogTextureName(textureName) || !g_pFullFileSystem)
	{
		Warning("Refusing texture descriptor for \"%s\": it names a file outside the content folder\n",
			textureName ? textureName : "");
		return false;
	}
	CBufferString folders;
	if (!g_pFullFileSystem->GetSearchPath("BASE_MOD_EXPORT_CONTENT", false, &folders, 1))
		return false;
	std::string relative(textureName);
	for (char& c : relative)
		c = c == '\\' ? '/' : Z_ToLowerAscii(c);
	const std::size_t slash = relative.rfind('/');
	const std::size_t dot = relative.rfind('.');
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		relative.erase(dot);
	relative += ".ztex";
	std::string folder(folders.Get());
	if (!folder.empty() && folder.back() != '/')
		folder += '/';
	const std::string path = folder + relative;

	const std::string text = ComposeTextureDescriptorText(EscapeDmxString(textureName).c_str(), 0);

	CP4File depotFile(path.c_str(), 0, -1);
	const int status = depotFile.GetStatus();
	if (status == 2)
		depotFile.OpenForEdit();
	std::error_code error;
	std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
	CUtlBuffer buffer;
	buffer.Put(text.data(), int(text.size()));
	if (!g_pFullFileSystem->WriteFile(path.c_str(), nullptr, buffer))
		return false;
	if (status != 1 && status != 2)
		depotFile.OpenForAdd();
	CheckIfIdenticalFileIsHigherInPath(path.c_str());
	return true;
}

bool WriteMapOfPrefabs(const char* oldFilePath, const char* newMapPath, const CUtlVector<CUtlString>& mapFiles,
	bool makeSelectionSets, int32 options)
{
	if (!newMapPath)
		return false;
	const bool undoWasOn = g_pDataModel->IsUndoEnabled();
	g_pDataModel->SetUndoEnabled(false);
	bool saved = false;
	auto doc = std::make_unique<CMapDoc>(nullptr, 1, 0);
	if (doc->NewMap(newMapPath) && doc->GetWorld())
	{
		CMapWorld* world = doc->GetWorld();
		for (const CUtlString& mapFile : mapFiles)
		{
			CMapPrefab* prefab = CreateMapPrefab(doc->GetFileId(), "", __FILE__, __LINE__);
			if (!prefab)
				continue;
			doc->AddObject(prefab, world);
			prefab->SetTargetMapPath(mapFile.Get());
			prefab->SetFixupEntityNames(false);
			if (makeSelectionSets && doc->GetRootElement())
			{
				CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
				CUtlString setName;
				GetMapFileBaseName(mapFile.Get(), &setName);
				if (CMapSelectionSet* set = manager->GetOrCreateSelectionSet(setName.Get(), nullptr))
				{
					CObjectSelectionSet one(prefab);
					set->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
				}
			}
		}
		if (options & ZMF_PREFABS_ORRA_SKY_AND_FOG)
			ApplyOrraSkyAndFog(oldFilePath, world);
		if (options & ZMF_PREFABS_ORRA_HEIGHT_FIELD)
			world->SetKeyValue("OptimizedHeightFieldName", "maps/orramapheightfielddata.bin");
		// Written as keyvalues2 text.
		saved = SaveMapDocumentFile(doc.get(), newMapPath, 1);
	}
	doc.reset();
	g_pDataModel->SetUndoEnabled(undoWasOn);
	return saved;
}
