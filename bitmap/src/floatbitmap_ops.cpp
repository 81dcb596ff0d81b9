// Halving, flipping, rotating and scaling of float bitmaps.
#include <bitmap/floatbitmap.h>

#include <plinth0/callqueue.h>
#include <plinth0/parallelfor.h>

#include <algorithm>
#include <utility>

namespace
{
// Weights of the three taps 2i, 2i+1, 2i+2 along one axis of source size m and target size k.
void OddSizeWeights(int m, int k, int i, float w[3])
{
	// An even side is a plain box of two texels: the third tap, 2i+2, gets weight 0, so it does no
	// harm when it falls past the edge.
	if (m == 2 * k)
	{
		w[0] = w[1] = 0.5f;
		w[2] = 0.0f;
	}
	else
	{
		// For m = 2k+1 the three weights add up to 1 and slide with i, so each source texel counts
		// equally over the whole axis. With m = 5 and k = 2, i = 0 gives 2/5, 2/5, 1/5 and i = 1
		// gives 1/5, 2/5, 2/5: the shared middle texel gets 1/5 twice.
		w[0] = float(k - i) / float(m);
		w[1] = float(k) / float(m);
		w[2] = float(i + 1) / float(m);
	}
}

constexpr int QUARTER_ROW_BAND = 16;
constexpr int QUARTER_SLICE_BAND = 8;
} // namespace

void FloatBitMap_t::QuarterSize(FloatBitMap_t* pTarget) const
{
	const int W = Width(), H = Height(), D = Depth();
	// Halving rounds down but stops at 1, so 5 becomes 2 and 1 stays 1.
	const int W2 = std::max(1, W / 2), H2 = std::max(1, H / 2), D2 = std::max(1, D / 2);
	pTarget->InitLike(W2, H2, D2, this);
	if (IsEmpty())
		return;

	if (W % 2 == 0 && H % 2 == 0)
	{
		// Every channel's row chunks go on one queue and run as one parallel run: one wait instead of one per
		// channel, and the pool never idles between channels.
		CCallQueue queue;
		for (int c = 0; c < FBM_ATTR_COUNT; ++c)
			if (pTarget->HasChannel(c))
				pTarget->QuarterSizeAttrWithBoxFilter(this, c, c, &queue);
		if (queue.Count() > 0)
			queue.ParallelCallQueued("QuarterSizeAttrWithBoxFilter");
		return;
	}

	// Taps past the last texel repeat it. This serves sides of 1 and the zero-weight third tap of
	// an even side.
	auto src = [this, W, H, D](int c, int x, int y, int z) {
		return Pixel(std::min(x, W - 1), std::min(y, H - 1), std::min(z, D - 1), c);
	};

	if (D == 1)
	{
		// False only when a side is 1, where the target side is also 1 and the three-tap weights
		// do not hold. The four-tap average then reads the clamped texel twice, which keeps the
		// sum of the weights at 1.
		const bool bWeighted = (W == 2 * W2 || W == 2 * W2 + 1) && (H == 2 * H2 || H == 2 * H2 + 1);
		const int nBands = (H2 + QUARTER_ROW_BAND - 1) / QUARTER_ROW_BAND;
		// Each band writes its own target rows and only reads the source, so bands need no
		// locking.
		ParallelFor(nBands, "FloatBitMap::QuarterSize", [&](int band) {
			const int y0 = band * QUARTER_ROW_BAND, y1 = std::min(H2, y0 + QUARTER_ROW_BAND);
			for (int c = 0; c < FBM_ATTR_COUNT; ++c)
			{
				if (!pTarget->HasChannel(c))
					continue;
				for (int y = y0; y < y1; ++y)
				{
					float wy[3];
					OddSizeWeights(H, H2, y, wy);
					for (int x = 0; x < W2; ++x)
					{
						float v;
						if (bWeighted)
						{
							float wx[3];
							OddSizeWeights(W, W2, x, wx);
							v = 0.0f;
							for (int j = 0; j < 3; ++j)
							{
								float row = 0.0f;
								for (int i = 0; i < 3; ++i)
									row += wx[i] * src(c, 2 * x + i, 2 * y + j, 0);
								v += wy[j] * row;
							}
						}
						else
							v = (src(c, 2 * x, 2 * y, 0) + src(c, 2 * x + 1, 2 * y, 0) + src(c, 2 * x, 2 * y + 1, 0) +
									src(c, 2 * x + 1, 2 * y + 1, 0)) *
								0.25f;
						pTarget->Pixel(x, y, 0, c) = v;
					}
				}
			}
		});
		return;
	}

	const int nBands = (D2 + QUARTER_SLICE_BAND - 1) / QUARTER_SLICE_BAND;
	ParallelFor(nBands, "FloatBitMap::QuarterSize3D", [&](int band) {
		const int z0 = band * QUARTER_SLICE_BAND, z1 = std::min(D2, z0 + QUARTER_SLICE_BAND);
		for (int c = 0; c < FBM_ATTR_COUNT; ++c)
		{
			if (!pTarget->HasChannel(c))
				continue;
			for (int z = z0; z < z1; ++z)
				for (int y = 0; y < H2; ++y)
					for (int x = 0; x < W2; ++x)
					{
						// Averages 2x2x2 texels. On a side of 1 both taps clamp to the same texel,
						// so dividing by 8 still holds.
						float s = 0.0f;
						for (int dz = 0; dz < 2; ++dz)
							for (int dy = 0; dy < 2; ++dy)
								for (int dx = 0; dx < 2; ++dx)
									s += src(c, 2 * x + dx, 2 * y + dy, 2 * z + dz);
						pTarget->Pixel(x, y, z, c) = s * 0.125f;
					}
		}
	});
}

// Swaps rows in place within each slice; the middle row of an odd height stays where it is.
void FloatBitMap_t::FlipVertical()
{
	const int H = Height();
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
	{
		if (!HasChannel(c))
			continue;
		for (int z = 0; z < Depth(); ++z)
			for (int y = 0; y < H / 2; ++y)
				std::swap_ranges(RowPtr<float>(c, y, z), RowPtr<float>(c, y, z) + Width(), RowPtr<float>(c, H - 1 - y, z));
	}
}

// Works from a copy because InitLike resizes this bitmap with width and height exchanged. Target
// texel (0, 0) reads old (W-1, 0): the top right corner moves to the top left.
void FloatBitMap_t::Rotate90CCW()
{
	FloatBitMap_t old;
	old.CopyFloatBitmap(this);
	const int W = old.Width(), H = old.Height();
	InitLike(H, W, old.Depth(), &old);
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
	{
		if (!HasChannel(c))
			continue;
		for (int z = 0; z < Depth(); ++z)
			for (int y = 0; y < W; ++y)
				for (int x = 0; x < H; ++x)
					Pixel(x, y, z, c) = old.Pixel(W - 1 - y, x, z, c);
	}
}

void FloatBitMap_t::Scale(float flFactor)
{
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
	{
		if (!HasChannel(c))
			continue;
		for (int z = 0; z < Depth(); ++z)
			for (int y = 0; y < Height(); ++y)
			{
				// Runs over the padded columns too, so the padding is scaled along with the
				// texels. Every stored channel is multiplied, alpha included.
				float* p = RowPtr<float>(c, y, z);
				for (int x = 0; x < PaddedCols(); ++x)
					p[x] *= flFactor;
			}
	}
}
