// Key values of compressed layers: one key read in place from the block, the way back to a plain layer, and the
// detached copy of a layer's keys (decoded when compressed).
// Only Vec3D and quaternion layers have a compressed form; a block that a file brings for any other type reads as
// the type's placeholder at every key.
#include "dmelog_compressed.h"
#include "dmelog_evalmath.h"

#include <movieobjects/dmelog.h>

#include <datamodel/datamodel.h>

namespace
{
// Every key of a compressed block, each channel's stream walked once.
template <typename T>
void DecodeAllKeys(const CUtlBinaryBlock& block, int count, CUtlVector<T>& out)
{
	out.SetCount(count);
	if constexpr (dmelog::HasCompressedForm<T>)
	{
		const CCompressedKeyBlockReader reader(block);
		CUtlVector<float> channels[3];
		for (int c = 0; c < 3; ++c)
		{
			channels[c].SetCount(count);
			reader.DecodeChannel(c, count, channels[c].Base());
		}
		for (int i = 0; i < count; ++i)
		{
			const float key[3] = {channels[0][i], channels[1][i], channels[2][i]};
			if constexpr (std::is_same_v<T, Vec3D<float>>)
				out[i] = Vec3D<float>(key[0], key[1], key[2]);
			else
				out[i] = RadianChannelsToQuaternion(key);
		}
	}
	else
	{
		const T placeholder = dmelog::CompressedPlaceholder<T>();
		for (int i = 0; i < count; ++i)
			out[i] = placeholder;
	}
}
} // namespace

template <typename T>
const T& CDmeTypedLogLayer<T>::GetKeyValueAt(int index) const
{
	if (!IsCompressed())
		return m_values.IsValidIndex(index) ? m_values[index] : DmeLogZeroValue<T>();
	if constexpr (std::is_same_v<T, Vec3D<float>>)
	{
		static Vec3D<float> s_Decoded;
		DecodeCompressedVector3(&m_compressed.Get(), index, &s_Decoded, &m_CompressedCursor);
		return s_Decoded;
	}
	else if constexpr (std::is_same_v<T, QuaternionStorage>)
	{
		static QuaternionStorage s_Decoded;
		DecodeCompressedQuaternion(&m_compressed.Get(), index, &s_Decoded, &m_CompressedCursor);
		return s_Decoded;
	}
	else
	{
		static const T s_Placeholder = dmelog::CompressedPlaceholder<T>();
		return s_Placeholder;
	}
}

template <typename T>
void CDmeTypedLogLayer<T>::Decompress()
{
	if (!IsCompressed())
		return;
	g_pDataModel->PushUndo("CDmeTypedLogLayer::Decompress", "CDmeTypedLogLayer::Decompress", 256);
	m_values.RemoveAll();
	CUtlVector<T> values;
	DecodeAllKeys<T>(m_compressed.Get(), m_times.Count(), values);
	m_values.CopyArray(values.Base(), values.Count());
	m_compressed.Set(CUtlBinaryBlock());
	g_pDataModel->PopUndo();
}

// A compressed layer's values live in its block: the copy takes them decoded, one per key time, so that a layer
// given the copy back (the undo of a flattening) plays what this layer played, not times without values.
template <typename T>
CLogLayerSampleData* CDmeTypedLogLayer<T>::CreateSampleData() const
{
	auto* pData = new CTypedLogLayerSampleData<T>;
	pData->m_Times = m_times.Get();
	pData->m_CurveTypes = m_curvetypes.Get();
	if (IsCompressed())
		DecodeAllKeys<T>(m_compressed.Get(), m_times.Count(), pData->m_Values);
	else
		pData->m_Values = m_values.Get();
	return pData;
}

#define INSTANTIATE(T)                                                                                                 \
	template const T& CDmeTypedLogLayer<T>::GetKeyValueAt(int) const;                                                  \
	template void CDmeTypedLogLayer<T>::Decompress();                                                                  \
	template CLogLayerSampleData* CDmeTypedLogLayer<T>::CreateSampleData() const;
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
