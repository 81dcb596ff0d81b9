// Merging the stored selection sets of one map into another's, as a collapsing prefab brings its map's nodes along.
#include <mapdoclib/selection/visibilitymgr.h>

#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/mapselectionset.h>

void CVisibilityMgr::MergeSelectionSetsFrom(CVisibilityMgr* from)
{
	if (!from || from == this)
		return;
	auto* target = dynamic_cast<CMapRootElement*>(GetMapRootElement());
	auto* source = dynamic_cast<CMapRootElement*>(from->GetMapRootElement());
	if (!target || !source || target == source)
		return;
	CMapSelectionSet* targetRoot = target->GetRootSelectionSet();
	CMapSelectionSet* sourceRoot = source->GetRootSelectionSet();
	if (targetRoot && sourceRoot)
		targetRoot->CopyChildSetsFrom(sourceRoot);
}
