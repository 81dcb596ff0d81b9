// Handle lists put in slot order before a pass over a large mesh: edit records hand their changed faces out in hash
// order, and walking the records in that order misses the cache on every face. The passes' results do not depend on
// the order of their input.
#pragma once

#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlvector.h>

#include <algorithm>

// Into any handle vector: a pass over a few faces keeps the list on the stack.
template <class HandleVector>
void CopyInSlotOrder(const ComponentHandleWithListPointer_t* pHandles, int nCount, HandleVector& out)
{
	out.SetCount(nCount > 0 ? nCount : 0);
	if (nCount <= 0)
		return;
	std::copy(pHandles, pHandles + nCount, out.Base());
	std::sort(out.Base(), out.Base() + nCount, ComponentHandleWithListPointer_t::LessFunc);
}
