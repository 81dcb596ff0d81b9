// The tile mesh group: rebuilds tile meshes from its mesh children, the tile-set maps of its tile objects and the
// face data tagged with each mesh's node id, then leaves the world set-up to remove it.
#include <mapdoclib/tiles/maptilemeshgroup.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <plinth0/strtools_text.h>

#include <cstring>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTileMeshGroup, CMapTileMeshGroup, CMapGroup, 0)

const CMapClassInfo& CMapTileMeshGroup::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapTileMeshGroup", "CMapGroup", &CreateTileMeshGroupNode);
	return s_Info;
}

static CMapClassRegistration s_MapTileMeshGroupRegistration(&CMapTileMeshGroup::GetClassInfo);

CMapNode* CreateTileMeshGroupNode(DmFileHandle_t file, const char* elementName, const char* fileName, int line)
{
	CMapNode* node =
		CreateMapNodeElement(CMapTileMeshGroup::GetStaticTypeSymbol(), elementName, file, fileName, line);
	return node && node->IsMapClass("CMapTileMeshGroup") ? node : nullptr;
}

bool CMapTileMeshGroup::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapTileMeshGroup") == 0 || Z_stricmp_fast(className, "CMapGroup") == 0);
}

CMapTileMeshGroup::~CMapTileMeshGroup() = default;

void CMapTileMeshGroup::OnConstruction()
{
	ConstructGroup();
	CDmAttribute* data = AddExternalAttribute("tileMeshData", AT_ELEMENT_ARRAY, &m_TileMeshData);
	if (data && g_pDataModel->HasElementFactory("CDmeTileMesh"))
		data->SetElementTypeSymbol(g_pDataModel->GetSymbol("CDmeTileMesh"));
}

int32 ReadTileMeshNodeId(const CDmElement* element)
{
	const CDmAttribute* attribute = element ? element->FindAttribute("meshNodeId") : nullptr;
	// The typed read converts numbers and reports any other type, reading it as 0.
	return attribute ? attribute->GetValue<int>() : -1;
}

void CMapTileMeshGroup::OnAddedToWorld(CMapWorld* world)
{
	CMapGroup::OnAddedToWorld(world);
	CMapDoc* doc = world ? world->GetMapDoc(true) : nullptr;
	if (!doc)
		return;

	CUtlVector<CMapNode*> children;
	GetChildren(&children);

	// Slot i of the new tile meshes takes the map of the last tile object with index i. An index no tile mesh can
	// hold is damaged stored data: that tile object is left out rather than sizing the table by it.
	int32 maxIndex = 0;
	for (CMapNode* child : children)
	{
		if (child && child->IsKindOfMapClass("CMapTileObject"))
		{
			const int32 index = static_cast<CMapTileObject*>(child)->GetTileSetMapIndex();
			if (index >= kTileMeshMaxSlots)
			{
				Log_Warning(GetMapDocLogChannel(),
					"Tile mesh group '%s': a tile object with the unusable slot %d is skipped\n", GetName(), index);
				continue;
			}
			if (index > maxIndex)
				maxIndex = index;
		}
	}
	CUtlVector<CMapTileObject*> slots;
	slots.SetCount(maxIndex + 1);
	for (int i = 0; i < slots.Count(); ++i)
		slots[i] = nullptr;
	for (CMapNode* child : children)
	{
		if (child && child->IsKindOfMapClass("CMapTileObject"))
		{
			auto* tileObject = static_cast<CMapTileObject*>(child);
			const int32 index = tileObject->GetTileSetMapIndex();
			if (index >= 0 && index < slots.Count())
				slots[index] = tileObject;
		}
	}

	for (CMapNode* child : children)
	{
		if (!child || !child->IsKindOfMapClass("CMapMesh"))
			continue;
		auto* source = static_cast<CMapMesh*>(child);
		CMapNode* created = CreateTileMeshNode(doc->GetFileId(), "", __FILE__, __LINE__);
		if (!created)
			continue;
		auto* tileMesh = static_cast<CMapTileMesh*>(created);
		// Joining the world binds the new mesh to the document's tile-set map manager, which the slots need.
		doc->AddObject(tileMesh, GetParent());
		tileMesh->SetOrigin(source->GetOriginValue());
		tileMesh->SetAngles(source->GetAnglesValue());
		for (int i = 0; i < slots.Count(); ++i)
		{
			if (slots[i])
				tileMesh->SetTileSetMap(i, slots[i]->GetTargetMapPath());
		}
		tileMesh->CopyMeshAndRefreshTiles(source->GetMesh());
		for (DmElementHandle_t handle : m_TileMeshData)
		{
			CDmElement* element = handle != DMELEMENT_HANDLE_INVALID ? g_pDataModel->GetElement(handle) : nullptr;
			if (!element || std::strcmp(element->GetTypeString(), "CDmeTileMesh") != 0)
				continue;
			if (ReadTileMeshNodeId(element) == source->GetNodeID())
				tileMesh->ApplyTileMeshData(reinterpret_cast<CDmeTileMesh*>(element));
		}
	}
}
