// What the importer pays per old DMX file: one run of the converter program on a file of about 10 KB, and the whole
// typed read of that file (conversion included), beside the read of the same graph already at the current version.
#include "../common/benchtempdir.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/processutils.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Filled once by Files() and then only read by the cases. m_bOk turns true only when the converter
// has run and exited with 0, so m_Current may be used only after checking it.
struct ConverterFiles_t
{
	std::string m_Dir;
	std::string m_Old;     // "zmap" version 30, keyvalues2
	std::string m_Current; // the same graph converted, binary
	std::string m_Program;
	// Length of the generated text, the base of the throughput that BM_ConverterRun reports.
	long m_nOldBytes = 0;
	bool m_bOk = false;
};

// A second copy of the folder path for RemoveFiles, which atexit calls without arguments. The
// static in Files() finishes construction after the handler is registered, so it is already
// destroyed when the handler runs; this global, built earlier, is still alive.
std::string g_Dir;

void RemoveFiles()
{
	if (g_Dir.empty())
		return;
	// rmdir removes only an empty folder, so every file a case writes there must be in this list.
	// Unlinking a name that was never written just fails, as with out.zmap when BM_ConverterRun
	// did not run.
	for (const char* name : {"/old.zmap", "/current.zmap", "/out.zmap"})
		::unlink((g_Dir + name).c_str());
	::rmdir(g_Dir.c_str());
	g_Dir.clear();
}

// A map of version 30: entities whose keys the steps from 30 on rewrite, until the text is about 10 KB.
std::string OldMapText()
{
	std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 30 -->\n\"CMapRootElement\" { \"world\" \"CMapWorld\" "
					   "{ \"children\" \"element_array\" [\n";
	// The size is tested before each append, so the text passes 10000 characters by less than one
	// entity, plus the closing brackets.
	for (int i = 0; text.size() < 10000; ++i)
	{
		char entity[512];
		// Entity 0 has no leading comma; entity 4 gets one, origin "64 0 0", class light_omni (4 %
		// 3 is 1), spawnflags 16777476 and targetname e4.
		std::snprintf(entity, sizeof(entity),
			"%s\"CMapEntity\" { \"origin\" \"vector3\" \"%d 0 0\" \"entity_properties\" \"DmElement\" { \"classname\" "
			"\"string\" \"%s\" \"spawnflags\" \"string\" \"%d\" \"targetname\" \"string\" \"e%d\" } }\n",
			i ? "," : "", i * 16, (i % 3 == 0) ? "prop_physics" : (i % 3 == 1) ? "light_omni" : "func_physbox",
			0x1000100 + i, i);
		text += entity;
	}
	return text + "] } }\n";
}

ConverterFiles_t& Files()
{
	// The lambda runs on the first call only. Each early return leaves m_bOk false, which makes
	// the cases skip with an error.
	static ConverterFiles_t s_Files = [] {
		ConverterFiles_t files;
		LoggingSystem_PushLoggingState(false, true);
		int error = 0;
		if (PlatModule_t module = Plat_LoadModule("filesystem_stdio", &error))
			if (CreateInterfaceFn factory = Plat_GetModuleInterfaceFactory(module))
				g_pFullFileSystem = static_cast<IFileSystem*>(factory(FILESYSTEM_INTERFACE_VERSION, nullptr));
		InstallDmElementFactories();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
		g_pDataModel->SetUndoEnabled(false);
		char folder[4096];
		if (!g_pFullFileSystem || !Plat_GetExecutableDirectory(folder, sizeof(folder)))
			return files;
		files.m_Dir = MakeBenchTempDir("dmxconvbench");
		if (files.m_Dir.empty())
			return files;
		g_Dir = files.m_Dir;
		// Registered before the first file is written, so a failed conversion is cleaned up too.
		std::atexit(RemoveFiles);
		files.m_Program = std::string(folder) + "/rararizedo";
		files.m_Old = files.m_Dir + "/old.zmap";
		files.m_Current = files.m_Dir + "/current.zmap";
		const std::string text = OldMapText();
		if (FILE* f = std::fopen(files.m_Old.c_str(), "wb"))
		{
			std::fwrite(text.data(), 1, text.size(), f);
			std::fclose(f);
		}
		files.m_nOldBytes = static_cast<long>(text.size());
		const char* argv[] = {files.m_Program.c_str(), "-i", files.m_Old.c_str(), "-ie", "keyvalues2", "-o",
			files.m_Current.c_str(), "-oe", "binary", "-of", "zmap", nullptr};
		int exitCode = -1;
		// exitCode starts at -1, so a run that never sets it counts as failed.
		files.m_bOk = ProcessUtils()->RunProcess(argv, nullptr, nullptr, &exitCode) && exitCode == 0;
		return files;
	}();
	return s_Files;
}

void UnloadAll()
{
	// Counts down so that a removal cannot shift the indices still to be visited.
	for (int i = g_pDataModel->GetFileCount() - 1; i >= 0; --i)
		g_pDataModel->RemoveFileId(g_pDataModel->GetFileId(i));
}

void BM_ConverterRun(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no converter or files");
	// Overwritten by each iteration, and kept apart from current.zmap, which BM_RestoreCurrentFile
	// reads.
	const std::string out = Files().m_Dir + "/out.zmap";
	const char* argv[] = {Files().m_Program.c_str(), "-i", Files().m_Old.c_str(), "-ie", "keyvalues2", "-o",
		out.c_str(), "-oe", "binary", "-of", "zmap", nullptr};
	for (auto _ : state)
	{
		int exitCode = -1;
		if (!ProcessUtils()->RunProcess(argv, nullptr, nullptr, &exitCode) || exitCode != 0)
		{
			state.SkipWithError("conversion failed");
			break;
		}
	}
	// Counts input bytes, not the size of the binary output.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Files().m_nOldBytes);
	state.counters["KB"] = static_cast<double>(Files().m_nOldBytes) / 1e3;
}

void Restore(benchmark::State& state, const std::string& path)
{
	for (auto _ : state)
	{
		CDmElement* pRoot = nullptr;
		if (g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRoot, CR_FORCE_COPY) == DMFILEID_INVALID ||
			!pRoot)
		{
			state.SkipWithError("read failed");
			break;
		}
		// Unloading is untimed, but it must happen each round: otherwise graphs would pile up in
		// the data model and later reads would run against a fuller one.
		state.PauseTiming();
		UnloadAll();
		state.ResumeTiming();
	}
}

// The typed read of the old file: the data model runs the converter, then reads its output.
void BM_RestoreOldFile(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no converter or files");
	Restore(state, Files().m_Old);
}

// The floor: the converted graph read directly.
void BM_RestoreCurrentFile(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no converter or files");
	Restore(state, Files().m_Current);
}
} // namespace

BENCHMARK(BM_ConverterRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreOldFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreCurrentFile)->Unit(benchmark::kMillisecond);
