// Figures and floors:
//  - DecompressTextureBits of a generated 4096 x 4096 RGBA8888 texture with all 13 mips, LZ4 and Zstandard, in MB of
//    plain chain per second, beside bare liblz4 / libzstd decompression of the same stored levels into a reused
//    buffer (the floor); goal within 1.2x of the floor. The output buffer is reused too, as a caller that loads
//    texture after texture does.
//  - ApplySkyLight on a 256 x 128 sky (the size LoadSky stores): items are the 512 x 512 integral samples.
//  - Horizontal cross (face 256) to a 1024 x 512 latitude-longitude image: items are output texels.
#include <benchmark/benchmark.h>

#include <texturelib/compiledtexture.h>
#include <texturelib/pathtracesceneinfo.h>
#include <texturelib/skytexture.h>

#include <bitmap/floatbitmap.h>
#include <plinth0/utlbuffer.h>

#include <lz4.h>
#include <zstd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kSize = 4096;
constexpr int kMips = 13;

struct Texture_t
{
	std::vector<uint8> m_Chain;
	CUtlBuffer m_Lz4;
	CUtlBuffer m_Zstd;
	CompiledTextureLayout_t m_Lz4Layout;
	CompiledTextureLayout_t m_ZstdLayout;
};

// A photograph-like chain: smooth gradients with a little noise, every level its own content.
const Texture_t& Texture()
{
	static const std::unique_ptr<Texture_t> s_Texture = []
	{
		auto t = std::make_unique<Texture_t>();
		uint32 seed = 1;
		for (int level = kMips - 1; level >= 0; --level)
		{
			const int w = std::max(kSize >> level, 1);
			for (int y = 0; y < w; ++y)
				for (int x = 0; x < w; ++x)
				{
					seed = seed * 1664525u + 1013904223u;
					const uint8 noise = uint8((seed >> 24) & 7);
					t->m_Chain.insert(t->m_Chain.end(), {uint8(x * 255 / w + noise), uint8(y * 255 / w + noise),
						uint8((x + y) * 127 / w), 255});
				}
		}
		CompiledTextureWriteDesc_t writeDesc;
		writeDesc.m_nWidth = writeDesc.m_nHeight = kSize;
		writeDesc.m_nFormatCode = 4;
		writeDesc.m_nMipCount = kMips;
		writeDesc.m_nCompression = COMPILED_TEXTURE_LZ4;
		WriteCompiledTexture(writeDesc, t->m_Chain.data(), int64(t->m_Chain.size()), t->m_Lz4);
		writeDesc.m_nCompression = COMPILED_TEXTURE_ZSTD;
		WriteCompiledTexture(writeDesc, t->m_Chain.data(), int64(t->m_Chain.size()), t->m_Zstd);
		ReadCompiledTextureLayout(t->m_Lz4.Base(), t->m_Lz4.TellMaxPut(), t->m_Lz4Layout);
		ReadCompiledTextureLayout(t->m_Zstd.Base(), t->m_Zstd.TellMaxPut(), t->m_ZstdLayout);
		return t;
	}();
	return *s_Texture;
}

void Ours(benchmark::State& state, const CUtlBuffer& file)
{
	const Texture_t& t = Texture();
	// One load before timing: the buffer then has its size, as for every texture after a caller's first.
	CUtlBuffer out;
	DecompressTextureBits(file, out);
	for (auto _ : state)
	{
		out.SeekPut(CUtlBuffer::SEEK_HEAD, 0);
		if (!DecompressTextureBits(file, out))
			state.SkipWithError("decompression failed");
		benchmark::DoNotOptimize(out.Base());
	}
	if (out.TellPut() != int(t.m_Chain.size()) || std::memcmp(out.Base(), t.m_Chain.data(), t.m_Chain.size()) != 0)
		state.SkipWithError("wrong bytes");
	state.SetBytesProcessed(int64(state.iterations()) * int64(t.m_Chain.size()));
}

// The floor: the same stored levels through the bare library into a reused buffer, no checks.
void Bare(benchmark::State& state, const CUtlBuffer& file, const CompiledTextureLayout_t& layout, bool lz4)
{
	const Texture_t& t = Texture();
	std::vector<uint8> out(t.m_Chain.size(), 0);
	const auto* base = static_cast<const uint8*>(file.Base());
	for (auto _ : state)
	{
		const uint8* src = base + layout.m_nPixelDataOffset;
		uint8* dst = out.data();
		for (int level = kMips - 1; level >= 0; --level)
		{
			const int64 plain = layout.LevelSize(level);
			const int64 stored = layout.StoredLevelSize(base, level);
			if (stored < plain)
			{
				if (lz4)
					LZ4_decompress_safe(reinterpret_cast<const char*>(src), reinterpret_cast<char*>(dst), int(stored), int(plain));
				else
					ZSTD_decompress(dst, std::size_t(plain), src, std::size_t(stored));
			}
			else
			{
				std::memcpy(dst, src, std::size_t(plain));
			}
			src += stored;
			dst += plain;
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.SetBytesProcessed(int64(state.iterations()) * int64(t.m_Chain.size()));
}

void BM_DecompressTextureBits_LZ4(benchmark::State& state) { Ours(state, Texture().m_Lz4); }
void BM_BareLZ4_Floor(benchmark::State& state) { Bare(state, Texture().m_Lz4, Texture().m_Lz4Layout, true); }
void BM_DecompressTextureBits_Zstd(benchmark::State& state) { Ours(state, Texture().m_Zstd); }
void BM_BareZstd_Floor(benchmark::State& state) { Bare(state, Texture().m_Zstd, Texture().m_ZstdLayout, false); }

void BM_ApplySkyLight(benchmark::State& state)
{
	CPathTraceSceneInfoBase info;
	info.m_pSky = new FloatBitMap_t(256, 128, 1, FBM_ATTR_RGB_MASK);
	for (int y = 0; y < 128; ++y)
		for (int x = 0; x < 256; ++x)
			for (int c = 0; c < 3; ++c)
				info.m_pSky->Pixel(x, y, 0, c) = float((x + y + c) % 17) * 0.1f;
	const float colour[3] = {1, 1, 1};
	for (auto _ : state)
	{
		info.ApplySkyLight(colour, 1.0f);
		benchmark::DoNotOptimize(info.m_vAmbientColor);
	}
	state.SetItemsProcessed(int64(state.iterations()) * 512 * 512);
	state.counters["MPixel/s"] = benchmark::Counter(double(state.iterations()) * 512 * 512 / 1e6, benchmark::Counter::kIsRate);
}

void BM_CrossToLatLong(benchmark::State& state)
{
	constexpr int F = 256;
	FloatBitMap_t cross(4 * F, 3 * F, 1, FBM_ATTR_RGB_MASK);
	for (int y = 0; y < 3 * F; ++y)
		for (int x = 0; x < 4 * F; ++x)
			for (int c = 0; c < 3; ++c)
				cross.Pixel(x, y, 0, c) = float((x * 3 + y + c) % 23) * 0.05f;
	FloatBitMap_t latLong;
	for (auto _ : state)
	{
		ConvertSkyCubeToLatLong(cross, SKY_LAYOUT_HORIZONTAL_CROSS, F, &latLong);
		benchmark::DoNotOptimize(latLong.AttrBase(0));
	}
	state.counters["MPixel/s"] =
		benchmark::Counter(double(state.iterations()) * 8.0 * F * F / 1e6, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_DecompressTextureBits_LZ4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLZ4_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressTextureBits_Zstd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareZstd_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplySkyLight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossToLatLong)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
