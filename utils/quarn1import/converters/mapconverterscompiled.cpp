// The compiled-map modes of the map launcher: the old map compiler runs as a program of its own (an argument
// vector, no shell), writes the compiled map into a scratch folder, and the compiled-map reader holds it while the
// map converts.
#include "mapconverters.h"

#include "importerlogging.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <plinth0/processutils.h>
#include <plinth0/strtools_path.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1_bsplib/compiledmaprecords.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>
#include <zmftozmap/mapimportlists.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
CUtlString s_CompilerOverride;

// The faces lump: a compiled map without faces is no use to the conversion.
constexpr int kCompiledFacesLump = 7;

// A folder of our own below the temporary folder; empty when none could be made.
std::string MakeScratchFolder()
{
	const char* temp = std::getenv("TMPDIR");
	std::string pattern = std::string(temp && temp[0] ? temp : "/tmp") + "/quarn1import_zmf_XXXXXX";
	if (!mkdtemp(pattern.data()))
		return std::string();
	return pattern;
}

// The old mod's game folder, which the compiler reads the old mod's materials and models from.
std::string OldGameFolder()
{
	CBufferString folder;
	if (!g_pFullFileSystem || !g_pFullFileSystem->GetSearchPath("IMPORT_GAME", false, &folder, 1))
		return std::string();
	std::string text = folder.Get();
	while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
		text.pop_back();
	return text;
}
} // namespace

CUtlString GetOldMapCompilerPath()
{
	if (!s_CompilerOverride.IsEmpty())
		return s_CompilerOverride;
	if (const char* named = std::getenv("QUARN1IMPORT_MAP_COMPILER"); named && named[0])
		return CUtlString(named);
	char executable[4096];
	if (!Plat_GetExecutablePathUTF8(executable, sizeof(executable)))
		return CUtlString("zmfcompile");
	Z_StripFilename(executable);
	return CUtlString((std::string(executable) + "/zmfcompile").c_str());
}

void SetOldMapCompilerPath(const char* path)
{
	s_CompilerOverride.Set(path ? path : "");
}

CImportCompiledMap::~CImportCompiledMap()
{
	Release();
}

void CImportCompiledMap::Release()
{
	if (m_bLoaded)
		CompiledMapReader::UnloadCompiledMap();
	m_bLoaded = false;
	if (!m_Folder.empty())
	{
		std::error_code error;
		std::filesystem::remove_all(m_Folder, error);
		m_Folder.clear();
	}
}

bool CImportCompiledMap::Prepare(const char* oldMapPath)
{
	Release();
	if (GetMapMode() == 0 || !oldMapPath)
		return true;

	const CUtlString compiler = GetOldMapCompilerPath();
	if (::access(compiler.Get(), X_OK) != 0)
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: The old map compiler %s is missing; %s cannot be compiled\n",
		          CDisplayPath(compiler.Get()).Get(), CDisplayPath(oldMapPath).Get());
		return false;
	}
	m_Folder = MakeScratchFolder();
	if (m_Folder.empty())
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: No scratch folder for the compiled map of %s\n",
		          CDisplayPath(oldMapPath).Get());
		return false;
	}

	// The compiler names its output after the map: <folder>/<map name>.bsp.
	CUtlString baseName;
	GetMapFileBaseName(oldMapPath, &baseName);
	const std::string compiled = m_Folder + "/" + baseName.Get() + ".bsp";
	const std::string gameFolder = OldGameFolder();
	const char* const argv[] = {compiler.Get(), "-game", gameFolder.c_str(), "-outdir", m_Folder.c_str(),
	                            oldMapPath, nullptr};
	IProcessUtils* processes = ProcessUtils();
	std::string output;
	int exitCode = -1;
	if (!processes || !processes->RunProcessToString(argv, nullptr, &output, &exitCode))
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: The old map compiler %s could not be started for %s\n",
		          CDisplayPath(compiler.Get()).Get(), CDisplayPath(oldMapPath).Get());
		return false;
	}
	if (exitCode != 0)
	{
		Log_Error(LOG_QUARN1IMPORT, "ERROR: The old map compiler %s ended with code %d on %s%s%s\n",
		          CDisplayPath(compiler.Get()).Get(), exitCode, CDisplayPath(oldMapPath).Get(),
		          output.empty() ? "" : ":\n", output.c_str());
		return false;
	}

	if (!CompiledMapReader::LoadCompiledMapFile(compiled.c_str()))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
		                  "\tThe compiled map of %s did not load; converting the map without it.\n",
		                  CDisplayPath(oldMapPath).Get());
		return true;
	}
	m_bLoaded = true;
	int faces = 0;
	CompiledMapReader::GetLumpRecords(kCompiledFacesLump, &faces);
	if (faces == 0)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
		                  "\tThe compiled map of %s has no faces; converting the map without it.\n",
		                  CDisplayPath(oldMapPath).Get());
		CompiledMapReader::UnloadCompiledMap();
		m_bLoaded = false;
	}
	return true;
}
