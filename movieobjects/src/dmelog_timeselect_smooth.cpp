// Binomial smoothing of a run of keys, mixed back into the keys by a weight that follows a time selection: the
// amount over the hold, linear ramps across the falloffs, nothing outside.
#include <movieobjects/dmelog.h>

#include "dmelog_blend.h"
#include "dmelog_evalmath.h"

#include <plinth0/logging.h>

#include <algorithm>
#include <type_traits>

namespace
{
// The widest kernel: its cost grows with the square of the half width.
constexpr int MAX_HALF_WIDTH = 1024;

// Rows n = 0 to 4 of C(2n, k) / 4^n, row n starting at n^2.
constexpr float BINOMIAL_ROWS[25] = {
	1.0f,
	0.25f, 0.5f, 0.25f,
	1.0f / 16, 4.0f / 16, 6.0f / 16, 4.0f / 16, 1.0f / 16,
	1.0f / 64, 6.0f / 64, 15.0f / 64, 20.0f / 64, 15.0f / 64, 6.0f / 64, 1.0f / 64,
	1.0f / 256, 8.0f / 256, 28.0f / 256, 56.0f / 256, 70.0f / 256, 56.0f / 256, 28.0f / 256, 8.0f / 256, 1.0f / 256,
};

// Nothing divides by the sum of the weights, so they must add up to 1. The binomial kernels do,
// and folding them at the ends of a run keeps their sum.
template <typename T>
T WeightedAverage(const T* pValues, const float* pWeights, int count)
{
	if constexpr (std::is_same_v<T, float>)
	{
		float sum = 0.0f;
		for (int i = 0; i < count; ++i)
			sum += pWeights[i] * pValues[i];
		return sum;
	}
	else if constexpr (std::is_same_v<T, Vec2D<float>> || std::is_same_v<T, Vec3D<float>>)
	{
		T sum;
		for (int i = 0; i < count; ++i)
			for (int c = 0; c < (std::is_same_v<T, Vec2D<float>> ? 2 : 3); ++c)
				sum[c] += pWeights[i] * pValues[i][c];
		return sum;
	}
	else if constexpr (std::is_same_v<T, Color>)
	{
		Color out;
		for (int c = 0; c < 4; ++c)
		{
			float sum = 0.0f;
			for (int i = 0; i < count; ++i)
				sum += pWeights[i] * static_cast<float>(pValues[i][c]);
			out[c] = dmelog::RoundChannel(sum);
		}
		return out;
	}
	else if constexpr (std::is_same_v<T, DmeTime_t>)
	{
		double seconds = 0.0;
		for (int i = 0; i < count; ++i)
			seconds += static_cast<float>(pValues[i].GetTenthsOfMS()) * 0.0001f * pWeights[i];
		return DmeTime_t::FromSeconds(seconds);
	}
	else if constexpr (std::is_same_v<T, QAngle>)
	{
		QAngle out;
		// The angles are averaged as rotations, so headings of 350 and 10 degrees meet near 0 and
		// not at 180.
		AverageAngles(out, pValues, pWeights, count);
		return out;
	}
	else
	{
		static_assert(std::is_same_v<T, QuaternionStorage>);
		QuaternionStorage out;
		AverageQuaternions(out, count, pValues, pWeights);
		return out;
	}
}
} // namespace

// Works in two passes: every filtered value is computed from the old keys first, and only then are
// keys written. Writing inside the first pass would feed smoothed values into the windows of later
// keys.
template <typename T>
void CDmeTypedLogLayer<T>::SmoothKeys(
	int firstKey, int lastKey, int halfWidth, const DmeTime_t* pTimeSelection, float amount, int componentMask)
{
	Decompress();
	if constexpr (!dmelog::IsInterpolable<T>)
		return;
	else
	{
		if (halfWidth > MAX_HALF_WIDTH)
		{
			Warning("SmoothKeys: half width %d is above %d; the keys are left as they are\n", halfWidth, MAX_HALF_WIDTH);
			return;
		}
		const int n = std::max(halfWidth, 0);
		// The run is held to the keys the layer has.
		firstKey = std::max(firstKey, 0);
		// A layer without usable keys gives lastKey -1 here, which the next test turns away.
		lastKey = std::min(lastKey, dmelog::UsableKeyCount(*this) - 1);
		if (!pTimeSelection || lastKey < firstKey)
			return;

		const int taps = 2 * n + 1;
		CUtlVector<float> built;
		const float* kernel;
		// The table serves half widths 0 to 4; row 5 would start at 25, just past its end. The cap
		// above also keeps n * n far from overflow.
		if (n * n < 25)
			kernel = BINOMIAL_ROWS + n * n;
		else
		{
			built.SetCount(taps);
			ComputeBinomialWeights(built.Base(), taps);
			kernel = built.Base();
		}

		const int runLength = lastKey - firstKey + 1;
		CUtlVector<T> filtered;
		filtered.SetCount(runLength);
		CUtlVector<float> folded;
		folded.SetCount(taps);
		const T* v = m_values.Base();
		for (int c = firstKey; c <= lastKey; ++c)
		{
			if (c - n >= firstKey && c + n <= lastKey)
			{
				filtered[c - firstKey] = WeightedAverage(v + c - n, kernel, taps);
				continue;
			}
			// Taps beyond the run repeat its end values: their weights fold onto the end keys.
			const int lo = std::max(c - n, firstKey), hi = std::min(c + n, lastKey);
			// The buffer is shared by all keys near the ends, so the part this key uses is cleared
			// first.
			for (int i = 0; i <= hi - lo; ++i)
				folded[i] = 0.0f;
			// With n = 1 at the first key of a longer run, the weights 0.25, 0.5, 0.25 fold to
			// 0.75 on that key and 0.25 on the next.
			for (int k = 0; k < taps; ++k)
				folded[std::clamp(c - n + k, firstKey, lastKey) - lo] += kernel[k];
			filtered[c - firstKey] = WeightedAverage(v + lo, folded.Base(), hi - lo + 1);
		}

		const int64 fl = pTimeSelection[0].GetTenthsOfMS(), hl = pTimeSelection[1].GetTenthsOfMS();
		const int64 hr = pTimeSelection[2].GetTenthsOfMS(), fr = pTimeSelection[3].GetTenthsOfMS();
		for (int j = firstKey; j <= lastKey; ++j)
		{
			const int64 t = m_times[j].GetTenthsOfMS();
			// Keys outside the selection keep their values, though they still count as neighbours
			// in the averages above.
			if (t < fl || t > fr)
				continue;
			// With fl = 0, hl = 100 and amount 0.8, a key at 25 gets 0.2. Neither ramp can divide
			// by zero: t < hl with t >= fl implies hl > fl, and the right side mirrors this.
			float s = amount;
			if (t < hl)
				s = amount * static_cast<float>(double(t - fl) / double(hl - fl));
			else if (t > hr)
				s = amount * static_cast<float>(double(t - fr) / double(hr - fr));
			const T old = m_values[j];
			m_values.Set(j, dmelog::Mix(old, filtered[j - firstKey], s, componentMask));
		}
	}
}

#define DME_LOG_SMOOTHKEYS_INSTANTIATE(T)                                                                              \
	template void CDmeTypedLogLayer<T>::SmoothKeys(int, int, int, const DmeTime_t*, float, int);
// The template bodies live in this source file, so each log type must be instantiated here for
// other files to link.
DME_LOG_FOR_EACH_TYPE(DME_LOG_SMOOTHKEYS_INSTANTIATE)
#undef DME_LOG_SMOOTHKEYS_INSTANTIATE
