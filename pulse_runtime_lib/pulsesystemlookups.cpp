/*
 * Two lookups that go through the global Pulse system and treat its absence as an ordinary miss:
 * one lets a type service compute a type, the other turns a 32-bit handle into an object pointer.
 */
#include <pulse_runtime_lib/pulsesystemlookups.h>

#include <pulse_runtime_lib/pulsesystem.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

namespace
{
constexpr int32 kUnknownScopeService = 5;
constexpr uint32 kSlotBits = 10;
constexpr uint32 kSlotFree = 0x80000000u;
} // namespace

const CPulseValueFullType& QueryPulseSystemType(CPulseValueFullType& out, const CPulseValueFullType& type,
	int32 serviceIndex)
{
	// Reset first, so the early returns hand back a default type; out must not be the same object
	// as type, which is read later.
	out = CPulseValueFullType();
	if (!g_pPulseSystem || serviceIndex == kUnknownScopeService || serviceIndex < 0)
		return out;
	const PulseTypeServiceTable_t services = g_pPulseSystem->GetTypeServices();
	if (serviceIndex >= services.m_nCount || !services.m_pServices || !services.m_pServices[serviceIndex])
		return out;
	services.m_pServices[serviceIndex]->ComputeType(out, type);
	return out;
}

void* ResolveOpaqueHandle(uint32 handle, const CPulseValueFullType& expected)
{
	if (handle == 0xFFFFFFFFu || !g_pPulseSystem)
		return nullptr;
	const PulseOpaqueHandleTable_t* table = g_pPulseSystem->GetOpaqueHandleTable(expected);
	// The low 10 bits pick the slot and the upper 22 carry the serial: handle 0xC05 means slot 5,
	// serial 3.
	const uint32 slotIndex = handle & ((1u << kSlotBits) - 1);
	if (!table || !table->m_pSlots || slotIndex >= uint32(table->m_nSlotCount))
		return nullptr;
	const PulseOpaqueHandleSlot_t& slot = table->m_pSlots[slotIndex];
	if ((slot.m_nSerial & kSlotFree) || (slot.m_nSerial & ~kSlotFree) != (handle >> kSlotBits) || !slot.m_pRecord)
		return nullptr;
	const PulseOpaqueHandleRecord_t& record = *slot.m_pRecord;
	if (!record.m_pType || !record.m_pType->IsCompatibleWith(expected))
		return nullptr;
	// The object's record must still name this very handle as the one issued; a null object skips
	// the test, since null is returned either way.
	if (record.m_pObject && (!record.m_pIssuedHandle || *record.m_pIssuedHandle != handle))
		return nullptr;
	return record.m_pObject;
}
