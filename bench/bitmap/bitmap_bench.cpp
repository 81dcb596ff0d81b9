// Figures and floors:
//  - PNG / JPEG into a float bitmap vs the bare library decode of the same file (goal: within 1.3x);
//  - QuarterSize of a 4096 x 4096 bitmap on the thread pool vs the same jobs run on one thread, into a reused and
//    into a fresh target, beside the bare memory traffic of the same bytes on one thread and on the pool;
//  - Lanczos reduction and BuildMipChain in MPixel/s;
//  - DXT1 / DXT5 / BC7 decoding in MPixel/s; BC7 on the pool vs one thread.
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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <spng.h>

namespace
{
constexpr int kImage = 1024;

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
		std::vector<uint8> out(p, p + len);
		free(p);
		spng_ctx_free(ctx);
		return out;
	}();
	return file;
}

const std::vector<uint8>& JPEGFile()
{
	static std::vector<uint8> file = [] {
		std::vector<uint8> rgba = Pixels(kImage, kImage);
		std::vector<uint8> rgb(std::size_t(kImage) * kImage * 3);
		for (std::size_t i = 0; i < std::size_t(kImage) * kImage; ++i)
			for (int c = 0; c < 3; ++c)
				rgb[i * 3 + c] = rgba[i * 4 + c];
		jpeg_compress_struct c;
		jpeg_error_mgr err;
		c.err = jpeg_std_error(&err);
		jpeg_create_compress(&c);
		unsigned char* mem = nullptr;
		unsigned long size = 0;
		jpeg_mem_dest(&c, &mem, &size);
		c.image_width = kImage, c.image_height = kImage, c.input_components = 3, c.in_color_space = JCS_RGB;
		jpeg_set_defaults(&c);
		jpeg_start_compress(&c, TRUE);
		for (int y = 0; y < kImage; ++y)
		{
			JSAMPROW row = &rgb[std::size_t(y) * kImage * 3];
			jpeg_write_scanlines(&c, &row, 1);
		}
		jpeg_finish_compress(&c);
		jpeg_destroy_compress(&c);
		std::vector<uint8> out(mem, mem + size);
		free(mem);
		return out;
	}();
	return file;
}

void BM_PNG_BareDecode_Floor(benchmark::State& state)
{
	const std::vector<uint8>& file = PNGFile();
	std::vector<uint8> out(std::size_t(kImage) * kImage * 4);
	for (auto _ : state)
	{
		spng_ctx* ctx = spng_ctx_new(0);
		spng_set_png_buffer(ctx, file.data(), file.size());
		spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
		spng_ctx_free(ctx);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}
BENCHMARK(BM_PNG_BareDecode_Floor)->Unit(benchmark::kMillisecond);

// As the file loaders do it: PNG through the RGBA8888 decode and LoadFromBuffer, JPEG row by row into the channels.
// A new bitmap every time.
template <bool bPNG>
void DecodeToFloat(benchmark::State& state)
{
	const std::vector<uint8>& file = bPNG ? PNGFile() : JPEGFile();
	for (auto _ : state)
	{
		FloatBitMap_t fbm;
		if (bPNG)
		{
			CUtlBuffer pixels;
			int w = 0, h = 0;
			if (!PNGDecodeToRGBA8888(file.data(), file.size(), pixels, w, h))
				state.SkipWithError("decode failed");
			fbm.Init(w, h, 1, FBM_ATTR_RGBA_MASK);
			fbm.LoadFromBuffer(pixels.Base(), uint64(pixels.TellPut()), IMAGE_FORMAT_RGBA8888, FBM_GAMMA_LINEAR);
		}
		else if (!fbm.LoadFromInMemoryJPG(file.data(), file.size(), FBM_GAMMA_LINEAR))
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(fbm.RowPtr<float>(0, 0));
	}
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}

// The earlier JPEG route, kept for comparison: whole-image RGBA8888 decode, then LoadFromBuffer.
void BM_JPEG_ViaRGBA8888Buffer(benchmark::State& state)
{
	const std::vector<uint8>& file = JPEGFile();
	for (auto _ : state)
	{
		CUtlBuffer pixels;
		int w = 0, h = 0;
		if (!JPEGDecodeToRGBA8888(file.data(), file.size(), pixels, w, h))
			state.SkipWithError("decode failed");
		FloatBitMap_t fbm(w, h, 1, FBM_ATTR_RGBA_MASK);
		fbm.LoadFromBuffer(pixels.Base(), uint64(pixels.TellPut()), IMAGE_FORMAT_RGBA8888, FBM_GAMMA_LINEAR);
		benchmark::DoNotOptimize(fbm.RowPtr<float>(0, 0));
	}
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}
BENCHMARK(BM_JPEG_ViaRGBA8888Buffer)->Unit(benchmark::kMillisecond);

void BM_PNG_ToFloatBitmap(benchmark::State& state)
{
	DecodeToFloat<true>(state);
}
BENCHMARK(BM_PNG_ToFloatBitmap)->Unit(benchmark::kMillisecond);

void BM_JPEG_BareDecode_Floor(benchmark::State& state)
{
	const std::vector<uint8>& file = JPEGFile();
	std::vector<uint8> out(std::size_t(kImage) * kImage * 3);
	for (auto _ : state)
	{
		jpeg_decompress_struct c;
		jpeg_error_mgr err;
		c.err = jpeg_std_error(&err);
		jpeg_create_decompress(&c);
		jpeg_mem_src(&c, file.data(), file.size());
		jpeg_read_header(&c, TRUE);
		c.out_color_space = JCS_RGB;
		jpeg_start_decompress(&c);
		while (c.output_scanline < c.output_height)
		{
			JSAMPROW row = &out[std::size_t(c.output_scanline) * kImage * 3];
			jpeg_read_scanlines(&c, &row, 1);
		}
		jpeg_finish_decompress(&c);
		jpeg_destroy_decompress(&c);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}
BENCHMARK(BM_JPEG_BareDecode_Floor)->Unit(benchmark::kMillisecond);

void BM_JPEG_ToFloatBitmap(benchmark::State& state)
{
	DecodeToFloat<false>(state);
}
BENCHMARK(BM_JPEG_ToFloatBitmap)->Unit(benchmark::kMillisecond);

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

void BM_Downsample(benchmark::State& state)
{
	const int flags = int(state.range(0));
	std::vector<uint8> src = Pixels(kImage, kImage), dst(std::size_t(kImage / 2) * (kImage / 2) * 4);
	DownsampleParams_t p;
	p.m_pSource = src.data(), p.m_pTarget = dst.data();
	p.m_nSourceWidth = p.m_nSourceHeight = kImage;
	p.m_nTargetWidth = p.m_nTargetHeight = kImage / 2;
	p.m_nFlags = flags;
	for (auto _ : state)
	{
		ImageLoader::DownsampleRGBA8888(p);
		benchmark::DoNotOptimize(dst.data());
	}
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}
// Box is the floor of the Lanczos figure.
BENCHMARK(BM_Downsample)->Arg(0)->Arg(DOWNSAMPLE_LANCZOS)->ArgName("flags")->Unit(benchmark::kMillisecond);

void BM_BuildMipChain(benchmark::State& state)
{
	std::vector<uint8> src = Pixels(kImage, kImage);
	std::vector<uint8> chain(std::size_t(ImageLoader::GetMemRequired(kImage, kImage, 1, 0, IMAGE_FORMAT_RGBA8888)));
	for (auto _ : state)
	{
		ImageLoader::BuildMipChain(src.data(), chain.data(), kImage, kImage, 1, IMAGE_FORMAT_RGBA8888, 2.2f, 2.2f, 0);
		benchmark::DoNotOptimize(chain.data());
	}
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}
BENCHMARK(BM_BuildMipChain)->Unit(benchmark::kMillisecond);

void BM_MemcpyImage_Floor(benchmark::State& state)
{
	std::vector<uint8> src = Pixels(kImage, kImage), dst(src.size());
	for (auto _ : state)
	{
		std::copy(src.begin(), src.end(), dst.begin());
		benchmark::DoNotOptimize(dst.data());
	}
	state.SetItemsProcessed(state.iterations() * kImage * kImage);
}
BENCHMARK(BM_MemcpyImage_Floor)->Unit(benchmark::kMillisecond);

void BlockDecode(benchmark::State& state, ImageFormat fmt, IThreadPool* pool)
{
	const int n = kImage;
	std::vector<uint8> blocks(std::size_t(ImageLoader::GetMemRequired(n, n, 1, 1, fmt)));
	uint32 s = 7;
	for (uint8& b : blocks)
	{
		s = s * 1664525u + 1013904223u;
		b = uint8(s >> 24);
	}
	std::vector<uint8> out(std::size_t(n) * n * 4);
	for (auto _ : state)
	{
		if (fmt == IMAGE_FORMAT_BC7)
			ImageLoader::ConvertFromBC7(blocks.data(), out.data(), IMAGE_FORMAT_RGBA8888, n, n, pool);
		else
			ImageLoader::ConvertImageFormat(blocks.data(), fmt, out.data(), IMAGE_FORMAT_RGBA8888, n, n);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * n * n);
}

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
	static IThreadPool* inlinePool = CreateThreadPool(0);
	BlockDecode(state, IMAGE_FORMAT_BC7, inlinePool);
}
BENCHMARK(BM_DecodeBC7_OneThread_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBC7_ThreadPool(benchmark::State& state)
{
	BlockDecode(state, IMAGE_FORMAT_BC7, g_pThreadPool);
}
BENCHMARK(BM_DecodeBC7_ThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
