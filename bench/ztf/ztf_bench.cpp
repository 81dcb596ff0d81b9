// Figures and floors:
//  - reading a 2048 x 2048 DXT5 texture of full chain and 4 frames (about 22 MB) into a fresh texture and into one
//    that read it before, vs the floor: copying the same bytes once into a fresh and into a reused buffer
//    (goal: within 1.3x; the reader copies every image once, smallest level first, into frame-major order);
//  - writing it into a fresh and into a reused buffer vs putting the same bytes in as many pieces into a buffer
//    sized once and rewriting the directory after a seek back (goal: within 1.3x).
#include <benchmark/benchmark.h>

#include <texturelib/ztftexture.h>

#include <plinth0/utlbuffer.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kSide = 2048;
constexpr int kFrames = 4;

// The file bytes of the benchmark texture, made once.
const CUtlBuffer& File()
{
	static CUtlBuffer* s_pFile = [] {
		auto* file = new CUtlBuffer;
		CZTFTexture t;
		if (!t.Init(kSide, kSide, 1, IMAGE_FORMAT_DXT5, 0, kFrames))
			return file;
		uint8* p = t.ImageDataBase();
		uint32 s = 1;
		for (int i = 0, n = t.ComputeTotalSize(); i < n; ++i)
		{
			s = s * 1664525u + 1013904223u;
			p[i] = uint8(s >> 24);
		}
		t.Serialize(*file);
		return file;
	}();
	return *s_pFile;
}

void BM_ZTF_Read(benchmark::State& state)
{
	const CUtlBuffer& file = File();
	const bool bReuse = state.range(0) != 0;
	std::unique_ptr<CZTFTexture> reused(new CZTFTexture);
	for (auto _ : state)
	{
		CUtlBuffer buf(file.Base(), file.TellMaxPut(), CUtlBuffer::READ_ONLY);
		if (bReuse)
		{
			if (!reused->Unserialize(buf))
				state.SkipWithError("read failed");
			benchmark::DoNotOptimize(reused->ImageDataBase());
		}
		else
		{
			CZTFTexture t;
			if (!t.Unserialize(buf))
				state.SkipWithError("read failed");
			benchmark::DoNotOptimize(t.ImageDataBase());
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * file.TellMaxPut());
}
BENCHMARK(BM_ZTF_Read)->Arg(0)->Arg(1)->ArgNames({"reused"})->Unit(benchmark::kMillisecond);

void BM_ZTF_Read_CopyFloor(benchmark::State& state)
{
	const CUtlBuffer& file = File();
	const bool bReuse = state.range(0) != 0;
	std::vector<uint8> reused(size_t(file.TellMaxPut()));
	for (auto _ : state)
	{
		if (bReuse)
		{
			memcpy(reused.data(), file.Base(), reused.size());
			benchmark::DoNotOptimize(reused.data());
		}
		else
		{
			std::unique_ptr<uint8[]> fresh(new uint8[size_t(file.TellMaxPut())]);
			memcpy(fresh.get(), file.Base(), size_t(file.TellMaxPut()));
			benchmark::DoNotOptimize(fresh.get());
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * file.TellMaxPut());
}
BENCHMARK(BM_ZTF_Read_CopyFloor)->Arg(0)->Arg(1)->ArgNames({"reused"})->Unit(benchmark::kMillisecond);

void BM_ZTF_Write(benchmark::State& state)
{
	CZTFTexture t;
	CUtlBuffer in(File().Base(), File().TellMaxPut(), CUtlBuffer::READ_ONLY);
	if (!t.Unserialize(in))
		state.SkipWithError("read failed");
	CUtlBuffer reused;
	for (auto _ : state)
	{
		CUtlBuffer fresh;
		CUtlBuffer& out = state.range(0) ? reused : fresh;
		out.Clear();
		if (!t.Serialize(out))
			state.SkipWithError("write failed");
		benchmark::DoNotOptimize(out.Base());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * File().TellMaxPut());
}
BENCHMARK(BM_ZTF_Write)->Arg(0)->Arg(1)->ArgNames({"reused"})->Unit(benchmark::kMillisecond);

// The same bytes put in as many pieces (one per image) into a buffer sized once, then the directory put again after
// a seek back, as the writer does. Into a fresh buffer both sides mostly measure the first touch of 32 MB of new
// pages, which the allocator sometimes hands back already mapped (run each alone to compare them).
void BM_ZTF_Write_PutFloor(benchmark::State& state)
{
	const CUtlBuffer& file = File();
	const int64_t n = file.TellMaxPut();
	const uint8* p = static_cast<const uint8*>(file.Base());
	CUtlBuffer reused;
	for (auto _ : state)
	{
		CUtlBuffer fresh;
		CUtlBuffer& out = state.range(0) ? reused : fresh;
		out.Clear();
		out.EnsureCapacity(int(n));
		for (int i = 0; i < 48; ++i)
			out.Put(p + n * i / 48, int(n * (i + 1) / 48 - n * i / 48));
		const int end = out.TellPut();
		out.SeekPut(CUtlBuffer::SEEK_HEAD, 80);
		out.Put(p, 8);
		out.SeekPut(CUtlBuffer::SEEK_HEAD, end);
		benchmark::DoNotOptimize(out.Base());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_ZTF_Write_PutFloor)->Arg(0)->Arg(1)->ArgNames({"reused"})->Unit(benchmark::kMillisecond);
} // namespace
