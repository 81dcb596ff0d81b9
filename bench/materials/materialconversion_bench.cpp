// ConvertZMTtoZMAT over 2,000 generated materials against its floor. Each material names a base texture and a bump
// map out of a pool of 16 old 512 x 512 DXT1 textures; every iteration starts from empty caches, so each texture is
// rebuilt once per iteration (the other uses find it in the record of converted textures) and every material is
// converted and written. The floor reads the same old files, parses the materials as KeyValues and writes the bytes
// the conversion wrote, with plain file calls.
#include "../common/benchtempdir.h"
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialconversion.h>
#include <quarn1importlib/texturebookkeeping.h>

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <texturelib/ztfdescription.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int kMaterials = 2000;
constexpr int kTextures = 16;

class CSilentListener final : public ILoggingListener
{
public:
	void Log(const LoggingContext_t*, const char*) override {}
};

std::string ReadAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

struct BenchTree_t
{
	std::string m_Root;
	std::vector<std::string> m_Materials; // relative to the old game tree
	std::vector<std::string> m_Textures;  // old texture files, relative to the old game tree
	CSilentListener m_Silent;
	bool m_bReady = false;

	BenchTree_t()
	{
		m_Root = MakeBenchTempDir("materialconversion_bench");
		for (int t = 0; t < kTextures; ++t)
		{
			const std::string description =
			    "size 512 512\nformat DXT1\npattern noise\nmips 1\nseed " + std::to_string(t + 1) + "\n";
			CUtlBuffer bytes;
			CUtlString error;
			if (!BuildZTFFromDescription(description.c_str(), bytes, error))
				return;
			const std::string relative = "materials/pool/tex" + std::to_string(t) + ".ztf";
			WriteAll(m_Root + "/old/game/" + relative,
			         std::string(static_cast<const char*>(bytes.Base()), std::size_t(bytes.TellPut())));
			m_Textures.push_back(relative);
		}
		for (int m = 0; m < kMaterials; ++m)
		{
			const std::string relative =
			    "materials/set" + std::to_string(m / 100) + "/mat" + std::to_string(m) + ".zmt";
			const std::string text = "\"LightmappedGeneric\"\n{\n\t\"$basetexture\"\t\"pool/tex" +
			                         std::to_string(m % kTextures) + "\"\n\t\"$bumpmap\"\t\"pool/tex" +
			                         std::to_string((m + 1) % kTextures) + "\"\n\t\"$surfaceprop\"\t\"concrete\"\n}\n";
			WriteAll(m_Root + "/old/game/" + relative, text);
			m_Materials.push_back(relative);
		}
		std::filesystem::create_directories(m_Root + "/new/content");
		std::filesystem::create_directories(m_Root + "/new/game");
		WriteAll(m_Root + "/new/game/zmttozmat_whitelist.txt", "whitelist { }\n");
		g_pFullFileSystem =
		    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		if (!g_pFullFileSystem)
			return;
		g_pFullFileSystem->AddSearchPath((m_Root + "/old/game").c_str(), "IMPORT_GAME");
		g_pFullFileSystem->AddSearchPath((m_Root + "/old/content").c_str(), "IMPORT_CONTENT");
		g_pFullFileSystem->AddSearchPath((m_Root + "/new/content").c_str(), "EXPORT_CONTENT");
		g_pFullFileSystem->AddSearchPath((m_Root + "/new/game").c_str(), "GAME");
		ResetImportSettings();
		SetQuarn2ModName("benchmod");
		SetVerbose(false);
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(&m_Silent);
		m_bReady = true;
	}
	~BenchTree_t()
	{
		if (m_bReady)
			LoggingSystem_PopLoggingState(false);
		std::error_code ignored;
		std::filesystem::remove_all(m_Root, ignored);
	}

	// Empty caches and output, as at the start of a run.
	void Reset()
	{
		GetMaterialCache().Clear();
		FreeConvertedDestTextures();
		LoadConvertedDestTextures();
		ResetTextureBookkeeping();
		std::error_code ignored;
		std::filesystem::remove_all(m_Root + "/new/content/materials", ignored);
	}
};

BenchTree_t& Tree()
{
	static BenchTree_t s_Tree;
	return s_Tree;
}

void BM_ConvertZMTtoZMAT(benchmark::State& state)
{
	BenchTree_t& tree = Tree();
	if (!tree.m_bReady)
	{
		state.SkipWithError("the bench tree could not be made");
		return;
	}
	int failed = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		tree.Reset();
		state.ResumeTiming();
		for (const std::string& material : tree.m_Materials)
		{
			CUtlString newPath;
			bool skipped = false;
			if (!ConvertZMTtoZMAT(newPath, material.c_str(), false, false, &skipped) || skipped)
				++failed;
		}
	}
	if (failed)
		state.SkipWithError("a material did not convert");
	state.SetItemsProcessed(state.iterations() * kMaterials);
	state.counters["materials/s"] =
	    benchmark::Counter(double(kMaterials), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConvertZMTtoZMAT)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes one conversion wrote, by path below the export folder.
std::vector<std::pair<std::string, std::string>>& WrittenBytes()
{
	static std::vector<std::pair<std::string, std::string>> s_Written = []
	{
		std::vector<std::pair<std::string, std::string>> written;
		BenchTree_t& tree = Tree();
		if (!tree.m_bReady)
			return written;
		tree.Reset();
		for (const std::string& material : tree.m_Materials)
		{
			CUtlString newPath;
			ConvertZMTtoZMAT(newPath, material.c_str(), false, false, nullptr);
		}
		const std::string root = tree.m_Root + "/new/content/materials";
		for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
			if (entry.is_regular_file())
				written.emplace_back(entry.path().string(), ReadAll(entry.path().string()));
		return written;
	}();
	return s_Written;
}

void BM_Floor_ReadParseWrite(benchmark::State& state)
{
	BenchTree_t& tree = Tree();
	const auto& written = WrittenBytes();
	if (!tree.m_bReady || written.empty())
	{
		state.SkipWithError("the bench tree could not be made");
		return;
	}
	for (auto _ : state)
	{
		state.PauseTiming();
		std::error_code ignored;
		std::filesystem::remove_all(tree.m_Root + "/new/content/materials", ignored);
		state.ResumeTiming();
		for (const std::string& texture : tree.m_Textures)
			benchmark::DoNotOptimize(ReadAll(tree.m_Root + "/old/game/" + texture).size());
		for (const std::string& material : tree.m_Materials)
		{
			const std::string text = ReadAll(tree.m_Root + "/old/game/" + material);
			KeyValues* kv = new KeyValues("material");
			kv->LoadFromText(material.c_str(), text.data(), int(text.size()));
			benchmark::DoNotOptimize(kv->GetFirstSubKey());
			kv->deleteThis();
		}
		for (const auto& [path, bytes] : written)
		{
			std::FILE* file = std::fopen(path.c_str(), "wb");
			if (!file)
			{
				std::filesystem::create_directories(std::filesystem::path(path).parent_path());
				file = std::fopen(path.c_str(), "wb");
			}
			if (file)
			{
				std::fwrite(bytes.data(), 1, bytes.size(), file);
				std::fclose(file);
			}
		}
	}
	state.counters["materials/s"] =
	    benchmark::Counter(double(kMaterials), benchmark::Counter::kIsIterationInvariantRate);
	state.counters["files written"] = double(written.size());
}
BENCHMARK(BM_Floor_ReadParseWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
