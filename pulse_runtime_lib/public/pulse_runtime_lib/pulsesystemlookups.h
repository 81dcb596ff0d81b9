// What only the host's Pulse system knows: types derived through its type services, and the objects behind opaque
// handles. Without a connected Pulse system both answer nothing.
#pragma once

#include <plinth0/platform.h>

class CPulseValueFullType;

// The type the host derives from `type` through the service at serviceIndex; the invalid type when no Pulse system
// is connected, for index 5 (the unknown scope), or where the table has no service. Returns out.
const CPulseValueFullType& QueryPulseSystemType(CPulseValueFullType& out, const CPulseValueFullType& type,
	int32 serviceIndex);

// The object behind an opaque handle of the expected type: low 10 bits the slot, the rest the slot's serial. Null
// for -1, without a Pulse system, for a slot out of range, free, reused (serial differs) or empty, for an
// incompatible type, and for a record issued for another handle value.
void* ResolveOpaqueHandle(uint32 handle, const CPulseValueFullType& expected);
