// The map root element and the stored cameras: element classes whose attributes live in members, made with their
// default sub-elements outside file reading, repaired after a load.
#include <mapdoclib/document/maprootelement.h>

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapfileevents.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/meshsnapshots.h>
#include <mapdoclib/entities/modelhelper.h>
#include <mapdoclib/instances/mapvariableset.h>
#include <mapdoclib/nodes/mapnode.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapRootElement, CMapRootElement, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CStoredCamera, CStoredCamera, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CStoredCameras, CStoredCameras, CDmElement, 0)

namespace
{
MapRootHistoryHooks_t& HistoryHooks()
{
	static MapRootHistoryHooks_t s_Hooks;
	return s_Hooks;
}

// The owned sub-elements, in declaration order; the first three are repaired after a load.
struct OwnedElementRow_t
{
	const char* m_pAttribute;
	const char* m_pType;
	DmElementHandle_t CMapRootElement::*m_pMember;
	bool m_bRepairedAfterLoad;
};
const OwnedElementRow_t s_OwnedElements[] = {
	{"defaultcamera", "CStoredCamera", &CMapRootElement::m_hDefaultCamera, true},
	{"3dcameras", "CStoredCameras", &CMapRootElement::m_h3DCameras, false},
	{"world", "CMapWorld", &CMapRootElement::m_hWorld, false},
	{"visbility", "CVisibilityMgr", &CMapRootElement::m_hVisibility, true},
	{"mapVariables", "CMapVariableSet", &CMapRootElement::m_hMapVariables, true},
	{"rootSelectionSet", "CMapSelectionSet", &CMapRootElement::m_hRootSelectionSet, false},
};
// The repair order after a load.
const char* const s_RepairOrder[] = {"defaultcamera", "mapVariables", "visbility"};

const OwnedElementRow_t* FindOwnedRow(const char* attribute)
{
	for (const OwnedElementRow_t& row : s_OwnedElements)
	{
		if (std::strcmp(row.m_pAttribute, attribute) == 0)
			return &row;
	}
	return nullptr;
}

// A vertex-paint user is a draw call whose extra vertex data carries the paint's blend field.
class CVertexPaintFieldQuery final : public IMeshSnapshotMaterialQuery
{
public:
	explicit CVertexPaintFieldQuery(CModelHelper* helper) : m_pHelper(helper) {}
	bool HasMaterialParameter(CBaseHelper* /*helper*/, int32 mesh, int32 drawCall, const char* parameter) override
	{
		return m_pHelper->HasExtraVertexField(mesh, drawCall, parameter);
	}

private:
	CModelHelper* m_pHelper;
};

// Typed element attributes accept only elements of their class (once the class has an element factory: until then
// its elements are plain ones carrying the type name).
void TypeAttribute(CDmAttribute* attribute, const char* typeName)
{
	if (attribute && g_pDataModel && g_pDataModel->HasElementFactory(typeName))
		attribute->SetElementTypeSymbol(g_pDataModel->GetSymbol(typeName));
}
} // namespace

MapRootHistoryHooks_t SetMapRootHistoryHooks(const MapRootHistoryHooks_t& hooks)
{
	const MapRootHistoryHooks_t previous = HistoryHooks();
	HistoryHooks() = hooks;
	return previous;
}

void CStoredCamera::OnConstruction()
{
	m_vPosition = Vector(0.0f, -1000.0f, 1000.0f);
	m_vLookAt = Vector(0.0f, 0.0f, 0.0f);
	AddExternalAttribute("position", AT_VECTOR3, &m_vPosition);
	AddExternalAttribute("lookat", AT_VECTOR3, &m_vLookAt);
}

void CStoredCameras::OnConstruction()
{
	m_nActiveCamera = -1;
	AddExternalAttribute("activecamera", AT_INT, &m_nActiveCamera);
	TypeAttribute(AddExternalAttribute("cameras", AT_ELEMENT_ARRAY, &m_Cameras), "CStoredCamera");
}

void CMapRootElement::OnConstruction()
{
	AddExternalAttribute("isprefab", AT_BOOL, &m_bIsPrefab);
	AddExternalAttribute("editorbuild", AT_INT, &m_nEditorBuild);
	AddExternalAttribute("editorversion", AT_INT, &m_nEditorVersion);
	AddExternalAttribute("itemFile", AT_STRING, &m_ItemFile);
	for (int i = 0; i < static_cast<int>(sizeof(s_OwnedElements) / sizeof(s_OwnedElements[0])); ++i)
	{
		const OwnedElementRow_t& row = s_OwnedElements[i];
		CDmAttribute* attribute = AddExternalAttribute(row.m_pAttribute, AT_ELEMENT, &(this->*row.m_pMember));
		if (!attribute)
			continue;
		attribute->AddFlag(FATTRIB_MUSTCOPY);
		TypeAttribute(attribute, row.m_pType);
		// While a file is read the attribute takes the file's value.
		if (!g_pDataModel->IsUnserializing())
		{
			m_ConstructedDefaults[i] = g_pDataModel->CreateElement(row.m_pType, nullptr, GetFileId());
			attribute->SetValue(m_ConstructedDefaults[i]);
		}
	}
	TypeAttribute(AddExternalAttribute("m_ReferencedMeshSnapshots", AT_ELEMENT_ARRAY, &m_ReferencedMeshSnapshots),
		"CDmeReferencedMeshSnapshot");
	AddExternalAttribute("m_bIsCordoning", AT_BOOL, &m_bIsCordoning);
	AddExternalAttribute("m_bCordonsVisible", AT_BOOL, &m_bCordonsVisible);
	TypeAttribute(AddExternalAttribute("nodeInstanceData", AT_ELEMENT_ARRAY, &m_NodeInstanceData),
		"CDmeNodeInstanceData");

	m_pOwnerReference = nullptr;
	const MapRootHistoryHooks_t& hooks = HistoryHooks();
	if (hooks.m_pfnCreate)
	{
		const int depth = GetEditorOptions().m_nUndoLevels;
		m_pPrimaryHistory = hooks.m_pfnCreate(depth);
		m_pPartnerHistory = hooks.m_pfnCreate(depth);
		if (hooks.m_pfnPartner && m_pPrimaryHistory && m_pPartnerHistory)
			hooks.m_pfnPartner(m_pPrimaryHistory, m_pPartnerHistory);
	}
}

void CMapRootElement::OnDestruction()
{
	if (CToolEventDispatcher* dispatcher = GetMapFileEventDispatcher())
	{
		EventMapRootElementDestroyed_t event;
		event.m_pRootElement = this;
		dispatcher->DispatchEvent(&event);
	}
	ReleaseHistories();
}

void CMapRootElement::ReleaseHistories()
{
	const MapRootHistoryHooks_t& hooks = HistoryHooks();
	if (hooks.m_pfnDestroy)
	{
		if (m_pPrimaryHistory)
			hooks.m_pfnDestroy(m_pPrimaryHistory);
		if (m_pPartnerHistory)
			hooks.m_pfnDestroy(m_pPartnerHistory);
	}
	m_pPrimaryHistory = nullptr;
	m_pPartnerHistory = nullptr;
}

void CMapRootElement::DestroyReplacedDefaults()
{
	for (int i = 0; i < static_cast<int>(sizeof(s_OwnedElements) / sizeof(s_OwnedElements[0])); ++i)
	{
		const DmElementHandle_t made = m_ConstructedDefaults[i];
		m_ConstructedDefaults[i] = DMELEMENT_HANDLE_INVALID;
		if (made != DMELEMENT_HANDLE_INVALID && made != this->*s_OwnedElements[i].m_pMember &&
			g_pDataModel->GetElement(made))
			g_pDataModel->DestroyElement(made);
	}
}

void CMapRootElement::UpdateVertexPaintUsers(CMapRootElement* root, CModelHelper* helper, IMeshSnapshotModel* model,
	bool updateExisting)
{
	if (!root || !helper)
		return;
	CVertexPaintFieldQuery fields(helper);
	RegisterMeshSnapshotUsers(root, helper, model, updateExisting, &fields);
}

void CMapRootElement::RemoveVertexPaintUser(CMapRootElement* root, const CModelHelper* helper)
{
	if (root)
		UnregisterMeshSnapshotUser(root, helper);
}

CDmElement* CMapRootElement::GetElementOf(const char* attributeName) const
{
	const CDmAttribute* attribute = FindAttribute(attributeName);
	if (!attribute || attribute->GetType() != AT_ELEMENT)
		return nullptr;
	return g_pDataModel->GetElement(attribute->GetValue<DmElementHandle_t>());
}

CDmElement* CMapRootElement::GetWorldElement() const
{
	return GetElementOf("world");
}

void CMapRootElement::PostLoad()
{
	ReportMapLoadProgress(4, 0.0f);
	for (const char* name : s_RepairOrder)
	{
		const OwnedElementRow_t* row = FindOwnedRow(name);
		CDmAttribute* attribute = FindAttribute(name);
		if (!row || !attribute || attribute->GetType() != AT_ELEMENT || GetElementOf(name))
			continue;
		const DmElementHandle_t created = g_pDataModel->CreateElement(row->m_pType, name, GetFileId());
		CDmElement* element = g_pDataModel->GetElement(created);
		// The attribute stays empty when the made element is not of its class.
		const CUtlSymbolLarge type = attribute->GetElementTypeSymbol();
		if (element && (!type.IsValid() || element->IsA(type)))
			attribute->SetValue(created);
		else if (created != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(created);
	}
	CMapNode* world = dynamic_cast<CMapNode*>(GetWorldElement());
	if (world)
		world->PostLoadFromFile();
	// The parsed variable types live only in memory; once they follow the stored texts again, every bound key takes
	// its variable's value (or its active choice's).
	if (CMapVariableSet* variables = GetMapVariableSet(this))
	{
		variables->RebuildTypeCache();
		variables->ApplyAllVariablesToNodes(world);
	}
	if (CMapNode* visibility = dynamic_cast<CMapNode*>(GetElementOf("visbility")))
		visibility->PostLoadFromFile();
	// The stored sets' saved contents become live sets once the nodes they name are in place.
	if (CMapSelectionSet* sets = GetRootSelectionSet())
		sets->InstantiateStoredData();
}
