// The material attributes of overlays: each reads and replaces one material name of the node's mesh.
#include <mapdoclib/overlays/overlaymaterialattributes.h>

#include <mapdoclib/meshes/mapmeshbase.h>
#include <meshutils/polygonmeshedit.h>

namespace
{
// The mesh node an instance names, or null when it is not a map node with an editable mesh.
CMapMeshBase* MeshNodeOf(const HToolAttrTableInstance& instance)
{
	if (!instance.m_pObject || instance.m_nTypeToken != ToolAttrTypeToken(CMapNode::ToolAttrTypeName()))
		return nullptr;
	CMapNode* node = static_cast<CMapNode*>(instance.m_pObject);
	return node->IsKindOfMapClass("CMapMeshBase") ? static_cast<CMapMeshBase*>(node) : nullptr;
}
} // namespace

CMaterialVirtualAttribute::CMaterialVirtualAttribute(int32 materialIndex) : m_nMaterialIndex(materialIndex)
{
	m_Name = "Material";
	m_DisplayName = "Material";
	// An asset picker for materials, limited to those that allow use on overlays.
	m_nEditorKind = TOOLATTR_EDITOR_RESOURCE;
	m_EditorParam = "zmat, *filterProcedural:overlay=1";
}

bool CMaterialVirtualAttribute::AssignMaterialToOverlay(const HToolAttrTableInstance& instance, const char* material,
	uint32 flags)
{
	instance.BeginValueChange(this, flags);
	// A pending change of this attribute would write its old value over the new one when it closes.
	if (instance.FindPendingChange(this) >= 0)
		instance.ReleasePendingChangeId(this);
	bool result = false;
	if (CMapMeshBase* node = MeshNodeOf(instance))
	{
		CDravikPolyMesh& mesh = node->GetMesh();
		{
			CPolygonMeshScopedEdit edit(&mesh, "AssignMaterialToOverlay");
			if (m_nMaterialIndex >= 0 && m_nMaterialIndex < mesh.GetMaterialCount())
			{
				mesh.SetMaterialName(m_nMaterialIndex, material ? material : "");
				mesh.RefreshMaterials(true);
			}
		}
		result = true;
	}
	instance.EndValueChange(this, flags);
	return result;
}

void CMaterialVirtualAttribute::GetMaterialName(const HToolAttrTableInstance& instance, CUtlString* out)
{
	CMapMeshBase* node = MeshNodeOf(instance);
	if (!node)
		return;
	const char* name = node->GetMesh().GetMaterialName(m_nMaterialIndex);
	*out = name ? name : "";
}

CMaterialListVirtualAttribute::CMaterialListVirtualAttribute()
{
	m_Name = "Materials";
	m_DisplayName = "Materials";
	m_nAutoExpand = 1;
}

CMaterialListVirtualAttribute::~CMaterialListVirtualAttribute()
{
	for (CMaterialVirtualAttribute* element : m_Elements)
		delete element;
}

int32 CMaterialListVirtualAttribute::GetCount(const HToolAttrTableInstance& instance)
{
	CMapMeshBase* node = MeshNodeOf(instance);
	return node ? node->GetMesh().GetMaterialCount() : 0;
}

CMaterialVirtualAttribute* CMaterialListVirtualAttribute::GetElement(int32 index)
{
	if (index < 0)
		return nullptr;
	while (m_Elements.Count() <= index)
		m_Elements.AddToTail(new CMaterialVirtualAttribute(m_Elements.Count()));
	return m_Elements[index];
}

CMaterialVirtualAttribute& GetOverlayMaterialAttribute()
{
	static CMaterialVirtualAttribute s_Attribute(0);
	return s_Attribute;
}

CMaterialListVirtualAttribute& GetOverlayMaterialListAttribute()
{
	static CMaterialListVirtualAttribute s_Attribute;
	return s_Attribute;
}
