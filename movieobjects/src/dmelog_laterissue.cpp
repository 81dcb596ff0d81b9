// Operations that wait for the key-tools work (blends under a time selection, time-selection smoothing, key
// compression, layer copies and resampling, samples in a range, respacing, range interpolation, moved range edges,
// component reads): each is inert here, doing nothing or giving the neutral answer, until that work builds them.
#include <movieobjects/dmelog.h>

template <typename T>
void CDmeTypedLogLayer<T>::SplineToTimesUsingTimeSelection(
	int, int, const CUtlVector<DmeTime_t>&, const DmeTime_t[4], float, int)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::BezierSmoothUsingTimeSelection(int, int, DmeTime_t, const DmeTime_t[4], float, int)
{
}
#define DME_LOG_LATER_INSTANTIATE(T)                                                                                   \
	template void CDmeTypedLogLayer<T>::SplineToTimesUsingTimeSelection(int, int,                                         \
		const CUtlVector<DmeTime_t>&, const DmeTime_t[4], float, int);                                                 \
	template void CDmeTypedLogLayer<T>::BezierSmoothUsingTimeSelection(int, int, DmeTime_t,                               \
		const DmeTime_t[4], float, int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_LATER_INSTANTIATE)
#undef DME_LOG_LATER_INSTANTIATE
