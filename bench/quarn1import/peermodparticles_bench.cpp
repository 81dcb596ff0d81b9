// A peer mod's import of one old particle file of 25, 100 and 400 systems (one operator and one setting each): every
// system of the file is converted and written. The cost per system must not grow with the number of systems in the
// file (items/s flat across sizes).
#include "../common/benchfilesystem.h"
#include "../common/benchtempdir.h"
#include "particlesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <dmserializers/dmserializers.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/nameremaptable.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct PeerModSetup_t
{
	std::string m_Root;
	bool m_bOk = false;
};

PeerModSetup_t& Setup()
{
	static PeerModSetup_t s_Setup = [] {
		PeerModSetup_t setup;
		LoggingSystem_PushLoggingState(false, true);
		setup.m_Root = MakeBenchTempDir("peermodparticles_bench");
		if (setup.m_Root.empty())
			return setup;
		if (!StartBenchFileSystem(QUARN_BIN_DIR))
			return setup;
		const char* args[] = {"quarn1import"};
		CommandLine()->CreateCmdLine(1, args);
		std::filesystem::create_directories(setup.m_Root + "/game/particles");
		std::filesystem::create_directories(setup.m_Root + "/content");
		std::ofstream(setup.m_Root + "/game/particles/particles_manifest.txt") << "particles_manifest\n{\n}\n";
		g_pFullFileSystem->AddSearchPath((setup.m_Root + "/game").c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
		g_pFullFileSystem->AddSearchPath((setup.m_Root + "/content").c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
		LoadNameRemapTables("EXPORT_CONTENT");
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
		setup.m_bOk = true;
		return setup;
	}();
	return s_Setup;
}

// An old particle file of count systems in keyvalues2 text.
std::string ParticleFile(int count)
{
	const std::string path = Setup().m_Root + "/game/particles/peer" + std::to_string(count) + ".pcf";
	std::ofstream out(path);
	out << "<!-- dmx encoding keyvalues2 1 format pcf 2 -->\n\"DmElement\"\n{\n"
	       "\t\"name\" \"string\" \"root\"\n\t\"particleSystemDefinitions\" \"element_array\"\n\t[\n";
	for (int s = 0; s < count; ++s)
	{
		out << "\t\t\"DmeParticleSystemDefinition\"\n\t\t{\n\t\t\t\"name\" \"string\" \"peer system " << s << "\"\n"
		    << "\t\t\t\"max_particles\" \"int\" \"64\"\n"
		    << "\t\t\t\"operators\" \"element_array\"\n\t\t\t[\n"
		    << "\t\t\t\t\"DmeParticleOperator\"\n\t\t\t\t{\n"
		    << "\t\t\t\t\t\"name\" \"string\" \"Movement Basic\"\n"
		    << "\t\t\t\t\t\"functionName\" \"string\" \"Movement Basic\"\n"
		    << "\t\t\t\t}\n\t\t\t]\n\t\t}" << (s + 1 < count ? ",\n" : "\n");
	}
	out << "\t]\n}\n";
	return out ? path : std::string();
}

void BM_PeerModParticleFile(benchmark::State& state)
{
	const int count = int(state.range(0));
	const std::string path = Setup().m_bOk ? ParticleFile(count) : std::string();
	if (path.empty())
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const std::string firstOutput = Setup().m_Root + "/content/particles/peer" + std::to_string(count) +
	                                "/peer_system_0.zpcf";
	for (auto _ : state)
	{
		char out[260] = {};
		const ImportResult_t result = ImportPCFForPeerMod(path.c_str(), out, sizeof(out));
		state.PauseTiming();
		FreeParticleNameLists();
		const bool written = std::filesystem::exists(firstOutput);
		state.ResumeTiming();
		if (result != IMPORT_RESULT_IMPORTED || !written)
		{
			state.SkipWithError("the peer-mod import failed");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * count);
	state.SetLabel("systems");
}

BENCHMARK(BM_PeerModParticleFile)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// The particle manifest of an old game lists its particle files, thousands in a large mod, and every particle file of
// the import asks it (here with -use_particle_manifest, files it does not list, which stop at the question). The
// cost per file must not grow with the manifest (items/s flat across sizes).
void BM_ParticleManifestQuestions(benchmark::State& state)
{
	const int count = int(state.range(0));
	if (!Setup().m_bOk)
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const std::string game = Setup().m_Root + "/manifest" + std::to_string(count);
	std::filesystem::create_directories(game + "/particles");
	{
		std::ofstream manifest(game + "/particles/particles_manifest.txt");
		manifest << "particles_manifest\n{\n";
		for (int i = 0; i < count; ++i)
			manifest << "\t\"file\"\t\"particles/set" << i / 500 << "/fx" << i << ".pcf\"\n";
		manifest << "}\n";
	}
	std::vector<std::string> unlisted;
	for (int i = 0; i < count; ++i)
		unlisted.push_back(game + "/particles/other/fx" + std::to_string(i) + ".pcf");
	g_pFullFileSystem->AddSearchPath(game.c_str(), "IMPORT_GAME", PATH_ADD_TO_HEAD);
	const char* args[] = {"quarn1import", "-use_particle_manifest"};
	CommandLine()->CreateCmdLine(2, args);
	for (auto _ : state)
	{
		int skipped = 0;
		for (const std::string& path : unlisted)
		{
			char out[260] = {};
			skipped += ImportPCFtoZPCF(path.c_str(), out, sizeof(out)) == IMPORT_RESULT_SKIPPED ? 1 : 0;
		}
		if (skipped != count)
		{
			state.SkipWithError("a file the manifest does not list was not skipped");
			break;
		}
	}
	const char* plain[] = {"quarn1import"};
	CommandLine()->CreateCmdLine(1, plain);
	g_pFullFileSystem->RemoveSearchPath(game.c_str(), "IMPORT_GAME");
	FreeParticleNameLists();
	state.SetItemsProcessed(state.iterations() * count);
	state.SetLabel("particle files");
}

BENCHMARK(BM_ParticleManifestQuestions)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Eight particle files of one system each converted after a large mod's earlier particle files left 1,000, 4,000 and
// 16,000 systems in the name remap table (each file adds a name, so the table has changes to write). The cost per file
// must not grow with the table (items/s flat across sizes); the driver writes the table every 200 files.
void BM_ParticleFilesIntoALargeRemapTable(benchmark::State& state)
{
	const int entries = int(state.range(0));
	constexpr int kFiles = 8;
	if (!Setup().m_bOk)
	{
		state.SkipWithError("set-up failed");
		return;
	}
	std::vector<std::string> files;
	for (int f = 0; f < kFiles; ++f)
	{
		const std::string path = Setup().m_Root + "/game/particles/table/file" + std::to_string(f) + ".pcf";
		std::filesystem::create_directories(Setup().m_Root + "/game/particles/table");
		std::ofstream out(path);
		out << "<!-- dmx encoding keyvalues2 1 format pcf 2 -->\n\"DmElement\"\n{\n\t\"name\" \"string\" \"root\"\n"
		       "\t\"particleSystemDefinitions\" \"element_array\"\n\t[\n\t\t\"DmeParticleSystemDefinition\"\n\t\t{\n"
		       "\t\t\t\"name\" \"string\" \"table file "
		    << f << "\"\n\t\t\t\"max_particles\" \"int\" \"64\"\n\t\t}\n\t]\n}\n";
		files.push_back(path);
	}
	FreeNameRemapTables();
	std::filesystem::remove(Setup().m_Root + "/content/" QUARN1IMPORT_NAME_REMAP_TABLE_FILE);
	LoadNameRemapTables("EXPORT_CONTENT");
	for (int i = 0; i < entries; ++i)
		AddRemapEntry("zpcf", ("earlier system " + std::to_string(i)).c_str(),
		              ("particles/earlier/set" + std::to_string(i / 500) + "/system" + std::to_string(i) + ".zpcf").c_str(),
		              false);
	int added = 0;
	for (auto _ : state)
	{
		int imported = 0;
		for (const std::string& path : files)
		{
			state.PauseTiming();
			GetPcfCache().Clear();
			AddRemapEntry("zpcf", ("later system " + std::to_string(added)).c_str(),
			              ("particles/later/system" + std::to_string(added) + ".zpcf").c_str(), false);
			++added;
			state.ResumeTiming();
			char out[260] = {};
			imported += ImportPCFtoZPCF(path.c_str(), out, sizeof(out)) == IMPORT_RESULT_IMPORTED ? 1 : 0;
		}
		if (imported != kFiles)
		{
			state.SkipWithError("a particle file was not imported");
			break;
		}
	}
	GetPcfCache().Clear();
	FreeNameRemapTables();
	LoadNameRemapTables("EXPORT_CONTENT");
	state.SetItemsProcessed(state.iterations() * kFiles);
	state.SetLabel("particle files");
}

BENCHMARK(BM_ParticleFilesIntoALargeRemapTable)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
