// The image resampler: 8-bit RGBA reduction with radial kernels, float box averaging and mip chains.
#include <bitmap/resample.h>

#include <bitmap/imageconvert.h>

#include <plinth0/logging.h>
#include <plinth0/parallelfor.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr int KERNEL_CACHE_SLOTS = 10;

bool IsPow2(int v)
{
	return v >= 1 && (v & (v - 1)) == 0;
}

struct OwnedKernel_t
{
	DownsampleKernel_t m_Kernel;
	std::vector<float> m_Weights;
	std::vector<float> m_Spread;
};

// The weighted kernels are radial, so every tap of the box around the disc has a weight of its own: a reduction by
// r on two axes holds (diameter r)^2 weights and as many spreads. Past this many (1 GiB of both) a kernel is refused;
// a reduction by 1024 on both axes takes 37.7 million, and by 8192 (an 8192 x 8192 image to one texel) 2.4 billion,
// more than its 32-bit tap indices count.
constexpr int64 MAX_KERNEL_TAPS = int64(1) << 27;

int KernelDiameter(bool bCubic)
{
	return bCubic ? 2 : 6;
}

int KernelTaps(int diameter, int r)
{
	return r <= 1 ? 1 : diameter * r;
}

int64 KernelTapCount(bool bCubic, int rx, int ry, int rz)
{
	const int diameter = KernelDiameter(bCubic);
	return int64(KernelTaps(diameter, rx)) * KernelTaps(diameter, ry) * KernelTaps(diameter, rz);
}

// Weights of a radial kernel: cubic (diameter 2) or Lanczos-3 (diameter 6).
void ComputeWeights(OwnedKernel_t& k, bool bCubic, int rx, int ry, int rz)
{
	const int diameter = KernelDiameter(bCubic);
	k.m_Kernel.m_nDiameter = diameter;
	k.m_Kernel.m_nTapsX = KernelTaps(diameter, rx);
	k.m_Kernel.m_nTapsY = KernelTaps(diameter, ry);
	k.m_Kernel.m_nTapsZ = KernelTaps(diameter, rz);
	const int n = int(KernelTapCount(bCubic, rx, ry, rz));
	k.m_Weights.assign(std::size_t(n), 0.0f);
	k.m_Spread.assign(std::size_t(n), 0.0f);
	auto dist = [diameter](int r, int nTaps, int t) -> double {
		if (nTaps == 1)
			return 0.0;
		const double inv = 1.0 / r;
		return -(diameter - inv) / 2.0 + t * inv;
	};
	const double radius = diameter / 2.0;
	double sum = 0.0;
	for (int kz = 0; kz < k.m_Kernel.m_nTapsZ; ++kz)
		for (int ky = 0; ky < k.m_Kernel.m_nTapsY; ++ky)
			for (int kx = 0; kx < k.m_Kernel.m_nTapsX; ++kx)
			{
				const double dx = dist(rx, k.m_Kernel.m_nTapsX, kx), dy = dist(ry, k.m_Kernel.m_nTapsY, ky),
							 dz = dist(rz, k.m_Kernel.m_nTapsZ, kz);
				const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
				double w = 0.0;
				if (d <= radius)
				{
					if (bCubic)
					{
						const double t = 2.0 * d / diameter;
						if (t < 1.0)
							w = 1.5 * t * t * t - 2.5 * t * t + 1.0;
						else if (t < 2.0)
							w = 2.5 * t * t - 0.5 * t * t * t - 4.0 * t + 2.0;
					}
					else
					{
						const double x = d * M_PI;
						w = x == 0.0 ? 1.0 : (std::sin(x) / x) * (3.0 * std::sin(x / 3.0) / x);
					}
					sum += w;
				}
				k.m_Weights[std::size_t((kz * k.m_Kernel.m_nTapsY + ky) * k.m_Kernel.m_nTapsX + kx)] = float(w);
			}
	const double scale = sum != 0.0 ? 1.0 / sum : 1.0;
	double ratioProduct = 1.0;
	for (int r : {rx, ry, rz})
		if (r > 1)
			ratioProduct *= r;
	for (int i = 0; i < n; ++i)
	{
		k.m_Weights[std::size_t(i)] = float(k.m_Weights[std::size_t(i)] * scale);
		k.m_Spread[std::size_t(i)] = float(k.m_Weights[std::size_t(i)] * ratioProduct);
	}
	k.m_Kernel.m_pWeights = k.m_Weights.data();
	k.m_Kernel.m_pSpreadWeights = k.m_Spread.data();
}

// Kernels for equal horizontal and vertical power-of-two ratios up to 512 without depth reduction are built once.
std::mutex s_KernelCacheMutex;
std::unique_ptr<OwnedKernel_t> s_KernelCache[2][KERNEL_CACHE_SLOTS];

const DownsampleKernel_t* GetWeightedKernel(bool bCubic, int rx, int ry, int rz, std::unique_ptr<OwnedKernel_t>& own)
{
	if (rx == ry && rz <= 1)
	{
		int slot = 0;
		for (int v = rx; v > 1; v >>= 1)
			++slot;
		if (slot < KERNEL_CACHE_SLOTS)
		{
			std::lock_guard<std::mutex> lock(s_KernelCacheMutex);
			std::unique_ptr<OwnedKernel_t>& entry = s_KernelCache[bCubic ? 1 : 0][slot];
			if (!entry)
			{
				entry = std::make_unique<OwnedKernel_t>();
				ComputeWeights(*entry, bCubic, rx, ry, rz);
			}
			return &entry->m_Kernel;
		}
	}
	own = std::make_unique<OwnedKernel_t>();
	ComputeWeights(*own, bCubic, rx, ry, rz);
	return &own->m_Kernel;
}

// Gamma tables are kept per thread for the values they were made for.
struct GammaTables_t
{
	float m_flLinSourceGamma = -1.0f;
	float m_Linear[256];
	float m_flByteSourceGamma = -1.0f, m_flByteTargetGamma = -1.0f;
	uint8 m_Byte[256];
};
thread_local GammaTables_t t_Gamma;

const float* LinearisationTable(float flSourceGamma)
{
	if (t_Gamma.m_flLinSourceGamma != flSourceGamma)
	{
		for (int i = 0; i < 256; ++i)
			t_Gamma.m_Linear[i] = std::pow(i / 255.0f, flSourceGamma) * 255.0f;
		t_Gamma.m_flLinSourceGamma = flSourceGamma;
	}
	return t_Gamma.m_Linear;
}

const uint8* ByteGammaTable(float flSource, float flTarget)
{
	if (t_Gamma.m_flByteSourceGamma != flSource || t_Gamma.m_flByteTargetGamma != flTarget)
	{
		for (int i = 0; i < 256; ++i)
		{
			const int v = int(std::pow(i / 255.0, double(flSource / flTarget)) * 255.0 + 0.5);
			t_Gamma.m_Byte[i] = uint8(std::clamp(v, 0, 255));
		}
		t_Gamma.m_flByteSourceGamma = flSource;
		t_Gamma.m_flByteTargetGamma = flTarget;
	}
	return t_Gamma.m_Byte;
}

inline uint8 ClampToByte(float v)
{
	if (!(v > 0))
		return 0;
	return v >= 255.0f ? 255 : uint8(int(v));
}

enum PassMode_t
{
	PASS_DEFAULT,
	PASS_NORMAL_MAP,
	PASS_ALPHA_TEST,
};

// Runs fn(i) for every i in [0, nItems) on the pool (null: here, in order), one item at a time from a shared counter,
// so items of unequal cost (listed heaviest first) still share out evenly. Returns when all have run.
template <typename Fn>
void RunItems(IThreadPool* pPool, int nItems, const char* pName, Fn&& fn)
{
	const int nThreads = pPool ? std::min(nItems, pPool->NumThreads() + 1) : 1;
	if (nThreads <= 1)
	{
		for (int i = 0; i < nItems; ++i)
			fn(i);
		return;
	}
	CParallelProcessLauncher::CParallelLambdaJob<std::remove_reference_t<Fn>> job(nItems, 1, fn);
	pPool->ExecuteMultipleWorkerJob(&job, nThreads, JOB_PRIORITY_HIGH, pName);
}

// How many pieces a run of nUnits equal units of nUnitCost taps each is cut into: several per thread, so a busy core
// does not hold up the rest, but none smaller than is worth handing to another thread; one when the pool has no
// workers.
constexpr int64 MIN_PIECE_COST = 16384;

int PieceCount(IThreadPool* pPool, int64 nUnits, int64 nUnitCost)
{
	const int nThreads = pPool->NumThreads() + 1;
	if (nThreads <= 1 || nUnits <= 0)
		return 1;
	const int64 nWorthy = std::max<int64>(1, nUnits * std::max<int64>(nUnitCost, 1) / MIN_PIECE_COST);
	return int(std::min({nUnits, nWorthy, int64(8) * nThreads}));
}

// Half-open range [first, end) of piece i when n units are cut into k pieces.
inline int64 PieceBegin(int64 n, int k, int i)
{
	return n * i / k;
}

// One reduction, set up once and shared read-only by the jobs. Target pixels are independent, so any split of them
// gives the one-thread bytes; the alpha-test spreading keeps its order per source texel (see SpreadCoverage).
struct Reduction_t
{
	const DownsampleParams_t* p = nullptr;
	const uint8* src = nullptr;
	uint8* dst = nullptr;
	PassMode_t mode = PASS_DEFAULT;
	bool bBox = true;
	int rx = 1, ry = 1, rz = 0; // rz 0: depth not reduced
	int tapsX = 1, tapsY = 1, tapsZ = 1, diameter = 1;
	float boxWeight = 1.0f;
	const float* weights = nullptr; // weighted kernels: (kz * tapsY + ky) * tapsX + kx
	const float* spread = nullptr;
	const float* lin = nullptr;
	float* coverage = nullptr;
	// Source index of every tap, per target index on each axis: [i * taps + t].
	std::vector<int> xIdx, yIdx, zIdx;
	// Per (kz, ky) of a weighted kernel: the x taps from the first to past the last non-zero weight.
	std::vector<int> tapBegin, tapEnd;

	int SourceIndex(int r, int i, int t, int size, bool bClamp) const
	{
		if (r <= 1)
			return i;
		int s = (r >> 1) + r * i - ((r * diameter) >> 1) + t;
		if (bClamp)
			return std::clamp(s, 0, size - 1);
		return s & (size - 1);
	}
	int64 TargetPixels() const { return int64(p->m_nTargetWidth) * p->m_nTargetHeight * p->m_nTargetDepth; }
	int64 TapsPerPixel() const { return int64(tapsX) * tapsY * tapsZ; }
	// Flattened source row (z * height + y) of tap (kz, ky) for target row (z, y).
	int64 SourceRow(int z, int y, int kz, int ky) const
	{
		return int64(zIdx[std::size_t(z) * tapsZ + kz]) * p->m_nSourceHeight + yIdx[std::size_t(y) * tapsY + ky];
	}
};

void AxisTable(const Reduction_t& r, std::vector<int>& out, int ratio, int taps, int targetSize, int sourceSize, bool bClamp)
{
	out.resize(std::size_t(targetSize) * taps);
	for (int i = 0; i < targetSize; ++i)
		for (int t = 0; t < taps; ++t)
			out[std::size_t(i) * taps + t] = r.SourceIndex(ratio, i, t, sourceSize, bClamp);
}

void PrepareReduction(Reduction_t& r, const DownsampleParams_t& p, const DownsampleKernel_t* pKernel, bool bBox, PassMode_t mode)
{
	r.p = &p;
	r.src = static_cast<const uint8*>(p.m_pSource);
	r.dst = static_cast<uint8*>(p.m_pTarget);
	r.mode = mode;
	r.bBox = bBox;
	r.rx = p.m_nSourceWidth / p.m_nTargetWidth;
	r.ry = p.m_nSourceHeight / p.m_nTargetHeight;
	r.rz = p.m_nSourceDepth == p.m_nTargetDepth ? 0 : p.m_nSourceDepth / p.m_nTargetDepth;
	r.diameter = bBox ? 1 : pKernel->m_nDiameter;
	r.tapsX = r.rx <= 1 ? 1 : (bBox ? r.rx : pKernel->m_nTapsX);
	r.tapsY = r.ry <= 1 ? 1 : (bBox ? r.ry : pKernel->m_nTapsY);
	r.tapsZ = r.rz <= 1 ? 1 : (bBox ? r.rz : pKernel->m_nTapsZ);
	r.boxWeight = 1.0f / float(r.rx * r.ry * std::max(r.rz, 1));
	if (!bBox)
	{
		r.weights = pKernel->m_pWeights;
		r.spread = pKernel->m_pSpreadWeights;
		r.tapBegin.assign(std::size_t(r.tapsY) * r.tapsZ, 0);
		r.tapEnd.assign(std::size_t(r.tapsY) * r.tapsZ, 0);
		for (int j = 0; j < r.tapsY * r.tapsZ; ++j)
		{
			const float* w = r.weights + std::size_t(j) * r.tapsX;
			int b = 0, e = r.tapsX;
			while (b < e && w[b] == 0.0f)
				++b;
			while (e > b && w[e - 1] == 0.0f)
				--e;
			r.tapBegin[std::size_t(j)] = b;
			r.tapEnd[std::size_t(j)] = e;
		}
	}
	AxisTable(r, r.xIdx, r.rx, r.tapsX, p.m_nTargetWidth, p.m_nSourceWidth, (p.m_nFlags & DOWNSAMPLE_CLAMP_X) != 0);
	AxisTable(r, r.yIdx, r.ry, r.tapsY, p.m_nTargetHeight, p.m_nSourceHeight, (p.m_nFlags & DOWNSAMPLE_CLAMP_Y) != 0);
	AxisTable(r, r.zIdx, r.rz, r.tapsZ, p.m_nTargetDepth, p.m_nSourceDepth, (p.m_nFlags & DOWNSAMPLE_CLAMP_Z) != 0);
}

// Filters the target pixels [first, end) (x fastest, then y, then z). The sums run over the taps in kernel order
// (z tap slowest, x tap fastest), taps of weight 0 skipped.
template <PassMode_t MODE, bool BOX>
void FilterPixels(const Reduction_t& r, int64 first, int64 end)
{
	const DownsampleParams_t& p = *r.p;
	const int tw = p.m_nTargetWidth, th = p.m_nTargetHeight, sw = p.m_nSourceWidth;
	const int nRows = r.tapsY * r.tapsZ;
	const float flAlphaThreshold = (p.m_flAlphaThreshold < 0 ? 0.4f : p.m_flAlphaThreshold) * 255.0f;
	std::vector<const uint8*> rows(static_cast<std::size_t>(nRows));
	int rowY = -1, rowZ = -1;
	for (int64 i = first; i < end; ++i)
	{
		const int x = int(i % tw);
		const int y = int((i / tw) % th);
		const int z = int(i / (int64(tw) * th));
		if (y != rowY || z != rowZ)
		{
			for (int kz = 0; kz < r.tapsZ; ++kz)
				for (int ky = 0; ky < r.tapsY; ++ky)
					rows[std::size_t(kz * r.tapsY + ky)] = r.src + r.SourceRow(z, y, kz, ky) * sw * 4;
			rowY = y, rowZ = z;
		}
		const int* xi = &r.xIdx[std::size_t(x) * r.tapsX];
		float sum[4] = {0, 0, 0, 0};
		float coverage = 0.0f;
		for (int j = 0; j < nRows; ++j)
		{
			const uint8* row = rows[std::size_t(j)];
			const float* wrow = BOX ? nullptr : r.weights + std::size_t(j) * r.tapsX;
			const int kBegin = BOX ? 0 : r.tapBegin[std::size_t(j)];
			const int kEnd = BOX ? r.tapsX : r.tapEnd[std::size_t(j)];
			for (int kx = kBegin; kx < kEnd; ++kx)
			{
				const float w = BOX ? r.boxWeight : wrow[kx];
				if (!BOX && w == 0.0f)
					continue;
				const uint8* t = row + std::size_t(xi[kx]) * 4;
				if (MODE == PASS_NORMAL_MAP)
					for (int c = 0; c < 4; ++c)
						sum[c] += w * t[c];
				else
				{
					for (int c = 0; c < 3; ++c)
						sum[c] += w * r.lin[t[c]];
					sum[3] += w * t[3];
					if (MODE == PASS_ALPHA_TEST && t[3] > 192)
						coverage += w * 255.0f;
				}
			}
		}
		uint8* o = r.dst + i * 4;
		for (int c = 0; c < 4; ++c)
		{
			if (MODE == PASS_NORMAL_MAP || c == 3)
				o[c] = ClampToByte((sum[c] - p.m_flChannelPivot[c]) * p.m_flChannelScale[c] + p.m_flChannelPivot[c] + 0.5f);
			else
			{
				const float v = (std::max(sum[c], 0.0f) - p.m_flChannelPivot[c]) * p.m_flChannelScale[c] + p.m_flChannelPivot[c];
				o[c] = v > 0 ? ClampToByte(std::pow(v / 255.0f, 1.0f / p.m_flTargetGamma) * 255.0f + 0.5f) : 0;
			}
		}
		if (MODE == PASS_ALPHA_TEST)
			o[3] = coverage >= flAlphaThreshold ? 255 : 0;
	}
}

template <PassMode_t MODE>
void FilterPixels(const Reduction_t& r, int64 first, int64 end)
{
	if (r.bBox)
		FilterPixels<MODE, true>(r, first, end);
	else
		FilterPixels<MODE, false>(r, first, end);
}

void FilterPixels(const Reduction_t& r, int64 first, int64 end)
{
	switch (r.mode)
	{
	case PASS_NORMAL_MAP: FilterPixels<PASS_NORMAL_MAP>(r, first, end); break;
	case PASS_ALPHA_TEST: FilterPixels<PASS_ALPHA_TEST>(r, first, end); break;
	default: FilterPixels<PASS_DEFAULT>(r, first, end); break;
	}
}

// Alpha test: every target pixel spreads its decided alpha back over the source texels of its window. Windows
// overlap, so the source rows [rowFirst, rowEnd) are one job's own: it walks all target pixels in order and adds
// only into its rows, which keeps the order of the additions into every texel that of one thread. Once its rows are
// complete it turns them into the error of the thresholded result.
void SpreadCoverage(const Reduction_t& r, int64 rowFirst, int64 rowEnd)
{
	const DownsampleParams_t& p = *r.p;
	const int tw = p.m_nTargetWidth, th = p.m_nTargetHeight, td = p.m_nTargetDepth, sw = p.m_nSourceWidth;
	const int nRows = r.tapsY * r.tapsZ;
	std::vector<int> mine;
	std::vector<int64> offsets(static_cast<std::size_t>(nRows));
	for (int z = 0; z < td; ++z)
		for (int y = 0; y < th; ++y)
		{
			mine.clear();
			for (int kz = 0; kz < r.tapsZ; ++kz)
				for (int ky = 0; ky < r.tapsY; ++ky)
				{
					const int64 row = r.SourceRow(z, y, kz, ky);
					if (row >= rowFirst && row < rowEnd)
					{
						const int j = kz * r.tapsY + ky;
						mine.push_back(j);
						offsets[std::size_t(j)] = row * sw;
					}
				}
			if (mine.empty())
				continue;
			const uint8* out = r.dst + (int64(z) * th + y) * tw * 4;
			for (int x = 0; x < tw; ++x)
			{
				const uint8 a = out[x * 4 + 3];
				const int* xi = &r.xIdx[std::size_t(x) * r.tapsX];
				for (int j : mine)
				{
					float* cov = r.coverage + offsets[std::size_t(j)];
					if (r.bBox)
					{
						for (int kx = 0; kx < r.tapsX; ++kx)
							cov[xi[kx]] += 1.0f * a;
						continue;
					}
					const float* wrow = r.weights + std::size_t(j) * r.tapsX;
					const float* srow = r.spread + std::size_t(j) * r.tapsX;
					for (int kx = r.tapBegin[std::size_t(j)]; kx < r.tapEnd[std::size_t(j)]; ++kx)
						if (wrow[kx] != 0.0f && srow[kx] != 0.0f)
							cov[xi[kx]] += srow[kx] * a;
				}
			}
		}
	for (int64 i = rowFirst * sw; i < rowEnd * sw; ++i)
		r.coverage[i] = std::fabs(r.coverage[i] - r.src[i * 4 + 3]);
}

// Alpha test: target pixels [first, end) that were not kept become opaque when the mean error of the thresholded
// result over their box window is above the coverage threshold.
void RepairAlphaTestCoverage(const Reduction_t& r, int64 first, int64 end)
{
	const DownsampleParams_t& p = *r.p;
	const int tw = p.m_nTargetWidth, th = p.m_nTargetHeight;
	const float flThreshold = (p.m_flCoverageThreshold < 0 ? 0.4f : p.m_flCoverageThreshold) * 255.0f;
	const int rzEff = std::max(r.rz, 1);
	for (int64 i = first; i < end; ++i)
	{
		uint8* o = r.dst + i * 4;
		if (o[3] == 255)
			continue;
		const int x = int(i % tw), y = int((i / tw) % th), z = int(i / (int64(tw) * th));
		float sum = 0.0f;
		for (int kz = 0; kz < rzEff; ++kz)
		{
			const int sz = r.SourceIndex(r.rz, z, kz, p.m_nSourceDepth, (p.m_nFlags & DOWNSAMPLE_CLAMP_Z) != 0);
			for (int ky = 0; ky < r.ry; ++ky)
			{
				const int sy = r.SourceIndex(r.ry, y, ky, p.m_nSourceHeight, (p.m_nFlags & DOWNSAMPLE_CLAMP_Y) != 0);
				for (int kx = 0; kx < r.rx; ++kx)
				{
					const int sx = r.SourceIndex(r.rx, x, kx, p.m_nSourceWidth, (p.m_nFlags & DOWNSAMPLE_CLAMP_X) != 0);
					sum += r.coverage[(int64(sz) * p.m_nSourceHeight + sy) * p.m_nSourceWidth + sx];
				}
			}
		}
		if (sum / float(r.rx * r.ry * rzEff) > flThreshold)
			o[3] = 255;
	}
}

// Equal size, different gammas: pixels [first, end) through the byte table, alpha unchanged.
void GammaPixels(const uint8* src, uint8* dst, const uint8* table, int64 first, int64 end)
{
	for (int64 i = first * 4; i < end * 4; i += 4)
	{
		dst[i] = table[src[i]];
		dst[i + 1] = table[src[i + 1]];
		dst[i + 2] = table[src[i + 2]];
		dst[i + 3] = src[i + 3];
	}
}

bool SizesValid(const DownsampleParams_t& p)
{
	return p.m_nSourceWidth >= 1 && p.m_nSourceHeight >= 1 && p.m_nSourceDepth >= 1 && p.m_nTargetWidth >= 1 &&
		   p.m_nTargetHeight >= 1 && p.m_nTargetDepth >= 1 && p.m_pSource && p.m_pTarget;
}

bool EqualSize(const DownsampleParams_t& p)
{
	return p.m_nSourceWidth == p.m_nTargetWidth && p.m_nSourceHeight == p.m_nTargetHeight &&
		   p.m_nSourceDepth == p.m_nTargetDepth;
}

bool ReductionAllowed(const DownsampleParams_t& p)
{
	return IsPow2(p.m_nSourceWidth) && IsPow2(p.m_nSourceHeight) && IsPow2(p.m_nSourceDepth) &&
		   IsPow2(p.m_nTargetWidth) && IsPow2(p.m_nTargetHeight) && IsPow2(p.m_nTargetDepth) &&
		   p.m_nSourceWidth >= p.m_nTargetWidth && p.m_nSourceHeight >= p.m_nTargetHeight &&
		   p.m_nSourceDepth >= p.m_nTargetDepth;
}

template <int N>
void DownsampleFloat(const DownsampleParams_t& p)
{
	const int rx = p.m_nSourceWidth / p.m_nTargetWidth, ry = p.m_nSourceHeight / p.m_nTargetHeight;
	const float* src = static_cast<const float*>(p.m_pSource);
	float* dst = static_cast<float*>(p.m_pTarget);
	const float inv = 1.0f / float(rx * ry);
	for (int y = 0; y < p.m_nTargetHeight; ++y)
		for (int x = 0; x < p.m_nTargetWidth; ++x)
		{
			float sum[N] = {};
			for (int sy = ry * y; sy < ry * y + ry; ++sy)
				for (int sx = rx * x; sx < rx * x + rx; ++sx)
					for (int c = 0; c < N; ++c)
						sum[c] += src[(int64(sy) * p.m_nSourceWidth + sx) * N + c];
			for (int c = 0; c < N; ++c)
				dst[(int64(y) * p.m_nTargetWidth + x) * N + c] = sum[c] * inv;
		}
}
} // namespace

namespace ImageLoader
{
bool DownsampleRGBA8888(const DownsampleParams_t& p, IThreadPool* pPool)
{
	if (!SizesValid(p))
		return false;
	if (!pPool)
		pPool = g_pThreadPool;
	const uint8* src = static_cast<const uint8*>(p.m_pSource);
	uint8* dst = static_cast<uint8*>(p.m_pTarget);
	if (EqualSize(p))
	{
		const int64 nPixels = int64(p.m_nSourceWidth) * p.m_nSourceHeight * p.m_nSourceDepth;
		if (p.m_flSourceGamma == p.m_flTargetGamma)
		{
			if (src != dst)
				std::memcpy(dst, src, std::size_t(GetMemRequired64(p.m_nSourceWidth, p.m_nSourceHeight,
											p.m_nSourceDepth, 1, IMAGE_FORMAT_RGBA8888)));
			return true;
		}
		const uint8* table = ByteGammaTable(p.m_flSourceGamma, p.m_flTargetGamma);
		const int nPieces = PieceCount(pPool, nPixels, 1);
		RunItems(pPool, nPieces, "ImageLoader::DownsampleRGBA8888", [&](int i) {
			GammaPixels(src, dst, table, PieceBegin(nPixels, nPieces, i), PieceBegin(nPixels, nPieces, i + 1));
		});
		return true;
	}
	if (!ReductionAllowed(p))
		return false;

	const bool bCubic = (p.m_nFlags & DOWNSAMPLE_CUBIC) != 0;
	const bool bLanczos = !bCubic && (p.m_nFlags & DOWNSAMPLE_LANCZOS) != 0;
	const bool bBox = !bCubic && !bLanczos;
	PassMode_t mode = PASS_DEFAULT;
	if (!bCubic)
	{
		if (p.m_nFlags & DOWNSAMPLE_NORMAL_MAP)
			mode = PASS_NORMAL_MAP;
		else if (p.m_nFlags & DOWNSAMPLE_ALPHA_TEST)
			mode = PASS_ALPHA_TEST;
	}
	std::unique_ptr<OwnedKernel_t> ownKernel;
	const int rx = p.m_nSourceWidth / p.m_nTargetWidth, ry = p.m_nSourceHeight / p.m_nTargetHeight;
	const int rz = p.m_nSourceDepth == p.m_nTargetDepth ? 0 : p.m_nSourceDepth / p.m_nTargetDepth;
	if (!bBox && KernelTapCount(bCubic, rx, ry, rz) > MAX_KERNEL_TAPS)
	{
		Warning("ImageLoader::DownsampleRGBA8888: the %s kernel of %dx%dx%d to %dx%dx%d has %lld taps, more than the "
				"%lld a kernel may hold\n",
			bCubic ? "cubic" : "Lanczos", p.m_nSourceWidth, p.m_nSourceHeight, p.m_nSourceDepth, p.m_nTargetWidth,
			p.m_nTargetHeight, p.m_nTargetDepth, static_cast<long long>(KernelTapCount(bCubic, rx, ry, rz)),
			static_cast<long long>(MAX_KERNEL_TAPS));
		return false;
	}
	const DownsampleKernel_t* pKernel = bBox ? nullptr : GetWeightedKernel(bCubic, rx, ry, rz, ownKernel);

	Reduction_t r;
	PrepareReduction(r, p, pKernel, bBox, mode);
	r.lin = LinearisationTable(p.m_flSourceGamma);
	std::vector<float> coverage;
	if (mode == PASS_ALPHA_TEST)
	{
		coverage.assign(std::size_t(p.m_nSourceWidth) * p.m_nSourceHeight * p.m_nSourceDepth, 0.0f);
		r.coverage = coverage.data();
	}

	const int64 nPixels = r.TargetPixels();
	const int nPieces = PieceCount(pPool, nPixels, r.TapsPerPixel());
	RunItems(pPool, nPieces, "ImageLoader::DownsampleRGBA8888", [&](int i) {
		FilterPixels(r, PieceBegin(nPixels, nPieces, i), PieceBegin(nPixels, nPieces, i + 1));
	});
	if (mode == PASS_ALPHA_TEST)
	{
		const int64 nSourceRows = int64(p.m_nSourceHeight) * p.m_nSourceDepth;
		const int nBands = PieceCount(pPool, nSourceRows, int64(p.m_nSourceWidth) * r.tapsY);
		RunItems(pPool, nBands, "ImageLoader::DownsampleRGBA8888", [&](int i) {
			SpreadCoverage(r, PieceBegin(nSourceRows, nBands, i), PieceBegin(nSourceRows, nBands, i + 1));
		});
		RunItems(pPool, nPieces, "ImageLoader::DownsampleRGBA8888", [&](int i) {
			RepairAlphaTestCoverage(r, PieceBegin(nPixels, nPieces, i), PieceBegin(nPixels, nPieces, i + 1));
		});
	}
	return true;
}

void DownsampleRGB323232F(const DownsampleParams_t& params)
{
	DownsampleFloat<3>(params);
}

void DownsampleRGBA32323232F(const DownsampleParams_t& params)
{
	DownsampleFloat<4>(params);
}

bool BuildMipChain(const uint8* pSource, uint8* pTarget, int width, int height, int depth, ImageFormat targetFormat,
	float flSourceGamma, float flTargetGamma, int nLevels, IThreadPool* pPool)
{
	depth = std::max(depth, 1);
	if (width < 1 || height < 1 || !pSource || !pTarget)
		return false;
	if (!pPool)
		pPool = g_pThreadPool;

	// Every level is resampled from the full-size source, so the levels are independent: their pieces form one run.
	struct Level_t
	{
		DownsampleParams_t params;
		Reduction_t reduction;
		int64 nPixels = 0;
		int64 nOffset = 0; // bytes into the RGBA8888 levels
	};
	std::vector<Level_t> levels;
	int64 nBytes = 0;
	for (int w = width, h = height, d = depth;;)
	{
		Level_t& level = levels.emplace_back();
		level.nPixels = int64(w) * h * d;
		level.nOffset = nBytes;
		nBytes += level.nPixels * 4;
		DownsampleParams_t& params = level.params;
		params.m_pSource = pSource;
		params.m_nSourceWidth = width, params.m_nSourceHeight = height, params.m_nSourceDepth = depth;
		params.m_nTargetWidth = w, params.m_nTargetHeight = h, params.m_nTargetDepth = d;
		params.m_flSourceGamma = flSourceGamma;
		params.m_flTargetGamma = flTargetGamma;
		if ((nLevels != 0 && int(levels.size()) >= nLevels) || (w == 1 && h == 1 && d == 1))
			break;
		w = std::max(1, w >> 1);
		h = std::max(1, h >> 1);
		d = std::max(1, d >> 1);
	}
	// Smaller levels of a size that is not a power of two cannot be made: the first level is still written.
	const bool bAllLevels = levels.size() == 1 || (IsPow2(width) && IsPow2(height) && IsPow2(depth));
	if (!bAllLevels)
		levels.resize(1);

	// RGBA8888 levels go straight into the target; other formats are converted from a work buffer afterwards.
	const bool bDirect = targetFormat == IMAGE_FORMAT_RGBA8888;
	std::vector<uint8> work(bDirect ? 0 : std::size_t(nBytes));
	uint8* pLevels = bDirect ? pTarget : work.data();
	const float* lin = LinearisationTable(flSourceGamma);
	const uint8* gamma = flSourceGamma != flTargetGamma ? ByteGammaTable(flSourceGamma, flTargetGamma) : nullptr;
	int64 nTotalCost = 0;
	for (std::size_t l = 0; l < levels.size(); ++l)
	{
		Level_t& level = levels[l];
		level.params.m_pTarget = pLevels + level.nOffset;
		if (l > 0)
		{
			PrepareReduction(level.reduction, level.params, nullptr, true, PASS_DEFAULT);
			level.reduction.lin = lin;
		}
		nTotalCost += level.nPixels * (l > 0 ? level.reduction.TapsPerPixel() : 1);
	}

	// Pieces of about equal cost, heaviest first: the smallest levels, where each pixel sums the most texels.
	struct Piece_t
	{
		int level;
		int64 first, end;
	};
	std::vector<Piece_t> pieces;
	const int nRunPieces = PieceCount(pPool, nTotalCost, 1);
	const int64 nPieceCost = std::max<int64>(1, nTotalCost / nRunPieces);
	for (std::size_t l = levels.size(); l-- > 0;)
	{
		const Level_t& level = levels[l];
		const int64 nCost = level.nPixels * (l > 0 ? level.reduction.TapsPerPixel() : 1);
		const int nLevelPieces = int(std::clamp<int64>((nCost + nPieceCost - 1) / nPieceCost, 1, level.nPixels));
		for (int i = 0; i < nLevelPieces; ++i)
			pieces.push_back({int(l), PieceBegin(level.nPixels, nLevelPieces, i), PieceBegin(level.nPixels, nLevelPieces, i + 1)});
	}
	// A chain too small to be worth sharing runs here.
	RunItems(nRunPieces > 1 ? pPool : nullptr, int(pieces.size()), "ImageLoader::BuildMipChain", [&](int i) {
		const Piece_t& piece = pieces[std::size_t(i)];
		const Level_t& level = levels[std::size_t(piece.level)];
		if (piece.level > 0)
			FilterPixels<PASS_DEFAULT, true>(level.reduction, piece.first, piece.end);
		else if (gamma)
			GammaPixels(pSource, pLevels, gamma, piece.first, piece.end);
		else if (pSource != pLevels)
			std::memcpy(pLevels + piece.first * 4, pSource + piece.first * 4, std::size_t(piece.end - piece.first) * 4);
	});

	if (!bDirect)
		for (const Level_t& level : levels)
		{
			const DownsampleParams_t& params = level.params;
			const int w = params.m_nTargetWidth, h = params.m_nTargetHeight;
			const int64 nSliceBytes = GetMemRequired64(w, h, 1, 1, targetFormat);
			for (int z = 0; z < params.m_nTargetDepth; ++z)
				if (!ConvertImageFormat(work.data() + level.nOffset + int64(z) * w * h * 4, IMAGE_FORMAT_RGBA8888,
						pTarget + z * nSliceBytes, targetFormat, w, h))
					return false;
			pTarget += GetMemRequired64(w, h, params.m_nTargetDepth, 1, targetFormat);
		}
	return bAllLevels;
}
} // namespace ImageLoader
