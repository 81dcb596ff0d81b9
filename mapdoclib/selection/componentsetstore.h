// The stored form shared by the face, edge and vertex selection sets: parallel arrays of component handles and of the
// mesh nodes that hold them.
#pragma once

#include <datamodel/datamodel.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/meshtransformationbaseline.h>
#include <mapdoclib/selection/selectionset.h>
#include <plinth0/utlvector.h>

#include <set>

inline CMapMesh* ComponentSetMesh(CMapNode* node)
{
	return static_cast<CMapMesh*>(node ? node->AsMapMesh() : nullptr);
}

// Writes the items the set still finds valid (the arrays are emptied first).
template <class Set, class Item>
void StoreComponentItems(Set& set, const CUtlVector<Item>& items, CUtlVector<int>& components,
	CUtlVector<DmElementHandle_t>& meshes)
{
	components.RemoveAll();
	meshes.RemoveAll();
	for (const Item& item : items)
	{
		if (!set.IsItemValid(item))
			continue;
		components.AddToTail(int(item.m_hComponent.m_nHandle));
		CMapNode* node = ComponentItemNode(item);
		meshes.AddToTail(node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID);
	}
}

// The items the arrays name, each handle in the component list listOf(mesh) gives; entries whose node is no mesh are
// left out. False (nothing read) when the arrays differ in length. Handles are not checked here: every use tests them.
// A written form names each item once; a damaged one that names an item twice (or two handles of one slot) keeps the
// first, as a set holds every item once and its removals rely on that.
template <class Item, class ListOf>
bool LoadComponentItems(const CUtlVector<int>& components, const CUtlVector<DmElementHandle_t>& meshes, ListOf listOf,
	CUtlVector<Item>& out)
{
	if (components.Count() != meshes.Count())
		return false;
	std::set<Item, CDefLess<Item>> seen;
	for (int i = 0; i < components.Count(); ++i)
	{
		CMapMesh* mesh = ComponentSetMesh(g_pDataModel->GetElement<CMapNode>(meshes[i]));
		if (!mesh)
			continue;
		ComponentHandleWithListPointer_t handle;
		handle.m_nHandle = uint32(components[i]);
		handle.m_pList = listOf(mesh);
		const Item item(mesh, handle);
		if (seen.insert(item).second)
			out.AddToTail(item);
	}
	return true;
}
