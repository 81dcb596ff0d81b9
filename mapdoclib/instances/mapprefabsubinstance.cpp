// The prefab sub-instance: one node of a prefab's loaded map, shown at the sub-instance's place.
#include <mapdoclib/instances/mapprefabsubinstance.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>

// Ties an instance to one node of a prefab's loaded map by two stored values, the prefab's handle
// and the node's ID. Changing either through its setter stores it and then looks the node up
// again, so the link follows the pair. The link itself is derived: it is dropped when the pair
// finds no node, before a save and at destruction. For ID paths the sub-instance is named by its
// owner node and two further IDs.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapPrefabSubInstance, CMapPrefabSubInstance, CMapInstance, 0)

CMapNode* CMapPrefabSubInstance::CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile,
	int creatingLine)
{
	return CreateMapNodeOfType<CMapPrefabSubInstance>(file, name ? name : "", creatingFile, creatingLine);
}

const CMapClassInfo& CMapPrefabSubInstance::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapPrefabSubInstance", "CMapInstance", &CMapPrefabSubInstance::CreateNode);
	return s_Info;
}

static CMapClassRegistration s_MapPrefabSubInstanceRegistration(&CMapPrefabSubInstance::GetClassInfo);

bool CMapPrefabSubInstance::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapPrefabSubInstance") == 0
		? true
		: CMapInstance::IsKindOfMapClassByName(className);
}

void CMapPrefabSubInstance::OnConstruction()
{
	CMapInstance::OnConstruction();
	// The attributes are bound to the members, so a SetValue by attribute name is what
	// GetTargetPrefab and RefreshTarget read afterwards.
	if (CDmAttribute* prefab = AddExternalAttribute("targetPrefab", AT_ELEMENT, &m_hTargetPrefab))
	{
		prefab->SetElementTypeSymbol(CMapPrefab::GetStaticTypeSymbol());
		// With FATTRIB_NEVERCOPY set, CopyFrom writes the prefab handle itself.
		prefab->AddFlag(FATTRIB_USERDEFINED | FATTRIB_NEVERCOPY);
	}
	if (CDmAttribute* id = AddExternalAttribute("targetNodeID", AT_INT, &m_nTargetNodeID))
		id->AddFlag(FATTRIB_USERDEFINED);
	m_hTargetPrefab = DMELEMENT_HANDLE_INVALID;
	// -1 lies outside the range RefreshTarget accepts, so a new sub-instance has no target until
	// an ID is set.
	m_nTargetNodeID = -1;
}

void CMapPrefabSubInstance::OnDestruction()
{
	// The link goes first, while the base part of the instance is still intact.
	LinkTargetNode(nullptr);
	CMapInstance::OnDestruction();
}

CMapPrefab* CMapPrefabSubInstance::GetTargetPrefab() const
{
	return g_pDataModel->GetElement<CMapPrefab>(m_hTargetPrefab);
}

void CMapPrefabSubInstance::SetTargetPrefab(CMapPrefab* prefab)
{
	// No prefab where none is named is no change either: the target linked meanwhile stays.
	if (prefab == GetTargetPrefab())
		return;
	CDmElement::SetValue<DmElementHandle_t>("targetPrefab", prefab ? prefab->GetHandle() : DMELEMENT_HANDLE_INVALID);
	RefreshTarget();
}

void CMapPrefabSubInstance::SetTargetNodeID(int32 id)
{
	// An unchanged ID returns before the lookup; to find the node again after the prefab's map has
	// changed, call RefreshTarget.
	if (id == m_nTargetNodeID)
		return;
	CDmElement::SetValue<int>("targetNodeID", id);
	RefreshTarget();
}

void CMapPrefabSubInstance::RefreshTarget()
{
	CMapPrefab* prefab = GetTargetPrefab();
	// IDs 0, -1 and 2147483647 are refused before the world is asked for. A prefab without a
	// loaded world takes the same way out and loses the link.
	CMapWorld* world = prefab && m_nTargetNodeID >= 1 && m_nTargetNodeID <= 2147483646 ? prefab->GetTargetWorld()
																							: nullptr;
	if (CMapNode* node = world ? world->FindNodeByNodeID(m_nTargetNodeID) : nullptr)
		SetTarget(node, false);
	else
		LinkTargetNode(nullptr);
}

void CMapPrefabSubInstance::CopyFrom(CMapNode* other, int32 flags)
{
	if (other && other != this && other->IsKindOfMapClass("CMapPrefabSubInstance"))
	{
		auto* source = static_cast<CMapPrefabSubInstance*>(other);
		// The values are written directly rather than through the setters, so no lookup runs
		// between the two writes with a new prefab and an old ID.
		CDmElement::SetValue<DmElementHandle_t>("targetPrefab", source->m_hTargetPrefab);
		CDmElement::SetValue<int>("targetNodeID", source->m_nTargetNodeID);
	}
	CMapInstance::CopyFrom(other, flags);
}

void CMapPrefabSubInstance::PreSaveToFile()
{
	CMapInstance::PreSaveToFile();
	// Only the link is cut; the prefab handle and node ID keep their values, so RefreshTarget can
	// find the node again.
	LinkTargetNode(nullptr);
}

void CMapPrefabSubInstance::GetNodeIDPath(const CMapInstancePath& instancePath, CMapNodeIdPath* out) const
{
	if (!m_pOwnerNode || !out)
		return;
	// The owner contributes its whole path here, and without an owner nothing is added.
	// AppendNodeIdPath instead adds the owner's bare ID, or -1 without one, so it appends exactly
	// three entries: owner 12 with IDs 3 and 4 gives 12, 3, 4.
	m_pOwnerNode->GetNodeIDPath(instancePath, out);
	out->AddToTail(m_nPathId1);
	out->AddToTail(m_nPathId2);
}

void CMapPrefabSubInstance::AppendNodeIdPath(CMapNodeIdPath* path) const
{
	if (!path)
		return;
	path->AddToTail(m_pOwnerNode ? m_pOwnerNode->GetNodeID() : -1);
	path->AddToTail(m_nPathId1);
	path->AddToTail(m_nPathId2);
}

CMapDoc* CMapPrefabSubInstance::GetMapDocForScope() const
{
	if (CMapPrefab* prefab = GetTargetPrefab())
		return prefab->GetMapDoc(false);
	return GetMapDoc(false);
}
