// Operations that wait for the key-tools work (blends under a time selection, time-selection smoothing, key
// compression, layer copies and resampling, samples in a range, respacing, range interpolation, moved range edges,
// component reads): each is inert here, doing nothing or giving the neutral answer, until that work builds them.
#include <movieobjects/dmelog.h>

template <typename T>
void CDmeTypedLog<T>::ResampleAtInterval(double, double)
{
}
template <typename T>
void CDmeTypedLog<T>::ResampleAtFrameRate(const TickFrameRate_t&)
{
}
template <typename T>
bool CDmeTypedLog<T>::InterpolateKeysInTimeRange(DmeTime_t, DmeTime_t, int, bool, bool)
{
	return false;
}

template <typename T>
void CDmeTypedLogLayer<T>::CopyReversedLayer(const CDmeLogLayer*, DmeTime_t)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::CopyPartialLayer(const CDmeLogLayer*, DmeTime_t, DmeTime_t, bool)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::ResampleFromLayer(const CDmeLogLayer*, DmeTime_t, DmeTime_t, bool, DmeTime_t)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::RespaceKeysByValueChange(const LogTimeSelection*, float, CDmeChannel*)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::ResampleAtInterval(double, double, bool, DmeTime_t, DmeTime_t, int*, int*)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::ResampleAtFrameRate(const TickFrameRate_t&)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::GetSamplesInTimeRangeUntyped(DmeTime_t, DmeTime_t, CUtlVector<DmeTime_t>&, void*, bool)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::GetSamplesInTimeRange(
	DmeTime_t, DmeTime_t, CUtlVector<DmeTime_t>&, CUtlVector<T>&, bool)
{
}
template <typename T>
bool CDmeTypedLogLayer<T>::InterpolateKeysInTimeRange(DmeTime_t, DmeTime_t, int, bool, bool)
{
	return false;
}
template <typename T>
void CDmeTypedLogLayer<T>::CopyKeysMovingRangeEdges(CDmeLogLayer*, DmeTime_t, DmeTime_t, DmeTime_t, DmeTime_t, int)
{
}
// Without compression a layer keeps its plain keys.
template <typename T>
void CDmeTypedLogLayer<T>::Compress()
{
}

#define DME_LOG_LATER_INSTANTIATE(T)                                                                                   \
	template void CDmeTypedLog<T>::ResampleAtInterval(double,                                                             \
		double);                                                                                                       \
                                                                                                                       \
		template void CDmeTypedLog<T>::ResampleAtFrameRate(const TickFrameRate_t&);                                    \
	template bool CDmeTypedLog<T>::InterpolateKeysInTimeRange(DmeTime_t, DmeTime_t, int, bool,                            \
		bool);                                                                                                         \
	template void CDmeTypedLogLayer<T>::CopyReversedLayer(const CDmeLogLayer*,                                            \
		DmeTime_t);                                                                                                    \
	template void CDmeTypedLogLayer<T>::CopyPartialLayer(const CDmeLogLayer*, DmeTime_t, DmeTime_t,                       \
		bool);                                                                                                         \
	template void CDmeTypedLogLayer<T>::ResampleFromLayer(const CDmeLogLayer*, DmeTime_t, DmeTime_t,                      \
		bool, DmeTime_t);                                                                                              \
	template void CDmeTypedLogLayer<T>::RespaceKeysByValueChange(const LogTimeSelection*, float,                          \
		CDmeChannel*);                                                                                                 \
	template void CDmeTypedLogLayer<T>::ResampleAtInterval(double, double, bool, DmeTime_t, DmeTime_t,                    \
		int*, int*);                                                                                                   \
                                                                                                                       \
		template void CDmeTypedLogLayer<T>::ResampleAtFrameRate(const TickFrameRate_t&);                               \
	template void CDmeTypedLogLayer<T>::GetSamplesInTimeRangeUntyped(DmeTime_t, DmeTime_t,                                \
		CUtlVector<DmeTime_t>&, void*, bool);                                                                          \
	template void CDmeTypedLogLayer<T>::GetSamplesInTimeRange(DmeTime_t, DmeTime_t,                                       \
		CUtlVector<DmeTime_t>&, CUtlVector<T>&, bool);                                                                 \
	template bool CDmeTypedLogLayer<T>::InterpolateKeysInTimeRange(DmeTime_t, DmeTime_t, int, bool,                       \
		bool);                                                                                                         \
	template void CDmeTypedLogLayer<T>::CopyKeysMovingRangeEdges(CDmeLogLayer*, DmeTime_t, DmeTime_t,                     \
		DmeTime_t, DmeTime_t, int);                                                                                    \
	template void CDmeTypedLogLayer<T>::Compress();
DME_LOG_FOR_EACH_TYPE(DME_LOG_LATER_INSTANTIATE)
#undef DME_LOG_LATER_INSTANTIATE
