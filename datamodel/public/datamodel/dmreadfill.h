// New attributes made with their value at once, for a file reader filling the elements its read created. Such an
// element is marked changed and held by the read (its referrers hear of it when the read ends), no undo is recorded
// for it and no hook of a new attribute can run, so of the usual create-then-set only the new attribute, its change
// marks and the notification bits remain to be made. The outcome is that of CreateAttribute and SetValue.
#pragma once

#include <datamodel/dmattributetypes.h>

class CDmAttribute;
class CDmElement;

class CDmReadFill
{
public:
	// True when new attributes of pElement may be made through CreateScalar: a read holds it as changed, undo is off
	// for it and the phase allows every write. Asked again for each attribute, as hooks run between them.
	static bool CanFill(const CDmElement* pElement);
	// A new attribute of T's type named name, holding value, linked first in pElement's list; null when the pool is
	// out of memory. Only for names pElement has no attribute of, and only while CanFill(pElement). T is one of the
	// scalar types that own their value inline and hold no element handle (int, float, bool, uint8, uint64, time,
	// color, the vectors, qangle, string).
	template <typename T>
	static CDmAttribute* CreateScalar(CDmElement* pElement, CUtlSymbolLarge name, const T& value);
};
