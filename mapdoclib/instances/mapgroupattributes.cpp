// The group's tool attributes: its name (not saved: the element name is) and its deformation mode, offered only where
// the editor configuration turns lattice deformers on.
#include <mapdoclib/instances/mapgroup.h>

#include <mapdoclib/document/editorgameconfig.h>

#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

namespace
{
template <typename T>
using GroupGetSet_t = CConcreteToolAttrGetSet<T, CMapGroup>;

// Without an active game configuration the answer is also true, so the attribute starts hidden
// until a configuration enables lattice deformers.
bool LatticeDeformersDisabled(CMapGroup* /*group*/)
{
	const CEditorGameConfig* config = GetActiveGameConfig();
	return !config || !config->IsLatticeDeformerEnabled();
}
} // namespace

IToolAttr_Table* CMapGroup::GetClassToolAttrTable()
{
	return CMapNode::GetClassToolAttrTable();
}

void CMapGroup::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	// The base class entries go in first, so the group's own two follow them in the list.
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapGroup(out);
}

void CMapGroup::GetAttributeTable_CMapGroup(CUtlVector<IBaseToolAttr*>* out)
{
	// The list receives pointers to these objects, so they are static and outlive the call; every
	// group shares them, and the group to read or write comes in as the argument g.
	static GroupGetSet_t<CUtlString> s_Name(
		"name", [](CMapGroup* g) { return g->GetName(); }, [](CMapGroup* g, const char* v) { g->SetName(v); });
	// Writes go through SetDeformationMode, which ignores the current mode and values outside 0 to
	// 1, such as 2 or -1, and otherwise updates the deformed children.
	static GroupGetSet_t<int32> s_DeformationMode(
		"deformationMode", [](CMapGroup* g) { return g->GetDeformationMode(); },
		[](CMapGroup* g, int32 v) { g->SetDeformationMode(v); });

	// The initialiser of a static runs once, so later calls do not append the choices again.
	static const bool s_bSetUp = [] {
		s_Name.m_DisplayName = "Name";
		s_Name.AppendMetadataValue("serialization_disabled", true);
		s_DeformationMode.m_DisplayName = "Deformation Mode";
		s_DeformationMode.m_GroupName = "Transform";
		s_DeformationMode.AddChoice("Disabled", MAPNODE_DEFORM_DISABLED, "");
		s_DeformationMode.AddChoice("Deform Children", MAPNODE_DEFORM_CHILDREN, "");
		s_DeformationMode.m_pfnIsHiddenByDefault = &LatticeDeformersDisabled;
		return true;
	}();
	(void)s_bSetUp;

	out->AddToTail(&s_Name);
	out->AddToTail(&s_DeformationMode);
}
