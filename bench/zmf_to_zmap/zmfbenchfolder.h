// The private folder of a map-conversion benchmark: a "game" folder holding the benchmark's game-data file
// "bench.fgd" on "GAME", the folder itself on "EXPORT_CONTENT" (where a top map writes its post-processing file), a
// game info naming the game-data file and the fixture application of the mod "benchmod". Made once per program and
// removed when it ends.
#pragma once

#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include "zmffixtureapplication.h"

#include <appframework/interfaces.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/importsettings.h>

#include <fstream>
#include <string>

// The folder's path; empty when the services, the folder or its game folder could not be made.
inline std::string MakeZmfBenchFolder(const char* stem, const char* gameDataText)
{
	StartMapDocBenchServices();
	SetMapMode(0);
	const std::string dir = MakeBenchTempDir(stem);
	std::error_code ec;
	if (!g_pFullFileSystem || dir.empty() || !std::filesystem::create_directory(dir + "/game", ec))
		return {};
	std::ofstream(dir + "/game/bench.fgd") << gameDataText;
	g_pFullFileSystem->AddSearchPath((dir + "/game").c_str(), "GAME", PATH_ADD_TO_TAIL);
	g_pFullFileSystem->AddSearchPath(dir.c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
	static KeyValues* s_pGameInfo = new KeyValues("GameInfo");
	s_pGameInfo->FindKey("Dravik", true)->SetString("fgd", "bench.fgd");
	SetQuarn2GameInfo(s_pGameInfo);
	static CZmfFixtureApplication s_Application(s_pGameInfo, "benchmod");
	g_pApplication = &s_Application;
	return dir;
}
