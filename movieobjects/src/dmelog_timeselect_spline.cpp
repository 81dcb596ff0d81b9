// Reshaping the values of a layer inside a time selection without moving keys: pulling keys toward a spline through
// the layer's values at reference times, and toward two Bezier curves that leave the layer along its own tangents at
// the selection's outer edges and meet in the middle of the hold.
#include <movieobjects/dmelog.h>

#include "dmelog_blend.h"
#include "dmelog_curves.h"
#include "dmelog_evalmath.h"

#include <plinth0/logging.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace
{
constexpr int64 TIME_MIN = -2147483647;
constexpr int64 TIME_MAX = 2147483647;

DmeTime_t Ticks(int64 t)
{
	return DmeTime_t(static_cast<int32>(std::clamp(t, TIME_MIN, TIME_MAX)));
}

int64 Trunc(double v)
{
	if (v != v)
		return 0;
	return static_cast<int64>(std::trunc(std::clamp(v, double(TIME_MIN), double(TIME_MAX))));
}

float SplineFractionOfSpan(int64 t, int64 start, int64 end, bool clamp = false)
{
	if (start == end)
		return 0.0f;
	int64 o = t - start;
	if (clamp)
		o = std::clamp<int64>(o, 0, end - start);
	return static_cast<float>(o) / static_cast<float>(end - start);
}

// The pull of a key at t: the weight over the hold, a straight ramp across each falloff.
float FalloffWeight(int64 t, const int64 sel[4], float weight)
{
	if (t < sel[1])
		return weight * SplineFractionOfSpan(t, sel[0], sel[1]);
	if (t > sel[2])
		return weight * SplineFractionOfSpan(t, sel[3], sel[2]);
	return weight;
}

template <typename T>
constexpr int LinearComponents = std::is_same_v<T, float> ? 1
	: std::is_same_v<T, Vec2D<float>>                     ? 2
	: std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QAngle> ? 3
																  : 0;

template <typename T>
float& Component(T& v, int c)
{
	if constexpr (std::is_same_v<T, float>)
		return v;
	else
		return v[c];
}
template <typename T>
float ComponentOf(const T& v, int c)
{
	if constexpr (std::is_same_v<T, float>)
		return v;
	else
		return v[c];
}

template <typename T>
const char* CurvelessTypeName()
{
	if constexpr (std::is_same_v<T, Vec2D<float>>)
		return "vector2";
	else if constexpr (std::is_same_v<T, Color>)
		return "color";
	else if constexpr (std::is_same_v<T, DmeTime_t>)
		return "time";
	else
		return "qangle";
}

// The layer's tangent at an outer edge of the selection: the anchor value at the anchor time carried on by the
// layer's own change from time ta (value va) to time tb (value vb).
template <typename T>
struct Tangent_t
{
	T anchor;
	int64 anchorTime;
	T va, vb;
	int64 ta, tb;

	T At(int64 time) const
	{
		if constexpr (LinearComponents<T> > 0)
		{
			T out = anchor;
			for (int c = 0; c < LinearComponents<T>; ++c)
			{
				const float slope =
					(ComponentOf(vb, c) - ComponentOf(va, c)) / (static_cast<float>(tb - ta) * 0.0001f);
				Component(out, c) = ComponentOf(anchor, c) + static_cast<float>(time - anchorTime) * 0.0001f * slope;
			}
			return out;
		}
		else if constexpr (std::is_same_v<T, Color>)
		{
			Color out;
			AddColorDifference(out, anchor, va, vb);
			return out;
		}
		else if constexpr (std::is_same_v<T, DmeTime_t>)
		{
			const double perSecond =
				std::trunc(double(vb.GetTenthsOfMS() - va.GetTenthsOfMS()) / (double(tb - ta) * 0.0001));
			return Ticks(anchor.GetTenthsOfMS() + Trunc(perSecond * double(time - anchorTime) * 0.0001));
		}
		else if constexpr (std::is_same_v<T, QuaternionStorage>)
		{
			// Asked at times that move out from the anchor one step after the other: the turn carried on for one
			// time is carried on from there for the next.
			if (!rotation)
				rotation.emplace(anchor, va, vb, Ticks(anchorTime), Ticks(ta), Ticks(tb));
			QuaternionStorage out;
			rotation->At(out, Ticks(time));
			return out;
		}
		else
			return anchor; // computed but without effect: these types never mix
	}

	mutable std::optional<CRotationExtrapolator> rotation;
};

// Whether the tangent value e stays close to the layer's value f or to the anchor value (the straight start of a
// curve grows while it does); only float, vectors and rotations extend.
template <typename T>
constexpr bool Extends = std::is_same_v<T, float> || std::is_same_v<T, Vec3D<float>> ||
	std::is_same_v<T, QuaternionStorage>;

template <typename T>
bool StaysClose(const T& e, const T& f, const T& anchor)
{
	if constexpr (std::is_same_v<T, float>)
	{
		const float tol = std::max(0.01f * std::fabs(f - anchor), 0.01f);
		return std::fabs(e - f) < tol || std::fabs(e - anchor) < tol;
	}
	else if constexpr (std::is_same_v<T, Vec3D<float>>)
	{
		auto distSqr = [](const T& a, const T& b) {
			const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
			return dx * dx + dy * dy + dz * dz;
		};
		const float tol = std::max(distSqr(f, anchor) * 0.05f * 0.05f, 0.0001f);
		return distSqr(e, f) < tol || distSqr(e, anchor) < tol;
	}
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
	{
		QuaternionStorage q = e, a = f, b = anchor;
		return IsNearEitherQuaternion(q, a, b);
	}
	else
		return false;
}

// Appends samples of one cubic Bezier segment (de Casteljau with whole ticks at every level) to the curve lists;
// the curve times stay strictly increasing.
template <typename T>
void SampleBezierKeys(int64 step, const int64 t[4], const T v[4], CUtlVector<int64>& times, CUtlVector<T>& values)
{
	const int64 n = static_cast<int64>(static_cast<float>(double(t[3] - t[0]) / double(step)) * 4.0f);
	if (n > 0 && n < (1 << 20))
	{
		times.EnsureCapacity(static_cast<int>(n) + 2);
		values.EnsureCapacity(static_cast<int>(n) + 2);
	}
	int64 last = times.Count() ? times.Tail() : TIME_MIN;
	if (n < 2)
	{
		if (t[0] > last)
		{
			times.AddToTail(t[0]);
			values.AddToTail(v[0]);
			times.AddToTail(t[3]);
			values.AddToTail(v[3]);
		}
		return;
	}
	const float inv = 1.0f / static_cast<float>(n - 1);
	for (int64 i = 1; i < n; i += 2)
	{
		const float r = static_cast<float>(i) * inv, s = 1.0f - r;
		auto mixTime = [r, s](int64 a, int64 b) { return Trunc(double(a) * s + double(b) * r); };
		const int64 a01 = mixTime(t[0], t[1]), a12 = mixTime(t[1], t[2]), a23 = mixTime(t[2], t[3]);
		const int64 time = mixTime(mixTime(a01, a12), mixTime(a12, a23));
		if (time <= last)
			continue;
		const T m01 = dmelog::Mix(v[0], v[1], r, 7), m12 = dmelog::Mix(v[1], v[2], r, 7),
				m23 = dmelog::Mix(v[2], v[3], r, 7);
		times.AddToTail(time);
		values.AddToTail(dmelog::Mix(dmelog::Mix(m01, m12, r, 7), dmelog::Mix(m12, m23, r, 7), r, 7));
		last = time;
	}
	if (last < t[3])
	{
		times.AddToTail(t[3]);
		values.AddToTail(v[3]);
	}
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::SplineToTimesUsingTimeSelection(int firstKey, int endKey,
	const CUtlVector<DmeTime_t>& referenceTimes, const DmeTime_t selectionTimes[4], float weight, int componentMask)
{
	const int r = referenceTimes.Count();
	if (r == 0 || !selectionTimes)
		return;
	// Keys are read by index: a compressed layer is expanded first.
	Decompress();
	firstKey = std::max(firstKey, 0);
	endKey = std::min(endKey, dmelog::UsableKeyCount(*this));
	const int64 sel[4] = {selectionTimes[0].GetTenthsOfMS(), selectionTimes[1].GetTenthsOfMS(),
		selectionTimes[2].GetTenthsOfMS(), selectionTimes[3].GetTenthsOfMS()};
	// The first reference time at or after a key's time. Every reference before the one found for a key lies before
	// that key's time, so for a key at the same or a later time the scan goes on from there instead of from the start
	// of the list (which cost the keys times the references); a key earlier than the one before starts afresh.
	int n = 0;
	int64 scannedTo = INT64_MIN;
	for (int i = firstKey; i < endKey; ++i)
	{
		const int64 t = m_times[i].GetTenthsOfMS();
		if (!(sel[0] < t && t < sel[3]))
			continue;
		const float w = FalloffWeight(t, sel, weight);
		if (t < scannedTo)
			n = 0;
		scannedTo = t;
		while (n < r && referenceTimes[n].GetTenthsOfMS() < t)
			++n;
		if (n < 1 || n > r - 1)
			continue;
		// A segment at an end of the list mirrors itself for its missing outer neighbour.
		const int64 t1 = referenceTimes[n - 1].GetTenthsOfMS(), t2 = referenceTimes[n].GetTenthsOfMS();
		const int64 t0 = n >= 2 ? referenceTimes[n - 2].GetTenthsOfMS() : std::max(TIME_MIN, t1 - (t2 - t1));
		const int64 t3 = n + 1 < r ? referenceTimes[n + 1].GetTenthsOfMS() : std::min(TIME_MAX, t2 + (t2 - t1));
		const DmeTime_t times[4] = {Ticks(t0), Ticks(t1), Ticks(t2), Ticks(t3)};
		T values[4];
		for (int k = 0; k < 4; ++k)
			values[k] = GetValue(times[k]);
		const float f = SplineFractionOfSpan(t, t1, t2);

		T target = m_values[i];
		if constexpr (std::is_same_v<T, float> || std::is_same_v<T, QuaternionStorage>)
		{
			constexpr int CATMULL_ROM_PAIR = 0x0101;
			const int curveTypes[4] = {CATMULL_ROM_PAIR, CATMULL_ROM_PAIR, CATMULL_ROM_PAIR, CATMULL_ROM_PAIR};
			target = InterpolateCurveKeys(f, times, values, curveTypes, -FLT_MAX, FLT_MAX);
		}
		else if constexpr (std::is_same_v<T, Vec3D<float>>)
			InterpolateVectorKeys(f, times, values, INTERPOLATE_CATMULL_ROM_NORMALIZEX, &target);
		else if constexpr (dmelog::IsInterpolable<T>)
		{
			static bool s_bWarn = true;
			if (s_bWarn)
			{
				s_bWarn = false;
				Warning("CDmeLog: interpolable type %s doesn't have an interpolation function!\n", CurvelessTypeName<T>());
			}
			target = values[1];
		}
		const T old = m_values[i];
		m_values.Set(i, dmelog::Mix(old, target, w, componentMask));
	}
}

template <typename T>
void CDmeTypedLogLayer<T>::BezierSmoothUsingTimeSelection(
	int firstKey, int lastKey, DmeTime_t step, const DmeTime_t selectionTimes[4], float weight, int componentMask)
{
	Decompress();
	const int64 stepTicks = step.GetTenthsOfMS();
	if (stepTicks <= 0)
	{
		Warning("BezierSmoothUsingTimeSelection: step %lld is not positive; the keys are left as they are\n",
			static_cast<long long>(stepTicks));
		return;
	}
	firstKey = std::max(firstKey, 0);
	lastKey = std::min(lastKey, dmelog::UsableKeyCount(*this) - 1);
	if (!selectionTimes || lastKey - firstKey + 1 <= 2)
		return;
	const int64 t0 = selectionTimes[0].GetTenthsOfMS(), t1 = selectionTimes[1].GetTenthsOfMS();
	const int64 t2 = selectionTimes[2].GetTenthsOfMS(), t3 = selectionTimes[3].GetTenthsOfMS();
	if (t0 == TIME_MIN && t3 == TIME_MAX)
		return;
	auto val = [this](int64 t) { return T(GetValue(Ticks(t))); };
	const T g = val(t0), h = val(t1), l = val(t2), m = val(t3);
	const int64 u = static_cast<int64>(std::floor(3.0 * double(stepTicks) + 0.5));
	const T middle = dmelog::Mix(h, l, 0.5f, 7);

	CUtlVector<int64> curveTimes;
	CUtlVector<T> curveValues;
	curveTimes.EnsureCapacity(8);
	curveValues.EnsureCapacity(8);

	if (t0 < t1)
	{
		const int64 b = std::max(t0 + 2, t0 + stepTicks - 1);
		const Tangent_t<T> tangent{g, t0, val(t0 + 1), val(b), t0 + 1, b, {}};
		const int64 a = Trunc(double(t1) * 0.3333333432674408 + double(t0) * 0.6666666269302368);
		int64 bt = std::min(t0 + u, a);
		T d = tangent.At(bt);
		if constexpr (Extends<T>)
		{
			while (bt < a)
			{
				const int64 n = std::min(bt + stepTicks, a);
				const T e = tangent.At(n);
				if (!StaysClose(e, val(n), g))
					break;
				bt = n;
				d = e;
			}
		}
		if (t3 == TIME_MAX)
		{
			const int64 times[4] = {t0, bt, Trunc(double(t0) * 0.3333333134651184 + double(t1) * 0.6666666865348816), t1};
			const T values[4] = {g, d, h, h};
			SampleBezierKeys(stepTicks, times, values, curveTimes, curveValues);
		}
		else
		{
			const int64 times[4] = {t0, bt, t1, Trunc(double(t2) * 0.5 + double(t1) * 0.5)};
			const T values[4] = {g, d, h, middle};
			SampleBezierKeys(stepTicks, times, values, curveTimes, curveValues);
		}
	}
	else
	{
		curveTimes.AddToTail(t0);
		curveValues.AddToTail(t0 == TIME_MIN ? l : g);
	}

	if (t2 < t3)
	{
		const int64 b = std::min(t3 - 2, t3 - stepTicks + 1);
		const Tangent_t<T> tangent{m, t3, val(t3 - 1), val(b), t3 - 1, b, {}};
		const int64 c = Trunc(double(t2) * 0.3333333432674408 + double(t3) * 0.6666666269302368);
		int64 dt = std::max(t3 - u, c);
		T f = tangent.At(dt);
		if constexpr (Extends<T>)
		{
			while (dt > c)
			{
				const int64 n = std::max(dt - stepTicks, c);
				const T e = tangent.At(n);
				if (!StaysClose(e, val(n), m))
					break;
				dt = n;
				f = e;
			}
		}
		if (t0 == TIME_MIN)
		{
			const int64 times[4] = {t2, Trunc(double(t3) * 0.3333333432674408 + double(t2) * 0.6666666269302368), dt, t3};
			const T values[4] = {l, l, f, m};
			SampleBezierKeys(stepTicks, times, values, curveTimes, curveValues);
		}
		else
		{
			const int64 times[4] = {Trunc(double(t1) * 0.5 + double(t2) * 0.5), t2, dt, t3};
			const T values[4] = {middle, l, f, m};
			SampleBezierKeys(stepTicks, times, values, curveTimes, curveValues);
		}
	}
	else
	{
		curveTimes.AddToTail(t3);
		curveValues.AddToTail(t3 == TIME_MAX ? h : m);
	}

	// One pass over the keys with a position in the curve lists that only moves forward.
	const int count = curveTimes.Count();
	int k = 0;
	for (int j = firstKey; j <= lastKey; ++j)
	{
		const int64 t = m_times[j].GetTenthsOfMS();
		if (t > curveTimes[0])
		{
			while (k < count && curveTimes[k] < t)
				++k;
		}
		const T old = m_values[j];
		if (k == 0)
		{
			if (t != curveTimes[0])
				continue;
			T exact = old;
			if constexpr (std::is_same_v<T, Vec3D<float>>)
			{
				for (int c = 0; c < 3; ++c)
					if (componentMask & (1 << c))
						exact[c] = curveValues[0][c];
			}
			else if constexpr (std::is_same_v<T, QuaternionStorage>)
				MergeRotationAxes(exact, old, curveValues[0], componentMask);
			else if (componentMask != 0)
				exact = curveValues[0];
			m_values.Set(j, exact);
		}
		else if (k < count)
		{
			const float f = SplineFractionOfSpan(t, curveTimes[k - 1], curveTimes[k], true);
			const T c = dmelog::Mix(curveValues[k - 1], curveValues[k], f, 7);
			m_values.Set(j, dmelog::Mix(old, c, weight, componentMask));
		}
	}
}

#define DME_LOG_SPLINE_INSTANTIATE(T)                                                                                  \
	template void CDmeTypedLogLayer<T>::SplineToTimesUsingTimeSelection(                                               \
		int, int, const CUtlVector<DmeTime_t>&, const DmeTime_t[4], float, int);                                       \
	template void CDmeTypedLogLayer<T>::BezierSmoothUsingTimeSelection(int, int, DmeTime_t, const DmeTime_t[4], float, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_SPLINE_INSTANTIATE)
#undef DME_LOG_SPLINE_INSTANTIATE
