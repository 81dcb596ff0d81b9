// A plain layer read from a file can hold more times than values or the reverse; its keys are the entries both
// arrays hold. Before a key goes in, the entries past the keys are dropped, so the new key's time and value (and
// curve type) land at one index.
#pragma once

#include <datamodel/dmvar.h>

template <typename T>
void DropEntriesPastKeys(CDmArrayVar<DmeTime_t>& times, CDmArrayVar<T>& values, CDmArrayVar<int>& curveTypes,
	bool bCurves)
{
	const int keys = times.Count() < values.Count() ? times.Count() : values.Count();
	if (times.Count() > keys)
		times.RemoveMultiple(keys, times.Count() - keys);
	if (values.Count() > keys)
		values.RemoveMultiple(keys, values.Count() - keys);
	if (bCurves && curveTypes.Count() > keys)
		curveTypes.RemoveMultiple(keys, curveTypes.Count() - keys);
}
