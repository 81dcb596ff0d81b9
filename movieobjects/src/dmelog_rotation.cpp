// Rotation, colour, array and weight routines shared by the blends and smoothing of the logs.
#include "dmelog_blend.h"

#include <mathlib/curveinterpolation.h>
#include <mathlib/quaternion.h>
#include <plinth0/strtools_math.h>

#include <algorithm>
#include <cmath>

namespace
{
float DistanceSqr(const QuaternionStorage& a, const QuaternionStorage& b, float sign)
{
	const float dx = a.x + sign * b.x, dy = a.y + sign * b.y, dz = a.z + sign * b.z, dw = a.w + sign * b.w;
	return dx * dx + dy * dy + dz * dz + dw * dw;
}

// |a + b|^2 < |a - b|^2: b lies on the far side of a.
bool IsOpposite(const QuaternionStorage& a, const QuaternionStorage& b)
{
	return DistanceSqr(a, b, 1.0f) < DistanceSqr(a, b, -1.0f);
}
} // namespace

void InterpolateQuaternion(QuaternionStorage& out, float t, const QuaternionStorage& from, const QuaternionStorage& to)
{
	out = QuaternionBlendCorrected(from, to, t);
	QuaternionNormalize(out);
}

void InterpolateQAngle(QAngle& out, float t, const QAngle& from, const QAngle& to)
{
	out = QuaternionToAngles(QuaternionBlendCorrected(AnglesToQuaternion(from), AnglesToQuaternion(to), t));
}

bool IsNearEitherQuaternion(QuaternionStorage& q, QuaternionStorage& a, QuaternionStorage& b)
{
	QuaternionNormalize(q);
	QuaternionNormalize(a);
	if (QuaternionAngleBetween(q, a) < 1.0f)
		return true;
	QuaternionNormalize(b);
	return QuaternionAngleBetween(q, b) < 1.0f; // a NaN angle compares false
}

void MergeRotationAxes(QuaternionStorage& out, const QuaternionStorage& a, const QuaternionStorage& b, int mask)
{
	const QAngle kept = QuaternionToAngles(a);
	const QAngle edited = QuaternionToAngles(b);
	QAngle merged;
	for (int i = 0; i < 3; ++i)
		merged[i] = (mask & (1 << i)) ? edited[i] : kept[i];
	out = AnglesToQuaternion(merged);
}

CRotationExtrapolator::CRotationExtrapolator(const QuaternionStorage& q0, const QuaternionStorage& qa,
	const QuaternionStorage& qb, DmeTime_t t0, DmeTime_t ta, DmeTime_t tb)
	: m_q0(q0), m_start(t0.GetTenthsOfMS()), m_step(int64(tb.GetTenthsOfMS()) - ta.GetTenthsOfMS()), m_x(q0),
	  m_reached(t0.GetTenthsOfMS())
{
	QuaternionStorage inv;
	const float lenSqr = QuaternionDot(qa, qa);
	if (lenSqr > 0.0f)
	{
		const QuaternionStorage c = QuaternionConjugate(qa);
		inv = QuaternionStorage(c.x / lenSqr, c.y / lenSqr, c.z / lenSqr, c.w / lenSqr);
	}
	if (IsOpposite(inv, qb))
		inv = -inv;
	m_delta = QuaternionMultiply(qb, inv);
}

void CRotationExtrapolator::At(QuaternionStorage& out, DmeTime_t target)
{
	const int64 goal = target.GetTenthsOfMS();
	if (m_step == 0 || goal == m_start)
	{
		out = m_q0;
		return;
	}
	// Whether the stepping toward the goal goes on past a time. A step pointing away from the goal never reaches
	// it: the stepping stops at the end of the tick range instead.
	const auto goesOn = [&](int64 n) {
		return (goal > m_start ? n < goal : n > goal) && n > INT32_MIN && n < INT32_MAX;
	};
	// The stepping toward this goal passes the steps taken so far when it goes on past every one before the last
	// (the times of the steps run one way, so the first and the one before the last stand for them all).
	if (m_nTaken >= 2 && !(goesOn(m_start + m_step) && goesOn(m_reached - m_step)))
	{
		m_nTaken = 0;
		m_x = m_q0;
		m_reached = m_start;
	}
	if (m_nTaken == 0 || goesOn(m_reached))
	{
		do
		{
			if (IsOpposite(m_delta, m_x))
				m_x = -m_x;
			m_x = QuaternionMultiply(m_delta, m_x);
			m_reached += m_step;
			++m_nTaken;
		} while (goesOn(m_reached));
	}
	const float f = static_cast<float>(double(goal - m_start) / double(m_reached - m_start));
	InterpolateQuaternion(out, f, m_q0, m_x);
}

void ExtrapolateRotation(QuaternionStorage& out, const QuaternionStorage& q0, const QuaternionStorage& qa,
	const QuaternionStorage& qb, DmeTime_t t0, DmeTime_t ta, DmeTime_t tb, DmeTime_t target)
{
	CRotationExtrapolator(q0, qa, qb, t0, ta, tb).At(out, target);
}

void AverageAngles(QAngle& out, const QAngle* pAngles, const float* pWeights, int count)
{
	if (count <= 0)
	{
		out = QAngle(0.0f, 0.0f, 0.0f);
		return;
	}
	CUtlVector<QuaternionStorage> quaternions;
	quaternions.SetCount(count);
	for (int i = 0; i < count; ++i)
		quaternions[i] = AnglesToQuaternion(pAngles[i]);
	QuaternionStorage mean;
	AverageQuaternions(mean, count, quaternions.Base(), pWeights);
	out = QuaternionToAngles(mean);
}

void AddColorDifference(Color& out, const Color& a, const Color& b, const Color& c)
{
	Color result;
	for (int i = 0; i < 4; ++i)
	{
		const int d = std::max(0, int(c[i]) - int(b[i]));
		result[i] = static_cast<uint8>(std::min(255, int(a[i]) + d));
	}
	out = result;
}

template <typename T>
void ReplaceArrayRange(CDmArrayVar<T>& array, int index, int oldCount, const T* pValues, int newCount)
{
	if (oldCount < newCount)
	{
		array.InsertMultipleBefore(index + oldCount, newCount - oldCount);
		array.SetMultiple(index, newCount, pValues);
		return;
	}
	if (newCount > 0)
		array.SetMultiple(index, newCount, pValues);
	if (oldCount > newCount)
		array.RemoveMultiple(index + newCount, oldCount - newCount);
}

void ComputeBinomialWeights(float* pWeights, int count)
{
	pWeights[0] = 1.0f;
	for (int i = 1; i < count; ++i)
	{
		pWeights[i] = Z_powf(0.5f, static_cast<float>(i));
		for (int j = i - 1; j >= 1; --j)
			pWeights[j] = (pWeights[j] + pWeights[j - 1]) * 0.5f;
		pWeights[0] *= 0.5f;
	}
}

#define DME_LOG_REPLACE_INSTANTIATE(T) template void ReplaceArrayRange(CDmArrayVar<T>&, int, int, const T*, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_REPLACE_INSTANTIATE)
#undef DME_LOG_REPLACE_INSTANTIATE
