/*
 * Supplies the default gather callback, which empties the list and adds nothing.
 */
#include <toolrenderutils/toolrendercallbacks.h>

#include <toolrenderutils/toolrenderitem.h>

void IToolRenderCallbacks::GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* /*view*/,
	int /*updateKind*/)
{
	items.RemoveAll();
}
