// ConvertZMTtoZMAT over 2,000 generated materials against its floor. Each material names a base texture and a bump
// map out of a pool of 16 old 512 x 512 DXT1 textures; every iteration starts from empty caches, so each texture is
// rebuilt once per iteration (the other uses find it in the record of converted textures) and every material is
// converted and written. The floor reads the same old files, parses the materials as KeyValues, decodes each old
// texture into the same source image the conversion wrote (checked byte for byte first) and writes every file the
// conversion wrote, with plain calls.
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
#include <cstring>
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

// One file one conversion wrote below the export folder: its bytes, and for a source image the old texture it was
// rebuilt from (an index into the tree's textures; -1 for other files).
struct WrittenFile_t
{
	std::string m_Path;
	std::string m_Bytes;
	int m_nTexture = -1;
};

const std::vector<WrittenFile_t>& WrittenFiles()
{
	static const std::vector<WrittenFile_t> s_Written = []
	{
		std::vector<WrittenFile_t> written;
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
			{
				WrittenFile_t& file = written.emplace_back();
				file.m_Path = entry.path().string();
				file.m_Bytes = ReadAll(file.m_Path);
				// The pool's images are named after their old texture: "tex<n>_color.tga", "tex<n>_normal.tga".
				const std::string name = entry.path().filename().string();
				if (entry.path().extension() == ".tga" && name.rfind("tex", 0) == 0)
					file.m_nTexture = std::atoi(name.c_str() + 3);
			}
		return written;
	}();
	return s_Written;
}

// The old textures are 512 x 512 DXT1 with one level, which the file holds last.
constexpr int kTextureSide = 512;
constexpr std::size_t kDXT1Bytes = std::size_t(kTextureSide / 4) * (kTextureSide / 4) * 8;
constexpr std::size_t kTGAHeaderBytes = 18;

// A plain DXT1 decoder into the rows of an uncompressed, top-down 24-bit TGA (blue, green, red per pixel).
bool DecodeDXT1ToTGA(const std::string& texture, std::string& tga)
{
	if (texture.size() < kDXT1Bytes)
		return false;
	const auto* blocks = reinterpret_cast<const unsigned char*>(texture.data() + texture.size() - kDXT1Bytes);
	tga.assign(kTGAHeaderBytes + std::size_t(kTextureSide) * kTextureSide * 3, '\0');
	const unsigned char header[kTGAHeaderBytes] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, kTextureSide & 0xFF,
		kTextureSide >> 8, kTextureSide & 0xFF, kTextureSide >> 8, 24, 0x20};
	std::memcpy(tga.data(), header, kTGAHeaderBytes);
	auto* pixels = reinterpret_cast<unsigned char*>(tga.data() + kTGAHeaderBytes);
	for (int by = 0; by < kTextureSide / 4; ++by)
		for (int bx = 0; bx < kTextureSide / 4; ++bx, blocks += 8)
		{
			const unsigned c0 = blocks[0] | (blocks[1] << 8), c1 = blocks[2] | (blocks[3] << 8);
			unsigned char palette[4][3]; // blue, green, red
			auto widen = [](unsigned c, unsigned char* bgr) {
				const unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
				bgr[0] = (unsigned char)((b << 3) | (b >> 2));
				bgr[1] = (unsigned char)((g << 2) | (g >> 4));
				bgr[2] = (unsigned char)((r << 3) | (r >> 2));
			};
			widen(c0, palette[0]);
			widen(c1, palette[1]);
			for (int k = 0; k < 3; ++k)
				if (c0 > c1)
				{
					palette[2][k] = (unsigned char)((2 * palette[0][k] + palette[1][k]) / 3);
					palette[3][k] = (unsigned char)((palette[0][k] + 2 * palette[1][k]) / 3);
				}
				else
				{
					palette[2][k] = (unsigned char)((palette[0][k] + palette[1][k]) / 2);
					palette[3][k] = 0;
				}
			for (int y = 0; y < 4; ++y)
			{
				unsigned char* row = pixels + (std::size_t(by * 4 + y) * kTextureSide + std::size_t(bx) * 4) * 3;
				for (int x = 0; x < 4; ++x)
					std::memcpy(row + 3 * x, palette[(blocks[4 + y] >> (2 * x)) & 3], 3);
			}
		}
	return true;
}

void WriteFile(const std::string& path, const std::string& bytes)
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

// Floor: the same old files read and the materials parsed as KeyValues; every source image the conversion wrote is
// rebuilt from its old texture by a plain decode and encode, and every other file's bytes are written as they were.
void BM_Floor_ReadParseWrite(benchmark::State& state)
{
	BenchTree_t& tree = Tree();
	const std::vector<WrittenFile_t>& written = WrittenFiles();
	if (!tree.m_bReady || written.empty())
	{
		state.SkipWithError("the bench tree could not be made");
		return;
	}
	int images = 0;
	for (const WrittenFile_t& file : written)
	{
		if (file.m_nTexture < 0)
			continue;
		std::string tga;
		if (file.m_nTexture >= int(tree.m_Textures.size()) ||
			!DecodeDXT1ToTGA(ReadAll(tree.m_Root + "/old/game/" + tree.m_Textures[size_t(file.m_nTexture)]), tga) ||
			tga != file.m_Bytes)
			return state.SkipWithError(("the floor's image differs from the conversion's " + file.m_Path).c_str());
		++images;
	}
	std::string tga;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::error_code ignored;
		std::filesystem::remove_all(tree.m_Root + "/new/content/materials", ignored);
		state.ResumeTiming();
		for (const std::string& material : tree.m_Materials)
		{
			const std::string text = ReadAll(tree.m_Root + "/old/game/" + material);
			KeyValues* kv = new KeyValues("material");
			kv->LoadFromText(material.c_str(), text.data(), int(text.size()));
			benchmark::DoNotOptimize(kv->GetFirstSubKey());
			kv->deleteThis();
		}
		for (const WrittenFile_t& file : written)
		{
			if (file.m_nTexture < 0)
			{
				WriteFile(file.m_Path, file.m_Bytes);
				continue;
			}
			DecodeDXT1ToTGA(ReadAll(tree.m_Root + "/old/game/" + tree.m_Textures[size_t(file.m_nTexture)]), tga);
			WriteFile(file.m_Path, tga);
		}
	}
	state.counters["materials/s"] =
	    benchmark::Counter(double(kMaterials), benchmark::Counter::kIsIterationInvariantRate);
	state.counters["files written"] = double(written.size());
	state.counters["images rebuilt"] = double(images);
}
BENCHMARK(BM_Floor_ReadParseWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
