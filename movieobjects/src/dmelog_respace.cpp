// Respacing keys by value change: inside a time selection's falloff range the keys move in time so that the time
// since the first key grows with the value change accumulated since it, evening out the speed of the motion.
#include <movieobjects/dmelog.h>

#include <mathlib/quaternion.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace
{
// How far the value moves from one key (a) to the next (b). A colour counts only the channels that fall, a flag
// counts a step from every set key and a rotation the length of the earlier key's (x, y, z), neither reading the
// later key; the four types without a distance measure nothing. Every measure is at least 0 (or no number), so
// the shares of the total stay between 0 and 1.
template <typename T>
float StepMeasure(const T& a, const T& b)
{
	if constexpr (std::is_same_v<T, float>)
		return std::fabs(a - b);
	else if constexpr (std::is_same_v<T, int>)
		return static_cast<float>(std::llabs(int64(a) - int64(b)));
	else if constexpr (std::is_same_v<T, Vec2D<float>>)
		return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
	else if constexpr (std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QAngle>)
		return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
	else if constexpr (std::is_same_v<T, Vec4D<float>>)
		return std::sqrt(
			(a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z) + (a.w - b.w) * (a.w - b.w));
	else if constexpr (std::is_same_v<T, Color>)
	{
		float sum = 0.0f;
		for (int c = 0; c < 4; ++c)
		{
			const float d = std::max(static_cast<float>(a[c]) - static_cast<float>(b[c]), 0.0f);
			sum += d * d;
		}
		return std::sqrt(sum);
	}
	else if constexpr (std::is_same_v<T, DmeTime_t>)
	{
		// The size of the change in seconds: with signed steps a run that rises and falls sums to less than its
		// parts, and the shares of the total leave [0, 1], throwing keys out of the selection and out of order.
		return static_cast<float>(std::llabs(int64(a.GetTenthsOfMS()) - b.GetTenthsOfMS())) * 0.0001f;
	}
	else if constexpr (std::is_same_v<T, bool>)
		return a ? 1.0f : 0.0f;
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
		return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
	else
		return 0.0f;
}

// ticks x factor to the nearest tick (halves up, in single precision), held inside the tick range. Beyond 2^23
// ticks a float no longer holds the half ticks (and beyond 2^24 not even the ticks): single precision would round
// the moves of neighbouring keys by up to hundreds of ticks and cross them, so such counts scale in double.
int64 ScaleTicks(int64 ticks, float factor)
{
	constexpr int64 kExactInFloat = int64(1) << 23;
	const double scaled = ticks >= -kExactInFloat && ticks <= kExactInFloat
		? std::floor(static_cast<double>(static_cast<float>(ticks) * factor + 0.5f))
		: std::floor(static_cast<double>(ticks) * static_cast<double>(factor) + 0.5);
	if (!(scaled > -2147483648.0))
		return INT32_MIN;
	if (!(scaled < 2147483647.0))
		return INT32_MAX;
	return static_cast<int64>(scaled);
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::RespaceKeysByValueChange(const LogTimeSelection* pSelection, float strength, CDmeChannel* pChannel)
{
	int i0 = 0, i1 = 0, i2 = 0, i3 = 0;
	InsertKeysForTimeSelection(pSelection, &i0, &i1, &i2, &i3, pChannel);
	if (!pSelection)
		return;
	const int n = std::min(m_times.Count(), m_values.Count());
	if (i0 < 0 || i3 >= n || i3 - i0 < 2)
		return;
	double total = 0.0;
	for (int k = i0; k < i3; ++k)
		total += StepMeasure(m_values[k], m_values[k + 1]);
	// No change, or a change that is no number (a NaN or infinite value): there is nothing to share out, and the
	// shares of such a total would send every inner key to the start of time.
	if (total == 0.0 || !std::isfinite(total))
		return;
	const int64 span = int64(m_times[i3].GetTenthsOfMS()) - m_times[i0].GetTenthsOfMS();
	const int64 base = m_times[i0].GetTenthsOfMS();
	double cum = 0.0;
	for (int k = i0 + 1; k < i3; ++k)
	{
		cum += StepMeasure(m_values[k - 1], m_values[k]);
		int64 d = ScaleTicks(span, static_cast<float>(cum / total));
		d = d + base - m_times[k].GetTenthsOfMS();
		d = ScaleTicks(d, strength);
		int64 moved = int64(m_times[k].GetTenthsOfMS()) + d;
		moved = std::max<int64>(INT32_MIN + 1, std::min<int64>(INT32_MAX, moved));
		m_times.Set(k, DmeTime_t(static_cast<int32>(moved)));
	}
	MakeKeyTimesUnique(i0, i3);
}

#define DME_LOG_RESPACE_INSTANTIATE(T)                                                                                 \
	template void CDmeTypedLogLayer<T>::RespaceKeysByValueChange(const LogTimeSelection*, float, CDmeChannel*);
DME_LOG_FOR_EACH_TYPE(DME_LOG_RESPACE_INSTANTIATE)
#undef DME_LOG_RESPACE_INSTANTIATE
