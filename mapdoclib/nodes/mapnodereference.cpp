// A node's link to another node by reference id; the world binds the id to the node.
#include <mapdoclib/nodes/mapnodereference.h>

#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

// Keeps a link as a name and a reference id, next to the node currently bound to that id. Setting
// the id re-registers the link with the owner's world, while SetTargetNode takes the resolved
// node, checks its class, updates the target's referencer list and tells the owner. Copying takes
// only the name and the id, so a copy has to be given its own owner before it can register
// anywhere.
CMapNodeReference::CMapNodeReference(const CMapNodeReference& other)
	: m_Name(other.m_Name), m_nTargetReferenceID(other.m_nTargetReferenceID)
{
}

CMapNodeReference& CMapNodeReference::operator=(const CMapNodeReference& other)
{
	if (this != &other)
	{
		m_Name = other.m_Name;
		// Goes through the setter so that a reference already registered with a world is
		// registered again under the new id. Owner and target class stay as they were.
		SetTargetReferenceID(other.m_nTargetReferenceID);
	}
	return *this;
}

CMapNodeReference::~CMapNodeReference()
{
	if (m_pOwnerNode)
		m_pOwnerNode->UnregisterOwnedNodeReference(this);
}

IToolAttr_Table* CMapNodeReference::GetClassToolAttrTable() const
{
	return CDefaultToolAttrTableForStruct<CMapNodeReference>::Get();
}

void CMapNodeReference::GetInstanceAttributes(CUtlVector<IBaseToolAttr*>* pAttributes) const
{
	GetAttributeTable_CMapNodeReference(pAttributes);
}

void CMapNodeReference::GetAttributeTable(CUtlVector<IBaseToolAttr*>* pAttributes)
{
	GetAttributeTable_CMapNodeReference(pAttributes);
}

void CMapNodeReference::SetOwnerNode(CMapNode* node)
{
	// Registering appends to the owner's list without searching for duplicates, so setting the
	// same owner again must stop here.
	if (node == m_pOwnerNode)
		return;
	if (m_pOwnerNode)
		m_pOwnerNode->UnregisterOwnedNodeReference(this);
	m_pOwnerNode = node;
	if (m_pOwnerNode)
		m_pOwnerNode->RegisterOwnedNodeReference(this);
}

void CMapNodeReference::SetTargetReferenceID(uint64 id)
{
	if (id == m_nTargetReferenceID)
		return;
	CMapWorld* world = m_pOwnerNode ? m_pOwnerNode->GetWorldIncludingSelf() : nullptr;
	if (!world)
	{
		// Without a world only the id is stored. The owner registers its references once it joins
		// a world.
		m_nTargetReferenceID = id;
		return;
	}
	// Unregister while the old id is still set, since the world binds references by id.
	world->UnregisterNodeReference(this);
	m_nTargetReferenceID = id;
	world->RegisterNodeReference(this);
}

void CMapNodeReference::SetTargetClass(const CMapClassInfo* classInfo)
{
	// Null means the root node class. A target that is already bound is not checked again.
	m_pTargetClass = classInfo ? classInfo : &GetMapNodeRootClassInfo();
}

void CMapNodeReference::SetTargetNode(CMapWorld* /*world*/, CMapNode* node)
{
	if (node && m_pTargetClass)
	{
		const CMapClassInfo* display = node->GetMapClassInfoForDisplay();
		const int index = display ? CMapNodeFactory::FindClassIndex(display->GetClassToken()) : -1;
		const CMapClassInfo* found =
			(index >= 0 && index < CMapNodeFactory::GetClassCount()) ? CMapNodeFactory::GetClass(index) : nullptr;
		// A node of an unregistered or unrelated class is treated as null, which also drops the
		// previous target. A class token with hash 0 rejects every node.
		if (!found || m_pTargetClass->GetClassToken().GetHashCode() == 0 ||
			!found->IsKindOf(m_pTargetClass->GetClassToken()))
			node = nullptr;
	}
	// Compared after the class check: a rejected node on an unbound reference changes nothing and
	// sends no notice. It also keeps AddReferencer, which does not search, from listing this
	// reference twice.
	if (node == m_pTargetNode)
		return;
	if (m_pTargetNode)
		m_pTargetNode->RemoveReferencer(this);
	m_pTargetNode = node;
	if (m_pTargetNode)
		m_pTargetNode->AddReferencer(this);
	if (m_pOwnerNode)
		m_pOwnerNode->OnNodeReferenceTargetChanged(this);
}

// Called by the target's NotifyDependents when the node itself changed but the binding did not.
void CMapNodeReference::NotifyOwner()
{
	if (m_pOwnerNode)
		m_pOwnerNode->OnNodeReferenceTargetChanged(this);
}

int CMapNodeReference::GetTargetNodeID() const
{
	return m_pTargetNode ? m_pTargetNode->GetNodeID() : 0;
}

void CMapNodeReference::SetTargetNodeID(int nodeId)
{
	CMapWorld* world = m_pOwnerNode ? m_pOwnerNode->GetWorldIncludingSelf() : nullptr;
	if (!world)
		return;
	CMapNode* node = world->FindNodeByNodeID(nodeId);
	// An id that matches no node clears the link by setting reference id 0.
	SetTargetReferenceID(node ? node->GetReferenceID() : 0);
}

namespace
{
const char* GetReferenceName(CMapNodeReference* reference)
{
	return reference->GetName();
}
void SetReferenceName(CMapNodeReference* reference, const char* name)
{
	reference->SetName(name);
}
uint64 GetReferenceTargetId(CMapNodeReference* reference)
{
	return reference->GetTargetReferenceID();
}
void SetReferenceTargetId(CMapNodeReference* reference, uint64 id)
{
	reference->SetTargetReferenceID(id);
}
int GetReferenceTargetNodeId(CMapNodeReference* reference)
{
	return reference->GetTargetNodeID();
}
void SetReferenceTargetNodeId(CMapNodeReference* reference, int id)
{
	reference->SetTargetNodeID(id);
}

constexpr const char kOwner[] = "CMapNodeReference";
constexpr const char kHelpContext[] = "dravik_embedded_properties";
} // namespace

void GetAttributeTable_CMapNodeReference(CUtlVector<IBaseToolAttr*>* pAttributes)
{
	static CConcreteToolAttrGetSet<CUtlString, CMapNodeReference> s_Name("referenceName", &GetReferenceName,
		&SetReferenceName);
	static CConcreteToolAttrGetSet<uint64, CMapNodeReference> s_TargetId("targetReferenceID", &GetReferenceTargetId,
		&SetReferenceTargetId);
	static CConcreteToolAttrGetSet<int, CMapNodeReference> s_TargetNodeId("targetNodeID", &GetReferenceTargetNodeId,
		&SetReferenceTargetNodeId);
	// The static initializer runs the setup once, so later calls do not append the metadata again.
	static const bool s_bSetUp = [] {
		s_Name.SetNames("referenceName", kOwner, kHelpContext);
		s_Name.m_bSuppressed = true;
		s_TargetId.SetNames("targetReferenceID", kOwner, kHelpContext);
		s_TargetId.m_bSuppressed = true;
		s_TargetNodeId.SetNames("targetNodeID", kOwner, kHelpContext);
		s_TargetNodeId.m_DisplayName = "Source Node";
		s_TargetNodeId.AppendMetadataValue("serialization_disabled", true);
		s_TargetNodeId.AppendMetadataValue("editor", "DravikObjectPicker()");
		s_TargetNodeId.m_nAutoExpand = 1;
		return true;
	}();
	(void)s_bSetUp;
	// The list receives pointers to function statics shared by all references, so the caller must
	// not delete them.
	pAttributes->AddToTail(&s_Name);
	pAttributes->AddToTail(&s_TargetId);
	pAttributes->AddToTail(&s_TargetNodeId);
}
