// Collapsing an instance: its contents become ordinary nodes of the document under a group placed, tinted and
// linked where the instance was; and the node helpers the collapse shares with prefabs and tiles (selection-set and
// hidden-state hand-over, tinting, proxy lists).
#include <mapdoclib/instances/mapinstance.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>

#include <unordered_set>

namespace
{
bool IsOpaqueWhite(const Color& c)
{
	return c.r() == 255 && c.g() == 255 && c.b() == 255 && c.a() == 255;
}

// c * t / 255 rounded, in single precision as the renderer multiplies colours.
int TintChannel(int c, int t)
{
	return static_cast<int>(static_cast<float>(c) * static_cast<float>(t) * 0.003921569f + 0.5f);
}

// Whether the contents shown from a node (its subtree, and on through the targets of the instances in it) hold the
// node sought. Every node is visited once, so maps that show each other end the walk.
bool ShownContentsReach(CMapNode* start, const CMapNode* sought)
{
	CUtlVector<CMapNode*> pending;
	std::unordered_set<const CMapNode*> visited;
	pending.AddToTail(start);
	while (pending.Count())
	{
		CMapNode* node = pending.Tail();
		pending.RemoveMultiple(pending.Count() - 1, 1);
		if (!node || !visited.insert(node).second)
			continue;
		if (node == sought)
			return true;
		if (node->IsInstance())
			pending.AddToTail(static_cast<CMapInstance*>(node)->GetTargetNode(0));
		CUtlVector<CMapNode*> children;
		node->GetChildren(&children);
		pending.AddVectorToTail(children);
	}
	return false;
}
} // namespace

void CMapNode::CopySelectionSetsAndVisibility(CMapNode* from, CMapNode* to)
{
	if (!from || !to)
		return;
	auto* root = dynamic_cast<CMapRootElement*>(from->GetMapRootElement());
	if (!root || root != to->GetMapRootElement())
		return;
	CUtlVector<CMapSelectionSet*> sets;
	root->GetSelectionSetManager()->CollectSetsContainingObject(from, &sets);
	for (CMapSelectionSet* set : sets)
		set->AddClonedItemsFrom(set, from, to);
	CVisibilityMgr* fromVisibility = CVisibilityMgr::GetForWorld(from->GetWorld());
	CVisibilityMgr* toVisibility = CVisibilityMgr::GetForWorld(to->GetWorld());
	if (fromVisibility && toVisibility)
	{
		const int hidden = fromVisibility->GetHiddenFlags(from);
		if (hidden)
			toVisibility->SetHiddenFlags(to, hidden);
	}
}

CMapNode* CMapInstance::CollapseIntoDocument(CMapDoc* doc)
{
	return CollapseInstanceIntoDocument(this, doc ? doc : GetMapDoc(false));
}

void TintNodeDescendants(CMapNode* node, Color tint)
{
	if (!node || IsOpaqueWhite(tint))
		return;
	CUtlVector<CMapNode*> descendants;
	node->CollectDescendants(&descendants, nullptr,
		MAPNODE_FILTER_SKIP_WORLDS | MAPNODE_FILTER_SKIP_INSTANCED | MAPNODE_FILTER_KIND_OF_CLASS,
		MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* descendant : descendants)
	{
		Color c;
		descendant->GetRenderColor(&c);
		descendant->SetRenderColor(Color(TintChannel(c.r(), tint.r()), TintChannel(c.g(), tint.g()),
			TintChannel(c.b(), tint.b()), TintChannel(c.a(), tint.a())));
	}
}

void CollectProxyNodes(CMapNode* node, CUtlVector<CMapNode*>* out, int32 flags)
{
	if (node && out)
		node->CollectDescendants(out, "CMapProxy", flags | MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
}

CMapNode* CollapseInstanceIntoDocument(CMapInstance* instance, CMapDoc* doc)
{
	CMapNode* target = instance ? instance->GetTargetNode(0) : nullptr;
	if (!target || !doc)
		return nullptr;

	CUtlVector<CMapNode*> sources;
	sources.AddToTail(target);
	CUtlVector<CMapNode*> clones;
	CMapDoc::CloneObjects(doc, sources, MAPDOC_CLONE_SELECTION_SETS, nullptr, instance, &clones);
	if (!clones.Count() || !clones[0])
		return nullptr;
	CMapNode* root = clones[0];
	// A target that is itself an instance showing that target again holds nothing but the repeat.
	if (root->IsInstance() && ShownContentsReach(static_cast<CMapInstance*>(root)->GetTargetNode(0), target))
	{
		doc->RemoveObject(root, 0);
		return nullptr;
	}
	root->SetCollapsedInstanceNodeID(instance->GetCopiedFromNodeID());

	// The copy goes where the instance showed the target: the whole subtree takes the instance's change of placement
	// as one rigid move in which turned nodes turn too (0x40); placing only the copy would carry its children along
	// without turning them. The copy's own placement is then the instance's exactly.
	matrix3x4_t instanceLocal, rootInverse, change;
	instance->GetLocalMatrix(instanceLocal);
	root->GetInverseLocalMatrix(rootInverse);
	ConcatMatrices3x4(instanceLocal, rootInverse, change);
	VMatrix placement;
	VMatrixFromMatrix3x4(change, placement);
	root->BeginTransform(1, 1);
	root->DoTransform(placement, 0x40);
	root->CMapNode::SetOrigin(instance->GetOrigin());
	root->CMapNode::SetAngles(instance->GetAngles());
	root->EndTransform();

	if (!IsOpaqueWhite(instance->GetTint()))
		TintNodeDescendants(root, instance->GetTint());

	// Proxies only preview what they stand for; the copy keeps what they stand for, not them.
	CUtlVector<CMapNode*> proxies;
	CollectProxyNodes(root, &proxies, MAPNODE_FILTER_KIND_OF_CLASS);
	for (CMapNode* proxy : proxies)
		doc->RemoveObject(proxy, 0);

	// A map that shows itself is shown once: a copied instance whose contents lead back to the target would copy
	// the target again at every later collapse, so it is left out. Every copy left then shows less than the one it
	// came from, and collapsing the copies ends.
	// Held by handle: removing one copy may take others below it along.
	CUtlVector<CMapNode*> found;
	root->CollectDescendants(&found, "CMapInstance", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	CUtlVector<DmElementHandle_t> copiedInstances;
	for (CMapNode* node : found)
		copiedInstances.AddToTail(node->GetHandle());
	for (DmElementHandle_t handle : copiedInstances)
	{
		auto* copied = g_pDataModel->GetElement<CMapInstance>(handle);
		if (!copied || !copied->IsDescendantOf(root) || !ShownContentsReach(copied->GetTargetNode(0), target))
			continue;
		Log_Warning(GetMapDocLogChannel(),
			"Collapsing instance '%s' (node %d): the copy '%s' of an instance in it would show the same contents again; "
			"it is left out.\n",
			instance->GetName(), instance->GetNodeID(), copied->GetName());
		doc->RemoveObject(copied, 0);
	}

	if (!root->IsKindOfMapClass("CMapGroup"))
	{
		CMapGroup* group = CreateMapGroup(doc->GetFileId(), nullptr, "mapdoclib/mapinstance", 579);
		if (group)
		{
			doc->AddObject(group, instance->GetParent());
			if (CHistory* history = GetActiveHistory())
				history->MarkCreated(group, 0);
			group->AddChild(root);
			root = group;
		}
	}

	// The copy is ordinary geometry now: no deformer reaches through its group.
	if (root->IsKindOfMapClass("CMapGroup"))
		static_cast<CMapGroup*>(root)->SetDeformationMode(MAPNODE_DEFORM_DISABLED);

	CUtlVector<CMapNode*> ownChildren;
	instance->GetChildren(&ownChildren);
	for (CMapNode* child : ownChildren)
		root->AddChild(child);

	if (CMapNode* parent = instance->GetParent())
	{
		if (root->GetParent() != parent)
			parent->AddChild(root);
	}

	if (instance->GetMapDoc(false) == doc)
		CMapNode::CopySelectionSetsAndVisibility(instance, root);

	if (instance->GetVisExclude())
	{
		CUtlVector<CMapNode*> descendants;
		root->CollectDescendants(&descendants, nullptr, MAPNODE_FILTER_SKIP_WORLDS, MAPNODE_ORDER_PARENT_FIRST);
		for (CMapNode* descendant : descendants)
			descendant->SetVisPreviewExcluded(true);
	}

	doc->RefreshNodeStateRecursive(root);

	// The target goes when nobody else shows it. An instance inside the contents it shows goes with them and does not
	// keep them; and a target that holds the new nodes (the instance stood inside it) stays.
	if (instance->GetInstanceKind() == MAPINSTANCE_KIND_ORDINARY && !root->IsDescendantOf(target))
	{
		CUtlVector<CMapNode*> targeting;
		CMapNode::GetTargetingNodes(target, &targeting);
		// One other instance that shows more than itself keeps the target: the walk that answers whether an instance
		// shows itself runs only until one is found, so a map shown by thousands does not walk up from each of them.
		bool shownByThis = false;
		bool shownByOthers = false;
		for (CMapNode* node : targeting)
		{
			if (node == instance)
				shownByThis = true;
			else if (!shownByOthers && (!node->IsInstance() || !static_cast<CMapInstance*>(node)->ShowsItself()))
				shownByOthers = true;
			if (shownByThis && shownByOthers)
				break;
		}
		if (shownByThis && !shownByOthers)
			doc->RemoveObject(target, MAPDOC_REMOVE_DEFAULT);
	}
	return root;
}
