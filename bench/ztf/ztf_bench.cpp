// Figures and floors:
//  - reading a 2048 x 2048 DXT5 texture of full chain and 4 frames (about 22 MB) into a new texture and into one
//    that read it before, vs the floor: copying the same bytes once into a new and into a reused buffer
//    (goal: within 1.3x; the reader copies every image once, smallest level first, into frame-major order);
//  - writing it into a new and into a reused buffer vs putting the same bytes in as many pieces into a buffer
//    sized once and rewriting the directory after a seek back (goal: within 1.3x).
//
// Memory state, the same for ours and the floor: /warm:0 gives every freed page back to the kernel between
// iterations (timer paused), so each iteration pays the first touch of its new block whatever ran before in
// the program; /warm:1 keeps one block that was written before timing. Without that, what a case pays depends
// on how the heap was left by the cases before it (the retained heap top may or may not cover the new block).
#include <benchmark/benchmark.h>

#include <texturelib/ztftexture.h>

#include <plinth0/utlbuffer.h>

#include <cstring>
#include <malloc.h>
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

bool SameAsFile(const void* p, int64_t n)
{
	const CUtlBuffer& file = File();
	return n == file.TellMaxPut() && n > 0 && memcmp(p, file.Base(), size_t(n)) == 0;
}

bool SameAsFile(const CUtlBuffer& buf)
{
	return SameAsFile(buf.Base(), buf.TellMaxPut());
}

// Gives the free heap pages back to the kernel, so the next large block is touched for the first time.
void DropFreePages()
{
	malloc_trim(0);
}

// Between two iterations of a cold case: the page release is not part of either side's work.
void DropFreePagesUntimed(benchmark::State& state)
{
	state.PauseTiming();
	DropFreePages();
	state.ResumeTiming();
}

// A texture read back from the file must write the file's bytes again.
bool ReadsBack(CZTFTexture& t)
{
	CUtlBuffer out;
	return t.Serialize(out) && SameAsFile(out);
}

void BM_ZTF_Read(benchmark::State& state)
{
	const CUtlBuffer& file = File();
	const bool bWarm = state.range(0) != 0;
	std::unique_ptr<CZTFTexture> reused(new CZTFTexture);
	{
		CUtlBuffer buf(file.Base(), file.TellMaxPut(), CUtlBuffer::READ_ONLY);
		if (!reused->Unserialize(buf) || !ReadsBack(*reused))
		{
			state.SkipWithError("the texture does not read back to the same file");
			return;
		}
	}
	if (!bWarm)
	{
		reused.reset();
		DropFreePages();
	}
	for (auto _ : state)
	{
		CUtlBuffer buf(file.Base(), file.TellMaxPut(), CUtlBuffer::READ_ONLY);
		if (bWarm)
		{
			if (!reused->Unserialize(buf))
				state.SkipWithError("read failed");
			benchmark::DoNotOptimize(reused->ImageDataBase());
		}
		else
		{
			{
				CZTFTexture t;
				if (!t.Unserialize(buf))
					state.SkipWithError("read failed");
				benchmark::DoNotOptimize(t.ImageDataBase());
			}
			DropFreePagesUntimed(state);
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * file.TellMaxPut());
}
BENCHMARK(BM_ZTF_Read)->Arg(0)->Arg(1)->ArgNames({"warm"})->Unit(benchmark::kMillisecond);

void BM_ZTF_Read_CopyFloor(benchmark::State& state)
{
	const CUtlBuffer& file = File();
	const size_t n = size_t(file.TellMaxPut());
	const bool bWarm = state.range(0) != 0;
	std::vector<uint8> reused(n);
	memcpy(reused.data(), file.Base(), n);
	if (!SameAsFile(reused.data(), int64_t(n)))
	{
		state.SkipWithError("the copy differs from the file");
		return;
	}
	if (!bWarm)
	{
		std::vector<uint8>().swap(reused);
		DropFreePages();
	}
	for (auto _ : state)
	{
		if (bWarm)
		{
			memcpy(reused.data(), file.Base(), n);
			benchmark::DoNotOptimize(reused.data());
		}
		else
		{
			{
				std::unique_ptr<uint8[]> fresh(new uint8[n]);
				memcpy(fresh.get(), file.Base(), n);
				benchmark::DoNotOptimize(fresh.get());
			}
			DropFreePagesUntimed(state);
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * file.TellMaxPut());
}
BENCHMARK(BM_ZTF_Read_CopyFloor)->Arg(0)->Arg(1)->ArgNames({"warm"})->Unit(benchmark::kMillisecond);

void BM_ZTF_Write(benchmark::State& state)
{
	const bool bWarm = state.range(0) != 0;
	CZTFTexture t;
	CUtlBuffer in(File().Base(), File().TellMaxPut(), CUtlBuffer::READ_ONLY);
	CUtlBuffer reused;
	if (!t.Unserialize(in) || !t.Serialize(reused) || !SameAsFile(reused))
	{
		state.SkipWithError("the texture does not write the file it was read from");
		return;
	}
	if (!bWarm)
	{
		reused.Purge();
		DropFreePages();
	}
	for (auto _ : state)
	{
		if (bWarm)
		{
			reused.Clear();
			if (!t.Serialize(reused))
				state.SkipWithError("write failed");
			benchmark::DoNotOptimize(reused.Base());
		}
		else
		{
			{
				CUtlBuffer fresh;
				if (!t.Serialize(fresh))
					state.SkipWithError("write failed");
				benchmark::DoNotOptimize(fresh.Base());
			}
			DropFreePagesUntimed(state);
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * File().TellMaxPut());
}
BENCHMARK(BM_ZTF_Write)->Arg(0)->Arg(1)->ArgNames({"warm"})->Unit(benchmark::kMillisecond);

// The file's bytes put in as many pieces (one per image) into a buffer sized once, then the directory put again
// after a seek back, as the writer does.
void PutLikeTheWriter(CUtlBuffer& out)
{
	const CUtlBuffer& file = File();
	const int64_t n = file.TellMaxPut();
	const uint8* p = static_cast<const uint8*>(file.Base());
	ZTFFileHeader_t header;
	memcpy(&header, p, sizeof(header));
	const int nDirectory = header.m_nHeaderSize - ZTF_HEADER_SIZE;
	out.EnsureCapacity(int(n));
	for (int i = 0; i < 48; ++i)
		out.Put(p + n * i / 48, int(n * (i + 1) / 48 - n * i / 48));
	const int end = out.TellPut();
	out.SeekPut(CUtlBuffer::SEEK_HEAD, ZTF_HEADER_SIZE);
	out.Put(p + ZTF_HEADER_SIZE, nDirectory);
	out.SeekPut(CUtlBuffer::SEEK_HEAD, end);
}

void BM_ZTF_Write_PutFloor(benchmark::State& state)
{
	const bool bWarm = state.range(0) != 0;
	CUtlBuffer reused;
	PutLikeTheWriter(reused);
	if (!SameAsFile(reused))
	{
		state.SkipWithError("the floor does not put the file's bytes");
		return;
	}
	if (!bWarm)
	{
		reused.Purge();
		DropFreePages();
	}
	for (auto _ : state)
	{
		if (bWarm)
		{
			reused.Clear();
			PutLikeTheWriter(reused);
			benchmark::DoNotOptimize(reused.Base());
		}
		else
		{
			{
				CUtlBuffer fresh;
				PutLikeTheWriter(fresh);
				benchmark::DoNotOptimize(fresh.Base());
			}
			DropFreePagesUntimed(state);
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * File().TellMaxPut());
}
BENCHMARK(BM_ZTF_Write_PutFloor)->Arg(0)->Arg(1)->ArgNames({"warm"})->Unit(benchmark::kMillisecond);
} // namespace
