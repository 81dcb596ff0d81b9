// Inert stand-in for the cable's editor drawing until the drawing code lands (delete this file with it): the cable
// draws what the path draws and nothing of its tube.
#include <mapdoclib/paths/mapcable.h>

void CMapCable::Render(void* callbackContext, CToolRenderContext* context)
{
	CMapPath::Render(callbackContext, context);
}
