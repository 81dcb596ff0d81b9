// Reading one component of a log's value as a float, whatever the value type, and restoring the components that an
// edit of whole values did not select.
#include <movieobjects/dmelog.h>

#include "dmelog_blend.h"

#include <mathlib/quaternion.h>

#include <cstring>
#include <type_traits>

namespace
{
// One component of a value as a float; a component the type does not have reads 0.
template <typename T>
float ValueComponent(const T& v, int component)
{
	// The range test also refuses negative indices, so the subscripts below stay inside the value.
	// For a three-part type, components 0 to 2 are read and -1 or 3 gives 0.
	auto inRange = [component](int count) { return component >= 0 && component < count; };
	// Single numbers ignore the component index. Integers above 2^24 may be rounded, since a float
	// cannot hold each of them exactly.
	if constexpr (std::is_same_v<T, uint8> || std::is_same_v<T, int> || std::is_same_v<T, float>)
		return static_cast<float>(v);
	else if constexpr (std::is_same_v<T, uint64>)
		return static_cast<float>(v);
	else if constexpr (std::is_same_v<T, bool>)
		return v ? 1.0f : 0.0f;
	else if constexpr (std::is_same_v<T, CUtlSymbolLarge>)
		return 0.0f;
	else if constexpr (std::is_same_v<T, DmeTime_t>)
		return static_cast<float>(v.GetTenthsOfMS()) * 0.0001f;
	else if constexpr (std::is_same_v<T, Vec2D<float>>)
		return inRange(2) ? v[component] : 0.0f;
	else if constexpr (std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QAngle>)
		return inRange(3) ? v[component] : 0.0f;
	else if constexpr (std::is_same_v<T, Vec4D<float>> || std::is_same_v<T, QuaternionStorage>)
		return inRange(4) ? v[component] : 0.0f;
	else if constexpr (std::is_same_v<T, Color>)
		return inRange(4) ? static_cast<float>(v[component]) : 0.0f;
	else
	{
		// A value type added without a branch of its own stops the build here instead of being
		// read as a matrix.
		static_assert(std::is_same_v<T, VMatrix>);
		if (!inRange(16))
			return 0.0f;
		float stored[16];
		static_assert(sizeof(stored) == sizeof(VMatrix));
		// Copies the matrix as 16 floats in memory order, so the component is a flat index from 0
		// to 15.
		std::memcpy(stored, &v, sizeof(stored));
		return stored[component];
	}
}
} // namespace

template <typename T>
float CDmeTypedLogLayer<T>::GetComponent(DmeTime_t time, int component) const
{
	return ValueComponent(GetValue(time), component);
}

template <typename T>
float CDmeTypedLog<T>::GetComponent(DmeTime_t time, int component) const
{
	// A negative index means no layer was found for this time; the component is then taken from
	// the type's zero value.
	const int k = FindTopmostLayerAtTime(time);
	const CDmeTypedLogLayer<T>* pLayer = k >= 0 ? GetTypedLayer(k) : nullptr;
	return ValueComponent(pLayer ? pLayer->GetValue(time) : DmeLogZeroValue<T>(), component);
}

template <typename T>
void RestoreUnmaskedComponents(CDmeTypedLogLayer<T>* pLayer, CDmeLogLayer* pReferenceLayer, int componentMask)
{
	constexpr bool hasComponents = std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QuaternionStorage>;
	// Keys of these types are set to the values they already hold, whatever the reference. Types
	// in neither list are left untouched.
	constexpr bool rewritesOwn = std::is_same_v<T, Color> || std::is_same_v<T, DmeTime_t> || std::is_same_v<T, QAngle>;
	if (!pLayer || componentMask == 7)
		return;
	if constexpr (rewritesOwn)
	{
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
		{
			const T own = pLayer->GetKeyValueAt(i);
			pLayer->SetKeyValue(i, own);
		}
	}
	else if constexpr (hasComponents)
	{
		const int n = pLayer->GetKeyCount();
		if (n == 0)
			return;
		// Reached by masks with higher bits, such as 15: x, y and z are all selected, so no
		// reference is needed.
		if ((componentMask & 7) == 7)
		{
			for (int i = 0; i < n; ++i)
			{
				const T own = pLayer->GetKeyValueAt(i);
				pLayer->SetKeyValue(i, own);
			}
			return;
		}
		// Without a reference of the layer's type there is nothing to restore from: the edit stands.
		if (!pReferenceLayer || !pReferenceLayer->IsA(CDmeTypedLogLayer<T>::GetStaticTypeSymbol()))
			return;
		const auto* pReference = static_cast<const CDmeTypedLogLayer<T>*>(pReferenceLayer);
		for (int i = 0; i < n; ++i)
		{
			const T own = pLayer->GetKeyValueAt(i);
			// Sampled at the key's time, so the reference needs no key of its own there.
			const T ref = pReference->GetValue(pLayer->GetKeyTime(i));
			T merged;
			if constexpr (std::is_same_v<T, Vec3D<float>>)
			{
				// With mask 5 (bits 0 and 2), own (1, 2, 3) and reference (10, 20, 30) give (1,
				// 20, 3).
				for (int c = 0; c < 3; ++c)
					merged[c] = (componentMask & (1 << c)) ? own[c] : ref[c];
			}
			else
				MergeRotationAxes(merged, ref, own, componentMask);
			pLayer->SetKeyValue(i, merged);
		}
	}
}

// The template bodies are visible only in this source file, so other files can link only to the
// types instantiated here.
#define DME_LOG_COMPONENTS_INSTANTIATE(T)                                                                              \
	template float CDmeTypedLogLayer<T>::GetComponent(DmeTime_t, int) const;                                           \
	template float CDmeTypedLog<T>::GetComponent(DmeTime_t, int) const;                                                \
	template void RestoreUnmaskedComponents(CDmeTypedLogLayer<T>*, CDmeLogLayer*, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_COMPONENTS_INSTANTIATE)
#undef DME_LOG_COMPONENTS_INSTANTIATE
