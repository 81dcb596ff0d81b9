// The fixed tool attributes of the smart-prop node: the definition file, the tint, the evaluation switches, the input
// shapes, and the render, lighting and build settings passed on to the placed parts. The definition's parameters are
// the node's dynamic attributes instead.
#include "mapsmartpropaccessors.h"

#include <mapdoclib/nodes/mapnodereference.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

namespace
{
using Access_t = CMapSmartPropAccessors;
// Fixes the node type, so that an attribute below names only its value type.
template <typename T>
using GetSet_t = CConcreteToolAttrGetSet<T, CMapSmartProp>;
using ShapeReferences_t = CUtlVector<CMapNodeReference>;

// The descriptive part of one attribute, in table order.
struct SmartPropAttributeText_t
{
	const char* m_pszDisplayName;
	// Empty for the attributes that stand outside a named group.
	const char* m_pszGroup;
	// The rows use 0 for the main settings, -1 for the input shapes and -2 for those in a named
	// group.
	int32 m_nSortPriority;
	const char* m_pszHelp;
};

// Rows are tied to attributes by position alone: row i describes s_All[i] in
// GetAttributeTable_CMapSmartProp, so row 4, "Input Shapes", belongs to s_ShapeReferences. A new
// attribute needs its row at the same index in both lists.
const SmartPropAttributeText_t s_SmartPropAttributeTexts[] = {
	{"Smart Prop File", "", 0, "Specifies the smart prop which this object will instantiate"},
	{"Whole object tint color", "", 0,
		"A tint color to apply to the entire smart prop. The evaluation of the smart prop receives this color and may "
		"use it directly or may modify it before assigning a tint to the individual parts of the smart prop."},
	{"Lock Evaluation", "", 0, "Disable updates from the specified smart prop file."},
	{"Constrain To Prefab", "", 0,
		"If enabled and the smart prop is inside a prefab, the evaluation of the smart prop considers only the contents "
		"of the parent prefab, not anything outside the prefab. For example, if enabled, any traces performed by the "
		"smart prop will only hit other objects within the parent prefab."},
	{"Input Shapes", "", -1, ""},
	{"Alpha", "Render Properties", -2, "Alpha of the fade, where 0 = fully transparent and 255 = fully opaque."},
	{"Cull Distance", "Render Properties", -2,
		"Maximum distance at which individual parts of the prop will be visible. If 0 the setting on individual parts "
		"of the smart prop will be used."},
	{"Fade Start Distance", "Render Properties", -2,
		"Distance at which each part of the prop starts to fade. Only applies if Cull Distance > 0. Positive values are "
		"absolute values, while negative values are relative to the cull distance. For example Cull Distance = 100, "
		"Start Fade Distance = -30 means the object will start fading at 70 units away and will disappear when 100 "
		"units away."},
	{"Lighting Origin", "Lighting", -2,
		"Select a an entity to specify a location to sample lighting from, instead of using this entity's bounding box "
		"center."},
	{"Cast Shadows", "Lighting", -2, "what type of shadows should be cast from this object."},
	{"Baked Lighting Mode", "Lighting", -2,
		"Should baked lighting be generated for this object. If default is selected, the choice is left to individual "
		"parts."},
	{"Lightmap Scale Bias", "Lighting", -2, "Increase or decrease the resolution of the lightmap applied to this object."},
	{"Bake Lighting As If Double-Sided", "Lighting", -2,
		"Bake lighting as if this were double-sided geometry. Useful on geometry with pre-culled backfaces whose "
		"neighbors have lighting errors caused by saw-too-many-backfaces sample invalidation."},
	{"Emissive", "Lighting", -2, "Allow models in the smart prop to emit lighting"},
	{"Emissive Boost", "Lighting", -2,
		"Used to boost emissive lighting from models. Note that boosting emissive on smaller areas can create more "
		"lighting artifacts/noise."},
	{"Collisions", "Build Settings", -2, "Specifies how collision shapes are to generated."},
	{"Vis Occluder", "Build Settings", -2, "If true this geometry is used as an occluder for precomputed visibility"},
	{"Render To Cubemaps", "Build Settings", -2, "If true, this geometry renders into baked cube maps"},
	{"Disable in low quality mode", "Build Settings", -2,
		"Do not render when using the lowest quality video settings. This object is a non-essential detail."},
	{"Bake To World", "Build Settings", -2,
		"If true this geometry will be baked into the world geometry of the map so that the model is not referenced at "
		"runtime."},
	{"Disable Merging", "Build Settings", -2,
		"If true this will not be merged with other geometry during map compile (reduces rendering efficiency)."},
	{"Render with Dynamic Objects", "Build Settings", -2, "Render this object with other dynamic objects"},
};

struct SmartPropAttributeChoice_t
{
	// Shown to the user only; the setting holds m_nValue, so a label can be reworded without
	// touching stored values.
	const char* m_pszLabel;
	int32 m_nValue;
};

const SmartPropAttributeChoice_t s_SmartPropShadowChoices[] = {
	{"Enabled", DISABLE_SHADOWS_ENABLED},
	{"No Shadows", DISABLE_SHADOWS_NO_SHADOWS},
	{"Only Realtime Shadows", DISABLE_SHADOWS_ONLY_REALTIME},
	{"Only Baked Shadows", DISABLE_SHADOWS_ONLY_BAKED},
};
// The value is written to the build record's "bakelighting" key as it is, -1 included.
const SmartPropAttributeChoice_t s_SmartPropBakedLightingChoices[] = {
	{"Default", -1},
	{"Lightprobed", 0},
	{"Lightmapped", 1},
};
// Each value is the power of two of its label: -2 means a quarter, 0 no change, 2 four times.
const SmartPropAttributeChoice_t s_SmartPropScaleBiasChoices[] = {
	{"Scale down by 8", -3},
	{"Scale down by 4", -2},
	{"Scale down by 2", -1},
	{"Default (no scale)", 0},
	{"Scale up by 2", 1},
	{"Scale up by 4", 2},
	{"Scale up by 8", 3},
};
// The values are not consecutive, so a position in this list must not be taken for a setting. For
// -1 the build writes no "solid" key at all, while 0 writes one that says not solid.
const SmartPropAttributeChoice_t s_SmartPropCollisionChoices[] = {
	{"Default", -1},
	{"Not Solid", 0},
	{"Use ZPhysics", 6},
};

// A template over the attribute because the shadow mode and the integer settings are different
// attribute types. The array is taken by reference, so its length N comes from the declaration and
// the loop meets each entry once; a bare pointer would not compile.
template <typename Attr, size_t N>
void AddSmartPropChoices(Attr& attribute, const SmartPropAttributeChoice_t (&choices)[N])
{
	for (const SmartPropAttributeChoice_t& choice : choices)
		attribute.AddChoice(choice.m_pszLabel, choice.m_nValue, "");
}

// The file name's edit brackets: the definition reloads once the edit ends, not on every keystroke.
void SmartPropFilenamePreChange(CMapSmartProp* node, const IBaseToolAttr* attribute, uint32 flags)
{
	// The hook receives a const attribute while the node's function wants a mutable one. Dropping
	// const is allowed here since the attribute behind it, s_Filename, is itself a non-const
	// object.
	CMapSmartProp::OnFilenameChangeBegin(node, const_cast<IBaseToolAttr*>(attribute), int32(flags));
}
// Closes what the pre-change hook opened. The two are installed together on the file name
// attribute, and replacing one without the other would leave the node with half a bracket.
void SmartPropFilenamePostChange(CMapSmartProp* node, const IBaseToolAttr* attribute, uint32 flags)
{
	CMapSmartProp::OnFilenameChangeEnd(node, const_cast<IBaseToolAttr*>(attribute), int32(flags));
}
} // namespace

// One get/set attribute over the accessor pair of its setting.
#define SMARTPROP_GET_SET(Type, variable, name, accessor)                                                             \
	static GetSet_t<Type> variable(name, &Access_t::Get##accessor, &Access_t::Set##accessor)

// Appends pointers to the node class's attributes to out. The attributes are function-local
// statics, built on the first call and shared by later ones, so the caller must not delete them
// and a change to one shows for every node. Their texts, defaults and hooks are filled in once, by
// the initializer of s_bSetUp, before any pointer is handed out.
void CMapSmartProp::GetAttributeTable_CMapSmartProp(CUtlVector<IBaseToolAttr*>* out)
{
	SMARTPROP_GET_SET(CUtlString, s_Filename, "smartPropFilename", SmartPropFilename);
	SMARTPROP_GET_SET(Color, s_TintColor, "rendercolor", TintColor);
	SMARTPROP_GET_SET(bool, s_EvaluationLocked, "evaluationLocked", EvaluationLocked);
	// The name "evaluationLocked" above is quoted in the readonly_expr of this attribute, so
	// renaming it means changing that expression too.
	SMARTPROP_GET_SET(bool, s_ConstrainToPrefab, "constrainToPrefab", ConstrainToPrefab);
	// The list is edited in place through the modifiable reference instead of being replaced by a
	// setter. The last callback lets the node bind the references again after such an edit.
	static CConcreteToolAttrGetForModify<ShapeReferences_t, CMapSmartProp> s_ShapeReferences("shapeReferences",
		&Access_t::GetShapeReferences, &Access_t::GetShapeReferencesForModify,
		[](CMapSmartProp* node) { node->RebindShapeReferences(); });
	SMARTPROP_GET_SET(int32, s_Alpha, "alpha", Alpha);
	SMARTPROP_GET_SET(float, s_CullDistance, "cullDistance", CullDistance);
	SMARTPROP_GET_SET(float, s_FadeStartDistance, "fadeStartDistance", FadeStartDistance);
	SMARTPROP_GET_SET(CUtlString, s_LightingOriginName, "lightingOriginName", LightingOriginName);
	SMARTPROP_GET_SET(DisableShadows_t, s_DisableShadows, "disableShadows", DisableShadows);
	SMARTPROP_GET_SET(int32, s_BakedLightingMode, "bakedLigthtingMode", BakedLightingMode);
	SMARTPROP_GET_SET(int32, s_LightmapScaleBias, "lightmapScaleBias", LightmapScaleBias);
	SMARTPROP_GET_SET(bool, s_BakeLightingDoubleSided, "bakeLightingDoubleSided", BakeLightingDoubleSided);
	// This name too is used by an expression, the one that makes the emissive boost read-only.
	SMARTPROP_GET_SET(bool, s_EmissiveLightingEnabled, "emissiveLightingEnabled", EmissiveLightingEnabled);
	SMARTPROP_GET_SET(float, s_EmissiveLightingBoost, "emissiveLightingBoost", EmissiveLightingBoost);
	SMARTPROP_GET_SET(int32, s_CollisionMode, "collisionMode", CollisionMode);
	SMARTPROP_GET_SET(bool, s_IsVisOccluder, "isVisOccluder", IsVisOccluder);
	SMARTPROP_GET_SET(bool, s_RenderToCubeMaps, "renderToCubeMaps", RenderToCubemaps);
	SMARTPROP_GET_SET(bool, s_DisabledInLowQuality, "disabledInLowQuality", DisabledInLowQuality);
	SMARTPROP_GET_SET(bool, s_BakeToWorld, "bakeToWorld", BakeToWorld);
	SMARTPROP_GET_SET(bool, s_DisableMerging, "disableMerging", DisableMerging);
	SMARTPROP_GET_SET(bool, s_RenderWithDynamic, "renderWithDynamic", RenderWithDynamic);

#undef SMARTPROP_GET_SET

	// The order here decides both which text row an attribute gets and the order in which it is
	// appended to out.
	static CBaseToolAttr* const s_All[] = {&s_Filename, &s_TintColor, &s_EvaluationLocked, &s_ConstrainToPrefab,
		&s_ShapeReferences, &s_Alpha, &s_CullDistance, &s_FadeStartDistance, &s_LightingOriginName, &s_DisableShadows,
		&s_BakedLightingMode, &s_LightmapScaleBias, &s_BakeLightingDoubleSided, &s_EmissiveLightingEnabled,
		&s_EmissiveLightingBoost, &s_CollisionMode, &s_IsVisOccluder, &s_RenderToCubeMaps, &s_DisabledInLowQuality,
		&s_BakeToWorld, &s_DisableMerging, &s_RenderWithDynamic};
	// Compares the counts only: a forgotten row stops the build, but two swapped rows compile and
	// exchange their texts.
	static_assert(std::size(s_All) == std::size(s_SmartPropAttributeTexts), "one text row per attribute");

	// Defaults are the node's initial settings, so that the map file of an untouched node leaves them out.
	static const bool s_bSetUp = [] {
		// The text fields sit in the common base class, so one loop serves attributes of every
		// value type. Defaults, ranges and choices depend on the type and are set on the named
		// variables below.
		for (size_t i = 0; i < std::size(s_All); ++i)
		{
			const SmartPropAttributeText_t& text = s_SmartPropAttributeTexts[i];
			s_All[i]->m_DisplayName = text.m_pszDisplayName;
			s_All[i]->m_GroupName = text.m_pszGroup;
			s_All[i]->m_nSortPriority = text.m_nSortPriority;
			s_All[i]->m_Description = text.m_pszHelp;
		}

		s_Filename.m_nEditorKind = TOOLATTR_EDITOR_RESOURCE;
		s_Filename.m_EditorParam = "zsmart";
		s_Filename.m_pfnOnPreValueChange = &SmartPropFilenamePreChange;
		s_Filename.m_pfnOnPostValueChange = &SmartPropFilenamePostChange;

		// The attribute is called "rendercolor" in the table; this metadata gives "tintColor" as
		// its serialization name.
		s_TintColor.AppendMetadataValue("serialization_name", "tintColor");
		s_TintColor.m_DefaultValue = Color(255, 255, 255, 255);

		// Constrain To Prefab is read-only while this is true, so a change rebuilds the property
		// editor to show the new state.
		s_EvaluationLocked.SetRebuildPropertyEditorOnChange();
		s_ConstrainToPrefab.AppendMetadataValue("readonly_expr", "evaluationLocked == true");

		s_ShapeReferences.m_nAutoExpand = 1;
		// The editor must not add or remove entries; the user only fills the ones the node has.
		s_ShapeReferences.m_bResizable = false;
		// Asked per node: the attribute is hidden while the node has no shape references.
		s_ShapeReferences.m_pfnIsSuppressed = [](CMapSmartProp* node) { return node->HasNoShapeReferences(); };

		s_Alpha.SetIntRange(0, 255, 0);
		// 255 is the neutral value: the build multiplies the tint's alpha by it and divides by
		// 255, so a tint alpha of 200 stays 200.
		s_Alpha.m_DefaultValue = 255;
		// Whether Fade Start Distance can be edited is asked of the node, and its meaning hangs on
		// this distance, hence the rebuild.
		s_CullDistance.SetRebuildPropertyEditorOnChange();
		s_FadeStartDistance.m_pfnIsWritable = [](CMapSmartProp* node) { return node->IsFadeStartDistanceEditable(); };
		// Negative means relative to the cull distance: with a cull distance of 100, -1 starts the
		// fade at 99.
		s_FadeStartDistance.m_DefaultValue = -1.0f;
		s_LightingOriginName.AppendMetadataValue("fgd_type", int32(1));

		AddSmartPropChoices(s_DisableShadows, s_SmartPropShadowChoices);
		AddSmartPropChoices(s_BakedLightingMode, s_SmartPropBakedLightingChoices);
		// Has to be set explicitly, as 0 would select "Lightprobed" and not "Default".
		s_BakedLightingMode.m_DefaultValue = -1;
		AddSmartPropChoices(s_LightmapScaleBias, s_SmartPropScaleBiasChoices);
		s_EmissiveLightingEnabled.m_DefaultValue = true;
		s_EmissiveLightingBoost.SetFloatRange(0.0f, 8.0f, 0.0f);
		s_EmissiveLightingBoost.AppendMetadataValue("readonly_expr", "emissiveLightingEnabled == false");
		// One leaves the emitted light as it is; it lies inside the range of 0 to 8 set above.
		s_EmissiveLightingBoost.m_DefaultValue = 1.0f;
		AddSmartPropChoices(s_CollisionMode, s_SmartPropCollisionChoices);
		// Minus one is the "Default" choice; 0 would make untouched nodes "Not Solid".
		s_CollisionMode.m_DefaultValue = -1;
		s_RenderToCubeMaps.m_DefaultValue = true;
		// The value itself means nothing. It gives the static an initializer, which the language
		// runs exactly once.
		return true;
	}();
	(void)s_bSetUp;

	// Counts what out already holds, since the attributes are added behind it: 10 entries before
	// make room for 32.
	out->EnsureCapacity(out->Count() + int(std::size(s_All)));
	for (CBaseToolAttr* attribute : s_All)
		out->AddToTail(attribute);
}
