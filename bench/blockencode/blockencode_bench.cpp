// Figures and floors, all in the same run:
//  - encode speed in MPixel/s of BC6H, BC7, ETC2 RGBA and DXT5 on a 2048 x 2048 bitmap through WriteToBuffer (the
//    pooled encoders on the thread pool), beside the same block encoder on one thread;
//  - quality as PSNR of each encoder's decoded output against the source ("psnr" counter), beside libsquish and
//    stb_dxt DXT1 / DXT5 on the same image;
//  - for the pooled runs, the cores the process's threads ran on ("cores": CPU time / wall time) and the cores' worth
//    of time they were ready but waited for a CPU that other processes held ("waited"): a pool that scales short of
//    the core count with "waited" near zero leaves cores idle itself; with "waited" high, the machine was busy.
// BENCH_DUMP=<prefix>: the ETC2 cases write their encoded blocks to <prefix>.<case> after timing, for byte
// comparisons between two builds.
#include <benchmark/benchmark.h>

#include <bitmap/blockdecode.h>
#include <bitmap/blockencode.h>
#include <bitmap/floatbitmap.h>
#include <bitmap/imageconvert.h>

#include <mathlib/halffloat.h>
#include <plinth0/threadpool.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#include <squish.h>

#include <omp.h>

namespace
{
constexpr int kSize = 2048;

// Photograph-like: smooth colour fields with edges and a little noise; alpha a soft ramp.
const std::vector<uint8>& SourceRGBA()
{
	static std::vector<uint8> rgba = [] {
		std::vector<uint8> p(std::size_t(kSize) * kSize * 4);
		uint32 s = 7;
		for (int y = 0; y < kSize; ++y)
			for (int x = 0; x < kSize; ++x)
			{
				s = s * 1664525u + 1013904223u;
				const int n = int((s >> 24) & 7) - 4;
				uint8* t = &p[(std::size_t(y) * kSize + x) * 4];
				const float fx = x / float(kSize), fy = y / float(kSize);
				const bool edge = ((x / 97) + (y / 61)) % 5 == 0;
				t[0] = uint8(std::clamp(int(200 * fx + 40 * std::sin(fy * 20)) + n + (edge ? 30 : 0), 0, 255));
				t[1] = uint8(std::clamp(int(180 * fy + 50 * std::cos(fx * 13)) + n, 0, 255));
				t[2] = uint8(std::clamp(int(120 + 100 * std::sin((fx + fy) * 9)) + n - (edge ? 40 : 0), 0, 255));
				t[3] = uint8(std::clamp(int(255 * (1 - fx * fy)), 0, 255));
			}
		return p;
	}();
	return rgba;
}

// The same colours with alpha 255 everywhere: the BC7 encoder's two-subset modes take only opaque blocks.
const std::vector<uint8>& OpaqueRGBA()
{
	static std::vector<uint8> rgba = [] {
		std::vector<uint8> p = SourceRGBA();
		for (std::size_t i = 3; i < p.size(); i += 4)
			p[i] = 255;
		return p;
	}();
	return rgba;
}

const FloatBitMap_t& SourceBitmap(bool bOpaque = false)
{
	static FloatBitMap_t* bm[2] = {};
	if (!bm[bOpaque])
	{
		const std::vector<uint8>& src = bOpaque ? OpaqueRGBA() : SourceRGBA();
		bm[bOpaque] = new FloatBitMap_t(kSize, kSize);
		bm[bOpaque]->LoadFromBuffer(src.data(), src.size(), IMAGE_FORMAT_RGBA8888, 1);
	}
	return *bm[bOpaque];
}

double PSNR(const std::vector<uint8>& dec, int channelMask)
{
	const std::vector<uint8>& src = SourceRGBA();
	double sum = 0;
	std::size_t n = 0;
	for (std::size_t i = 0; i < src.size(); ++i)
		if (channelMask & (1 << (i % 4)))
			sum += (double(src[i]) - dec[i]) * (double(src[i]) - dec[i]), ++n;
	return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

std::vector<uint8> DecodeToRGBA(const std::vector<uint8>& blocks, ImageFormat fmt)
{
	std::vector<uint8> out(std::size_t(kSize) * kSize * 4);
	if (fmt == IMAGE_FORMAT_BC6H)
	{
		std::vector<float> f(out.size());
		ImageLoader::ConvertImageFormat(blocks.data(), fmt, reinterpret_cast<uint8*>(f.data()), IMAGE_FORMAT_RGBA32323232F, kSize, kSize);
		for (std::size_t i = 0; i < out.size(); ++i)
			out[i] = uint8(std::lround(std::clamp(f[i], 0.0f, 1.0f) * 255.0f));
		return out;
	}
	ImageLoader::ConvertImageFormat(blocks.data(), fmt, out.data(), IMAGE_FORMAT_RGBA8888, kSize, kSize);
	return out;
}

// Time on a CPU and time ready in the run queue, summed over the process's threads, in seconds.
struct SchedTimes_t
{
	double m_flRun = 0.0;
	double m_flWait = 0.0;
};

SchedTimes_t ProcessSchedTimes()
{
	SchedTimes_t times;
	DIR* dir = opendir("/proc/self/task");
	if (!dir)
		return times;
	while (const dirent* e = readdir(dir))
	{
		if (e->d_name[0] == '.')
			continue;
		char path[320];
		std::snprintf(path, sizeof(path), "/proc/self/task/%s/schedstat", e->d_name);
		if (FILE* f = std::fopen(path, "r"))
		{
			unsigned long long run = 0, wait = 0;
			if (std::fscanf(f, "%llu %llu", &run, &wait) == 2)
				times.m_flRun += double(run) * 1e-9, times.m_flWait += double(wait) * 1e-9;
			std::fclose(f);
		}
	}
	closedir(dir);
	return times;
}

void DumpBlocks(const char* pszCase, const std::vector<uint8>& blocks)
{
	const char* pszPrefix = std::getenv("BENCH_DUMP");
	if (!pszCase || !pszPrefix)
		return;
	char path[1024];
	std::snprintf(path, sizeof(path), "%s.%s", pszPrefix, pszCase);
	if (FILE* f = std::fopen(path, "wb"))
	{
		std::fwrite(blocks.data(), 1, blocks.size(), f);
		std::fclose(f);
	}
}

void Report(benchmark::State& state, double flPSNR)
{
	state.counters["MPixel/s"] = benchmark::Counter(double(kSize) * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
	state.counters["psnr"] = flPSNR;
}

void WriteBuffer(benchmark::State& state, ImageFormat fmt, int colourMask, bool bOpaque = false, const char* pszDump = nullptr)
{
	const FloatBitMap_t& bm = SourceBitmap(bOpaque);
	std::vector<uint8> blocks(std::size_t(ImageLoader::GetMemRequired64(kSize, kSize, 1, 1, fmt)));
	FloatBitmapEncodeSettings_t settings;
	g_pThreadPool->NumThreads(); // the workers exist before the first sample
	const SchedTimes_t before = ProcessSchedTimes();
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state)
		benchmark::DoNotOptimize(bm.WriteToBuffer(blocks.data(), blocks.size(), fmt, settings));
	const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	const SchedTimes_t after = ProcessSchedTimes();
	DumpBlocks(pszDump, blocks);
	Report(state, PSNR(DecodeToRGBA(blocks, fmt), colourMask));
	state.counters["cores"] = (after.m_flRun - before.m_flRun) / wall;
	state.counters["waited"] = (after.m_flWait - before.m_flWait) / wall;
}

// The same block encoder on the calling thread only.
template <typename Enc>
void OneThread(benchmark::State& state, int nBlockBytes, Enc enc, bool bOpaque = false, const char* pszDump = nullptr)
{
	const std::vector<uint8>& src = bOpaque ? OpaqueRGBA() : SourceRGBA();
	std::vector<uint8> blocks(std::size_t(kSize / 4) * (kSize / 4) * nBlockBytes);
	for (auto _ : state)
		for (int by = 0; by < kSize / 4; ++by)
			for (int bx = 0; bx < kSize / 4; ++bx)
			{
				uint8 texels[16][4];
				for (int i = 0; i < 4; ++i)
					std::memcpy(texels[4 * i], &src[((std::size_t(by) * 4 + i) * kSize + bx * 4) * 4], 16);
				enc(texels, &blocks[(std::size_t(by) * (kSize / 4) + bx) * nBlockBytes]);
			}
	DumpBlocks(pszDump, blocks);
	state.counters["MPixel/s"] = benchmark::Counter(double(kSize) * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
	if (nBlockBytes == 16 && bOpaque)
		state.counters["psnr"] = PSNR(DecodeToRGBA(blocks, IMAGE_FORMAT_BC7), 7);
}
} // namespace

static void BM_BC7_Pool(benchmark::State& s) { WriteBuffer(s, IMAGE_FORMAT_BC7, 7); }
static void BM_BC7_Pool_Opaque(benchmark::State& s) { WriteBuffer(s, IMAGE_FORMAT_BC7, 7, true); }
static void BM_BC6H_Pool(benchmark::State& s) { WriteBuffer(s, IMAGE_FORMAT_BC6H, 7); }
static void BM_ETC2RGBA_Pool(benchmark::State& s) { WriteBuffer(s, IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, 7, false, "ETC2RGBA_Pool"); }
static void BM_ETC2RGB_Pool(benchmark::State& s) { WriteBuffer(s, IMAGE_FORMAT_R8G8B8_ETC2, 7, false, "ETC2RGB_Pool"); }
static void BM_DXT5_Wrapper(benchmark::State& s) { WriteBuffer(s, IMAGE_FORMAT_DXT5, 7); }
static void BM_DXT1_Wrapper(benchmark::State& s) { WriteBuffer(s, IMAGE_FORMAT_DXT1, 7); }
BENCHMARK(BM_BC7_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BC7_Pool_Opaque)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BC6H_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ETC2RGBA_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ETC2RGB_Pool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DXT5_Wrapper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DXT1_Wrapper)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_BC7_OneThread(benchmark::State& s)
{
	const BlockEncode::BC7Params_t p = BlockEncode::MakeBC7Params(3, false);
	OneThread(s, 16, [&](uint8 t[16][4], uint8* out) { BlockEncode::EncodeBC7Block(t, out, p); });
}
// Opaque, by encoder level: 1 is mode 6 alone, the others add the two-subset search over more shapes.
static void BM_BC7_OneThread_Opaque(benchmark::State& s)
{
	const BlockEncode::BC7Params_t p = BlockEncode::MakeBC7Params(int(s.range(0)), false);
	OneThread(s, 16, [&](uint8 t[16][4], uint8* out) { BlockEncode::EncodeBC7Block(t, out, p); }, true);
}
// Level 3 held to mode 6: what the two-subset search costs and gains at the default level.
static void BM_BC7_OneThread_Opaque_Mode6Only(benchmark::State& s)
{
	const BlockEncode::BC7Params_t p = BlockEncode::MakeBC7Params(3, false);
	OneThread(s, 16, [&](uint8 t[16][4], uint8* out) { BlockEncode::EncodeBC7Mode6Block(t, out, p); }, true);
}
template <bool bMode11Only>
static void BC6HOneThread(benchmark::State& s)
{
	const BlockEncode::BC6HParams_t p = BlockEncode::MakeBC6HParams(3);
	OneThread(s, 16, [&](uint8 t[16][4], uint8* out) {
		uint16 h[16][3];
		for (int i = 0; i < 16; ++i)
			for (int c = 0; c < 3; ++c)
				h[i][c] = FloatToHalf(t[i][c] / 255.0f);
		if (bMode11Only)
			BlockEncode::EncodeBC6HMode11Block(h, out, p);
		else
			BlockEncode::EncodeBC6HBlock(h, out, p);
	});
}
static void BM_BC6H_OneThread(benchmark::State& s) { BC6HOneThread<false>(s); }
// One region only: what the two-region search costs.
static void BM_BC6H_OneThread_Mode11Only(benchmark::State& s) { BC6HOneThread<true>(s); }
static void BM_ETC2RGBA_OneThread(benchmark::State& s)
{
	OneThread(s, 16, [](uint8 t[16][4], uint8* out) {
		uint8 a[16];
		for (int i = 0; i < 16; ++i)
			a[i] = t[i][3];
		BlockEncode::EncodeEACBlock(a, out);
		BlockEncode::EncodeETC2RGBBlock(t, out + 8);
	}, false, "ETC2RGBA_OneThread");
}
// The block encoder of the DXT5 path (libsquish's cluster fit, block by block) on the calling thread only.
static void BM_DXT5_OneThread(benchmark::State& s)
{
	OneThread(s, 16, [](uint8 t[16][4], uint8* out) { squish::Compress(&t[0][0], out, squish::kDxt5 | squish::kColourClusterFit); });
}
BENCHMARK(BM_BC7_OneThread)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BC7_OneThread_Opaque)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BC7_OneThread_Opaque_Mode6Only)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BC6H_OneThread)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BC6H_OneThread_Mode11Only)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ETC2RGBA_OneThread)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DXT5_OneThread)->Unit(benchmark::kMillisecond)->Iterations(1);

// Floors: the reference DXT encoders on the same image, each on the calling thread alone. The image call of
// libsquish spreads its blocks over OpenMP threads, so it is held to one for its run ("cores" shows it).
static void BM_Floor_SquishDXT5(benchmark::State& s)
{
	std::vector<uint8> blocks(std::size_t(kSize) * kSize);
	const int nOmpThreads = omp_get_max_threads();
	omp_set_num_threads(1);
	const SchedTimes_t before = ProcessSchedTimes();
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : s)
		squish::CompressImage(SourceRGBA().data(), kSize, kSize, blocks.data(), squish::kDxt5 | squish::kColourClusterFit);
	const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	const SchedTimes_t after = ProcessSchedTimes();
	omp_set_num_threads(nOmpThreads);
	Report(s, PSNR(DecodeToRGBA(blocks, IMAGE_FORMAT_DXT5), 7));
	s.counters["cores"] = (after.m_flRun - before.m_flRun) / wall;
}
static void BM_Floor_StbDXT(benchmark::State& s)
{
	const bool bAlpha = s.range(0) != 0;
	const int nBytes = bAlpha ? 16 : 8;
	std::vector<uint8> blocks(std::size_t(kSize / 4) * (kSize / 4) * nBytes);
	const std::vector<uint8>& src = SourceRGBA();
	for (auto _ : s)
		for (int by = 0; by < kSize / 4; ++by)
			for (int bx = 0; bx < kSize / 4; ++bx)
			{
				uint8 texels[64];
				for (int i = 0; i < 4; ++i)
					std::memcpy(texels + 16 * i, &src[((std::size_t(by) * 4 + i) * kSize + bx * 4) * 4], 16);
				stb_compress_dxt_block(&blocks[(std::size_t(by) * (kSize / 4) + bx) * nBytes], texels, bAlpha ? 1 : 0, STB_DXT_NORMAL);
			}
	Report(s, PSNR(DecodeToRGBA(blocks, bAlpha ? IMAGE_FORMAT_DXT5 : IMAGE_FORMAT_DXT1), 7));
}
BENCHMARK(BM_Floor_SquishDXT5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_StbDXT)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
