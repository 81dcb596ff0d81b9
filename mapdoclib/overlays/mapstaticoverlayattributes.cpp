// The overlay's tool attributes: its settings, the material adjustment record (shown only for materials that support
// it), the material attributes ahead of the node's own, and the projection-target picker of the property panel.
#include <mapdoclib/overlays/mapstaticoverlay.h>

#include <mapdoclib/overlays/overlaymaterialattributes.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>
#include <toolrenderutils/toolmaterials.h>

#include <cstdio>
#include <cstdlib>

namespace
{
using Overlay_t = CMapStaticOverlay;
// Each attribute binds a name to a getter and a setter that take the overlay itself, so one
// attribute object serves all overlays.
template <typename T>
using OverlayGetSet_t = CConcreteToolAttrGetSet<T, Overlay_t>;
using OverlayAdjust_t = CConcreteToolAttrGetForModify<CMapDocMaterialAdjustStruct, Overlay_t>;

// The choices of the projectionMode attribute. Rows() takes the count from the array size, so a
// row added here needs no second edit there.
const ToolAttrEnumRow_t s_ProjectionModes[] = {
	{STATIC_OVERLAY_PROJECT_ALL, "All", "All", ""},
	{STATIC_OVERLAY_PROJECT_WORLD, "Only world geometry", "Only world geometry", ""},
	{STATIC_OVERLAY_PROJECT_MODELS, "Only models", "Only models", ""},
	{STATIC_OVERLAY_PROJECT_TARGETS, "Target Objects", "Target Objects", ""},
};

// The material system marks materials that take the overlay adjustments with this boolean attribute.
constexpr uint32 kSupportsAdjustmentsToken = 0xEE009E98u;

// Hidden unless a loaded material of the overlay mesh answers the supporting attribute present and true.
bool AdjustmentsHidden(Overlay_t* overlay)
{
	// One supporting material is enough: with three materials of which only the second supports
	// the adjustments, the loop returns false at i = 1 and the record is shown.
	const CDravikPolyMesh& mesh = overlay->GetMesh();
	const CUtlStringToken token(kSupportsAdjustmentsToken);
	for (int i = 0; i < mesh.GetMaterialCount(); ++i)
	{
		const CMaterialHandle material = mesh.GetMaterial(i);
		// The handle must be tested before Get() is used. Materials that are empty or not usable
		// are passed over, not taken as an answer.
		if (material.IsEmpty() || !IsMaterialUsable(material.Get()))
			continue;
		// The last argument is the fallback, so a material that lacks the attribute counts as not
		// supporting the adjustments.
		if (GetMaterialBoolAttribute(material.Get(), token, false))
			return false;
	}
	// A mesh with no materials ends up here too, so its record is hidden.
	return true;
}

// The angle can be edited only while projection on back faces is off. The switch triggers a
// rebuild of the property editor, so this answer is asked for again after it changes.
bool BackFacingAngleWritable(Overlay_t* overlay)
{
	return !overlay->GetProjectOnBackFaces();
}

// The projection-target picker: ids as decimal text separated by single blanks.
bool GetTargetsField(CMapNode* node, void* out)
{
	// The class check has to come before the static_cast, which verifies nothing itself. On
	// failure the output is left untouched.
	if (!node || !out || !node->IsKindOfMapClass("CMapStaticOverlay"))
		return false;
	const CUtlVector<int32>& targets = static_cast<Overlay_t*>(node)->GetProjectionTargets();
	CUtlString text;
	// Room for the longest piece: a blank, a minus sign, ten digits and the terminator make 13
	// characters.
	char number[16];
	for (int i = 0; i < targets.Count(); ++i)
	{
		// Only the ids after the first carry a leading blank, so targets 12 and 7 become "12 7"
		// with no blank at either end.
		snprintf(number, sizeof(number), i == 0 ? "%i" : " %i", targets[i]);
		text += number;
	}
	*static_cast<CUtlString*>(out) = text;
	// An overlay without targets also succeeds and yields an empty text.
	return true;
}

// Reads the form GetTargetsField writes and replaces the whole target list. Ids keep their order,
// duplicates included, and are not checked against the map here.
bool SetTargetsField(CMapNode* node, const void* value)
{
	if (!node || !value || !node->IsKindOfMapClass("CMapStaticOverlay"))
		return false;
	Overlay_t* overlay = static_cast<Overlay_t*>(node);
	const CUtlString& text = *static_cast<const CUtlString*>(value);
	CUtlVector<int32> ids;
	const char* cursor = text.Get() ? text.Get() : "";
	// strtol skips leading blanks and moves end past the digits. When it finds no number, end
	// stays at cursor and the loop stops, so "12 7" gives two ids while "12 x 7" gives only 12.
	for (;;)
	{
		char* end = nullptr;
		const long id = strtol(cursor, &end, 10);
		if (end == cursor)
			break;
		ids.AddToTail(int32(id));
		cursor = end;
	}
	// Picking targets means projecting onto them.
	overlay->SetProjectionMode(STATIC_OVERLAY_PROJECT_TARGETS);
	// The list is handed over even when no id was read, so an empty text clears the targets and
	// still leaves the overlay in target mode.
	overlay->SetProjectionTargets(ids);
	return true;
}

// Both statics are built on the first call and shared by all overlays. The list refers to
// s_Fields, so the array has to live as long as the list does.
const MapNodeExtraAttributeList_t& TargetPickerList()
{
	static const MapNodePropertyDescriptor_t s_Fields[] = {[] {
		MapNodePropertyDescriptor_t d;
		d.m_pszName = "";
		d.m_EditorInfo.m_nVariableType = 38;
		d.m_pfnGet = &GetTargetsField;
		d.m_pfnSet = &SetTargetsField;
		return d;
	}()};
	// The 1 is the number of entries in s_Fields and must grow with it.
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 1, nullptr};
	return s_List;
}
} // namespace

// The caller must pass a valid count pointer, as it is written without a test. The returned rows
// are static and stay owned by this code.
const ToolAttrEnumRow_t* ToolAttrEnumDesc<StaticOverlayProjectionMode_t>::Rows(int* count)
{
	*count = int(sizeof(s_ProjectionModes) / sizeof(s_ProjectionModes[0]));
	return s_ProjectionModes;
}

const MapNodeExtraAttributeList_t* CMapStaticOverlay::GetExtraAttributeList() const
{
	return &TargetPickerList();
}

// Appends the attributes from the base class down to the overlay's own, so the inherited ones come
// first in the table.
void CMapStaticOverlay::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapMeshBase(out);
	GetAttributeTable_CMapMesh(out);
	GetAttributeTable_CMapStaticOverlay(out);
}

void CMapStaticOverlay::GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out)
{
	// The count is read on each call, so the choice follows the mesh: none adds nothing, one adds
	// the single attribute for index 0, and two or more add the list with an element per material.
	const int materials = GetMesh().GetMaterialCount();
	if (materials > 1)
		out->AddToTail(&GetOverlayMaterialListAttribute());
	else if (materials == 1)
		out->AddToTail(&GetOverlayMaterialAttribute());
	// Called last so that the material attributes stay ahead of the node's own.
	CMapNode::GetToolAttributes(instance, out);
}

// The attributes are function statics: each call appends pointers to the same objects, which the
// receiver must not delete.
void CMapStaticOverlay::GetAttributeTable_CMapStaticOverlay(CUtlVector<IBaseToolAttr*>* out)
{
	static OverlayGetSet_t<int32> s_RenderOrder(
		"renderOrder", [](Overlay_t* n) { return n->GetRenderOrder(); }, [](Overlay_t* n, int32 v) { n->SetRenderOrder(v); });
	static OverlayGetSet_t<bool> s_DisabledInLowQuality(
		"disabledInLowQuality", [](Overlay_t* n) { return n->GetDisabledInLowQuality(); },
		[](Overlay_t* n, bool v) { n->SetDisabledInLowQuality(v); });
	static OverlayGetSet_t<CUtlString> s_LightingOriginName(
		"lightingOriginName", [](Overlay_t* n) { return n->GetLightingOriginName(); },
		[](Overlay_t* n, const char* v) { n->SetLightingOriginName(v); });
	static OverlayGetSet_t<bool> s_UseBaseNormals(
		"useBaseNormals", [](Overlay_t* n) { return n->GetUseBaseNormals(); },
		[](Overlay_t* n, bool v) { n->SetUseBaseNormals(v); });
	static OverlayGetSet_t<float> s_ProjectionFar(
		"projectionFar", [](Overlay_t* n) { return n->GetProjectionFar(); },
		[](Overlay_t* n, float v) { n->SetProjectionFar(v); });
	// The record has two accessors, one for reading and one that gives a modifiable reference, so
	// its values are edited in place and not by assigning a whole new record.
	static OverlayAdjust_t s_MaterialAdjust(
		"MaterialAdjustmentParamsStruct",
		[](Overlay_t* n) -> const CMapDocMaterialAdjustStruct& { return n->GetMaterialAdjust(); },
		[](Overlay_t* n) -> CMapDocMaterialAdjustStruct& { return n->GetMaterialAdjustForModify(); });
	static OverlayGetSet_t<bool> s_ProjectOnBackFaces(
		"projectOnBackFaces", [](Overlay_t* n) { return n->GetProjectOnBackFaces(); },
		[](Overlay_t* n, bool v) { n->SetProjectOnBackFaces(v); });
	static OverlayGetSet_t<float> s_BackFacingAngle(
		"backFacingAngle", [](Overlay_t* n) { return n->GetBackFacingAngle(); },
		[](Overlay_t* n, float v) { n->SetBackFacingAngle(v); });
	static OverlayGetSet_t<StaticOverlayProjectionMode_t> s_ProjectionMode(
		"projectionMode", [](Overlay_t* n) { return n->GetProjectionMode(); },
		[](Overlay_t* n, StaticOverlayProjectionMode_t v) { n->SetProjectionMode(v); });

	// The initializer runs once, on the first call, before anything is appended. The lambda needs
	// no capture because the attributes are statics, but they must be declared above it.
	static const bool s_bSetUp = [] {
		// Defaults are a new overlay's values: a value equal to its default is not written with the map.
		s_RenderOrder.m_DefaultValue = 0;
		s_DisabledInLowQuality.m_DefaultValue = false;
		s_UseBaseNormals.m_DefaultValue = false;
		// The default has to lie inside the range set below, here 1 to 1000.
		s_ProjectionFar.m_DefaultValue = 128.0f;
		s_ProjectOnBackFaces.m_DefaultValue = false;
		s_BackFacingAngle.m_DefaultValue = 90.0f;
		s_ProjectionMode.m_DefaultValue = STATIC_OVERLAY_PROJECT_ALL;
		s_RenderOrder.m_DisplayName = "Render Order";
		s_DisabledInLowQuality.m_DisplayName = "Disable In Low Quality Mode";
		s_LightingOriginName.m_DisplayName = "Lighting Origin";
		s_LightingOriginName.AppendMetadataValue("serialization_disabled", true);
		s_LightingOriginName.AppendMetadataValue("fgd_type", int32(1));
		s_UseBaseNormals.m_DisplayName = "Use Normals From Base Polygons";
		s_UseBaseNormals.m_Description =
			"When enabled, the normals of the final surface will use the normals from the base polygons of the overlay "
			"instead of the normals of the surface that the overlay is being projected onto.";
		s_ProjectionFar.m_DisplayName = "Projection Distance";
		s_ProjectionFar.SetFloatRange(1.0f, 1000.0f, 0.0f);
		s_MaterialAdjust.m_DisplayName = "Material Adjustment Params";
		// Asked per overlay, since the answer depends on the materials its mesh has at that
		// moment.
		s_MaterialAdjust.m_pfnIsHiddenByDefault = &AdjustmentsHidden;
		s_ProjectOnBackFaces.m_DisplayName = "Project On Backfacing";
		// BackFacingAngleWritable depends on this switch, so without the rebuild the angle field
		// would keep its former editable or locked state.
		s_ProjectOnBackFaces.SetRebuildPropertyEditorOnChange();
		s_BackFacingAngle.m_DisplayName = "Maximum projection angle";
		s_BackFacingAngle.SetFloatRange(0.0f, 180.0f, 0.0f);
		s_BackFacingAngle.m_pfnIsWritable = &BackFacingAngleWritable;
		s_BackFacingAngle.m_Description =
			"Specifies the maximum angle difference between the overlay and triangles the overlay will project onto. "
			"Value can be between 0 and 180, where 0 means the overlay will only project onto surfaces facing the exact "
			"same direction as the overlay, and 180 will allow the overlay to project onto surfaces facing completely "
			"the opposite direction.";
		s_ProjectionMode.m_DisplayName = "Projection Mode";
		return true;
	}();
	(void)s_bSetUp;
	// The order here is the order in the table. An attribute that is declared and set up above but
	// left out of this list never reaches the caller.
	IBaseToolAttr* const all[] = {&s_RenderOrder, &s_DisabledInLowQuality, &s_LightingOriginName, &s_UseBaseNormals,
		&s_ProjectionFar, &s_MaterialAdjust, &s_ProjectOnBackFaces, &s_BackFacingAngle, &s_ProjectionMode};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}
