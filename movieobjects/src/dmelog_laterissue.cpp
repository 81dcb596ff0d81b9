// Operations that wait for the key-tools work (blends under a time selection, time-selection smoothing, key
// compression, layer copies and resampling, samples in a range, respacing, range interpolation, moved range edges,
// component reads): each is inert here, doing nothing or giving the neutral answer, until that work builds them.
#include <movieobjects/dmelog.h>

template <typename T>
void CDmeTypedLog<T>::BlendThreeLayers(const CDmeLogLayer*, const CDmeLogLayer*, const CDmeLogLayer*, CDmeLogLayer*,
	const LogTimeSelection&, bool, DmeTime_t)
{
}
template <typename T>
void CDmeTypedLog<T>::BlendTwoLayers(const CDmeLogLayer*, const CDmeLogLayer*, CDmeLogLayer*, const LogTimeSelection&,
	bool, bool, bool, DmeTime_t)
{
}
template <typename T>
void CDmeTypedLog<T>::BlendTopLayerWithLayer(const LogTimeSelection&, int)
{
}
template <typename T>
void CDmeTypedLog<T>::BlendLayersUsingTimeSelection(
	const LogTimeSelection&, CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*)
{
}
template <typename T>
float CDmeTypedLog<T>::GetComponent(DmeTime_t, int) const
{
	return 0.0f;
}
template <typename T>
void CDmeTypedLogLayer<T>::SplineToTimesUsingTimeSelection(
	int, int, const CUtlVector<DmeTime_t>&, const DmeTime_t[4], float, int)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::BezierSmoothUsingTimeSelection(int, int, DmeTime_t, const DmeTime_t[4], float, int)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::BlendValuesUsingTimeSelection(const LogTimeSelection&, const CDmeLogLayer*)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::BlendTypedValuesUsingTimeSelection(const LogTimeSelection&, const CDmeTypedLogLayer<T>*)
{
}
template <typename T>
float CDmeTypedLogLayer<T>::GetComponent(DmeTime_t, int) const
{
	return 0.0f;
}
template <typename T>
void CDmeTypedLogLayer<T>::SmoothKeys(int, int, int, const DmeTime_t*, float, int)
{
}
#define DME_LOG_LATER_INSTANTIATE(T)                                                                                   \
	template void CDmeTypedLog<T>::BlendThreeLayers(const CDmeLogLayer*, const CDmeLogLayer*,                             \
		const CDmeLogLayer*, CDmeLogLayer*, const LogTimeSelection&, bool, DmeTime_t);                                 \
	template void CDmeTypedLog<T>::BlendTwoLayers(const CDmeLogLayer*, const CDmeLogLayer*,                               \
		CDmeLogLayer*, const LogTimeSelection&, bool, bool, bool, DmeTime_t);                                          \
	template void CDmeTypedLog<T>::BlendTopLayerWithLayer(const LogTimeSelection&,                                        \
		int);                                                                                                          \
	template void CDmeTypedLog<T>::BlendLayersUsingTimeSelection(const LogTimeSelection&,                                 \
		CDmeLogLayer*, CDmeLogLayer*, CDmeLogLayer*);                                                                  \
	template float CDmeTypedLog<T>::GetComponent(DmeTime_t,                                                               \
		int) const;                                                                                                    \
	template void CDmeTypedLogLayer<T>::SplineToTimesUsingTimeSelection(int, int,                                         \
		const CUtlVector<DmeTime_t>&, const DmeTime_t[4], float, int);                                                 \
	template void CDmeTypedLogLayer<T>::BezierSmoothUsingTimeSelection(int, int, DmeTime_t,                               \
		const DmeTime_t[4], float, int);                                                                               \
	template void CDmeTypedLogLayer<T>::BlendValuesUsingTimeSelection(const LogTimeSelection&,                            \
		const CDmeLogLayer*);                                                                                          \
	template void CDmeTypedLogLayer<T>::BlendTypedValuesUsingTimeSelection(const LogTimeSelection&,                       \
		const CDmeTypedLogLayer<T>*);                                                                                  \
	template float CDmeTypedLogLayer<T>::GetComponent(DmeTime_t,                                                          \
		int) const;                                                                                                    \
	template void CDmeTypedLogLayer<T>::SmoothKeys(int, int, int, const DmeTime_t*, float,                                \
		int);
DME_LOG_FOR_EACH_TYPE(DME_LOG_LATER_INSTANTIATE)
#undef DME_LOG_LATER_INSTANTIATE
