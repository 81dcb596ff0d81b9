// The generic set bodies compiled for the item kinds of this library, and the sets of the document selection.
#include <mapdoclib/selection/mixedselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>
#include <mapdoclib/selection/selectionhandle.h>
#include <mapdoclib/selection/selectionsetfactory.h>
#include <mapdoclib/selection/selectionsetimpl.h>
#include <mapdoclib/selection/tileselectionset.h>

#include <atomic>

namespace
{
// Documents may run on threads of their own: the count is shared by all, and only its changes matter.
std::atomic<uint64> g_nSelectionMembershipEpoch{0};
} // namespace

uint64 GetSelectionMembershipEpoch()
{
	return g_nSelectionMembershipEpoch.load(std::memory_order_relaxed);
}

void NoteSelectionMembershipChanged()
{
	g_nSelectionMembershipEpoch.fetch_add(1, std::memory_order_relaxed);
}

template class CSelectionSet<CMapNode*>;
template class CSelectionSet<CMeshFace>;
template class CSelectionSet<CMeshEdge>;
template class CSelectionSet<CMeshVertex>;
template class CSelectionSet<SelectionHandlePtr_t>;

ISelectionSet* CreateDocumentSelectionSet(int mode, CSelection* owner)
{
	switch (mode)
	{
	case 0:
	case 1:
	case 2:
		return new CObjectSelectionSet(mode, owner);
	case 3:
		return new CPolyVertexSelectionSet(owner);
	case 4:
		return new CPolyEdgeSelectionSet(owner);
	case 5:
		return new CPolyFaceSelectionSet(owner);
	case 6:
		return new CMixedSelectionSet(6, owner);
	case 7:
		return new COrraTileSelectionSet(owner);
	default:
		return nullptr;
	}
}
