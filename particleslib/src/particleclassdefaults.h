// Class defaults and default tests shared by the input classes.
#pragma once

#include <keyvalues3/keyvalues3.h>

// The class's defaults table: a default object saved once (thread-safe) and kept until the process ends.
template <class T>
const KeyValues3& ParticleClassDefaults()
{
	static const KeyValues3* const s_pDefaults = [] {
		KeyValues3* table = new KeyValues3();
		const T object;
		object.SaveToKV3(table);
		return table;
	}();
	return *s_pDefaults;
}

// Equal as values, or loaded into default objects and equal as records.
template <class T>
bool ParticleDefaultTest(const KeyValues3& value, const KeyValues3& other)
{
	if (value.IsEqual(other))
		return true;
	T a;
	T b;
	a.LoadFromKV3(value);
	b.LoadFromKV3(other);
	return a.IsEqual(b);
}
