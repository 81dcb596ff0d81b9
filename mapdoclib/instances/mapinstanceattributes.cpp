// The instance's editor-facing properties: its tint and whether its contents take part in visibility calculations.
#include <mapdoclib/instances/mapinstance.h>

#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

namespace
{
constexpr const char kOwner[] = "CMapInstance";
constexpr const char kHelpContext[] = "dravik_embedded_properties";
} // namespace

IToolAttr_Table* CMapInstance::GetClassToolAttrTable()
{
	return CMapEntityIONode::GetClassToolAttrTable();
}

void CMapInstance::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapInstance(out);
}

void CMapInstance::GetAttributeTable_CMapInstance(CUtlVector<IBaseToolAttr*>* out)
{
	// Both go through the node's virtual colour and vis-exclude operations, so derived classes that change those
	// change the properties too.
	static CConcreteToolAttrGetSet<Color, CMapInstance> s_TintColor(
		"tintColor",
		[](CMapInstance* n) {
			Color c;
			n->GetRenderColor(&c);
			return c;
		},
		[](CMapInstance* n, const Color& c) { n->SetRenderColor(c); });
	static CConcreteToolAttrGetSet<bool, CMapInstance> s_VisExclude(
		"visexclude", [](CMapInstance* n) { return n->GetVisExclude(); },
		[](CMapInstance* n, bool v) { n->SetVisPreviewExcluded(v); });
	static const bool s_bSetUp = [] {
		s_TintColor.SetNames("tintColor", kOwner, kHelpContext);
		s_TintColor.m_DisplayName = "Tint Color";
		s_VisExclude.SetNames("visexclude", kOwner, kHelpContext);
		s_VisExclude.m_DisplayName = "Not a Vis Contributor";
		s_VisExclude.m_nSortPriority = -1;
		s_VisExclude.m_Description =
			"If set, the contents of the prefab will not be included in visibility calculations.";
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_TintColor);
	out->AddToTail(&s_VisExclude);
}
