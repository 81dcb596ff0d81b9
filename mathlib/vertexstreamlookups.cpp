/*
 * Maps stream type codes to component counts, with 0 for unknown codes, and matches requested
 * input layout entries to available slots.
 */
#include <mathlib/vertexstreamlookups.h>

int GetStreamTypeComponentCount(int8 valueKind)
{
	static const int s_Counts[] = {1, 2, 3, 4, 1};
	return valueKind >= 0 && valueKind <= 4 ? s_Counts[valueKind] : 0;
}

int GetStreamTypeFloatCount(int8 valueKind)
{
	// Kind 4 has one component but no floats, which is where this table differs from the one
	// above.
	static const int s_Counts[] = {1, 2, 3, 4, 0};
	return valueKind >= 0 && valueKind <= 4 ? s_Counts[valueKind] : 0;
}

int GetStreamDataTypeComponentCount(int32 dataType)
{
	static const int s_Counts[] = {0, 3, 3, 4};
	return dataType >= 0 && dataType <= 3 ? s_Counts[dataType] : 0;
}

bool MatchInputLayoutSlots(const CUtlVector<InputLayoutSlotEntry_t>& available,
                           const CUtlVector<InputLayoutSlotEntry_t>& requested, CUtlVector<int32>& out)
{
	out.RemoveAll();
	for (const InputLayoutSlotEntry_t& want : requested)
	{
		const InputLayoutSlotEntry_t* found = nullptr;
		for (const InputLayoutSlotEntry_t& have : available)
		{
			// All three keys must agree, and the first match wins over later duplicates.
			if (have.m_nKeyA == want.m_nKeyA && have.m_nKeyB == want.m_nKeyB && have.m_nKey == want.m_nKey)
			{
				found = &have;
				break;
			}
		}
		// Slots gathered for earlier entries stay in out on failure.
		if (!found)
			return false;
		// A matched entry whose count differs adds no slots, yet the call can still return true.
		// First slot 4 with count 3 adds 4, 5 and 6.
		if (found->m_nSlotCount == want.m_nSlotCount && found->m_nSlotCount > 0)
		{
			for (int k = 0; k < found->m_nSlotCount; ++k)
				out.AddToTail(found->m_nFirstSlot + k);
		}
	}
	return true;
}
