// The group proxy: stands for one child of a target group of its world, kept by the group's reference id so that it
// survives renumbering (old files named it by node id, converted on registration).
#include <mapdoclib/tiles/mapgroupproxy.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>

#include <cstdio>

// Looks the target group up anew on each call, by stored reference id or, while that id is 0, by
// the old node-id attribute. Registration turns the old attribute into a reference id, and
// remapping moves the id to the group that took the old one's place. Setting or remapping the
// target writes the id first and refreshes the preview after it. The property field at the end
// shows the same target to the editor as a node id.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGroupProxy, CMapGroupProxy, CMapProxy, 0)

namespace
{
// The name of the old node-id target, not bound to a member.
constexpr const char* kGroupProxyOldTargetAttribute = "targetGroupNodeID";

// Null, or a node that is not a group, gives null, so a lookup result can be passed straight in.
CMapGroup* AsGroup(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapGroup") ? static_cast<CMapGroup*>(node) : nullptr;
}

// Expects out to point to an int32. A proxy without a resolvable group still succeeds and writes
// -1, the field's default; false means a wrong node or a null pointer.
bool GetTargetGroupField(CMapNode* node, void* out)
{
	if (!node || !node->IsKindOfMapClass("CMapGroupProxy") || !out)
		return false;
	CMapGroup* group = static_cast<CMapGroupProxy*>(node)->GetTargetGroup();
	*static_cast<int32*>(out) = group ? group->GetNodeID() : -1;
	return true;
}

// The value is an int32 node id. SetTargetGroupByNodeId returns true even when it changes nothing,
// so false here means a wrong node or a null pointer.
bool SetTargetGroupField(CMapNode* node, const void* value)
{
	if (!node || !node->IsKindOfMapClass("CMapGroupProxy") || !value)
		return false;
	return static_cast<CMapGroupProxy*>(node)->SetTargetGroupByNodeId(*static_cast<const int32*>(value));
}
} // namespace

const CMapClassInfo& CMapGroupProxy::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapGroupProxy", "CMapProxy", &CreateMapNodeOfType<CMapGroupProxy>);
	// A second static, so that the display name is set once, after s_Info exists.
	static const bool s_bNamed = (s_Info.SetDisplayName("Group Proxy"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapGroupProxyRegistration(&CMapGroupProxy::GetClassInfo);

bool CMapGroupProxy::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapGroupProxy") == 0 || Z_stricmp_fast(className, "CMapProxy") == 0);
}

void CMapGroupProxy::OnConstruction()
{
	CMapProxy::OnConstruction();
	// 0 means that no reference id is set, which sends GetTargetGroup and RegisterRenderables to
	// the old attribute.
	m_nTargetGroupReferenceID = 0;
	AddExternalAttribute("targetGroupReferenceID", AT_UINT64, &m_nTargetGroupReferenceID);
}

CMapGroup* CMapGroupProxy::GetTargetGroup() const
{
	CMapWorld* world = GetWorld();
	if (!world)
		return nullptr;
	CMapNode* node = nullptr;
	// A nonzero reference id decides alone: if its node is gone the target is null, with no
	// fallback to the old attribute.
	if (m_nTargetGroupReferenceID != 0)
		node = world->FindNodeByReferenceID(m_nTargetGroupReferenceID);
	else if (CDmElement::HasAttribute(kGroupProxyOldTargetAttribute, AT_INT))
		node = world->FindNodeByNodeID(GetValue<int32>(kGroupProxyOldTargetAttribute));
	return AsGroup(node);
}

// An id that names no node leaves the target as it was and still returns true.
bool CMapGroupProxy::SetTargetGroupByNodeId(int32 nodeId)
{
	CMapWorld* world = GetWorld();
	CMapNode* node = world ? world->FindNodeByNodeID(nodeId) : nullptr;
	if (!node)
		return true;
	const uint64 reference = node->GetReferenceID();
	if (reference == m_nTargetGroupReferenceID)
		return true;
	// A reference id that does not lead back to a group is refused, and the current target stays.
	if (reference != 0 && !AsGroup(world->FindNodeByReferenceID(reference)))
		return true;
	SetValue("targetGroupReferenceID", reference);
	// The preview still shows the old target, so it goes before the update.
	RemovePreview();
	UpdatePreview(true);
	return true;
}

// Fills two parallel lists: weights[i] belongs to nodes[i]. Weights are optional; without a node
// list nothing is collected.
void CMapGroupProxy::GetCandidates(CUtlVector<CMapNode*>* nodes, CUtlVector<float>* weights)
{
	if (nodes)
		nodes->RemoveAll();
	CMapGroup* group = GetTargetGroup();
	if (!nodes || !group)
		return;
	group->GetChildren(nodes);
	// A proxy never picks the branch that holds it.
	for (int32 i = nodes->Count() - 1; i >= 0; --i)
	{
		CMapNode* child = (*nodes)[i];
		// Removing entry i shifts only the entries behind it, which this backwards walk has
		// already checked.
		if (!child || child == this || IsDescendantOf(child))
			nodes->Remove(i);
	}
	if (!weights)
		return;
	weights->RemoveAll();
	// Runs after the filtering so that the indices match. Children that are not weighted groups
	// count as 1.
	for (CMapNode* child : *nodes)
	{
		weights->AddToTail(child->IsKindOfMapClass("CMapWeightedGroup")
				? static_cast<CMapWeightedGroup*>(child)->GetProbability()
				: 1.0f);
	}
}

void CMapGroupProxy::RemapNodeReferences(int32 mode, const MapNodeIdMap_t* nodeIdMap,
	const MapNodeReferenceIdMap_t* referenceMap)
{
	CMapProxy::RemapNodeReferences(mode, nodeIdMap, referenceMap);
	if (!referenceMap)
		return;
	// The map is keyed by the old reference id. A target that was not part of the remapped set is
	// not found and stays as it is.
	const int index = referenceMap->Find(m_nTargetGroupReferenceID);
	if (index < 0)
		return;
	CMapGroup* group = AsGroup(referenceMap->Element(index));
	if (!group)
		return;
	if (group->GetReferenceID() != m_nTargetGroupReferenceID)
	{
		SetValue("targetGroupReferenceID", group->GetReferenceID());
		RemovePreview();
	}
	UpdatePreview(true);
}

void CMapGroupProxy::RegisterRenderables(CMapDoc* doc)
{
	CMapProxy::RegisterRenderables(doc);
	if (m_nTargetGroupReferenceID != 0 || !CDmElement::HasAttribute(kGroupProxyOldTargetAttribute, AT_INT))
		return;
	CMapWorld* world = GetWorld();
	CMapNode* node = world ? world->FindNodeByNodeID(GetValue<int32>(kGroupProxyOldTargetAttribute)) : nullptr;
	// The old attribute is kept when its node is not found, so a later registration can try again.
	if (!node)
		return;
	SetValue("targetGroupReferenceID", node->GetReferenceID());
	RemoveAttribute(kGroupProxyOldTargetAttribute);
}

void CMapGroupProxy::CopyFrom(CMapNode* other, int32 flags)
{
	if (other && other != this && other->IsKindOfMapClass("CMapGroupProxy"))
		SetValue("targetGroupReferenceID", static_cast<CMapGroupProxy*>(other)->m_nTargetGroupReferenceID);
	CMapProxy::CopyFrom(other, flags);
}

// Compares the resolved groups, so a proxy still on the old attribute can match a converted one,
// and two proxies without a target match as well.
bool CMapGroupProxy::CanMergeWith(CMapNode* other) const
{
	if (!other || !other->IsKindOfMapClass("CMapGroupProxy"))
		return false;
	return GetTargetGroup() == static_cast<CMapGroupProxy*>(other)->GetTargetGroup();
}

// The text lives in a buffer of this node: the next call overwrites it, and a longer description
// is cut to the buffer's size.
const char* CMapGroupProxy::GetDescription() const
{
	CUtlString text;
	FormatDescription("Group Proxy", &text);
	std::snprintf(m_szGroupDescription, sizeof(m_szGroupDescription), "%s", text.Get());
	return m_szGroupDescription;
}

const MapNodeExtraAttributeList_t* CMapGroupProxy::GetExtraAttributeList() const
{
	static const MapNodePropertyDescriptor_t s_Field = [] {
		MapNodePropertyDescriptor_t d;
		d.m_pszName = "TargetGroup";
		d.m_EditorInfo.m_nVariableType = 30;
		d.m_EditorInfo.m_DisplayName = "TargetGroup";
		d.m_EditorInfo.m_EditorParam = "CMapGroup";
		d.m_pszDefault = "-1";
		d.m_pfnGet = &GetTargetGroupField;
		d.m_pfnSet = &SetTargetGroupField;
		return d;
	}();
	static const MapNodeExtraAttributeList_t s_Own{&s_Field, 1, nullptr};
	// Chains the lists: the base proxy's fields come first and link to s_Own. The statics point at
	// one another, so the field must be built before s_Own.
	static const MapNodeExtraAttributeList_t s_List{
		GetProxyFieldList()->m_pDescriptors, GetProxyFieldList()->m_nCount, &s_Own};
	return &s_List;
}
