// Path inputs of smart-prop nodes.
#include <mapdoclib/smartprop/mapsmartpropshape.h>

#include <mapdoclib/paths/mappath.h>

// Clears the path first, so a null node or one that is no CMapPath leaves it empty.
void CMapSmartPropShapePath::SetPath(CMapNode* node)
{
	m_Path.Clear();
	if (node && node->IsKindOfMapClass("CMapPath"))
		static_cast<CMapPath*>(node)->BuildPathCurve(PATH_SPACE_PATH, &m_Path);
}
