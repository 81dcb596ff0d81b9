// Decals of one map as static overlays: n infodecal entities sharing eight old textures of 512 x 512 texels (a
// megabyte each), each decal sized from its texture's header. The cost per decal should not be that of reading its
// texture file again: the sizes of a map's few textures are read once.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <zmftozmap/zmftozmap.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <texturelib/ztftexture.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kDecalTextures = 8;

// The old game folder with the textures, on IMPORT_GAME; empty when it could not be made.
std::string DecalBenchFolder()
{
	static const std::string s_Folder = []() -> std::string {
		if (!StartMapDocBenchServices() || !g_pFullFileSystem)
			return {};
		const std::string dir = MakeBenchTempDir("bench_decaltextures");
		std::error_code ec;
		if (dir.empty() || !std::filesystem::create_directories(dir + "/materials/decals", ec))
			return {};
		CZTFTexture texture;
		CUtlBuffer bytes;
		if (!texture.Init(512, 512, 1, IMAGE_FORMAT_RGBA8888, 0, 1, 1) || !texture.Serialize(bytes))
			return {};
		for (int t = 0; t < kDecalTextures; ++t)
			std::ofstream(dir + "/materials/decals/sign" + std::to_string(t) + ".ztf", std::ios::binary)
				.write(static_cast<const char*>(bytes.Base()), bytes.TellMaxPut());
		g_pFullFileSystem->AddSearchPath(dir.c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
		return dir;
	}();
	return s_Folder;
}

void BM_ConstructDecals(benchmark::State& state)
{
	if (DecalBenchFolder().empty())
	{
		state.SkipWithError("no bench folder");
		return;
	}
	const int decals = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		doc->NewMap("bench_decaltextures.zmap");
		auto converter = std::make_unique<CZMFtoZMAP>();
		converter->m_pDoc = doc.get();
		std::vector<KeyValues*> blocks;
		char text[256];
		for (int i = 0; i < decals; ++i)
		{
			KeyValues* block = new KeyValues("entity");
			block->SetString("classname", "infodecal");
			std::snprintf(text, sizeof(text), "%d %d 16", (i % 64) * 32, (i / 64) * 32);
			block->SetString("origin", text);
			std::snprintf(text, sizeof(text), "decals/sign%d", i % kDecalTextures);
			block->SetString("texture", text);
			blocks.push_back(block);
		}
		state.ResumeTiming();
		for (KeyValues* block : blocks)
			benchmark::DoNotOptimize(converter->ConstructStaticOverlay(block, doc->GetWorld()));
		state.PauseTiming();
		for (KeyValues* block : blocks)
			block->deleteThis();
		converter->m_pDoc = nullptr;
		converter.reset();
		doc.reset();
		state.ResumeTiming();
	}
	state.SetComplexityN(decals);
	state.counters["per_decal_us"] =
		benchmark::Counter(double(decals), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
			benchmark::Counter::kIs1000);
}
} // namespace

BENCHMARK(BM_ConstructDecals)->RangeMultiplier(4)->Range(64, 1024)->Unit(benchmark::kMillisecond)->Iterations(3)
	->Complexity();
