// Class defaults and default tests shared by the input classes.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <particleslib/particlenamedvalues.h>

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

// Equal as values, or loaded into default objects and equal as records. load(object, value, errors) loads one
// value reporting its problems to errors; a value that fails to load describes no input and matches nothing.
template <class T, class Load>
bool ParticleDefaultTest(const KeyValues3& value, const KeyValues3& other, Load load)
{
	if (value.IsEqual(other))
		return true;
	const auto loaded = [&load](T& object, const KeyValues3& from) {
		CKV3TransferLoadContext context;
		load(object, from, &context);
		if (context.IsOk())
			return true;
		Log_Warning(ParticlesLibChannel(), "LoadKV3ObjectInPlace error: %s\n", context.GetErrorText().Get());
		return false;
	};
	T a;
	T b;
	if (!loaded(a, value) || !loaded(b, other))
		return false;
	return a.IsEqual(b);
}
