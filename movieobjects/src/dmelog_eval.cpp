// The value of a layer and of a log at a time: the key at or before the time found from the layer's search hint,
// interpolation between neighbouring keys for the types that blend, the curve evaluation where the log has a curve
// info, the default of an empty layer, and the writes of such values into attributes.
//
// Computed values live in result slots per value type; a reference stays valid until the next read of that type.
#include "dmelog_compressed.h"
#include "dmelog_evalmath.h"

#include <movieobjects/dmelog.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

namespace
{
// Where t lies from one key to the next, unclamped (as FractionOfTimeRange): the tick differences as floats, divided
// in single precision; 0 when the two times are equal. The differences are taken in 64 bits: keys more than 2^31
// ticks apart wrapped to a negative span in 32, and the value between them went far outside both keys.
inline float FractionBetweenKeys(DmeTime_t time, DmeTime_t start, DmeTime_t end)
{
	if (start == end)
		return 0.0f;
	const int64 offset = int64(time.GetTenthsOfMS()) - start.GetTenthsOfMS();
	const int64 span = int64(end.GetTenthsOfMS()) - start.GetTenthsOfMS();
	return static_cast<float>(offset) / static_cast<float>(span);
}

// Keys k and k + 1 of a layer, decoded as a pair from a compressed block where the type has one; the layer's cursor
// lets playback at rising times carry on in the block where its last read stopped.
template <typename T>
void ReadKeyPair(const CDmeTypedLogLayer<T>& layer, int k, T& a, T& b, DmeLogCompressedCursor_t* pCursor)
{
	if constexpr (dmelog::HasCompressedForm<T>)
	{
		if (layer.IsCompressed())
		{
			if constexpr (std::is_same_v<T, Vec3D<float>>)
				DecodeCompressedVector3Pair(&layer.CompressedBlock(), k, &a, &b, pCursor);
			else
				DecodeCompressedQuaternionPair(&layer.CompressedBlock(), k, &a, &b, pCursor);
			return;
		}
	}
	a = layer.GetKeyValueAt(k);
	b = layer.GetKeyValueAt(k + 1);
}
} // namespace

// --- Layer reads -----------------------------------------------------------------------------------------------------

template <typename T>
const T& CDmeTypedLogLayer<T>::GetValue(DmeTime_t time) const
{
	if constexpr (dmelog::HasCurveForm<T>)
	{
		// The owner resolved here, in line: playback asks this at every read.
		const CDmElement* pOwner = g_pDataModel->GetElement(m_hOwnerLog);
		if (pOwner && static_cast<const CDmeLog*>(pOwner)->GetCurveInfoHandle() != DMELEMENT_HANDLE_INVALID &&
			IsUsingCurveTypes())
		{
			static T s_Curve;
			GetValueFromCurve(time, &s_Curve);
			return s_Curve;
		}
	}
	// Times have no curve form: a time layer under a curve info reads by interpolation like any other, instead of
	// the invalid time for every read.

	// Playback reads here at every frame: plain layers read their arrays directly.
	const bool compressed = IsCompressed();
	const int n = compressed ? m_times.Count() : std::min(m_times.Count(), m_values.Count());
	if (n == 0)
		return GetDefaultValue();
	const int k = std::min(FindKey(time), n - 1);
	if (k < 0)
		return compressed ? GetKeyValueAt(0) : m_values[0]; // before the first key: its value, never extrapolated
	if constexpr (dmelog::IsInterpolable<T>)
	{
		if (k < n - 1)
		{
			static T s_Interpolated;
			const float f = FractionBetweenKeys(time, m_times[k], m_times[k + 1]);
			if (compressed)
			{
				T a, b;
				ReadKeyPair(*this, k, a, b, &m_CompressedCursor);
				s_Interpolated = dmelog::Mix(a, b, f);
			}
			else
				s_Interpolated = dmelog::Mix(m_values[k], m_values[k + 1], f);
			return s_Interpolated;
		}
	}
	return compressed ? GetKeyValueAt(k) : m_values[k];
}

template <typename T>
const T& CDmeTypedLogLayer<T>::GetValueSkippingKey(int keyIndex) const
{
	if constexpr (dmelog::HasCurveForm<T>)
	{
		const CDmeLog* pOwner = GetOwnerLog();
		if (pOwner && pOwner->GetCurveInfoHandle() != DMELEMENT_HANDLE_INVALID && IsUsingCurveTypes())
		{
			static T s_Curve;
			GetValueSkippingKeyFromCurve(keyIndex, &s_Curve);
			return s_Curve;
		}
	}
	const int n = dmelog::UsableKeyCount(*this);
	if (keyIndex <= 0 || keyIndex >= n - 1)
	{
		// Only interior keys have two neighbours; an end key stands for itself.
		return keyIndex >= 0 && keyIndex < n ? GetKeyValueAt(keyIndex) : GetDefaultValue();
	}
	// The real neighbours, also for a layer without an owner log: reading zeros there made recording drop keys of
	// value 0 that were not redundant.
	static T s_Skipping;
	s_Skipping = GetKeyValueAt(keyIndex - 1);
	if constexpr (dmelog::IsInterpolable<T>)
	{
		const T next = GetKeyValueAt(keyIndex + 1);
		const float f =
			FractionOfTimeRange(m_times[keyIndex], m_times[keyIndex - 1], m_times[keyIndex + 1], false);
		s_Skipping = dmelog::Mix(T(s_Skipping), next, f);
	}
	return s_Skipping;
}

template <typename T>
void CDmeTypedLogLayer<T>::GetValueIntoAttribute(DmeTime_t time, CDmAttribute* pAttr, int index) const
{
	if (!pAttr)
		return;
	const int type = pAttr->GetType();
	if (IsValueType(type))
	{
		const T value = GetValue(time); // the setter's notifications may read logs of this type again
		pAttr->SetValue<T>(value);
	}
	else if (IsArrayType(type))
	{
		CDmArrayRef<T> array(pAttr); // empty unless the attribute is an array of T
		if (array.IsValid())
		{
			const T value = GetValue(time);
			array.Set(index, value);
		}
	}
}

// --- Log reads -------------------------------------------------------------------------------------------------------

template <typename T>
const T& CDmeTypedLog<T>::GetValue(DmeTime_t time) const
{
	const CDmeTypedLogLayer<T>* pLayer = GetTypedLayer(FindTopmostLayerAtTime(time));
	return pLayer ? pLayer->GetValue(time) : DmeLogZeroValue<T>();
}

template <typename T>
void CDmeTypedLog<T>::GetValueIntoAttribute(DmeTime_t time, CDmAttribute* pAttr, int index) const
{
	if (!pAttr)
		return;
	if (const CDmeTypedLogLayer<T>* pLayer = GetTypedLayer(FindTopmostLayerAtTime(time)))
	{
		pLayer->GetValueIntoAttribute(time, pAttr, index);
		return;
	}
	// No layer (or the chosen entry is no layer of this log's type): the zero value, into an attribute of T only.
	pAttr->SetValueOfType(DmeLogTypeInfo<T>::VALUE_TYPE, &DmeLogZeroValue<T>());
}

template <typename T>
void CDmeTypedLog<T>::GetValueSkippingTopLayer(DmeTime_t time, CDmAttribute* pAttr, int index) const
{
	CUtlVector<int> covering;
	GatherLayersAtTime(time, covering);
	if (covering.Count() > 1)
	{
		int chosen = covering[covering.Count() - 1];
		if (chosen == GetTopLayerIndex())
			chosen = covering[covering.Count() - 2];
		if (const CDmeTypedLogLayer<T>* pLayer = GetTypedLayer(chosen))
		{
			pLayer->GetValueIntoAttribute(time, pAttr, index);
			return;
		}
	}
	GetValueIntoAttribute(time, pAttr, index);
}

#define INSTANTIATE(T)                                                                                                 \
	template const T& CDmeTypedLogLayer<T>::GetValue(DmeTime_t) const;                                                 \
	template const T& CDmeTypedLogLayer<T>::GetValueSkippingKey(int) const;                                            \
	template void CDmeTypedLogLayer<T>::GetValueIntoAttribute(DmeTime_t, CDmAttribute*, int) const;                    \
	template const T& CDmeTypedLog<T>::GetValue(DmeTime_t) const;                                                      \
	template void CDmeTypedLog<T>::GetValueIntoAttribute(DmeTime_t, CDmAttribute*, int) const;                         \
	template void CDmeTypedLog<T>::GetValueSkippingTopLayer(DmeTime_t, CDmAttribute*, int) const;
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
