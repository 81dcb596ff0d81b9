// A plain layer read from a file can hold more times than values or the reverse, and fewer curve types than keys;
// its keys are the entries both arrays hold, and a key without a curve type reads with the default one. Before keys
// are edited in place the entries past the keys are dropped and missing curve types are given as 0 (the default),
// so each key's time, value and curve type stay at one index.
#pragma once

#include <datamodel/dmvar.h>

template <typename T>
void AlignKeyArrays(CDmArrayVar<DmeTime_t>& times, CDmArrayVar<T>& values, CDmArrayVar<int>& curveTypes, bool bCurves)
{
	const int keys = times.Count() < values.Count() ? times.Count() : values.Count();
	if (times.Count() > keys)
		times.RemoveMultiple(keys, times.Count() - keys);
	if (values.Count() > keys)
		values.RemoveMultiple(keys, values.Count() - keys);
	if (!bCurves)
		return;
	if (curveTypes.Count() > keys)
		curveTypes.RemoveMultiple(keys, curveTypes.Count() - keys);
	else if (curveTypes.Count() < keys)
		curveTypes.InsertMultipleBefore(curveTypes.Count(), keys - curveTypes.Count()); // new entries hold 0
}
