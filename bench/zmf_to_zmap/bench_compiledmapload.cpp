// A 64 MB compiled map (four 16 MB lumps: two byte tables, one own buffer, one lump no step reads, and a few faces
// and entities) loaded through the file system and unloaded, beside the floor: the same file read whole through the
// file system and each lump copied into a buffer of its own. Goal: within 1.5x.
#include "../common/benchtempdir.h"

#include <bsptestsupport/compiledmapwriter.h>
#include <quarn1_bsplib/compiledmapreader.h>

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kLumpBytes = 16 << 20;
std::string g_Path;

bool Ready()
{
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		g_pFullFileSystem =
		    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		if (!g_pFullFileSystem)
			return false;
		bsptest::CCompiledMapWriter writer;
		std::string bytes(kLumpBytes, '\0');
		for (size_t i = 0; i < bytes.size(); i += 4096)
			bytes[i] = static_cast<char>(i >> 12);
		writer.SetLump(4, bytes);  // a fixed byte table
		writer.SetLump(29, bytes); // an own buffer
		writer.SetLump(34, bytes); // a growable byte table
		writer.SetLump(9, bytes);  // no step reads it: kept raw
		for (int i = 0; i < 64; ++i)
		{
			bsptest::FaceDesc_t face;
			const float x = static_cast<float>(i * 64);
			face.m_Points = {{x, 0, 0}, {x + 64, 0, 0}, {x + 64, 64, 0}, {x, 64, 0}};
			writer.AddFace(face);
		}
		std::string entities;
		for (int i = 0; i < 200; ++i)
			entities += "{\n\"classname\" \"info_target\"\n\"targetname\" \"t" + std::to_string(i) + "\"\n}\n";
		writer.SetEntityText(entities);
		// The folder and the map in it go when the program ends.
		const std::string dir = MakeBenchTempDir("quarn_compiledmap_bench");
		if (dir.empty())
			return false;
		g_Path = dir + "/map.bsp";
		return writer.WriteFile(g_Path);
	}();
	return s_bReady;
}

void BM_LoadCompiledMapFile(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system or map file");
		return;
	}
	for (auto _ : state)
	{
		if (!CompiledMapReader::LoadCompiledMapFile(g_Path.c_str()))
		{
			state.SkipWithError("the map was refused");
			return;
		}
		CompiledMapReader::UnloadCompiledMap();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * 4 * kLumpBytes);
}

void BM_Floor_ReadFileAndCopyLumps(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system or map file");
		return;
	}
	for (auto _ : state)
	{
		FileHandle_t file = g_pFullFileSystem->Open(g_Path.c_str(), "rb");
		const int64 size = g_pFullFileSystem->Size(file);
		std::vector<uint8> image(static_cast<size_t>(size) + 1);
		g_pFullFileSystem->Read(image.data(), static_cast<int>(size), file);
		g_pFullFileSystem->Close(file);
		std::vector<std::vector<uint8>> lumps(COMPILED_MAP_LUMP_COUNT);
		for (int lump = 0; lump < COMPILED_MAP_LUMP_COUNT; ++lump)
		{
			CompiledLumpDirEntry_t dir;
			std::memcpy(&dir, image.data() + 8 + lump * sizeof(dir), sizeof(dir));
			if (dir.m_nLength > 0)
				lumps[lump].assign(image.data() + dir.m_nOffset, image.data() + dir.m_nOffset + dir.m_nLength);
		}
		benchmark::DoNotOptimize(lumps.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * 4 * kLumpBytes);
}
} // namespace

BENCHMARK(BM_LoadCompiledMapFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Floor_ReadFileAndCopyLumps)->Unit(benchmark::kMillisecond)->MinTime(2.0);
