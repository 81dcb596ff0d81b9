// The build and lighting properties every mesh node has: fourteen tool attributes after the node's own.
#include <mapdoclib/meshes/mapmeshbase.h>

#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

namespace
{
// Fixes the owner type to CMapMeshBase, so a declaration below names only its value type and its
// accessors receive the mesh node as an argument.
template <typename T>
using BaseGetSet_t = CConcreteToolAttrGetSet<T, CMapMeshBase>;

// Returns the attribute under its concrete type rather than a base type, so a caller can go on to
// set typed members in the same statement, as with the 1.0f default of s_EmissiveBoost.
template <typename Attr>
Attr& DescribeBaseAttr(Attr& attribute, const char* label, const char* group, int32 sortPriority = 0)
{
	attribute.m_DisplayName = label;
	// A null group leaves m_GroupName as the attribute was constructed; the fade and height
	// displacement attributes rely on this.
	if (group)
		attribute.m_GroupName = group;
	attribute.m_nSortPriority = sortPriority;
	return attribute;
}

// "Keep Vertices" is only offered below an entity.
bool KeepVerticesHidden(CMapMeshBase* node)
{
	// A node without a parent counts as hidden too, and the null test must stay first because the
	// class check dereferences the parent.
	CMapNode* parent = node->GetParent();
	return !parent || !parent->IsKindOfMapClass("CMapEntity");
}
} // namespace

IToolAttr_Table* CMapMeshBase::GetClassToolAttrTable()
{
	return CMapNode::GetClassToolAttrTable();
}

void CMapMeshBase::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	// The node's attributes must be gathered first: the second call only appends, so swapping the
	// two would change the order in the list.
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapMeshBase(out);
}

// The attributes are function-local statics, built on the first call and shared by all mesh nodes.
// The list receives pointers to them, so its user must not delete them. No accessor captures
// anything; each works on the node it is given, which is what makes the sharing possible.
void CMapMeshBase::GetAttributeTable_CMapMeshBase(CUtlVector<IBaseToolAttr*>* out)
{
	// The node's accessors deal in a plain number, so the value is cast to the enum on reading and
	// back to uint8 on writing.
	static BaseGetSet_t<DisableShadows_t> s_DisableShadows(
		"disableShadows", [](CMapMeshBase* n) { return DisableShadows_t(n->GetDisableShadows()); },
		[](CMapMeshBase* n, DisableShadows_t v) { n->SetDisableShadows(uint8(v)); });
	static BaseGetSet_t<bool> s_BakeLighting(
		"bakelighting", [](CMapMeshBase* n) { return n->GetBakeLighting(); },
		[](CMapMeshBase* n, bool v) { n->SetBakeLighting(v); });
	// The key differs from the label "Lighting Origin" set below; both refer to the node's
	// lighting origin name.
	static BaseGetSet_t<CUtlString> s_LightingOrigin(
		"cubeMapName", [](CMapMeshBase* n) { return n->GetLightingOriginName(); },
		[](CMapMeshBase* n, const char* v) { n->SetLightingOriginName(v); });
	static BaseGetSet_t<bool> s_Emissive(
		"emissiveLightingEnabled", [](CMapMeshBase* n) { return n->GetEmissiveLightingEnabled(); },
		[](CMapMeshBase* n, bool v) { n->SetEmissiveLightingEnabled(v); });
	static BaseGetSet_t<float> s_EmissiveBoost(
		"emissiveLightingBoost", [](CMapMeshBase* n) { return n->GetEmissiveLightingBoost(); },
		[](CMapMeshBase* n, float v) { n->SetEmissiveLightingBoost(v); });
	static BaseGetSet_t<bool> s_LightingDummy(
		"lightingDummy", [](CMapMeshBase* n) { return n->GetLightingDummy(); },
		[](CMapMeshBase* n, bool v) { n->SetLightingDummy(v); });
	static BaseGetSet_t<bool> s_VisExclude(
		"visexclude", [](CMapMeshBase* n) { return n->GetVisExclude(); },
		[](CMapMeshBase* n, bool v) { n->SetVisPreviewExcluded(v); });
	static BaseGetSet_t<bool> s_DisableMerging(
		"disablemerging", [](CMapMeshBase* n) { return n->GetDisableMerging(); },
		[](CMapMeshBase* n, bool v) { n->SetDisableMerging(v); });
	static BaseGetSet_t<bool> s_RenderWithDynamic(
		"renderwithdynamic", [](CMapMeshBase* n) { return n->GetRenderWithDynamic(); },
		[](CMapMeshBase* n, bool v) { n->SetRenderWithDynamic(v); });
	static BaseGetSet_t<bool> s_RenderToCubemaps(
		"renderToCubemaps", [](CMapMeshBase* n) { return n->GetRenderToCubemaps(); },
		[](CMapMeshBase* n, bool v) { n->SetRenderToCubemaps(v); });
	static BaseGetSet_t<bool> s_KeepVertices(
		"keep_vertices", [](CMapMeshBase* n) { return n->GetKeepVertices(); },
		[](CMapMeshBase* n, bool v) { n->SetKeepVertices(v); });
	static BaseGetSet_t<float> s_FadeMin(
		"fademindist", [](CMapMeshBase* n) { return n->GetFadeMinDist(); },
		[](CMapMeshBase* n, float v) { n->SetFadeMinDist(v); });
	static BaseGetSet_t<float> s_FadeMax(
		"fademaxdist", [](CMapMeshBase* n) { return n->GetFadeMaxDist(); },
		[](CMapMeshBase* n, float v) { n->SetFadeMaxDist(v); });
	static BaseGetSet_t<bool> s_DisableHeightDisplacement(
		"disableHeightDisplacement", [](CMapMeshBase* n) { return n->GetDisableHeightDisplacement(); },
		[](CMapMeshBase* n, bool v) { n->SetDisableHeightDisplacement(v); });

	// Runs once, after the statics above exist. Without this guard each call would add the four
	// shadow choices and the metadata value again.
	static const bool s_bSetUp = [] {
		// The label is worded the opposite way to the key: DISABLE_SHADOWS_ENABLED is the choice
		// shown as "Enabled", meaning that shadows are cast.
		DescribeBaseAttr(s_DisableShadows, "Cast Shadows", "Lighting");
		s_DisableShadows.AddChoice("Enabled", DISABLE_SHADOWS_ENABLED, "");
		s_DisableShadows.AddChoice("No Shadows", DISABLE_SHADOWS_NO_SHADOWS, "");
		s_DisableShadows.AddChoice("Only Realtime Shadows", DISABLE_SHADOWS_ONLY_REALTIME, "");
		s_DisableShadows.AddChoice("Only Baked Shadows", DISABLE_SHADOWS_ONLY_BAKED, "");
		s_DisableShadows.m_DefaultValue = DISABLE_SHADOWS_ENABLED;
		DescribeBaseAttr(s_BakeLighting, "Bake Lighting", "Lighting").m_DefaultValue = true;
		DescribeBaseAttr(s_LightingOrigin, "Lighting Origin", "Lighting").m_Description =
			"Select a an entity to specify a location to sample lighting from, instead of using this object's bounding "
			"box center.";
		s_LightingOrigin.AppendMetadataValue("fgd_type", int32(1));
		DescribeBaseAttr(s_Emissive, "Emissive Lighting", "Lighting").m_DefaultValue = true;
		DescribeBaseAttr(s_EmissiveBoost, "Emissive Lighting Boost", "Lighting").m_DefaultValue = 1.0f;
		DescribeBaseAttr(s_LightingDummy, "Lighting Dummy", "Lighting");
		DescribeBaseAttr(s_VisExclude, "Not a Vis Contributor", "Build");
		DescribeBaseAttr(s_DisableMerging, "Disable Mesh Merging", "Build");
		DescribeBaseAttr(s_RenderWithDynamic, "Render With Dynamic", "Build");
		DescribeBaseAttr(s_RenderToCubemaps, "Render to Cubemaps", "Build").m_DefaultValue = true;
		// Stores the function rather than a result, since one attribute serves many nodes and the
		// answer depends on the parent of the node asked about.
		DescribeBaseAttr(s_KeepVertices, "Keep Vertices", "Build").m_pfnIsHiddenByDefault = &KeepVerticesHidden;
		// The two values are unrelated: the integer -1 is the sort priority, while -1.0f is the
		// default distance.
		DescribeBaseAttr(s_FadeMin, "Start Fade Dist", nullptr, -1).m_DefaultValue = -1.0f;
		DescribeBaseAttr(s_FadeMax, "End Fade Dist", nullptr, -1);
		DescribeBaseAttr(s_DisableHeightDisplacement, "Disable Height Displacement", nullptr, -1);
		return true;
	}();
	(void)s_bSetUp;

	// This order is the order in the output list. A new attribute has to be added here as well as
	// declared and described above, or it never reaches the list.
	IBaseToolAttr* all[] = {&s_DisableShadows, &s_BakeLighting, &s_LightingOrigin, &s_Emissive, &s_EmissiveBoost,
		&s_LightingDummy, &s_VisExclude, &s_DisableMerging, &s_RenderWithDynamic, &s_RenderToCubemaps,
		&s_KeepVertices, &s_FadeMin, &s_FadeMax, &s_DisableHeightDisplacement};
	// The list is not cleared first, so calling this twice on the same empty list leaves 28
	// entries, each attribute twice.
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}
