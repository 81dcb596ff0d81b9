// Old map text through the importer's map launcher. An input is up to three map texts separated by lines "---": the
// top map maps/main.zmf, and the instance maps maps/instances/a.zmf and maps/instances/b.zmf of the old content
// tree, so func_instance blocks naming "instances/a.zmf" or "instances/b.zmf" reach each other, cycles included. The
// compiled-map mode is on (a stand-in compiler copies a small compiled map where the compiler's output goes) and so
// is the grass switch. After each input no compiled map is loaded, no map file is open, and an imported map names
// its new file.
#include "../common/fuzzfilesystem.h"
#include "../dmx/dmxfuzzmodel.h"
#include "../quarn1import/importfuzzenv.h"
#include "mapconverters.h"
#include "zmffixtureapplication.h"

#include <bsptestsupport/compiledmapwriter.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/keyvalues.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace
{
const char* const kZmfLauncherFuzzMaps[] = {"old/game/quarn1mod/maps/main.zmf",
	"old/content/quarn1mod/maps/instances/a.zmf", "old/content/quarn1mod/maps/instances/b.zmf"};

bool ZmfLauncherFuzzSetUp()
{
	if (!importfuzz::SetUp())
		return false;
	g_pFullFileSystem->AddSearchPath(importfuzz::Path("new/content/quarn2mod").c_str(), "CONTENT", PATH_ADD_TO_TAIL);
	CMapNodeFactory::Initialize();

	// The new mod's game data: the classes whose keys name resources.
	importfuzz::Write("new/game/quarn2mod/fuzz.fgd",
		"@PointClass = prop_static : \"A prop\" [ model(resource:model) : \"Model\" : \"\" ]\n"
		"@PointClass = env_sky : \"The sky\" [ skyname(resource:material) : \"Sky\" : \"\" ]\n"
		"@PointClass = func_instance : \"An instance\" [ file(string) : \"Map file\" : \"\" ]\n");
	static KeyValues* s_pGameInfo = [] {
		KeyValues* gameInfo = new KeyValues("GameInfo");
		gameInfo->FindKey("Dravik", true)->SetString("fgd", "fuzz.fgd");
		return gameInfo;
	}();
	SetQuarn2GameInfo(s_pGameInfo);
	static CZmfFixtureApplication s_Application(s_pGameInfo, "quarn2mod");
	g_pApplication = &s_Application;

	// The stand-in compiler: "-game <dir> -outdir <folder> <map>" in, "<folder>/<map name>.bsp" out.
	bsptest::CCompiledMapWriter compiled;
	bsptest::FaceDesc_t face;
	face.m_Points = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}};
	compiled.AddFace(face);
	std::filesystem::create_directories(importfuzz::Path("compiler"));
	if (!compiled.WriteFile(importfuzz::Path("compiler/prepared.bsp")))
		return false;
	importfuzz::Write("compiler/zmfcompile", "#!/bin/sh\nname=$(basename \"$5\" .zmf)\ncp '" +
		importfuzz::Path("compiler/prepared.bsp") + "' \"$4/$name.bsp\"\n");
	::chmod(importfuzz::Path("compiler/zmfcompile").c_str(), 0755);
	SetOldMapCompilerPath(importfuzz::Path("compiler/zmfcompile").c_str());
	SetMapMode(1);
	SetForceGrassTile(true);
	return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 15))
		return 0;
	static const bool s_bReady = ZmfLauncherFuzzSetUp();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;

	const std::string text(reinterpret_cast<const char*>(data), size);
	size_t start = 0;
	for (const char* map : kZmfLauncherFuzzMaps)
	{
		size_t end = text.find("\n---\n", start);
		if (end == std::string::npos)
			end = text.size();
		const std::string part = start < text.size() ? text.substr(start, end - start) : std::string();
		importfuzz::Write(map, part);
		start = end < text.size() ? end + 5 : text.size();
	}
	std::error_code ignored;
	std::filesystem::remove_all(importfuzz::Path("new/content/quarn2mod/maps"), ignored);
	GetMapCache().Clear();

	char outPath[260] = "unset";
	const ImportResult_t result = ImportZMFtoZMAP(importfuzz::OldPath("maps/main.zmf").c_str(), outPath, sizeof(outPath));
	if (result != IMPORT_RESULT_FAILED && result != IMPORT_RESULT_IMPORTED && result != IMPORT_RESULT_SKIPPED)
		std::abort();
	if (result == IMPORT_RESULT_IMPORTED && (!outPath[0] || !std::filesystem::exists(outPath)))
		std::abort();
	// The launcher unloads the compiled map of every map it converted.
	int faces = 0;
	if (CompiledMapReader::GetLumpRecords(7, &faces) != nullptr || faces != 0)
		std::abort();
	GetMapFileManager().RemoveAllOpenFiles();
	return 0;
}
