// Per-type arithmetic of log values shared by the readers, the smoothing filters and the key simplification: the
// mix of two values, the compressed placeholder, averages, simplification errors and the constant test.
#pragma once

#include <datamodel/dmattributetypes.h>
#include <mathlib/curveinterpolation.h>
#include <mathlib/quaternion.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

void AverageQuaternionsFast(QuaternionStorage* pOut, const QuaternionStorage* pQuaternions, int count);

namespace dmelog
{
// Types that blend between neighbouring keys; the other seven step.
template <typename T>
constexpr bool IsInterpolable = std::is_same_v<T, float> || std::is_same_v<T, DmeTime_t> ||
	std::is_same_v<T, Color> || std::is_same_v<T, Vec2D<float>> || std::is_same_v<T, Vec3D<float>> ||
	std::is_same_v<T, QAngle> || std::is_same_v<T, QuaternionStorage>;
// Types read through the curve info's curve types when their log has one.
template <typename T>
constexpr bool HasCurveForm =
	std::is_same_v<T, float> || std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QuaternionStorage>;
// Types whose keys can be packed into the compressed block and read back one by one.
template <typename T>
constexpr bool HasCompressedForm = std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QuaternionStorage>;

inline uint8 RoundChannel(float value)
{
	// Nearest, halves to even (the default rounding mode); the low 8 bits are kept. Beyond 2^31 a float has no low
	// bits left, and NaN has none at all.
	const float r = std::nearbyint(value);
	if (!(std::fabs(r) < 2147483648.0f))
		return 0;
	return static_cast<uint8>(static_cast<int64>(r) & 0xFF);
}

// Whole ticks toward zero, held inside the tick range (times stored out of order can push a fraction far out).
inline DmeTime_t TruncatedTicks(double ticks)
{
	if (!(ticks > -2147483648.0))
		return DmeTime_t(static_cast<int32>(0x80000000u));
	if (!(ticks < 2147483647.0))
		return DmeTime_t(2147483647);
	return DmeTime_t(static_cast<int32>(std::trunc(ticks)));
}

// Keys that every array holds: a plain layer read from a file may carry more times than values or the reverse; a
// compressed layer holds one key per time.
template <class Layer>
int UsableKeyCount(const Layer& layer)
{
	const int times = layer.Times().Count();
	return layer.IsCompressed() ? times : std::min(times, layer.Values().Count());
}

// The mix of two values by the fraction x (0 gives a). Vectors keep a's components whose mask bit (x 1, y 2, z 4)
// is clear; rotations blend along the shorter arc by the fast slerp; the seven stepping types give a.
template <typename T>
T Mix(const T& a, const T& b, float x, int mask = 7)
{
	if constexpr (std::is_same_v<T, float>)
		return a * (1.0f - x) + b * x;
	else if constexpr (std::is_same_v<T, Vec2D<float>>)
		return T(a.x * (1.0f - x) + b.x * x, a.y * (1.0f - x) + b.y * x);
	else if constexpr (std::is_same_v<T, Vec3D<float>>)
	{
		T out(a.x * (1.0f - x) + b.x * x, a.y * (1.0f - x) + b.y * x, a.z * (1.0f - x) + b.z * x);
		if ((mask & 7) != 7)
		{
			for (int c = 0; c < 3; ++c)
				if (!(mask & (1 << c)))
					out[c] = a[c];
		}
		return out;
	}
	else if constexpr (std::is_same_v<T, Color>)
	{
		Color out;
		for (int c = 0; c < 4; ++c)
			out[c] = RoundChannel(static_cast<float>(a[c]) * (1.0f - x) + static_cast<float>(b[c]) * x);
		return out;
	}
	else if constexpr (std::is_same_v<T, DmeTime_t>)
	{
		const double wa = static_cast<double>(1.0f - x), wb = static_cast<double>(x);
		return TruncatedTicks(wa * a.GetTenthsOfMS() + wb * b.GetTenthsOfMS());
	}
	else if constexpr (std::is_same_v<T, QAngle>)
		return QuaternionToAngles(QuaternionBlendCorrected(AnglesToQuaternion(a), AnglesToQuaternion(b), x));
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
	{
		QuaternionStorage q = QuaternionBlendCorrected(a, b, x);
		QuaternionNormalize(q);
		return q;
	}
	else
		return a;
}

// What a key of a compressed layer reads as for a type without a compressed form.
template <typename T>
T CompressedPlaceholder()
{
	if constexpr (std::is_same_v<T, DmeTime_t>)
		return DmeTime_t::InvalidTime();
	else
		return DmDefaultValue<T>(); // all zero, also for colours and matrices
}

inline QAngle AverageAngles(const QAngle* pAngles, int count, QuaternionStorage* pScratch)
{
	for (int i = 0; i < count; ++i)
		pScratch[i] = AnglesToQuaternion(pAngles[i]);
	QuaternionStorage mean;
	AverageQuaternionsFast(&mean, pScratch, count);
	return QuaternionToAngles(mean);
}

// The mean of n values in order (the key-radius filter's window); types that don't average give the first value.
template <typename T>
T WindowAverage(const T* pValues, int n)
{
	if constexpr (std::is_same_v<T, float>)
	{
		float sum = 0.0f;
		for (int i = 0; i < n; ++i)
			sum += pValues[i];
		return sum / static_cast<float>(n);
	}
	else if constexpr (std::is_same_v<T, Vec2D<float>> || std::is_same_v<T, Vec3D<float>>)
	{
		T sum;
		for (int i = 0; i < n; ++i)
			sum = sum + pValues[i];
		return sum * (1.0f / static_cast<float>(n));
	}
	else if constexpr (std::is_same_v<T, Color>)
	{
		const float scale = 1.0f / static_cast<float>(n);
		Color out;
		for (int c = 0; c < 4; ++c)
		{
			float sum = 0.0f;
			for (int i = 0; i < n; ++i)
				sum += static_cast<float>(pValues[i][c]);
			out[c] = RoundChannel(sum * scale);
		}
		return out;
	}
	else if constexpr (std::is_same_v<T, DmeTime_t>)
	{
		double sum = 0.0;
		for (int i = 0; i < n; ++i)
			sum += pValues[i].GetTenthsOfMS();
		return TruncatedTicks(sum / n);
	}
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
	{
		QuaternionStorage out;
		AverageQuaternionsFast(&out, pValues, n);
		return out;
	}
	else if constexpr (std::is_same_v<T, QAngle>)
	{
		CUtlVector<QuaternionStorage> scratch;
		scratch.SetCount(n);
		return AverageAngles(pValues, n, scratch.Base());
	}
	else
		return pValues[0];
}

// The mean of three samples A, B, C (the time-radius filter); types that don't average give A.
template <typename T>
T ThreeSampleAverage(const T& a, const T& b, const T& c)
{
	constexpr float THIRD = 0.33333334f;
	if constexpr (std::is_same_v<T, float>)
		return (0.0f + a + b + c) / 3.0f;
	else if constexpr (std::is_same_v<T, Vec2D<float>> || std::is_same_v<T, Vec3D<float>>)
		return (T() + a + b + c) * THIRD;
	else if constexpr (std::is_same_v<T, Color>)
	{
		Color out;
		for (int i = 0; i < 4; ++i)
		{
			const float sum = 0.0f + static_cast<float>(a[i]) + static_cast<float>(b[i]) + static_cast<float>(c[i]);
			out[i] = RoundChannel(sum * THIRD);
		}
		return out;
	}
	else if constexpr (std::is_same_v<T, DmeTime_t>)
	{
		const double sum = static_cast<double>(a.GetTenthsOfMS()) + b.GetTenthsOfMS() + c.GetTenthsOfMS();
		return TruncatedTicks(sum / 3.0);
	}
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
	{
		const QuaternionStorage q[3] = {a, b, c};
		QuaternionStorage out;
		AverageQuaternionsFast(&out, q, 3);
		return out;
	}
	else if constexpr (std::is_same_v<T, QAngle>)
	{
		const QAngle angles[3] = {a, b, c};
		QuaternionStorage scratch[3];
		return AverageAngles(angles, 3, scratch);
	}
	else
		return a;
}

// The types whose keys the simplification measures (the others are never simplified).
template <typename T>
constexpr bool HasSimplificationError = std::is_same_v<T, float> || std::is_same_v<T, Vec2D<float>> ||
	std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, Vec4D<float>> || std::is_same_v<T, QAngle> ||
	std::is_same_v<T, DmeTime_t> || std::is_same_v<T, CUtlSymbolLarge>;

// The squared error of a key value v against the reduced curve's value w.
template <typename T>
float SimplificationError(const T& v, const T& w)
{
	if constexpr (std::is_same_v<T, float>)
	{
		const float d = std::fabs(v - w);
		return d * d;
	}
	else if constexpr (std::is_same_v<T, DmeTime_t>)
	{
		const float d = static_cast<float>(v.GetTenthsOfMS() - w.GetTenthsOfMS()) * 0.0001f;
		return d * d;
	}
	else if constexpr (std::is_same_v<T, CUtlSymbolLarge>)
		return 0.0f;
	else if constexpr (std::is_same_v<T, Vec2D<float>>)
	{
		const float dx = v.x - w.x, dy = v.y - w.y;
		return dx * dx + dy * dy;
	}
	else if constexpr (std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QAngle>)
	{
		const float dx = v.x - w.x, dy = v.y - w.y, dz = v.z - w.z;
		return dx * dx + dy * dy + dz * dz;
	}
	else
	{
		static_assert(std::is_same_v<T, Vec4D<float>>);
		const float dx = v.x - w.x, dy = v.y - w.y, dz = v.z - w.z, dw = v.w - w.w;
		return dx * dx + dy * dy + dz * dz + dw * dw;
	}
}

// Whether two values of a two-key layer count as one value under the type's threshold.
template <typename T>
bool ValuesCountAsEqual(const T& a, const T& b, float threshold)
{
	if constexpr (std::is_same_v<T, float>)
		return !(std::fabs(a - b) > threshold); // a NaN difference counts as equal
	else if constexpr (std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QAngle>)
	{
		const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
		return !(dx * dx + dy * dy + dz * dz > threshold * threshold);
	}
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
		return !(QuaternionAngleBetween(a, b) > threshold);
	else if constexpr (std::is_same_v<T, Vec2D<float>> || std::is_same_v<T, Vec4D<float>>)
		return a == b; // exact, a NaN component is unequal
	else
		return std::memcmp(&a, &b, sizeof(T)) == 0; // bytes, words, symbols and matrices bit for bit
}
} // namespace dmelog
