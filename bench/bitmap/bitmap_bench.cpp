// Figures and floors:
//  - PNG / JPEG into a float bitmap vs the bare library decode of the same file (goal: within 1.3x), both sides
//    into a new target each time ("Fresh") and, for the floor, also into a reused one ("Reused"): our loaders
//    always decode into a bitmap of their own first, so a failed load leaves the caller's bitmap as it was;
//    JPEG at several sizes, into a fresh and into a reused bitmap, beside the bare write of the float bitmap (16
//    bytes a texel) that the library's decode does not pay and a direct load cannot avoid; the JPEG cases count the
//    page faults of a load, and a paired case gives the ratio to the bare decode from back-to-back pairs, for linear
//    values and for the sRGB curve (a table lookup per byte);
//  - QuarterSize of a 4096 x 4096 bitmap on the thread pool vs the same jobs run on one thread, into a reused and
//    into a fresh target, beside the bare memory traffic of the same bytes on one thread and on the pool;
//  - box and Lanczos reduction and BuildMipChain on the pool vs the same calls on a pool without workers;
//  - DXT1 / DXT5 / BC7 decoding of encoded images in MPixel/s; BC7 on the pool vs one thread.
// Threaded figures carry the worker count; the goal there is >= 0.7 x (workers + 1) times the one-thread rate.
#include <benchmark/benchmark.h>

#include <bitmap/blockdecode.h>
#include <bitmap/floatbitmap.h>
#include <bitmap/imageconvert.h>
#include <bitmap/imagelibs.h>
#include <bitmap/resample.h>

#include <plinth0/callqueue.h>
#include <plinth0/parallelfor.h>
#include <plinth0/threadpool.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <emmintrin.h>
#include <jpeglib.h>
#include <spng.h>
#include <sys/resource.h>
#include <time.h>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace
{
constexpr int kImage = 1024;

// A pool without workers: the threaded calls run every piece on the calling thread, the same work on one core.
IThreadPool* OneThread()
{
	static IThreadPool* pool = CreateThreadPool(0);
	return pool;
}

void CountWorkers(benchmark::State& state, IThreadPool* pool)
{
	state.counters["workers"] = pool ? pool->NumThreads() : g_pThreadPool->NumThreads();
}

// Minor page faults of the timed loop, per iteration: what a fresh target costs in pages the kernel maps and zeroes.
class CPageFaults
{
public:
	CPageFaults() : m_nStart(Now()) {}
	void Report(benchmark::State& state) const
	{
		state.counters["faults"] = benchmark::Counter(double(Now() - m_nStart), benchmark::Counter::kAvgIterations);
	}

private:
	static long Now()
	{
		rusage usage = {};
		getrusage(RUSAGE_SELF, &usage);
		return usage.ru_minflt;
	}
	const long m_nStart;
};

std::vector<uint8> Pixels(int w, int h)
{
	std::vector<uint8> rgba(std::size_t(w) * h * 4);
	uint32 s = 1;
	for (std::size_t i = 0; i < rgba.size(); ++i)
	{
		s = s * 1664525u + 1013904223u;
		// Smooth gradients with a little noise, so the encoders see a photograph-like image.
		rgba[i] = uint8(((i / 4) % w) / 4 + ((i / 4) / w) / 8 + ((s >> 24) & 7));
	}
	return rgba;
}

const std::vector<uint8>& PNGFile()
{
	static std::vector<uint8> file = [] {
		std::vector<uint8> rgba = Pixels(kImage, kImage);
		spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
		spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
		spng_ihdr ihdr = {};
		ihdr.width = kImage, ihdr.height = kImage, ihdr.bit_depth = 8, ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
		spng_set_ihdr(ctx, &ihdr);
		spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
		size_t len = 0;
		int err = 0;
		uint8* p = static_cast<uint8*>(spng_get_png_buffer(ctx, &len, &err));
		std::vector<uint8> out;
		if (p && err == 0)
			out.assign(p, p + len);
		free(p);
		spng_ctx_free(ctx);
		return out;
	}();
	return file;
}

// An n x n photograph-like JPEG (the library's default settings: 4:2:0 chroma, quality 75), one per size.
std::vector<uint8> EncodeJPEG(int n)
{
	std::vector<uint8> rgba = Pixels(n, n);
	std::vector<uint8> rgb(std::size_t(n) * n * 3);
	for (std::size_t i = 0; i < std::size_t(n) * n; ++i)
		for (int c = 0; c < 3; ++c)
			rgb[i * 3 + c] = rgba[i * 4 + c];
	jpeg_compress_struct c;
	jpeg_error_mgr err;
	c.err = jpeg_std_error(&err);
	jpeg_create_compress(&c);
	unsigned char* mem = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&c, &mem, &size);
	c.image_width = JDIMENSION(n), c.image_height = JDIMENSION(n), c.input_components = 3, c.in_color_space = JCS_RGB;
	jpeg_set_defaults(&c);
	jpeg_start_compress(&c, TRUE);
	for (int y = 0; y < n; ++y)
	{
		JSAMPROW row = &rgb[std::size_t(y) * n * 3];
		jpeg_write_scanlines(&c, &row, 1);
	}
	jpeg_finish_compress(&c);
	jpeg_destroy_compress(&c);
	std::vector<uint8> out(mem, mem + size);
	free(mem);
	return out;
}

const std::vector<uint8>& JPEGFile(int n)
{
	static std::map<int, std::vector<uint8>> files;
	std::vector<uint8>& file = files[n];
	if (file.empty())
		file = EncodeJPEG(n);
	return file;
}

int BarePNGDecode(const std::vector<uint8>& file, uint8* out, std::size_t nBytes)
{
	spng_ctx* ctx = spng_ctx_new(0);
	spng_set_png_buffer(ctx, file.data(), file.size());
	const int rc = spng_decode_image(ctx, out, nBytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
	spng_ctx_free(ctx);
	return rc;
}

// The bare library decodes, into a new buffer each time (as the loaders' bitmaps are) or into one reused buffer.
// Before timing, one decode must give back the very pixels the file was made from.
template <bool bFresh>
void BM_PNG_BareDecode_Floor(benchmark::State& state)
{
	const std::vector<uint8>& file = PNGFile();
	const std::size_t nBytes = std::size_t(kImage) * kImage * 4;
	std::unique_ptr<uint8[]> reused(new uint8[nBytes]);
	const std::vector<uint8> expected = Pixels(kImage, kImage);
	if (file.empty() || BarePNGDecode(file, reused.get(), nBytes) != 0 ||
		std::memcmp(reused.get(), expected.data(), nBytes) != 0)
		return state.SkipWithError("the bare decode does not give back the encoded pixels");
	for (auto _ : state)
	{
		std::unique_ptr<uint8[]> fresh(bFresh ? new uint8[nBytes] : nullptr);
		uint8* out = bFresh ? fresh.get() : reused.get();
		if (BarePNGDecode(file, out, nBytes) != 0)
		{
			state.SkipWithError("bare decode failed");
			break;
		}
		benchmark::DoNotOptimize(out);
	}
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}
BENCHMARK(BM_PNG_BareDecode_Floor<true>)->Name("BM_PNG_BareDecode_Floor/Fresh")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNG_BareDecode_Floor<false>)->Name("BM_PNG_BareDecode_Floor/Reused")->Unit(benchmark::kMillisecond);

// As the file loader does it: PNG through the RGBA8888 decode and LoadFromBuffer. A new bitmap every time.
void BM_PNG_ToFloatBitmap(benchmark::State& state)
{
	const std::vector<uint8>& file = PNGFile();
	{
		// Before timing, our decode must give back the encoded pixels, as the floor's is checked to.
		CUtlBuffer pixels;
		int w = 0, h = 0;
		const std::vector<uint8> expected = Pixels(kImage, kImage);
		if (!PNGDecodeToRGBA8888(file.data(), file.size(), pixels, w, h) || w != kImage || h != kImage ||
			std::size_t(pixels.TellPut()) != expected.size() ||
			std::memcmp(pixels.Base(), expected.data(), expected.size()) != 0)
			return state.SkipWithError("our decode does not give back the encoded pixels");
	}
	for (auto _ : state)
	{
		FloatBitMap_t fbm;
		CUtlBuffer pixels;
		int w = 0, h = 0;
		if (!PNGDecodeToRGBA8888(file.data(), file.size(), pixels, w, h))
		{
			state.SkipWithError("decode failed");
			break;
		}
		fbm.Init(w, h, 1, FBM_ATTR_RGBA_MASK);
		fbm.LoadFromBuffer(pixels.Base(), uint64(pixels.TellPut()), IMAGE_FORMAT_RGBA8888, FBM_GAMMA_LINEAR);
		benchmark::DoNotOptimize(fbm.RowPtr<float>(0, 0));
	}
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}
BENCHMARK(BM_PNG_ToFloatBitmap)->Name("BM_PNG_ToFloatBitmap/Fresh")->Unit(benchmark::kMillisecond);

// JPEG figures at several sizes (the argument is the side): the float bitmap is 16 bytes a texel, so from 1024 on
// it no longer fits the caches.
void JPEGSizes(benchmark::internal::Benchmark* b)
{
	b->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
}

// The RGBA8888 route of the file loaders: whole-image decode, then LoadFromBuffer. The reference every direct load
// must equal bit for bit.
bool LoadViaRGBA8888Buffer(const std::vector<uint8>& file, FloatBitMap_t& fbm, int nGammaMode = FBM_GAMMA_LINEAR)
{
	CUtlBuffer pixels;
	int w = 0, h = 0;
	if (!JPEGDecodeToRGBA8888(file.data(), file.size(), pixels, w, h))
		return false;
	fbm.Init(w, h, 1, FBM_ATTR_RGBA_MASK);
	fbm.LoadFromBuffer(pixels.Base(), uint64(pixels.TellPut()), IMAGE_FORMAT_RGBA8888, nGammaMode);
	return true;
}

bool SameTexels(const FloatBitMap_t& a, const FloatBitMap_t& b)
{
	if (a.Width() != b.Width() || a.Height() != b.Height() || a.GetChannelMask() != b.GetChannelMask())
		return false;
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
		for (int y = 0; y < a.Height(); ++y)
			if (std::memcmp(a.ConstRowPtr<float>(c, y), b.ConstRowPtr<float>(c, y), std::size_t(a.Width()) * 4) != 0)
				return false;
	return true;
}

// The earlier JPEG route, kept for comparison.
void BM_JPEG_ViaRGBA8888Buffer(benchmark::State& state)
{
	const int n = int(state.range(0));
	const std::vector<uint8>& file = JPEGFile(n);
	for (auto _ : state)
	{
		FloatBitMap_t fbm;
		if (!LoadViaRGBA8888Buffer(file, fbm))
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(fbm.RowPtr<float>(0, 0));
	}
	state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_JPEG_ViaRGBA8888Buffer)->Apply(JPEGSizes);

// The library's own decode of the same file with the same settings (RGB rows, one call a row) into a buffer. Before
// timing, its pixels must be those of our RGBA8888 decode, so both sides do the same decoding work.
bool BareJPEGDecode(const std::vector<uint8>& file, uint8* out, int n)
{
	jpeg_decompress_struct c;
	jpeg_error_mgr err;
	c.err = jpeg_std_error(&err);
	jpeg_create_decompress(&c);
	jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
	bool bOk = jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK;
	c.out_color_space = JCS_RGB;
	bOk = bOk && jpeg_start_decompress(&c) && int(c.output_width) == n && int(c.output_height) == n;
	while (bOk && c.output_scanline < c.output_height)
	{
		JSAMPROW row = &out[std::size_t(c.output_scanline) * n * 3];
		bOk = jpeg_read_scanlines(&c, &row, 1) == 1;
	}
	if (bOk)
		jpeg_finish_decompress(&c);
	jpeg_destroy_decompress(&c);
	return bOk;
}

template <bool bFresh>
void BM_JPEG_BareDecode_Floor(benchmark::State& state)
{
	const int n = int(state.range(0));
	const std::vector<uint8>& file = JPEGFile(n);
	const std::size_t nTexels = std::size_t(n) * n;
	std::unique_ptr<uint8[]> reused(new uint8[nTexels * 3]);
	CUtlBuffer rgba;
	int w = 0, h = 0;
	bool bSame = BareJPEGDecode(file, reused.get(), n) && JPEGDecodeToRGBA8888(file.data(), file.size(), rgba, w, h) &&
				 w == n && h == n;
	const uint8* q = static_cast<const uint8*>(rgba.Base());
	for (std::size_t i = 0; bSame && i < nTexels; ++i)
		bSame = std::memcmp(&reused[i * 3], q + i * 4, 3) == 0 && q[i * 4 + 3] == 255;
	if (!bSame)
		return state.SkipWithError("the bare decode does not give the pixels of our RGBA8888 decode");
	const CPageFaults faults;
	for (auto _ : state)
	{
		std::unique_ptr<uint8[]> fresh(bFresh ? new uint8[nTexels * 3] : nullptr);
		uint8* out = bFresh ? fresh.get() : reused.get();
		if (!BareJPEGDecode(file, out, n))
		{
			state.SkipWithError("bare decode failed");
			break;
		}
		benchmark::DoNotOptimize(out);
	}
	faults.Report(state);
	state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_JPEG_BareDecode_Floor<true>)->Name("BM_JPEG_BareDecode_Floor/Fresh")->Apply(JPEGSizes);
BENCHMARK(BM_JPEG_BareDecode_Floor<false>)->Name("BM_JPEG_BareDecode_Floor/Reused")->Apply(JPEGSizes);

// The write the float bitmap costs on its own: 16 bytes a texel stored row by row into the four channel planes
// (with the C library's memset, the fastest plain write here), into a new bitmap every time (as the loader's) or
// into one reused bitmap. No decoding and no arithmetic. A direct load pays the bare decode and this write, less
// what the processor overlaps of the two.
template <bool bFresh>
void BM_FloatWrite_Floor(benchmark::State& state)
{
	const int n = int(state.range(0));
	FloatBitMap_t reused(n, n, 1, FBM_ATTR_RGBA_MASK);
	const CPageFaults faults;
	for (auto _ : state)
	{
		FloatBitMap_t fresh;
		if (bFresh)
			fresh.Init(n, n, 1, FBM_ATTR_RGBA_MASK);
		FloatBitMap_t& fbm = bFresh ? fresh : reused;
		for (int y = 0; y < n; ++y)
			for (int c = 0; c < FBM_ATTR_COUNT; ++c)
				std::memset(fbm.RowPtr<float>(c, y), y & 127, std::size_t(n) * 4);
		benchmark::DoNotOptimize(fbm.RowPtr<float>(0, 0));
		benchmark::ClobberMemory();
	}
	faults.Report(state);
	state.SetItemsProcessed(state.iterations() * n * n);
	state.SetBytesProcessed(state.iterations() * n * n * 16);
}
BENCHMARK(BM_FloatWrite_Floor<true>)->Name("BM_FloatWrite_Floor/Fresh")->Apply(JPEGSizes);
BENCHMARK(BM_FloatWrite_Floor<false>)->Name("BM_FloatWrite_Floor/Reused")->Apply(JPEGSizes);

// The same write with streaming stores (past the caches), into one reused bitmap: the least this machine takes to
// put the target's bytes in memory. The loader keeps plain stores: streamed between the decoder's calls they cost
// it more than they save.
void BM_FloatWrite_Floor_Streamed(benchmark::State& state)
{
	const int n = int(state.range(0));
	FloatBitMap_t fbm(n, n, 1, FBM_ATTR_RGBA_MASK);
	for (auto _ : state)
	{
		const __m128 v = _mm_set1_ps(float(state.iterations() & 127));
		for (int y = 0; y < n; ++y)
			for (int c = 0; c < FBM_ATTR_COUNT; ++c)
			{
				float* p = fbm.RowPtr<float>(c, y);
				int x = 0;
				for (; x < n && (reinterpret_cast<uintptr_t>(p + x) & 15) != 0; ++x)
					p[x] = float(y & 127);
				for (; x + 4 <= n; x += 4)
					_mm_stream_ps(p + x, v);
				for (; x < n; ++x)
					p[x] = float(y & 127);
			}
		_mm_sfence();
		benchmark::DoNotOptimize(fbm.RowPtr<float>(0, 0));
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * n * n);
	state.SetBytesProcessed(state.iterations() * n * n * 16);
}
BENCHMARK(BM_FloatWrite_Floor_Streamed)->Name("BM_FloatWrite_Floor/Streamed")->Apply(JPEGSizes);

// Ours: row by row into the channels of a new bitmap every time ("Fresh") or into one bitmap loaded again and again
// ("Reused"; the loader still decodes into a block of its own and then frees the earlier one). Before timing, the
// texels must equal those of the RGBA8888 route bit for bit.
template <bool bFresh>
void BM_JPEG_ToFloatBitmap(benchmark::State& state)
{
	const int n = int(state.range(0));
	const std::vector<uint8>& file = JPEGFile(n);
	FloatBitMap_t reused;
	{
		FloatBitMap_t expected;
		if (!reused.LoadFromInMemoryJPG(file.data(), file.size(), FBM_GAMMA_LINEAR) ||
			!LoadViaRGBA8888Buffer(file, expected) || !SameTexels(reused, expected))
			return state.SkipWithError("the direct load does not give the texels of the RGBA8888 route");
	}
	const CPageFaults faults;
	for (auto _ : state)
	{
		FloatBitMap_t fresh;
		FloatBitMap_t& fbm = bFresh ? fresh : reused;
		if (!fbm.LoadFromInMemoryJPG(file.data(), file.size(), FBM_GAMMA_LINEAR))
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(fbm.RowPtr<float>(0, 0));
	}
	faults.Report(state);
	state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_JPEG_ToFloatBitmap<true>)->Name("BM_JPEG_ToFloatBitmap/Fresh")->Apply(JPEGSizes);
BENCHMARK(BM_JPEG_ToFloatBitmap<false>)->Name("BM_JPEG_ToFloatBitmap/Reused")->Apply(JPEGSizes);

// The ratio our load ÷ the bare decode (into a fresh buffer), timed as pairs back to back so that both sides of a
// pair see the same load of a shared machine; the order alternates, so neither side always runs in the other's
// wake. Counters: the median ratio with its quartiles (of wall time, and of this thread's processor time), the
// median time ours takes beyond the decode, and the median time of each side (beside the separate rows, they show
// what each side's run costs the other: the caches it leaves behind). Linear values (the scaling of each byte)
// and, under "SRGB", the sRGB curve (a table lookup per byte); before timing, the texels of each must equal those
// of the RGBA8888 route bit for bit.
template <int nGammaMode>
void BM_JPEG_ToFloatBitmap_PairedRatio(benchmark::State& state)
{
	using Clock = std::chrono::steady_clock;
	const int n = int(state.range(0));
	const std::vector<uint8>& file = JPEGFile(n);
	{
		FloatBitMap_t direct, expected;
		if (!direct.LoadFromInMemoryJPG(file.data(), file.size(), nGammaMode) ||
			!LoadViaRGBA8888Buffer(file, expected, nGammaMode) || !SameTexels(direct, expected))
			return state.SkipWithError("the direct load does not give the texels of the RGBA8888 route");
	}
	auto ours = [&] {
		FloatBitMap_t fbm;
		const bool bOk = fbm.LoadFromInMemoryJPG(file.data(), file.size(), nGammaMode);
		benchmark::DoNotOptimize(fbm.RowPtr<float>(0, 0));
		return bOk;
	};
	auto bare = [&] {
		std::unique_ptr<uint8[]> out(new uint8[std::size_t(n) * n * 3]);
		const bool bOk = BareJPEGDecode(file, out.get(), n);
		benchmark::DoNotOptimize(out.get());
		return bOk;
	};
	// Wall time, and this thread's processor time beside it: on a machine with more runnable work than cores the
	// wall time of either side also counts the slices other programs ran in, the processor time does not.
	auto cpuMs = [] {
		timespec ts = {};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
		return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
	};
	std::vector<double> ratios, beyond, cpuRatios, oursTimes, bareTimes;
	bool bOk = true;
	const CPageFaults faults;
	for (auto _ : state)
	{
		const bool bOursFirst = ratios.size() % 2 == 0;
		const double c0 = cpuMs();
		const Clock::time_point t0 = Clock::now();
		bOk = bOk && (bOursFirst ? ours() : bare());
		const Clock::time_point t1 = Clock::now();
		const double c1 = cpuMs();
		bOk = bOk && (bOursFirst ? bare() : ours());
		const Clock::time_point t2 = Clock::now();
		const double c2 = cpuMs();
		const double a = std::chrono::duration<double, std::milli>(t1 - t0).count();
		const double b = std::chrono::duration<double, std::milli>(t2 - t1).count();
		const double oursMs = bOursFirst ? a : b, bareMs = bOursFirst ? b : a;
		ratios.push_back(oursMs / bareMs);
		oursTimes.push_back(oursMs);
		bareTimes.push_back(bareMs);
		beyond.push_back(oursMs - bareMs);
		cpuRatios.push_back(bOursFirst ? (c1 - c0) / (c2 - c1) : (c2 - c1) / (c1 - c0));
	}
	faults.Report(state);
	if (!bOk || ratios.empty())
		return state.SkipWithError("a decode failed");
	auto quantile = [](std::vector<double>& v, double q) {
		std::sort(v.begin(), v.end());
		return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
	};
	state.counters["ratio"] = quantile(ratios, 0.5);
	state.counters["ratio_q1"] = quantile(ratios, 0.25);
	state.counters["ratio_q3"] = quantile(ratios, 0.75);
	state.counters["beyond_ms"] = quantile(beyond, 0.5);
	state.counters["ours_ms"] = quantile(oursTimes, 0.5);
	state.counters["bare_ms"] = quantile(bareTimes, 0.5);
	state.counters["cpu_ratio"] = quantile(cpuRatios, 0.5);
	state.counters["cpu_ratio_q1"] = quantile(cpuRatios, 0.25);
	state.counters["cpu_ratio_q3"] = quantile(cpuRatios, 0.75);
}
BENCHMARK(BM_JPEG_ToFloatBitmap_PairedRatio<FBM_GAMMA_LINEAR>)
	->Name("BM_JPEG_ToFloatBitmap_PairedRatio")
	->Apply(JPEGSizes);
// A side that is no multiple of four: linear values are then exact quotients of the bytes by 255, not products.
BENCHMARK(BM_JPEG_ToFloatBitmap_PairedRatio<FBM_GAMMA_LINEAR>)
	->Name("BM_JPEG_ToFloatBitmap_PairedRatio/OddSide")
	->Arg(1021)
	->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEG_ToFloatBitmap_PairedRatio<FBM_GAMMA_SRGB>)
	->Name("BM_JPEG_ToFloatBitmap_PairedRatio/SRGB")
	->Apply(JPEGSizes);

FloatBitMap_t& Big()
{
	static FloatBitMap_t fbm(4096, 4096, 1, FBM_ATTR_RGBA_MASK);
	static bool bFilled = [] {
		FloatBitMap_t& f = fbm;
		for (int c = 0; c < 4; ++c)
			for (int y = 0; y < 4096; ++y)
			{
				float* row = f.RowPtr<float>(c, y);
				for (int x = 0; x < 4096; ++x)
					row[x] = float((x ^ y) & 255) / 255.0f;
			}
		return true;
	}();
	(void)bFilled;
	return fbm;
}

// Floor: the same box-filter jobs run in queue order on this thread. The target is sized again every time, into
// the same storage.
void BM_QuarterSize4096_OneThread_Floor(benchmark::State& state)
{
	FloatBitMap_t& src = Big();
	FloatBitMap_t dst;
	for (auto _ : state)
	{
		dst.InitLike(2048, 2048, 1, &src);
		CCallQueue queue;
		for (int c = 0; c < 4; ++c)
			dst.QuarterSizeAttrWithBoxFilter(&src, c, c, &queue);
		queue.CallQueued();
		benchmark::DoNotOptimize(dst.RowPtr<float>(0, 0));
	}
	state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}
BENCHMARK(BM_QuarterSize4096_OneThread_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuarterSize4096_ThreadPool(benchmark::State& state)
{
	FloatBitMap_t& src = Big();
	FloatBitMap_t dst;
	for (auto _ : state)
	{
		src.QuarterSize(&dst);
		benchmark::DoNotOptimize(dst.RowPtr<float>(0, 0));
	}
	state.counters["workers"] = g_pThreadPool->NumThreads();
	state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}
BENCHMARK(BM_QuarterSize4096_ThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new target every time: its 64 MB of pages are faulted in by the jobs. On a virtual machine this costs several
// times the filtering, and the faults scale poorly across threads.
void BM_QuarterSize4096_FreshTarget_OneThread_Floor(benchmark::State& state)
{
	FloatBitMap_t& src = Big();
	for (auto _ : state)
	{
		FloatBitMap_t dst;
		dst.InitLike(2048, 2048, 1, &src);
		CCallQueue queue;
		for (int c = 0; c < 4; ++c)
			dst.QuarterSizeAttrWithBoxFilter(&src, c, c, &queue);
		queue.CallQueued();
		benchmark::DoNotOptimize(dst.RowPtr<float>(0, 0));
	}
	state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}
BENCHMARK(BM_QuarterSize4096_FreshTarget_OneThread_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuarterSize4096_FreshTarget_ThreadPool(benchmark::State& state)
{
	FloatBitMap_t& src = Big();
	for (auto _ : state)
	{
		FloatBitMap_t dst;
		src.QuarterSize(&dst);
		benchmark::DoNotOptimize(dst.RowPtr<float>(0, 0));
	}
	state.counters["workers"] = g_pThreadPool->NumThreads();
	state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}
BENCHMARK(BM_QuarterSize4096_FreshTarget_ThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory floor of the halving: the same 256 MB read and 64 MB written (each job reads two source rows per channel
// and copies the first into the target row), no arithmetic; one thread vs the pool.
void BareHalvingTraffic(benchmark::State& state, bool bPool)
{
	FloatBitMap_t& src = Big();
	static std::vector<float> dst(std::size_t(2048) * 2048 * 4, 0.0f);
	auto rows = [&](int y) {
		for (int c = 0; c < 4; ++c)
		{
			const float* r0 = src.RowPtr<float>(c, 2 * y);
			const float* r1 = src.RowPtr<float>(c, 2 * y + 1);
			float* out = &dst[(std::size_t(c) * 2048 + y) * 2048];
			float acc = 0.0f;
			for (int x = 0; x < 4096; x += 16)
				acc += r1[x];
			std::memcpy(out, r0, 2048 * sizeof(float));
			out[0] += acc * 0.0f;
		}
	};
	for (auto _ : state)
	{
		if (bPool)
			ParallelFor(2048, "BareHalvingTraffic", rows);
		else
			for (int y = 0; y < 2048; ++y)
				rows(y);
		benchmark::DoNotOptimize(dst.data());
	}
	state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}

void BM_BareHalvingTraffic_OneThread(benchmark::State& state)
{
	BareHalvingTraffic(state, false);
}
BENCHMARK(BM_BareHalvingTraffic_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareHalvingTraffic_ThreadPool(benchmark::State& state)
{
	BareHalvingTraffic(state, true);
}
BENCHMARK(BM_BareHalvingTraffic_ThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reduction of a 1024 x 1024 image to 512 x 512, box or Lanczos, on one thread and on the pool.
void Downsample(benchmark::State& state, IThreadPool* pool)
{
	const int flags = int(state.range(0));
	static const std::vector<uint8> src = Pixels(kImage, kImage);
	std::vector<uint8> dst(std::size_t(kImage / 2) * (kImage / 2) * 4);
	DownsampleParams_t p;
	p.m_pSource = src.data(), p.m_pTarget = dst.data();
	p.m_nSourceWidth = p.m_nSourceHeight = kImage;
	p.m_nTargetWidth = p.m_nTargetHeight = kImage / 2;
	p.m_nFlags = flags;
	for (auto _ : state)
	{
		ImageLoader::DownsampleRGBA8888(p, pool);
		benchmark::DoNotOptimize(dst.data());
	}
	CountWorkers(state, pool);
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}

void BM_Downsample_OneThread_Floor(benchmark::State& state)
{
	Downsample(state, OneThread());
}
BENCHMARK(BM_Downsample_OneThread_Floor)->Arg(0)->Arg(DOWNSAMPLE_LANCZOS)->ArgName("flags")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Downsample_ThreadPool(benchmark::State& state)
{
	Downsample(state, g_pThreadPool);
}
BENCHMARK(BM_Downsample_ThreadPool)->Arg(0)->Arg(DOWNSAMPLE_LANCZOS)->ArgName("flags")->Unit(benchmark::kMillisecond)->UseRealTime();

// The full chain of a 1024 x 1024 image: eleven levels, each resampled from the full-size source.
void MipChain(benchmark::State& state, IThreadPool* pool)
{
	static const std::vector<uint8> src = Pixels(kImage, kImage);
	std::vector<uint8> chain(std::size_t(ImageLoader::GetMemRequired(kImage, kImage, 1, 0, IMAGE_FORMAT_RGBA8888)));
	for (auto _ : state)
	{
		ImageLoader::BuildMipChain(src.data(), chain.data(), kImage, kImage, 1, IMAGE_FORMAT_RGBA8888, 2.2f, 2.2f, 0, pool);
		benchmark::DoNotOptimize(chain.data());
	}
	CountWorkers(state, pool);
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}

void BM_BuildMipChain_OneThread_Floor(benchmark::State& state)
{
	MipChain(state, OneThread());
}
BENCHMARK(BM_BuildMipChain_OneThread_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildMipChain_ThreadPool(benchmark::State& state)
{
	MipChain(state, g_pThreadPool);
}
BENCHMARK(BM_BuildMipChain_ThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// BC7 mode 6 (one subset, 7-bit RGBA endpoints with a p-bit each, 4-bit indices): endpoints at the corners of the
// block's colour box, each texel's index its projection on the diagonal.
void EncodeBC7Mode6(const uint8 texels[16][4], uint8 out[16])
{
	int lo[4], hi[4];
	for (int c = 0; c < 4; ++c)
	{
		lo[c] = 255, hi[c] = 0;
		for (int i = 0; i < 16; ++i)
			lo[c] = std::min<int>(lo[c], texels[i][c]), hi[c] = std::max<int>(hi[c], texels[i][c]);
	}
	int e[2][4]; // decoded endpoint values: (7-bit value << 1) | p-bit, p-bit 0 for the low and 1 for the high end
	for (int c = 0; c < 4; ++c)
		e[0][c] = lo[c] & ~1, e[1][c] = hi[c] | 1;
	int d[4], dd = 0;
	for (int c = 0; c < 4; ++c)
		d[c] = e[1][c] - e[0][c], dd += d[c] * d[c];
	int idx[16];
	for (int i = 0; i < 16; ++i)
	{
		int dot = 0;
		for (int c = 0; c < 4; ++c)
			dot += (texels[i][c] - e[0][c]) * d[c];
		idx[i] = dd ? std::clamp((dot * 15 + dd / 2) / dd, 0, 15) : 0;
	}
	int p[2] = {0, 1};
	if (idx[0] >= 8) // the first texel's index keeps its top bit implicit: swap the ends
	{
		std::swap(e[0], e[1]);
		std::swap(p[0], p[1]);
		for (int& i : idx)
			i = 15 - i;
	}
	std::memset(out, 0, 16);
	int bit = 0;
	auto put = [&](int value, int nBits) {
		for (int b = 0; b < nBits; ++b, ++bit)
			out[bit >> 3] |= uint8(((value >> b) & 1) << (bit & 7));
	};
	put(1 << 6, 7);
	for (int c = 0; c < 4; ++c)
		for (int end = 0; end < 2; ++end)
			put(e[end][c] >> 1, 7);
	put(p[0], 1);
	put(p[1], 1);
	for (int i = 0; i < 16; ++i)
		put(idx[i], i == 0 ? 3 : 4);
}

// A kImage x kImage photograph-like image encoded block by block.
std::vector<uint8> EncodedBlocks(ImageFormat fmt)
{
	const int n = kImage;
	const std::vector<uint8> rgba = Pixels(n, n);
	const int nBlockBytes = fmt == IMAGE_FORMAT_DXT1 ? 8 : 16;
	std::vector<uint8> blocks(std::size_t(n / 4) * (n / 4) * nBlockBytes);
	uint8* out = blocks.data();
	for (int by = 0; by < n / 4; ++by)
		for (int bx = 0; bx < n / 4; ++bx, out += nBlockBytes)
		{
			uint8 texels[16][4];
			for (int y = 0; y < 4; ++y)
				std::memcpy(texels[y * 4], &rgba[(std::size_t(by * 4 + y) * n + bx * 4) * 4], 16);
			if (fmt == IMAGE_FORMAT_BC7)
				EncodeBC7Mode6(texels, out);
			else
				stb_compress_dxt_block(out, &texels[0][0], fmt == IMAGE_FORMAT_DXT5 ? 1 : 0, STB_DXT_NORMAL);
		}
	return blocks;
}

void BlockDecode(benchmark::State& state, ImageFormat fmt, IThreadPool* pool)
{
	const int n = kImage;
	const std::vector<uint8> blocks = EncodedBlocks(fmt);
	std::vector<uint8> out(std::size_t(n) * n * 4);
	// The encodings must be real: the decode stays close to the image.
	if (fmt == IMAGE_FORMAT_BC7)
		ImageLoader::ConvertFromBC7(blocks.data(), out.data(), IMAGE_FORMAT_RGBA8888, n, n, pool);
	else
		ImageLoader::ConvertImageFormat(blocks.data(), fmt, out.data(), IMAGE_FORMAT_RGBA8888, n, n);
	const std::vector<uint8> rgba = Pixels(n, n);
	int64 nError = 0;
	for (std::size_t i = 0; i < out.size(); ++i)
		if (fmt != IMAGE_FORMAT_DXT1 || i % 4 != 3)
			nError += std::abs(int(out[i]) - int(rgba[i]));
	if (nError > int64(out.size()) * 8)
		state.SkipWithError("the encoded image does not decode to the source");
	for (auto _ : state)
	{
		if (fmt == IMAGE_FORMAT_BC7)
			ImageLoader::ConvertFromBC7(blocks.data(), out.data(), IMAGE_FORMAT_RGBA8888, n, n, pool);
		else
			ImageLoader::ConvertImageFormat(blocks.data(), fmt, out.data(), IMAGE_FORMAT_RGBA8888, n, n);
		benchmark::DoNotOptimize(out.data());
	}
	if (fmt == IMAGE_FORMAT_BC7)
		CountWorkers(state, pool);
	state.SetItemsProcessed(state.iterations() * n * n);
}

// DXT decoding runs on the calling thread only.
void BM_DecodeDXT1(benchmark::State& state)
{
	BlockDecode(state, IMAGE_FORMAT_DXT1, nullptr);
}
BENCHMARK(BM_DecodeDXT1)->Unit(benchmark::kMillisecond);

void BM_DecodeDXT5(benchmark::State& state)
{
	BlockDecode(state, IMAGE_FORMAT_DXT5, nullptr);
}
BENCHMARK(BM_DecodeDXT5)->Unit(benchmark::kMillisecond);

void BM_DecodeBC7_OneThread_Floor(benchmark::State& state)
{
	BlockDecode(state, IMAGE_FORMAT_BC7, OneThread());
}
BENCHMARK(BM_DecodeBC7_OneThread_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBC7_ThreadPool(benchmark::State& state)
{
	BlockDecode(state, IMAGE_FORMAT_BC7, g_pThreadPool);
}
BENCHMARK(BM_DecodeBC7_ThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
