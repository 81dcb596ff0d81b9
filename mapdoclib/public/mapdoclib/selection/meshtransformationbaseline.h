// The state of the meshes of a component selection taken before an interactive transform: one full copy of the
// editor mesh of every distinct node of the items, so that a cancelled transform puts them back exactly.
#pragma once

#include <mapdoclib/meshes/meshcomponentitems.h>
#include <mapdoclib/nodes/mapnodeinterfaces.h>
#include <mathlib/vector.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

class CDravikPolyMesh;
class CMapNode;
class ISelectionSet;

class CMeshTransformationBaseline final : public ITransformationBaseline
{
public:
	CMeshTransformationBaseline(ISelectionSet* owner, const CUtlVector<CMapNode*>& nodes, const Vector& pivot);
	~CMeshTransformationBaseline() override;
	CMeshTransformationBaseline(const CMeshTransformationBaseline&) = delete;
	CMeshTransformationBaseline& operator=(const CMeshTransformationBaseline&) = delete;

	ISelectionSet* GetOwner() const { return m_pOwner; }
	const Vector& GetPivot() const { return m_vPivot; }
	int GetMeshCount() const { return m_Meshes.Count(); }
	// Empty for a node that was null when the baseline was taken.
	const CDravikPolyMesh& GetMesh(int index) const { return *m_Meshes[index]; }

private:
	ISelectionSet* m_pOwner;
	CUtlVector<CDravikPolyMesh*> m_Meshes; // owned
	Vector m_vPivot;
};

// The node of a component item as a map node (null for none).
CMapNode* ComponentItemNode(const MeshComponentItem_t& item);

// The distinct nodes of component items in first-seen order, appended to the list (a null node once, too).
template <class Item>
void CollectItemNodes(const CUtlVector<Item>& items, CUtlVector<CMapNode*>& out);

// The handles of the items that belong to the node, in item order (the list is emptied first).
template <class Item>
void CollectItemHandlesOfNode(const CUtlVector<Item>& items, const CMapNode* node, CUtlVector<ComponentHandleWithListPointer_t>& out)
{
	int count = 0;
	for (const Item& item : items)
		count += ComponentItemNode(item) == node ? 1 : 0;
	out.RemoveAll();
	out.EnsureCapacityExact(count);
	for (const Item& item : items)
	{
		if (ComponentItemNode(item) == node)
			out.AddToTail(item.m_hComponent);
	}
}

template <class Item>
void CollectItemNodes(const CUtlVector<Item>& items, CUtlVector<CMapNode*>& out)
{
	out.EnsureCapacity(out.Count() + 16);
	// The nodes met are looked up by hash: a set spread over thousands of meshes collects them in linear time.
	CUtlHashMap<const CMapNode*, bool> met;
	for (CMapNode* node : out)
		met.Insert(node, true);
	for (const Item& item : items)
	{
		CMapNode* node = ComponentItemNode(item);
		bool added = false;
		met.Insert(node, true, &added);
		if (added)
			out.AddToTail(node);
	}
}
