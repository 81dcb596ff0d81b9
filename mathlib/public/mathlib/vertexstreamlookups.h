// Small lookups of the mesh renderer's vertex streams and input layouts.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

// Components of a value kind 0-4 (1, 2, 3, 4, 1); 0 for any other value.
int GetStreamTypeComponentCount(int8 valueKind);
// Float components of a value kind 0-4 (1, 2, 3, 4, 0); 0 for any other value.
int GetStreamTypeFloatCount(int8 valueKind);
// Components of a data type 0-3 (0, 3, 3, 4); 0 for any other value.
int GetStreamDataTypeComponentCount(int32 dataType);

// One entry of an input layout; two entries match when both 8-bit keys and the 64-bit key agree.
struct InputLayoutSlotEntry_t
{
	uint8 m_nKeyA = 0;
	uint8 m_nKeyB = 0;
	uint64 m_nKey = 0;
	int32 m_nFirstSlot = 0;
	int32 m_nSlotCount = 0;
};

// For each requested entry, the first available entry with the same keys; when both slot counts are
// equal and positive, its slots are appended to out. False at the first requested entry without a
// match (out keeps what was appended before).
bool MatchInputLayoutSlots(const CUtlVector<InputLayoutSlotEntry_t>& available,
                           const CUtlVector<InputLayoutSlotEntry_t>& requested, CUtlVector<int32>& out);
