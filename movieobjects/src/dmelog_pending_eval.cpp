// Provisional until h43b's work lands: value reads, curve evaluation, decompression, key-state queries and
// smoothing answer neutrally so the library links.
#include <movieobjects/dmelog.h>

// Gives most reads one fixed answer whatever time or key is asked for, and leaves the keys as they
// are. Value reads that return a reference hand out the type's zero value, except the lookup by
// index, which reads the stored array. Reads that fill a pointer or an attribute write nothing, so
// the caller's variable keeps what it held before the call.
template <typename T>
const T& CDmeTypedLogLayer<T>::GetValue(DmeTime_t) const
{
	return DmeLogZeroValue<T>();
}
// The bound is the count of values, not of times, because a layer can hold more times than values:
// with 3 values, index 3 or -1 gives the zero value.
template <typename T>
const T& CDmeTypedLogLayer<T>::GetKeyValueAt(int index) const
{
	return index >= 0 && index < m_values.Count() ? m_values[index] : DmeLogZeroValue<T>();
}
template <typename T>
const T& CDmeTypedLogLayer<T>::GetValueSkippingKey(int) const
{
	return DmeLogZeroValue<T>();
}
template <typename T>
void CDmeTypedLogLayer<T>::GetKeyWithEdges(int, DmeTime_t*, T*, int*) const
{
}
template <typename T>
void CDmeTypedLogLayer<T>::GetEdgeValue(int, T*) const
{
}
template <typename T>
void CDmeTypedLogLayer<T>::GetValueFromCurve(DmeTime_t, T*) const
{
}
template <typename T>
void CDmeTypedLogLayer<T>::GetValueSkippingKeyFromCurve(int, T*) const
{
}
template <typename T>
void CDmeTypedLogLayer<T>::GetValueIntoAttribute(DmeTime_t, CDmAttribute*, int) const
{
}
template <typename T>
void CDmeTypedLogLayer<T>::Decompress()
{
}
template <typename T>
bool CDmeTypedLogLayer<T>::HasSingleValue() const
{
	return true;
}
template <typename T>
void CDmeTypedLogLayer<T>::SmoothByKeyRadius(int)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::SmoothByTimeRadius(DmeTime_t)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::SimplifyKeysRecursive(float, int, int, CDmeTypedLogLayer<T>*) const
{
}

template <typename T>
const T& CDmeTypedLog<T>::GetValue(DmeTime_t) const
{
	return DmeLogZeroValue<T>();
}
template <typename T>
void CDmeTypedLog<T>::GetValueIntoAttribute(DmeTime_t, CDmAttribute*, int) const
{
}
template <typename T>
void CDmeTypedLog<T>::GetValueSkippingTopLayer(DmeTime_t, CDmAttribute*, int) const
{
}
// As with FindKey, -1 stands for no key found.
template <typename T>
int CDmeTypedLog<T>::FindKeyWithinTolerance(DmeTime_t, DmeTime_t)
{
	return -1;
}
template <typename T>
void CDmeTypedLog<T>::SmoothLayersByKeyRadius(int)
{
}
template <typename T>
void CDmeTypedLog<T>::SmoothLayersByTimeRadius(DmeTime_t)
{
}

// The bottom layer, 0, whenever the log has layers, and -1 when it has none.
int CDmeLog::FindTopmostLayerAtTime(DmeTime_t) const
{
	return GetNumLayers() > 0 ? 0 : -1;
}
// Entries the caller's list held before the call do not survive it.
void CDmeLog::GatherLayersAtTime(DmeTime_t, CUtlVector<int>& layers) const
{
	layers.RemoveAll();
}
bool CDmeLog::HasNoKeys() const
{
	return true;
}

// Instantiating the whole class emits only members whose definitions are visible here; those
// defined in other source files, such as StoreKey, are instantiated there by name.
#define INSTANTIATE(T)                                                                                                 \
	template class CDmeTypedLogLayer<T>;                                                                               \
	template class CDmeTypedLog<T>;
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
