// Welding bitwise-equal positions of a corner list into distinct positions (not public).
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

// The distinct positions in first-seen order (NaN never equals anything) and each corner's index among them. A
// corner with a source id >= 0 shares its position with every corner of the same id, so only the first of them is
// looked up; ids lie below nSourceIdCount. Either output may be null.
void WeldPositions(const Vector* pPositions, int nCount, const int* pSourceIds, int nSourceIdCount, CUtlVector<Vector>* pUnique,
	CUtlVector<int>* pIndices);
