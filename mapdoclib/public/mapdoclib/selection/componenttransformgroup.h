// One connected group of the selected edges or vertices of one mesh node, with the group's frame (the node's matrix
// applied). The edge and vertex sets keep a list of them while an interactive transform turns or scales each group
// about its own frame.
#pragma once

#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlvector.h>

class CMapMesh;

struct ComponentTransformGroup
{
	CMapMesh* m_pNode = nullptr;
	CUtlVector<ComponentHandleWithListPointer_t> m_Handles;
	matrix3x4_t m_Frame{};
};
