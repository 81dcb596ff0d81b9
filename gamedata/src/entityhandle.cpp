/*
 * Converts entity handles between the full form and a compact one of 14 index bits and 10 serial
 * bits, and prints the compact one. Compacting drops the upper serial bits; expanding takes them
 * back from the identity now in that slot if the low 10 bits agree.
 */
#include <gamedata/entityhandle.h>
#include <gamedata/entityidentity.h>

#include <plinth0/utlstring.h>

uint32 EntityHandleToCompact(uint32 handle)
{
	// A handle with bit 14 set has an index too large for 14 bits, so it has no compact form.
	// Index 5 with serial 1027 gives 5 | 3 << 14, which is 49157.
	if (handle == INVALID_EHANDLE_INDEX || (handle & 0x4000) != 0)
		return INVALID_COMPACT_EHANDLE;
	return (handle & ENT_ENTRY_MASK) | ((handle >> NUM_SERIAL_NUM_SHIFT_BITS) & 0x3FF) << 14;
}

uint32 EntityHandleFromCompact(uint32 compact)
{
	if (compact == INVALID_COMPACT_EHANDLE)
		return INVALID_EHANDLE_INDEX;
	const uint32 index = compact & 0x3FFF;
	uint32 serial = (compact >> 14) & 0x3FF;
	const CEntitySystem* system = g_pEntityLookupSystem;
	if (system && !system->m_bShuttingDown)
	{
		const CEntityIdentity* identity = system->GetIdentity(int32(index));
		if (identity && (identity->m_EHandle.ToInt() & ENT_ENTRY_MASK) == index)
		{
			// The flag itself is the number subtracted, which relies on its value being 1. With a
			// full serial of 1027 in the slot, a compact serial of 3 expands to 1027.
			const uint32 full = ((identity->m_EHandle.ToInt() >> NUM_SERIAL_NUM_SHIFT_BITS) -
				(identity->m_flags & EF_IDENTITY_SERIAL_AHEAD)) & 0x1FFFF;
			// A stale compact serial keeps its 10 bits rather than failing.
			if ((full & 0x3FF) == serial)
				serial = full;
		}
	}
	return serial << NUM_SERIAL_NUM_SHIFT_BITS | index;
}

bool EntityHandleToString(uint32 compact, CUtlString& out)
{
	if (compact == INVALID_COMPACT_EHANDLE)
	{
		out.Set("NULL");
		return true;
	}
	const uint32 handle = EntityHandleFromCompact(compact);
	out.Format("%d (s/n %d)", int32(handle & ENT_ENTRY_MASK), int32(handle >> NUM_SERIAL_NUM_SHIFT_BITS));
	return true;
}
