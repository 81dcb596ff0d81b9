// Handle lists put in slot order before a pass over a large mesh: edit records hand their changed faces out in hash
// order, and walking the records in that order misses the cache on every face. The passes' results do not depend on
// the order of their input.
#pragma once

#include <meshutils/halfedgemesh.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlvector.h>

#include <algorithm>

// Into any handle vector: a pass over a few faces keeps the list on the stack. The copy writes every element, so none
// is built first.
template <class HandleVector>
void CopyInSlotOrder(const ComponentHandleWithListPointer_t* pHandles, int nCount, HandleVector& out)
{
	out.RemoveAll();
	if (nCount <= 0)
		return;
	out.AddMultipleToTailUninitialized(nCount);
	std::copy(pHandles, pHandles + nCount, out.Base());
	// The order's own test in a lambda, which the sort takes in line rather than through a pointer.
	std::sort(out.Base(), out.Base() + nCount,
	          [](const ComponentHandleWithListPointer_t& a, const ComponentHandleWithListPointer_t& b)
	          { return ComponentHandleWithListPointer_t::LessFunc(a, b); });
}

// Whether every face of a list is live. An edit record names each face once, so a record of as many live faces as
// the mesh holds names all of them: a pass over the whole mesh can then stand in for the pass over the list.
inline bool AllFacesLive(const CHalfEdgeMesh& topology, const FaceHandle_t* pFaces, int nCount)
{
	return std::all_of(pFaces, pFaces + nCount, [&](const FaceHandle_t& hFace) { return topology.IsFaceHandleValid(hFace); });
}
