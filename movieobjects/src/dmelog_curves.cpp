// Curve evaluation of float, Vec3D and quaternion layers whose log has a curve info: the value between two keys is
// the point of a curve segment through the four keys around the gap, shaped by their curve types. The curve info
// adds a left edge key at time 0 and a right edge key at "rightEdgeTime" (one tick after the last key when that is
// 0), and for float bounds the result to ["minvalue", "maxvalue"].
//
// A curve info of another value type than the layer's has no edge values to give: its edges read as inactive, with
// no right edge time.
#include "dmelog_curves.h"
#include "dmelog_evalmath.h"

#include <movieobjects/dmelog.h>

namespace
{
template <typename T>
const CDmeTypedCurveInfo<T>* TypedCurveInfo(const CDmeCurveInfo* pInfo)
{
	return pInfo && pInfo->IsA(CDmeTypedCurveInfo<T>::GetStaticTypeSymbol())
			   ? static_cast<const CDmeTypedCurveInfo<T>*>(pInfo)
			   : nullptr;
}

// The edge keys' all-zero value ("useEdgeInfo" off): note the zero quaternion, not the identity.
template <typename T>
T EdgeZero()
{
	if constexpr (std::is_same_v<T, QuaternionStorage>)
		return QuaternionStorage(0, 0, 0, 0);
	else
		return T{};
}

// What the curve gives past a non-zero right edge time, for the types without a right edge value of their own.
template <typename T>
T PastRightEdge()
{
	return T{}; // (0, 0, 0) for vectors, the identity for rotations
}

float Seconds(DmeTime_t time)
{
	return static_cast<float>(time.GetTenthsOfMS()) * 0.0001f;
}

// Where t lies between the times of samples 1 and 2; not clamped, 0 when they do not rise.
float SegmentFraction(DmeTime_t time, const DmeTime_t* pSampleTimes)
{
	if (!(pSampleTimes[1] < pSampleTimes[2]))
		return 0.0f;
	const float t1 = Seconds(pSampleTimes[1]);
	return (Seconds(time) - t1) / (Seconds(pSampleTimes[2]) - t1);
}

template <typename T>
T EvaluateSegment(float fraction, const DmeTime_t* pTimes, const T* pValues, const int* pCurveTypes,
	const CDmeCurveInfo& info)
{
	if constexpr (std::is_same_v<T, float>)
		return InterpolateCurveKeys(fraction, pTimes, pValues, pCurveTypes, info.GetMinValue(), info.GetMaxValue());
	else if constexpr (std::is_same_v<T, Vec3D<float>>)
		return InterpolateVectorCurveKeys(fraction, pTimes, pValues, pCurveTypes);
	else
		return InterpolateCurveKeys(fraction, pTimes, pValues, pCurveTypes, 0.0f, 0.0f);
}

const CDmeCurveInfo* LayerOwnerCurveInfo(const CDmeLogLayer& layer)
{
	const CDmeLog* pOwner = layer.GetOwnerLog();
	return pOwner ? pOwner->GetCurveInfo() : nullptr;
}

DmeTime_t OneTickAfter(DmeTime_t time)
{
	return DmeTime_t(static_cast<int32>(static_cast<uint32>(time.GetTenthsOfMS()) + 1u));
}
} // namespace

template <typename T>
void CDmeTypedLogLayer<T>::GetEdgeValue(int side, T* pValue) const
{
	if constexpr (dmelog::HasCurveForm<T>)
	{
		const CDmeTypedCurveInfo<T>* pInfo = TypedCurveInfo<T>(LayerOwnerCurveInfo(*this));
		if (!pInfo || !pInfo->IsUsingEdgeInfo())
			*pValue = EdgeZero<T>();
		else if (pInfo->IsEdgeActive(side))
			*pValue = pInfo->GetEdgeValue(side);
		else
			*pValue = pInfo->GetDefaultEdgeZeroValue();
	}
	else
		(void)side, (void)pValue; // no edge values: left as the caller preset them
}

template <typename T>
void CDmeTypedLogLayer<T>::GetKeyWithEdges(int i, DmeTime_t* pTime, T* pValue, int* pCurveType) const
{
	const int n = dmelog::UsableKeyCount(*this);
	const CDmeCurveInfo* pInfo = LayerOwnerCurveInfo(*this);
	if (i >= 0 && i < n)
	{
		// A real key, with or without an owner log.
		*pTime = m_times[i];
		*pValue = GetKeyValueAt(i);
		if (pInfo)
		{
			const int curveType = GetKeyCurveType(i);
			*pCurveType = curveType != 0 ? curveType : pInfo->GetDefaultCurveType();
		}
		return;
	}
	if (!pInfo)
	{
		// The edges exist only with a curve info.
		*pTime = DmeTime_t(0);
		*pValue = DmeLogZeroValue<T>();
		*pCurveType = 0;
		return;
	}
	const CDmeTypedCurveInfo<T>* pTyped = TypedCurveInfo<T>(pInfo);
	const int side = i < 0 ? 0 : 1;
	if (side == 0)
		*pTime = DmeTime_t(0);
	else
	{
		DmeTime_t right = pTyped ? pTyped->GetRightEdgeTime() : DmeTime_t(0);
		if (right == DmeTime_t(0) && n > 0)
			right = OneTickAfter(m_times[n - 1]);
		*pTime = right;
	}
	GetEdgeValue(side, pValue);
	const int edgeCurveType = pTyped && pTyped->IsEdgeActive(side) ? pTyped->GetEdgeCurveType(side) : 0;
	*pCurveType = edgeCurveType != 0 ? edgeCurveType : pInfo->GetDefaultCurveType();
}

template <typename T>
void CDmeTypedLogLayer<T>::GetValueFromCurve(DmeTime_t time, T* pOut) const
{
	if constexpr (!dmelog::HasCurveForm<T>)
	{
		*pOut = GetValue(time); // no curve form: the plain read
	}
	else
	{
		const CDmeCurveInfo* pInfo = LayerOwnerCurveInfo(*this);
		if (!pInfo)
		{
			*pOut = DmeLogZeroValue<T>();
			return;
		}
		const int n = dmelog::UsableKeyCount(*this);
		const int k = n > 0 ? std::min(FindKey(time), n - 1) : -1;
		const CDmeTypedCurveInfo<T>* pTyped = TypedCurveInfo<T>(pInfo);
		const DmeTime_t rightEdge = pTyped ? pTyped->GetRightEdgeTime() : DmeTime_t(0);
		if (rightEdge != DmeTime_t(0) && rightEdge < time)
		{
			if constexpr (std::is_same_v<T, float>)
				GetEdgeValue(1, pOut);
			else
				*pOut = PastRightEdge<T>();
			return;
		}
		if (rightEdge == DmeTime_t(0) && k >= n - 1)
		{
			// The last key holds; a layer without keys reads as the plain read does (its log's default or zero).
			*pOut = n > 0 ? GetKeyValueAt(k) : GetDefaultValue();
			return;
		}
		DmeTime_t times[4] = {DMETIME_INVALID, DMETIME_INVALID, DMETIME_INVALID, DMETIME_INVALID};
		T values[4] = {};
		int curveTypes[4] = {};
		for (int j = 0; j < 4; ++j)
			GetKeyWithEdges(k - 1 + j, &times[j], &values[j], &curveTypes[j]);
		*pOut = EvaluateSegment(SegmentFraction(time, times), times, values, curveTypes, *pInfo);
	}
}

template <typename T>
void CDmeTypedLogLayer<T>::GetValueSkippingKeyFromCurve(int i, T* pOut) const
{
	if constexpr (!dmelog::HasCurveForm<T>)
	{
		*pOut = GetValueSkippingKey(i);
	}
	else
	{
		const CDmeCurveInfo* pInfo = LayerOwnerCurveInfo(*this);
		const int n = dmelog::UsableKeyCount(*this);
		if (!pInfo || i < 0 || i >= n)
		{
			*pOut = DmeLogZeroValue<T>();
			return;
		}
		const DmeTime_t time = m_times[i];
		const CDmeTypedCurveInfo<T>* pTyped = TypedCurveInfo<T>(pInfo);
		const DmeTime_t rightEdge = pTyped ? pTyped->GetRightEdgeTime() : DmeTime_t(0);
		if (rightEdge != DmeTime_t(0) && rightEdge < time)
		{
			if constexpr (std::is_same_v<T, float>)
				GetEdgeValue(1, pOut);
			else
				*pOut = PastRightEdge<T>();
			return;
		}
		// Keys i - 2, i - 1, i + 1, i + 2: key i itself is left out.
		DmeTime_t times[4] = {DMETIME_INVALID, DMETIME_INVALID, DMETIME_INVALID, DMETIME_INVALID};
		T values[4] = {};
		int curveTypes[4] = {};
		const int samples[4] = {i - 2, i - 1, i + 1, i + 2};
		for (int j = 0; j < 4; ++j)
			GetKeyWithEdges(samples[j], &times[j], &values[j], &curveTypes[j]);
		*pOut = EvaluateSegment(SegmentFraction(time, times), times, values, curveTypes, *pInfo);
	}
}

#define INSTANTIATE(T)                                                                                                 \
	template void CDmeTypedLogLayer<T>::GetEdgeValue(int, T*) const;                                                   \
	template void CDmeTypedLogLayer<T>::GetKeyWithEdges(int, DmeTime_t*, T*, int*) const;                              \
	template void CDmeTypedLogLayer<T>::GetValueFromCurve(DmeTime_t, T*) const;                                        \
	template void CDmeTypedLogLayer<T>::GetValueSkippingKeyFromCurve(int, T*) const;
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
