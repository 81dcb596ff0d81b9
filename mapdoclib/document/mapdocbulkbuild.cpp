// Bulk building of the document's world: while nodes are added one by one to make a whole tree, the world is in its
// registering state, as during a load.
#include <mapdoclib/document/mapdoc.h>

#include <mapdoclib/nodes/mapworld.h>

void CMapDoc::SetWorldBulkBuild(bool on)
{
	CMapWorld* world = GetWorld();
	if (!world)
		return;
	const int depth = world->GetLoadingDepth();
	if (on)
	{
		world->SetLoadingDepth(depth + 1);
		return;
	}
	if (depth <= 0)
		return;
	world->SetLoadingDepth(depth - 1);
	if (depth == 1)
		RunDeferredPostLoadSteps();
}
