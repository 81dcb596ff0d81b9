// The 32-bit entity handle (index in bits 0-14, serial number above) and its 24-bit compact network form.
#pragma once

#include <plinth0/platform.h>

class CUtlString;

constexpr uint32 INVALID_EHANDLE_INDEX = 0xFFFFFFFFu;
constexpr uint32 INVALID_COMPACT_EHANDLE = 0xFFFFFFu;
constexpr int32 NUM_SERIAL_NUM_SHIFT_BITS = 15;
constexpr uint32 ENT_ENTRY_MASK = 0x7FFF;

class CEntityHandle
{
public:
	constexpr CEntityHandle() = default;
	constexpr explicit CEntityHandle(uint32 value) : m_Index(value) {}
	constexpr CEntityHandle(int32 entry, int32 serial)
		: m_Index((uint32(entry) & ENT_ENTRY_MASK) | (uint32(serial) << NUM_SERIAL_NUM_SHIFT_BITS))
	{
	}

	constexpr bool IsValid() const { return m_Index != INVALID_EHANDLE_INDEX; }
	constexpr int32 GetEntryIndex() const { return IsValid() ? int32(m_Index & ENT_ENTRY_MASK) : -1; }
	constexpr int32 GetSerialNumber() const { return int32(m_Index >> NUM_SERIAL_NUM_SHIFT_BITS); }
	constexpr uint32 ToInt() const { return m_Index; }
	constexpr bool operator==(const CEntityHandle& other) const { return m_Index == other.m_Index; }

	uint32 m_Index = INVALID_EHANDLE_INDEX;
};
static_assert(sizeof(CEntityHandle) == 4);

template <class T>
class CHandle : public CEntityHandle
{
public:
	using CEntityHandle::CEntityHandle;
};

// 0xFFFFFF for no entity and for indices of 16384 and above, which the compact form cannot hold.
uint32 EntityHandleToCompact(uint32 handle);
// Restores the full serial number from the lookup entity system when the identity at the index still matches.
uint32 EntityHandleFromCompact(uint32 compact);
// "NULL", or "<index> (s/n <serial>)" of the restored handle. Always true.
bool EntityHandleToString(uint32 compact, CUtlString& out);
