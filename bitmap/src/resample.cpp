// The image resampler: 8-bit RGBA reduction with radial kernels, float box averaging and mip chains.
#include <bitmap/resample.h>

#include <bitmap/imageconvert.h>

#include <plinth0/logging.h>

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

// Weights of a radial kernel: cubic (diameter 2) or Lanczos-3 (diameter 6).
void ComputeWeights(OwnedKernel_t& k, bool bCubic, int rx, int ry, int rz)
{
	const int diameter = bCubic ? 2 : 6;
	auto taps = [diameter](int r) { return r <= 1 ? 1 : int(diameter * r); };
	k.m_Kernel.m_nDiameter = diameter;
	k.m_Kernel.m_nTapsX = taps(rx);
	k.m_Kernel.m_nTapsY = taps(ry);
	k.m_Kernel.m_nTapsZ = taps(rz);
	const int n = k.m_Kernel.m_nTapsX * k.m_Kernel.m_nTapsY * k.m_Kernel.m_nTapsZ;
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

struct Pass_t
{
	const DownsampleParams_t* p;
	const DownsampleKernel_t* k;
	int rx, ry, rz; // rz 0: depth not reduced
	bool bBox;
	const float* lin;
	float* coverage;

	int SourceIndex(int r, int d, int i, int t, int size, bool bClamp) const
	{
		if (r <= 1)
			return i;
		int s = (r >> 1) + r * i - ((r * d) >> 1) + t;
		if (bClamp)
			return std::clamp(s, 0, size - 1);
		return s & (size - 1);
	}
	int TapsX() const { return rx <= 1 ? 1 : (bBox ? rx : k->m_nTapsX); }
	int TapsY() const { return ry <= 1 ? 1 : (bBox ? ry : k->m_nTapsY); }
	int TapsZ() const { return rz <= 1 ? 1 : (bBox ? rz : k->m_nTapsZ); }
	int Diameter() const { return bBox ? 1 : k->m_nDiameter; }
	float Weight(int kx, int ky, int kz) const
	{
		if (bBox)
			return k->m_pWeights[0];
		return k->m_pWeights[(kz * k->m_nTapsY + ky) * k->m_nTapsX + kx];
	}
	float Spread(int kx, int ky, int kz) const
	{
		if (bBox)
			return k->m_pSpreadWeights[0];
		return k->m_pSpreadWeights[(kz * k->m_nTapsY + ky) * k->m_nTapsX + kx];
	}

	// fn(sourceTexelIndex, weight, spread) over the taps of target pixel (x, y, z) with a non-zero weight.
	template <typename Fn>
	void ForEachTap(int x, int y, int z, Fn fn) const
	{
		const int d = Diameter();
		const int sw = p->m_nSourceWidth, sh = p->m_nSourceHeight, sd = p->m_nSourceDepth;
		for (int kz = 0; kz < TapsZ(); ++kz)
		{
			const int sz = SourceIndex(rz, d, z, kz, sd, (p->m_nFlags & DOWNSAMPLE_CLAMP_Z) != 0);
			for (int ky = 0; ky < TapsY(); ++ky)
			{
				const int sy = SourceIndex(ry, d, y, ky, sh, (p->m_nFlags & DOWNSAMPLE_CLAMP_Y) != 0);
				for (int kx = 0; kx < TapsX(); ++kx)
				{
					const float w = Weight(kx, ky, kz);
					if (w == 0.0f)
						continue;
					const int sx = SourceIndex(rx, d, x, kx, sw, (p->m_nFlags & DOWNSAMPLE_CLAMP_X) != 0);
					fn((int64(sz) * sh + sy) * sw + sx, w, Spread(kx, ky, kz));
				}
			}
		}
	}
};

enum PassMode_t
{
	PASS_DEFAULT,
	PASS_NORMAL_MAP,
	PASS_ALPHA_TEST,
};

void RunPass(const Pass_t& pass, PassMode_t mode)
{
	const DownsampleParams_t& p = *pass.p;
	const uint8* src = static_cast<const uint8*>(p.m_pSource);
	uint8* dst = static_cast<uint8*>(p.m_pTarget);
	const float flAlphaThreshold = (p.m_flAlphaThreshold < 0 ? 0.4f : p.m_flAlphaThreshold) * 255.0f;
	for (int z = 0; z < p.m_nTargetDepth; ++z)
		for (int y = 0; y < p.m_nTargetHeight; ++y)
			for (int x = 0; x < p.m_nTargetWidth; ++x)
			{
				float sum[4] = {0, 0, 0, 0};
				float coverage = 0.0f;
				pass.ForEachTap(x, y, z, [&](int64 s, float w, float) {
					const uint8* t = src + s * 4;
					if (mode == PASS_NORMAL_MAP)
						for (int c = 0; c < 4; ++c)
							sum[c] += w * t[c];
					else
					{
						for (int c = 0; c < 3; ++c)
							sum[c] += w * pass.lin[t[c]];
						sum[3] += w * t[3];
						if (mode == PASS_ALPHA_TEST && t[3] > 192)
							coverage += w * 255.0f;
					}
				});
				uint8* o = dst + ((int64(z) * p.m_nTargetHeight + y) * p.m_nTargetWidth + x) * 4;
				for (int c = 0; c < 4; ++c)
				{
					if (mode == PASS_NORMAL_MAP || c == 3)
						o[c] = ClampToByte((sum[c] - p.m_flChannelPivot[c]) * p.m_flChannelScale[c] + p.m_flChannelPivot[c] + 0.5f);
					else
					{
						const float v = (std::max(sum[c], 0.0f) - p.m_flChannelPivot[c]) * p.m_flChannelScale[c] + p.m_flChannelPivot[c];
						o[c] = v > 0 ? ClampToByte(std::pow(v / 255.0f, 1.0f / p.m_flTargetGamma) * 255.0f + 0.5f) : 0;
					}
				}
				if (mode == PASS_ALPHA_TEST)
				{
					const uint8 a = coverage >= flAlphaThreshold ? 255 : 0;
					o[3] = a;
					pass.ForEachTap(x, y, z, [&](int64 s, float, float spread) {
						if (spread != 0.0f)
							pass.coverage[s] += spread * a;
					});
				}
			}
}

void RepairAlphaTestCoverage(const Pass_t& pass)
{
	const DownsampleParams_t& p = *pass.p;
	const uint8* src = static_cast<const uint8*>(p.m_pSource);
	uint8* dst = static_cast<uint8*>(p.m_pTarget);
	const int64 nSource = int64(p.m_nSourceWidth) * p.m_nSourceHeight * p.m_nSourceDepth;
	for (int64 i = 0; i < nSource; ++i)
		pass.coverage[i] = std::fabs(pass.coverage[i] - src[i * 4 + 3]);
	const float flThreshold = (p.m_flCoverageThreshold < 0 ? 0.4f : p.m_flCoverageThreshold) * 255.0f;
	const int rzEff = std::max(pass.rz, 1);
	const int d = pass.Diameter();
	for (int z = 0; z < p.m_nTargetDepth; ++z)
		for (int y = 0; y < p.m_nTargetHeight; ++y)
			for (int x = 0; x < p.m_nTargetWidth; ++x)
			{
				uint8* o = dst + ((int64(z) * p.m_nTargetHeight + y) * p.m_nTargetWidth + x) * 4;
				if (o[3] == 255)
					continue;
				float sum = 0.0f;
				for (int kz = 0; kz < rzEff; ++kz)
				{
					const int sz = pass.SourceIndex(pass.rz, d, z, kz, p.m_nSourceDepth, (p.m_nFlags & DOWNSAMPLE_CLAMP_Z) != 0);
					for (int ky = 0; ky < pass.ry; ++ky)
					{
						const int sy = pass.SourceIndex(pass.ry, d, y, ky, p.m_nSourceHeight, (p.m_nFlags & DOWNSAMPLE_CLAMP_Y) != 0);
						for (int kx = 0; kx < pass.rx; ++kx)
						{
							const int sx = pass.SourceIndex(pass.rx, d, x, kx, p.m_nSourceWidth, (p.m_nFlags & DOWNSAMPLE_CLAMP_X) != 0);
							sum += pass.coverage[(int64(sz) * p.m_nSourceHeight + sy) * p.m_nSourceWidth + sx];
						}
					}
				}
				if (sum / float(pass.rx * pass.ry * rzEff) > flThreshold)
					o[3] = 255;
			}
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
bool DownsampleRGBA8888(const DownsampleParams_t& p)
{
	if (p.m_nSourceWidth < 1 || p.m_nSourceHeight < 1 || p.m_nSourceDepth < 1 || p.m_nTargetWidth < 1 ||
		p.m_nTargetHeight < 1 || p.m_nTargetDepth < 1 || !p.m_pSource || !p.m_pTarget)
		return false;
	const uint8* src = static_cast<const uint8*>(p.m_pSource);
	uint8* dst = static_cast<uint8*>(p.m_pTarget);
	if (p.m_nSourceWidth == p.m_nTargetWidth && p.m_nSourceHeight == p.m_nTargetHeight &&
		p.m_nSourceDepth == p.m_nTargetDepth)
	{
		const int64 nBytes = GetMemRequired64(p.m_nSourceWidth, p.m_nSourceHeight, p.m_nSourceDepth, 1, IMAGE_FORMAT_RGBA8888);
		if (p.m_flSourceGamma == p.m_flTargetGamma)
		{
			if (src != dst)
				std::memcpy(dst, src, std::size_t(nBytes));
			return true;
		}
		const uint8* table = ByteGammaTable(p.m_flSourceGamma, p.m_flTargetGamma);
		for (int64 i = 0; i < nBytes; i += 4)
		{
			dst[i] = table[src[i]];
			dst[i + 1] = table[src[i + 1]];
			dst[i + 2] = table[src[i + 2]];
			dst[i + 3] = src[i + 3];
		}
		return true;
	}
	if (!IsPow2(p.m_nSourceWidth) || !IsPow2(p.m_nSourceHeight) || !IsPow2(p.m_nSourceDepth) ||
		!IsPow2(p.m_nTargetWidth) || !IsPow2(p.m_nTargetHeight) || !IsPow2(p.m_nTargetDepth) ||
		p.m_nSourceWidth < p.m_nTargetWidth || p.m_nSourceHeight < p.m_nTargetHeight ||
		p.m_nSourceDepth < p.m_nTargetDepth)
		return false;

	Pass_t pass;
	pass.p = &p;
	pass.lin = LinearisationTable(p.m_flSourceGamma);
	pass.rx = p.m_nSourceWidth / p.m_nTargetWidth;
	pass.ry = p.m_nSourceHeight / p.m_nTargetHeight;
	pass.rz = p.m_nSourceDepth == p.m_nTargetDepth ? 0 : p.m_nSourceDepth / p.m_nTargetDepth;
	pass.coverage = nullptr;

	const bool bCubic = (p.m_nFlags & DOWNSAMPLE_CUBIC) != 0;
	const bool bLanczos = !bCubic && (p.m_nFlags & DOWNSAMPLE_LANCZOS) != 0;
	std::unique_ptr<OwnedKernel_t> ownKernel;
	float boxWeight = 1.0f / float(pass.rx * pass.ry * std::max(pass.rz, 1));
	float boxSpread = 1.0f;
	DownsampleKernel_t boxKernel;
	boxKernel.m_pWeights = &boxWeight;
	boxKernel.m_pSpreadWeights = &boxSpread;
	boxKernel.m_nTapsX = pass.rx;
	boxKernel.m_nTapsY = pass.ry;
	boxKernel.m_nTapsZ = std::max(pass.rz, 1);
	boxKernel.m_nDiameter = 1;
	pass.bBox = !bCubic && !bLanczos;
	pass.k = pass.bBox ? &boxKernel : GetWeightedKernel(bCubic, pass.rx, pass.ry, pass.rz, ownKernel);

	PassMode_t mode = PASS_DEFAULT;
	if (!bCubic)
	{
		if (p.m_nFlags & DOWNSAMPLE_NORMAL_MAP)
			mode = PASS_NORMAL_MAP;
		else if (p.m_nFlags & DOWNSAMPLE_ALPHA_TEST)
			mode = PASS_ALPHA_TEST;
	}
	std::vector<float> coverage;
	if (mode == PASS_ALPHA_TEST)
	{
		coverage.assign(std::size_t(p.m_nSourceWidth) * p.m_nSourceHeight * p.m_nSourceDepth, 0.0f);
		pass.coverage = coverage.data();
	}
	RunPass(pass, mode);
	if (mode == PASS_ALPHA_TEST)
		RepairAlphaTestCoverage(pass);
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
	float flSourceGamma, float flTargetGamma, int nLevels)
{
	depth = std::max(depth, 1);
	std::vector<uint8> work(std::size_t(GetMemRequired64(width, height, depth, 1, IMAGE_FORMAT_RGBA8888)));
	int w = width, h = height, d = depth;
	for (int level = 0;; ++level)
	{
		DownsampleParams_t params;
		params.m_pSource = pSource;
		params.m_pTarget = work.data();
		params.m_nSourceWidth = width, params.m_nSourceHeight = height, params.m_nSourceDepth = depth;
		params.m_nTargetWidth = w, params.m_nTargetHeight = h, params.m_nTargetDepth = d;
		params.m_flSourceGamma = flSourceGamma;
		params.m_flTargetGamma = flTargetGamma;
		if (!DownsampleRGBA8888(params))
			return false;
		const int64 nSliceBytes = GetMemRequired64(w, h, 1, 1, targetFormat);
		for (int z = 0; z < d; ++z)
			if (!ConvertImageFormat(work.data() + int64(z) * w * h * 4, IMAGE_FORMAT_RGBA8888, pTarget + z * nSliceBytes,
					targetFormat, w, h))
				return false;
		if ((nLevels != 0 && level + 1 >= nLevels) || (w == 1 && h == 1 && d == 1))
			break;
		pTarget += GetMemRequired64(w, h, d, 1, targetFormat);
		w = std::max(1, w >> 1);
		h = std::max(1, h >> 1);
		d = std::max(1, d >> 1);
	}
	return true;
}
} // namespace ImageLoader
