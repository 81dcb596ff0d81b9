// Provisional until h43d's work lands: flattening, helper keys and the layered lookup answer neutrally so the
// library links.
#include <movieobjects/dmelog.h>

template <typename T>
void CDmeTypedLog<T>::FlattenLayers(float, int, int)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::AddHelperKey(CDmeTypedLog<T>*, DmeTime_t, const T&, const char*)
{
}
template <typename T>
const T& GetLayeredValue(const CUtlVector<ActiveLayer_t<T>>&, DmeTime_t, int)
{
	return DmeLogZeroValue<T>();
}

#define INSTANTIATE(T)                                                                                                 \
	template class CDmeTypedLogLayer<T>;                                                                               \
	template class CDmeTypedLog<T>;                                                                                    \
	template const T& GetLayeredValue<T>(const CUtlVector<ActiveLayer_t<T>>&, DmeTime_t, int);
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
