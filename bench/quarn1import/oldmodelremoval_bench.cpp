// The pairing of old and new model files after an import that was not a full one: every old model in the old game
// tree is matched with its new model in the export content tree, and the new models left over are the obsolete ones.
// Old and new trees of 1,000, 4,000 and 16,000 models, one in a hundred new models without an old one; no depot
// client, so nothing is opened for delete and only the listing and the pairing are measured.
#include "../common/benchtempdir.h"
#include "removeobsolete.h"

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kModelsPerFolder = 200;

void TouchFile(const std::string& path)
{
	const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
	if (fd >= 0)
		::close(fd);
}

// Counts the obsolete-model lines, so that the run is known to pair what it must.
class CObsoleteCounter final : public ILoggingListener
{
public:
	void Log(const LoggingContext_t*, const char* message) override
	{
		if (std::string(message).starts_with("RemoveOldModelFiles: Found previously imported file "))
			++m_nObsolete;
	}
	int m_nObsolete = 0;
};

void BM_OldModelPairing(benchmark::State& state)
{
	const int models = int(state.range(0));
	const std::string root = MakeBenchTempDir("oldmodelremoval_bench");
	for (int i = 0; i < models; ++i)
	{
		const std::string folder = "/set" + std::to_string(i / kModelsPerFolder);
		const std::string name = "/Model_" + std::to_string(i);
		std::filesystem::create_directories(root + "/old/models" + folder);
		std::filesystem::create_directories(root + "/new/models" + folder);
		// Every hundredth new model has lost its old one.
		if (i % 100 != 99)
			TouchFile(root + "/old/models" + folder + name + ".mdl");
		TouchFile(root + "/new/models" + folder + "/model_" + std::to_string(i) + ".zmdl");
	}

	g_pFullFileSystem =
	    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	if (!g_pFullFileSystem)
	{
		state.SkipWithError("no file system");
		return;
	}
	g_pFullFileSystem->AddSearchPath((root + "/old").c_str(), "IMPORT_GAME");
	g_pFullFileSystem->AddSearchPath((root + "/new").c_str(), "EXPORT_CONTENT");

	CObsoleteCounter counter;
	LoggingSystem_PushLoggingState(false, true);
	LoggingSystem_RegisterLoggingListener(&counter);
	RemoveOldModelFiles();
	const int expected = models / 100;
	if (counter.m_nObsolete != expected)
	{
		LoggingSystem_PopLoggingState();
		state.SkipWithError("the pairing did not find the obsolete models");
		return;
	}
	for (auto _ : state)
		RemoveOldModelFiles();
	LoggingSystem_PopLoggingState();

	g_pFullFileSystem->RemoveSearchPath((root + "/old").c_str(), "IMPORT_GAME");
	g_pFullFileSystem->RemoveSearchPath((root + "/new").c_str(), "EXPORT_CONTENT");
	state.SetItemsProcessed(state.iterations() * models);
}
} // namespace

BENCHMARK(BM_OldModelPairing)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
