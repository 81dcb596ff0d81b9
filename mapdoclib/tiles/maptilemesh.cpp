// The tile mesh node: class identity, construction and destruction, its element attributes, the "Tint Color" tool
// attribute, the property-panel list of its slots and height scale, and the small answers of the node.
#include <mapdoclib/tiles/maptilemesh.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <cstdio>
#include <utility>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTileMesh, CMapTileMesh, CMapMesh, 0)

namespace
{
// Checked cast: null and nodes of other classes give null, so the property callbacks below can
// take whatever node they are handed.
CMapTileMesh* AsTileMesh(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapTileMesh") ? static_cast<CMapTileMesh*>(node) : nullptr;
}

CMapMesh* AsMesh(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapMesh") ? static_cast<CMapMesh*>(node) : nullptr;
}

// The callbacks pass values untyped. The pointer must lead to the type this field uses, a bool
// here, a float for the height scale and a CUtlString for the files. On false, out has not been
// written.
bool GetNotAVisContributor(CMapNode* node, void* out)
{
	CMapMesh* mesh = AsMesh(node);
	if (!mesh || !out)
		return false;
	*static_cast<bool*>(out) = mesh->GetVisExclude();
	return true;
}

bool SetNotAVisContributor(CMapNode* node, const void* value)
{
	CMapMesh* mesh = AsMesh(node);
	if (!mesh || !value)
		return false;
	mesh->SetVisPreviewExcluded(*static_cast<const bool*>(value));
	return true;
}

bool GetTileHeightScaleField(CMapNode* node, void* out)
{
	CMapTileMesh* mesh = AsTileMesh(node);
	if (!mesh || !out)
		return false;
	*static_cast<float*>(out) = mesh->GetTileHeightScale();
	return true;
}

// Goes through SetTileHeightScale so that the faces are refitted. It returns true even when the
// scale was already the same, since the value was accepted.
bool SetTileHeightScaleField(CMapNode* node, const void* value)
{
	CMapTileMesh* mesh = AsTileMesh(node);
	if (!mesh || !value)
		return false;
	mesh->SetTileHeightScale(*static_cast<const float*>(value));
	return true;
}

// The file field of slot Slot: the loaded tile object's map path.
template <int Slot>
bool GetTileMeshFileField(CMapNode* node, void* out)
{
	CMapTileMesh* mesh = AsTileMesh(node);
	// The panel offers a fixed number of file fields, while a mesh may have fewer slots. Testing
	// the count first keeps the spare fields from reading past the handle list; they simply answer
	// false.
	if (!mesh || !out || Slot >= mesh->GetTileSetMapHandleCount() || !mesh->GetTileSetMapManager())
		return false;
	CMapTileObject* map = mesh->GetTileSetMapManager()->GetTileSetMap(mesh->GetTileSetMapHandle(Slot));
	if (!map)
		return false;
	*static_cast<CUtlString*>(out) = map->GetTargetMapPath();
	return true;
}

template <int Slot>
bool SetTileMeshFileField(CMapNode* node, const void* value)
{
	CMapTileMesh* mesh = AsTileMesh(node);
	if (!mesh || !value)
		return false;
	const CUtlString& text = *static_cast<const CUtlString*>(value);
	// Null text becomes an empty string, so SetTileSetMap is never given a null pointer here.
	mesh->SetTileSetMap(Slot, text.Get() ? text.Get() : "");
	return true;
}

// The callbacks have no slot argument, so the slot is a template parameter and each slot gets its
// own pair of functions.
template <int Slot>
MapNodePropertyDescriptor_t TileSetFileField()
{
	// Each instantiation has its own static buffer, so slot 3 keeps "Tile Set File 3". The
	// descriptor stores the pointer, so the text has to outlive this call, and one shared buffer
	// would give the fields the same label.
	static char s_szLabel[32];
	std::snprintf(s_szLabel, sizeof(s_szLabel), "Tile Set File %d", Slot);
	MapNodePropertyDescriptor_t d;
	d.m_pszName = s_szLabel;
	d.m_EditorInfo.m_nVariableType = 31;
	d.m_EditorInfo.m_DisplayName = s_szLabel;
	d.m_EditorInfo.m_EditorParam = "zmap";
	d.m_EditorInfo.m_HelpContextName = "*extraFilterString=tileset";
	d.m_pszDefault = "";
	d.m_pfnGet = &GetTileMeshFileField<Slot>;
	d.m_pfnSet = &SetTileMeshFileField<Slot>;
	return d;
}

// The fold assigns in order: with two slots it sets out[0] from slot 0, then out[1] from slot 1.
template <int... Slots>
void FillTileSetFileFields(MapNodePropertyDescriptor_t* out, std::integer_sequence<int, Slots...>)
{
	((out[Slots] = TileSetFileField<Slots>()), ...);
}

// Two fixed fields come first, then the file fields, so slot n sits at index 2 + n. An added fixed
// field has to move that offset, the array size and the count together.
const MapNodeExtraAttributeList_t& TileMeshExtraAttributes()
{
	// Static because the list holds only a pointer to these descriptors. They are filled once, on
	// the first call, and shared by all tile meshes.
	static MapNodePropertyDescriptor_t s_Fields[2 + kTileMeshMaxExposedSlots];
	static const MapNodeExtraAttributeList_t s_List = [] {
		MapNodePropertyDescriptor_t& vis = s_Fields[0];
		vis.m_pszName = "Not a Vis Contributor";
		vis.m_EditorInfo.m_nVariableType = 29;
		vis.m_EditorInfo.m_DisplayName = "Not a Vis Contributor";
		vis.m_pszDefault = "0";
		vis.m_pfnGet = &GetNotAVisContributor;
		vis.m_pfnSet = &SetNotAVisContributor;
		MapNodePropertyDescriptor_t& scale = s_Fields[1];
		scale.m_pszName = "Tile height scale";
		scale.m_EditorInfo.m_nVariableType = 16;
		scale.m_EditorInfo.m_DisplayName = "Tile height scale";
		scale.m_pszDefault = "1";
		scale.m_pfnGet = &GetTileHeightScaleField;
		scale.m_pfnSet = &SetTileHeightScaleField;
		FillTileSetFileFields(s_Fields + 2, std::make_integer_sequence<int, kTileMeshMaxExposedSlots>());
		MapNodeExtraAttributeList_t list;
		list.m_pDescriptors = s_Fields;
		list.m_nCount = 2 + kTileMeshMaxExposedSlots;
		return list;
	}();
	return s_List;
}
} // namespace

// --- Class identity and life cycle -------------------------------------------------------------------------------

const CMapClassInfo& CMapTileMesh::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapTileMesh", "CMapMesh", &CreateTileMeshNode);
	// The comma expression sets the display name once, on the first call, as part of initialising
	// the static.
	static const bool s_bSetUp = (s_Info.SetDisplayName("Tile Mesh"), true);
	(void)s_bSetUp;
	return s_Info;
}

// Registers the function, not the info object, so the info is built when first asked for and does
// not depend on the order in which static objects are constructed.
static CMapClassRegistration s_MapTileMeshRegistration(&CMapTileMesh::GetClassInfo);

// Gives null if no element was created or if it is of another class.
CMapNode* CreateTileMeshNode(DmFileHandle_t file, const char* elementName, const char* fileName, int line)
{
	return AsTileMesh(CreateMapNodeElement(CMapTileMesh::GetStaticTypeSymbol(), elementName, file, fileName, line));
}

bool CMapTileMesh::IsKindOfMapClassByName(const char* className) const
{
	return className && (Z_stricmp_fast(className, "CMapTileMesh") == 0 || Z_stricmp_fast(className, "CMapMesh") == 0 ||
							Z_stricmp_fast(className, "CMapMeshBase") == 0);
}

CMapTileMesh::~CMapTileMesh() = default;

// The base runs first. The scale and the null map manager must be set before CreateFaceManager,
// because that pushes both to the new face manager. Until tile set maps are bound, the faces have
// no slots to draw on.
void CMapTileMesh::OnConstruction()
{
	CMapMesh::OnConstruction();
	m_flTileHeightScale = 1.0f;
	// The attributes are given the addresses of the members, so member and attribute are one
	// value. SetTileHeightScale relies on this: it writes the attribute, and the refit reads the
	// member.
	m_pTileHeightScaleAttribute = AddExternalAttribute("tileHeightScale", AT_FLOAT, &m_flTileHeightScale);
	m_pTileSetMapNamesAttribute = AddExternalAttribute("tileSetMapNames", AT_STRING_ARRAY, &m_TileSetMapNames);
	m_pTileMeshDataAttribute = AddExternalAttribute("tileMeshData", AT_ELEMENT, &m_hTileMeshData);
	if (m_pTileMeshDataAttribute && g_pDataModel && g_pDataModel->HasElementFactory("CDmeTileMesh"))
		m_pTileMeshDataAttribute->SetElementTypeSymbol(g_pDataModel->GetSymbol("CDmeTileMesh"));
	m_pTileSetMapManager = nullptr;
	CreateFaceManager();
	// Makes OnAddedToWorld bind the tile set maps instead of only refreshing face instances;
	// UnregisterRenderables sets it again.
	m_bTileMeshDataPending = true;
	// Face selection sets tell only tile meshes about their faces.
	SetTileMeshFlag(true);
	SetRenderSwitchA(true);
}

// Releases the maps, then the faces, then the base. The face manager was built with pointers to
// this node and its mesh, so it has to go while both still stand.
void CMapTileMesh::OnDestruction()
{
	if (m_pTileSetMapManager)
	{
		for (TileSetMapHandle_t& handle : m_TileSetMapHandles)
		{
			m_pTileSetMapManager->ReleaseTileSetMap(handle, this);
			// Cleared after the release so that the handle cannot be used or released a second
			// time.
			handle = kInvalidTileSetMapHandle;
		}
	}
	DestroyFaceManager();
	CMapMesh::OnDestruction();
}

const char* CMapTileMesh::GetDescription() const
{
	return "Tile Mesh";
}

// --- Attributes --------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapTileMesh::GetClassToolAttrTable()
{
	return CMapMesh::GetClassToolAttrTable();
}

// Runs from the root class down to this one, so inherited attributes come before the tint.
void CMapTileMesh::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapMeshBase(out);
	GetAttributeTable_CMapMesh(out);
	GetAttributeTable_CMapTileMesh(out);
}

void CMapTileMesh::GetAttributeTable_CMapTileMesh(CUtlVector<IBaseToolAttr*>* out)
{
	// One static object serves all tile meshes, since the table keeps its address; the node to
	// work on arrives as the argument of each accessor.
	static CConcreteToolAttrGetSet<Color, CMapTileMesh> s_TintColor(
		"tintColor",
		[](CMapTileMesh* n) {
			Color c;
			n->GetRenderColor(&c);
			return c;
		},
		[](CMapTileMesh* n, const Color& c) { n->SetRenderColor(c); });
	static const bool s_bSetUp = [] {
		s_TintColor.m_DisplayName = "Tint Color";
		s_TintColor.AppendMetadataValue("serialization_disabled", true);
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_TintColor);
}

const MapNodeExtraAttributeList_t* CMapTileMesh::GetExtraAttributeList() const
{
	return &TileMeshExtraAttributes();
}

// Returns true only if the scale changed. The new value has to be stored before the refit, which
// hands the member on to the face manager.
bool CMapTileMesh::SetTileHeightScale(float scale)
{
	// NaN never equals, so it always refits.
	if (scale == m_flTileHeightScale)
		return false;
	SetValue<float>("tileHeightScale", scale);
	RefitAllFaces();
	return true;
}

// With the option off, out is left as it was, not emptied. With it on, out gets the mesh's first
// material, or an empty string if the mesh has none.
void CMapTileMesh::GetExtraRenderMaterial(CUtlString* out) const
{
	if (!out || !GetEditorOptions().GetShowMeshTiles3D())
		return;
	const char* material = GetMesh().GetMaterialCount() > 0 ? GetMesh().GetMaterialName(0) : nullptr;
	*out = material ? material : "";
}

int32 CMapTileMesh::GetExtraRenderMaterialFlags() const
{
	// Follows the same option as GetExtraRenderMaterial, so flags and material are given together
	// or not at all.
	return GetEditorOptions().GetShowMeshTiles3D() ? 2 : 0;
}

void CMapTileMesh::GetNodeIDPath(const CMapInstancePath& /*instancePath*/, CMapNodeIdPath* out) const
{
	// A tile mesh is addressed by its own id alone: the faces below it are reached by dense face index.
	out->Clear();
	out->AddToTail(GetNodeID());
}
