// The detail grass of a converted map: with -forcegrasstile, the compiled map's detail sprites become terrain grass
// in the map's document.
#include <zmftozmap/detailgrassconversion.h>

#include "compiledgeometry.h"
#include "references.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/quarn1treeguard.h>
#include <zmftozmap/detailgrassimporter.h>
#include <zmftozmap/grassterrain.h>
#include <zmftozmap/grassterrainbuilder.h>
#include <zmftozmap/zmftozmap.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A null path becomes an empty string, and the helpers below test only for '/', so each caller
// passes its path through here first.
std::string DetailForwardSlashes(const char* path)
{
	std::string out(path ? path : "");
	for (char& c : out)
	{
		if (c == '\\')
			c = '/';
	}
	return out;
}

// Renames the first folder called from (letters in any case) to to; where it was, npos when there was none.
std::size_t ReplaceDetailFolder(std::string& path, const char* from, const char* to)
{
	const std::size_t length = std::strlen(from);
	// Adding the length to the position, rather than subtracting it from the size, keeps the test
	// right for a path shorter than the name, where an unsigned subtraction would wrap.
	for (std::size_t at = 0; at + length <= path.size(); ++at)
	{
		// Only whole folder names count: looking for "content" in "/contentold/content/maps"
		// passes over "contentold", because an 'o' follows the match instead of a slash or the
		// end.
		const bool starts = at == 0 || path[at - 1] == '/';
		const bool ends = at + length == path.size() || path[at + length] == '/';
		if (starts && ends && Z_strnicmp_fast(path.c_str() + at, from, int(length)) == 0)
		{
			path.replace(at, length, to);
			return at;
		}
	}
	return std::string::npos;
}

// Position of the first "maps" (letters in any case) in path, npos when none. With folderOnly, only a "maps" followed
// by a slash counts: an absolute path often holds the letters earlier ("/home/me/mapsrc/mod/content/maps/..."), and
// taking those would lose the maps folder behind them.
std::size_t FindDetailMaps(const std::string& path, bool folderOnly)
{
	for (const char* at = path.c_str(); (at = Z_stristr_fast(at, "maps")) != nullptr; ++at)
	{
		// A match has four letters, so at[4] is at worst the terminator and never lies past the
		// string.
		if (!folderOnly || at[4] == '/')
			return std::size_t(at - path.c_str());
	}
	return std::string::npos;
}

void StripDetailExtension(std::string& path)
{
	// A dot before the last slash belongs to a folder: "maps/v1.2/hill" stays whole, while
	// "maps/v1.2/hill.zmf" loses ".zmf".
	const std::size_t slash = path.rfind('/');
	const std::size_t dot = path.rfind('.');
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		path.erase(dot);
}
} // namespace

// "d:\mod\content\maps\hill.zmf" gives "d:/mod/game/maps/hill.bsp". A path without a content
// folder keeps its folders and changes only its extension.
CUtlString MakeDetailCompiledMapPath(const char* mapPath)
{
	std::string path = DetailForwardSlashes(mapPath);
	ReplaceDetailFolder(path, "content", "game");
	StripDetailExtension(path);
	path += ".bsp";
	return CUtlString(path.c_str());
}

// "/mod/content/maps/town/hill.zmf" gives "materials/grass/town/hill"; a path without a maps
// folder gives plain "materials/grass".
CUtlString MakeDetailGrassFolder(const char* mapPath)
{
	std::string folder = "materials/grass";
	const std::string path = DetailForwardSlashes(mapPath);
	const std::size_t maps = FindDetailMaps(path, true);
	if (maps != std::string::npos)
	{
		// Skipping the four letters leaves the slash at the front, so the rest can be appended
		// without adding one.
		std::string rest = path.substr(maps + 4);
		StripDetailExtension(rest);
		folder += rest;
	}
	return CUtlString(folder.c_str());
}

// Reads the detail material from the game tree and turns its two bitmap names into .psd paths in
// the content tree. True means that both names were present and accepted, not that the bitmap
// files exist.
bool FindDetailBitmapPaths(const char* mapPath, const char* detailMaterial, CUtlString& typePath,
	CUtlString& tintPath)
{
	// Cleared before any return, since ConvertDetailToGrassTerrain ignores the result and looks at
	// whether the paths are empty.
	typePath.Set("");
	tintPath.Set("");
	std::string root = DetailForwardSlashes(mapPath);
	std::size_t maps = FindDetailMaps(root, true);
	if (maps == std::string::npos)
		maps = FindDetailMaps(root, false);
	if (maps == std::string::npos || !detailMaterial || !detailMaterial[0])
		return false;
	// "/mod/content/maps/hill.zmf" is cut to "/mod/content/" and then becomes "/mod/game/", with
	// renamed at 5. The slash left at the end is why the folder names below are appended directly.
	root.erase(maps);
	const std::size_t renamed = ReplaceDetailFolder(root, "content", "game");
	CBufferString materialPath;
	if (!JoinPathBelowRoot((root + "materials").c_str(), (std::string(detailMaterial) + ".zmt").c_str(), '/',
			materialPath))
		return false;
	// Allocated on the heap and released by deleteThis below, so no return may be added between
	// the two.
	KeyValues* material = new KeyValues("material");
	bool found = false;
	if (material->LoadFromFile(g_pFullFileSystem, materialPath.Get(), nullptr))
	{
		// The bitmaps lie in the content tree: the folder renamed above goes back, not an earlier one that happens
		// to be called game.
		if (renamed != std::string::npos)
			root.replace(renamed, std::strlen("game"), "content");
		else
			ReplaceDetailFolder(root, "game", "content");
		const CUtlString tint(material->GetString("$worldspacetint"));
		const CUtlString type(material->GetString("$worldspacetype"));
		if (!tint.IsEmpty() && !type.IsEmpty())
		{
			// Both names are checked before either path is set, so one refused name leaves both
			// empty.
			if (!IsRefusedMapDataPath(tint.Get()) && !IsRefusedMapDataPath(type.Get()))
			{
				typePath.Set((root + "materialsrc/" + DetailForwardSlashes(type.Get()) + ".psd").c_str());
				tintPath.Set((root + "materialsrc/" + DetailForwardSlashes(tint.Get()) + ".psd").c_str());
				found = true;
			}
			else
			{
				Log_Warning(LOG_ZMFTOZMAP, "Refusing the grass bitmaps of %s: a name leaves the folder materialsrc\n",
					CDisplayPath(materialPath.Get()).Get());
			}
		}
	}
	material->deleteThis();
	return found;
}

void CZMFtoZMAP::ConvertDetailToGrassTerrain(const char* mapPath)
{
	if (m_bReferencedMap || !mapPath)
		return;
	if (!ShouldMergeInstances())
	{
		Warning("ConvertDetailToGrassTerrain only works with merged instances.\n");
		return;
	}
	if (!ShouldForceGrassTile())
		return;
	// Without the import block or its setting, only a detail lump that is already loaded gets
	// converted.
	KeyValues* importBlock = GetQuarn1ImportBlock();
	const bool loadDetailData = importBlock && importBlock->GetInt("loadBSPDetailData", 0) != 0;
	const void* data = nullptr;
	int32 size = 0;
	bool found = FindCompiledDetailLump(&data, &size);
	bool loadedHere = false;
	// If a compiled map with game lumps is loaded but has no detail lump, no file is read, because
	// loading one would first unload that map.
	if (!found && loadDetailData &&
		CompiledMapReader::FirstGameLumpHandle() == CompiledMapReader::InvalidGameLumpHandle())
	{
		const CUtlString compiledMap = MakeDetailCompiledMapPath(mapPath);
		if (g_pFullFileSystem && g_pFullFileSystem->FileExists(compiledMap.Get()))
		{
			// Only the old mod's own compiled maps are read, wherever the map file came from.
			if (!IsPathInQuarn1Tree(compiledMap.Get()))
			{
				Log_Warning(LOG_ZMFTOZMAP, "Refusing compiled map %s: it lies outside the old mod's trees\n",
					CDisplayPath(compiledMap.Get()).Get());
				return;
			}
			Msg(">>> Reading bsp from path %s\n", compiledMap.Get());
			CompiledMapReader::UnloadCompiledMap();
			CompiledMapReader::LoadCompiledMapFile(compiledMap.Get());
			found = FindCompiledDetailLump(&data, &size);
			if (!found || size < kDetailGrassMinLumpBytes)
			{
				CompiledMapReader::UnloadCompiledMap();
				return;
			}
			// From here on each way out must unload the map; one that was loaded before this call
			// is left alone.
			loadedHere = true;
		}
	}
	if (!found || !data || size < kDetailGrassMinLumpBytes)
	{
		// The size of a lump loaded here was checked above, so only a null data pointer can bring
		// such a map to this point.
		if (loadedHere)
			CompiledMapReader::UnloadCompiledMap();
		return;
	}

	// The bitmaps are optional: with empty paths the importer thins out no sprites, keeps their
	// own atlas cells and tints them white.
	CUtlString typePath, tintPath;
	if (m_pDoc && m_pDoc->GetWorld())
	{
		const char* detailMaterial = m_pDoc->GetWorld()->GetKeyValue("detailmaterial");
		if (detailMaterial && detailMaterial[0] && IsRefusedMapDataPath(detailMaterial))
			Log_Warning(LOG_ZMFTOZMAP,
				"Refused the path \"%s\" of key \"detailmaterial\" on the world: paths must stay inside the content "
				"tree.\n",
				detailMaterial);
		else if (detailMaterial && detailMaterial[0])
			FindDetailBitmapPaths(mapPath, detailMaterial, typePath, tintPath);
	}

	Msg("Converting detail foliage %d bytes for file %s.\n", size, mapPath);
	const std::vector<uint8> lump(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + size);
	{
		// The inner block destroys the importer and the node builder before the compiled map is
		// unloaded.
		CDetailGrassImporter importer(kDetailGrassWorldSize, kDetailGrassCellSize);
		// Has to come before ReadDetailLump, which loads the bitmaps while it reads and uses the
		// type bitmap to drop sprites on bare ground.
		if (!typePath.IsEmpty() && !tintPath.IsEmpty())
			importer.SetBitmapPaths(typePath.Get(), tintPath.Get());
		// A failed read leaves the importer without sprite instances, and the conversion below is
		// still called with it.
		importer.ReadDetailLump(lump.data(), int(lump.size()));
		const CUtlString folder = MakeDetailGrassFolder(mapPath);
		Msg("Importing %d bytes Q1 detail foliage => CMapTerrain.\n", size);
		CGrassTerrainNodeBuilder nodes;
		ConvertDetailSpritesToTerrain(m_pDoc, importer, folder.Get(),
			m_pGrassTerrainBuilder ? *m_pGrassTerrainBuilder : static_cast<IGrassTerrainBuilder&>(nodes));
	}
	if (loadedHere)
		CompiledMapReader::UnloadCompiledMap();
}
