// Provisional until h43c's work lands: key search, insertion, recording, trimming, bulk replacement and the
// top-layer operations answer neutrally so the library links.
#include <movieobjects/dmelog.h>

float LogTimeSelection::WeightAtTime(DmeTime_t) const
{
	// Zero for any time, inside the selection or not, so an edit scaled by this weight contributes
	// nothing.
	return 0.0f;
}

int CDmeLogLayer::FindKey(DmeTime_t) const
{
	// A negative index means no key was found; callers must test for it before indexing the key
	// arrays, since -1 is not a position in them.
	return -1;
}

template <typename T>
void CDmeTypedLogLayer<T>::InsertKeyFromLayer(DmeTime_t, const CDmeLogLayer*, DmeTime_t)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::AddFirstKeyInTimeSelection(const LogTimeSelection&, CDmeChannel*)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::AddFirstKeyFromChannel(DmeTime_t, CDmeChannel*)
{
}
// The four int pointers are not written, so a caller that reads its variables afterwards must set
// them first.
template <typename T>
void CDmeTypedLogLayer<T>::InsertKeysForTimeSelection(const LogTimeSelection*, int*, int*, int*, int*, CDmeChannel*)
{
}
// The pointer behind the first argument is neither taken nor cleared: whoever owns the sample data
// before the call still owns it after.
template <typename T>
void CDmeTypedLogLayer<T>::AdoptSampleData(CLogLayerSampleData**, bool)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::SetKey(DmeTime_t, const CDmAttribute*, int, int)
{
}
template <typename T>
bool CDmeTypedLogLayer<T>::HoldValueUntil(DmeTime_t)
{
	// False tells the caller that no key was added.
	return false;
}
template <typename T>
int CDmeTypedLogLayer<T>::FindOrAddKeyAtTime(DmeTime_t, int)
{
	return -1;
}
template <typename T>
void CDmeTypedLogLayer<T>::TrimKeysToTimeRange(DmeTime_t, DmeTime_t)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::RemoveKey(int, int)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::RemoveRedundantKeys(float, bool)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::RemoveRedundantKeys(bool)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::SetKey(DmeTime_t, const T&, int, bool)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::RemoveKeysFromTime(DmeTime_t)
{
}
template <typename T>
int CDmeTypedLogLayer<T>::StoreKey(DmeTime_t, const T&, int, bool)
{
	// Nothing is stored, so there is no index to hand back; -1 must not be passed on to the
	// arrays.
	return -1;
}
template <typename T>
int CDmeTypedLogLayer<T>::FindOrAddKey(DmeTime_t, int, const T&, int)
{
	return -1;
}
template <typename T>
void CDmeTypedLogLayer<T>::SetAllKeys(const CUtlVector<DmeTime_t>&, const CUtlVector<T>&)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::SetKeyValue(int, const T&)
{
}
template <typename T>
void CDmeTypedLogLayer<T>::MakeKeyTimesUnique(int, int)
{
}

// The log's versions do not call the layer's, so a change to a layer method above has no effect on
// its namesake here.
template <typename T>
void CDmeTypedLog<T>::SetKey(DmeTime_t, const CDmAttribute*, int, int)
{
}
template <typename T>
bool CDmeTypedLog<T>::HoldValueUntil(DmeTime_t)
{
	return false;
}
template <typename T>
int CDmeTypedLog<T>::FindOrAddKeyAtTime(DmeTime_t, int)
{
	return -1;
}
template <typename T>
void CDmeTypedLog<T>::RemoveKey(int, int)
{
}
template <typename T>
void CDmeTypedLog<T>::RemoveRedundantKeys(float, bool)
{
}
template <typename T>
void CDmeTypedLog<T>::RemoveRedundantKeys(bool)
{
}
template <typename T>
void CDmeTypedLog<T>::RemoveTopLayer()
{
}
template <typename T>
void CDmeTypedLog<T>::OnEvaluated()
{
}
template <typename T>
void CDmeTypedLog<T>::SetKeyValue(int, const T&)
{
}
template <typename T>
void CDmeTypedLog<T>::SetKey(DmeTime_t, const T&, int)
{
}

template <typename T>
T ReadChannelValue(CDmeChannel*)
{
	// The channel is not read, so a null one gives the same zero; the result is a copy, not a
	// reference to the shared zero value.
	return DmeLogZeroValue<T>();
}

void CDmeLog::ShiftKeyTimes(DmeTime_t)
{
}
void CDmeLog::ScaleTimes(float)
{
}

// Template bodies in a .cpp reach other sources only through explicit instantiation. The class
// lines cover the members defined above; ReadChannelValue is a free function and needs its own
// line.
#define INSTANTIATE(T)                                                                                                 \
	template class CDmeTypedLogLayer<T>;                                                                               \
	template class CDmeTypedLog<T>;                                                                                    \
	template T ReadChannelValue<T>(CDmeChannel*);
// Must stay below the definitions: a member defined after this point is not instantiated by it.
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
