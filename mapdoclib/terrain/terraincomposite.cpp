// The composite terrain layer: its class, settings, the dynamic attributes made from the composite material's shader
// parameters and their values in "shaderAttributes".
#include <mapdoclib/terrain/terraincomposite.h>

#include "../nodes/mapdoclog.h"
#include "terrainclassinfo.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/elementkv3.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <toolattributes/concretetoolattrs.h>

#include <cmath>
#include <cstring>

// Turns a composite mode name into a material path, reads that material's shader parameters, and
// keeps one record per accepted parameter for the property editor and the graph inputs. The values
// themselves live in m_ShaderAttributes, which outlasts the records: a rebuild deletes and remakes
// the records but leaves existing members alone. Setters, size changes and input changes end in
// MarkWholeLayerChanged when they alter the result, which empties the pixels and flags the element
// for the next update pass. RegisterRenderables is where resolution and material are first brought
// in line with the stored settings, so the base class must have registered before either step.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainLayerComposite, CMapTerrainLayerComposite, CMapTerrainLayer, 0)

namespace
{
// Borrowed pointer: nothing here deletes it, and it is null until SetCompositeMaterialSource is
// called. Both readers check for null and then behave as if there were no materials.
ICompositeMaterialSource* s_pCompositeMaterialSource = nullptr;

// The spacing is the divisor in CompositeResolution, so zero, negative, infinite and NaN values
// are all turned away before they are stored by the setter.
bool IsUsableCompositeSpacing(float spacing)
{
	return std::isfinite(spacing) && spacing > 0.0f;
}

// Samples along one side: int(extent / spacing) in single precision like the rest of the layer's grid arithmetic
// (100 / 0.1 is 1000 there, 999.99... in double), at least 1, saturated; a count beyond the largest grid is passed on
// so the layer base refuses it.
int CompositeResolution(float extent, float spacing)
{
	const float count = extent / spacing;
	// The negated test also catches NaN, which fails every comparison. An extent of 50 at spacing
	// 200 gives 0.25 and becomes 1 sample; 500 at 200 gives 2.5 and is cut to 2.
	if (!(count >= 1.0f))
		return 1;
	// The limit is tested while the count is still a float, because converting a float too large
	// for int is undefined.
	return count > float(kMaxTerrainGridCount) ? kMaxTerrainGridCount + 1 : int(count);
}

// A parameter's float as a colour byte, clamped.
uint8 CompositeColorByte(float v)
{
	// The fraction is cut, not rounded: 0.5 gives 127.5 and so 127. Values above 1 become 255;
	// negative values and NaN fail both comparisons and become 0.
	const float scaled = v * 255.0f;
	return uint8(scaled > 255.0f ? 255 : (scaled >= 0.0f ? int(scaled) : 0));
}

// Which record a parameter type makes (0: none); float3 and float4 become colours under the colour UI kind.
int32 CompositeRecordKind(const CompositeShaderParam_t& param)
{
	const bool color = param.m_nUiKind == kCompositeParamUiColor;
	switch (param.m_nType)
	{
	case COMPOSITE_PARAM_FLOAT: return COMPOSITE_ATTR_FLOAT;
	case COMPOSITE_PARAM_FLOAT2: return COMPOSITE_ATTR_FLOAT2;
	case COMPOSITE_PARAM_FLOAT3: return color ? COMPOSITE_ATTR_COLOR : COMPOSITE_ATTR_FLOAT3;
	case COMPOSITE_PARAM_FLOAT4: return color ? COMPOSITE_ATTR_COLOR_ALPHA : COMPOSITE_ATTR_FLOAT4;
	case COMPOSITE_PARAM_INT: return COMPOSITE_ATTR_INT;
	case COMPOSITE_PARAM_BOOL: return COMPOSITE_ATTR_BOOL;
	case COMPOSITE_PARAM_TEXTURE: return COMPOSITE_ATTR_TEXTURE;
	default: return 0;
	}
}

// Expects m_nKind to be set already, since the kind picks which default fields of the parameter
// are read. A texture record falls to the default case and gets no default value; its member
// starts as an empty table instead.
void FillCompositeRecord(const CompositeShaderParam_t& param, CCompositeShaderAttribute* record)
{
	KeyValues3& value = record->m_DefaultValue;
	switch (record->m_nKind)
	{
	case COMPOSITE_ATTR_FLOAT:
		value.SetDouble(double(param.m_flDefault[0]));
		// Limits are taken over when the parameter is a slider and both ends lie strictly inside
		// the bounds tested here. Otherwise the record keeps the limits it was constructed with,
		// and GetEditorKind decides from those.
		if (param.m_nUiKind == kCompositeParamUiSlider && param.m_flMin > -1e9f && param.m_flMax < 1e9f)
		{
			record->m_flFloatMin = param.m_flMin;
			record->m_flFloatMax = param.m_flMax;
		}
		break;
	case COMPOSITE_ATTR_FLOAT2: value.SetFloatArray(2, param.m_flDefault); break;
	case COMPOSITE_ATTR_FLOAT3: value.SetFloatArray(3, param.m_flDefault); break;
	case COMPOSITE_ATTR_FLOAT4: value.SetFloatArray(4, param.m_flDefault); break;
	case COMPOSITE_ATTR_COLOR:
	case COMPOSITE_ATTR_COLOR_ALPHA:
	{
		const bool alpha = record->m_nKind == COMPOSITE_ATTR_COLOR_ALPHA;
		value.SetColor(Color(CompositeColorByte(param.m_flDefault[0]), CompositeColorByte(param.m_flDefault[1]),
			CompositeColorByte(param.m_flDefault[2]), alpha ? CompositeColorByte(param.m_flDefault[3]) : 255));
		break;
	}
	case COMPOSITE_ATTR_INT:
		value.SetInt(param.m_nDefaultInt);
		if (param.m_nUiKind == kCompositeParamUiSlider && param.m_nIntMin > -999999999 && param.m_nIntMax < 999999999)
		{
			record->m_nIntMin = param.m_nIntMin;
			record->m_nIntMax = param.m_nIntMax;
		}
		break;
	// Either default field can switch the value on: an integer default of 0 with a float default
	// of 1.0 still gives true.
	case COMPOSITE_ATTR_BOOL: value.SetBool(param.m_nDefaultInt != 0 || param.m_flDefault[0] != 0.0f); break;
	default: break;
	}
}

// One creation variant per composite material: label and parameter both the mode name.
void ListCompositeVariants(CUtlVector<CUtlString>& displayTexts, CUtlVector<CUtlString>& valueTexts)
{
	CUtlVector<CompositeMaterialAsset_t> assets;
	CUtlVector<CUtlString> modes;
	CollectCompositeMaterials(&assets, &modes);
	for (const CUtlString& mode : modes)
	{
		displayTexts.AddToTail(mode);
		valueTexts.AddToTail(mode);
	}
}

void ListCompositeModeChoices(CUtlVector<ToolAttrChoice_t<CUtlString>>* out)
{
	CUtlVector<CompositeMaterialAsset_t> assets;
	CUtlVector<CUtlString> modes;
	CollectCompositeMaterials(&assets, &modes);
	// CollectCompositeMaterials appends to both lists together, so assets[i] is the material that
	// modes[i] was cut from.
	for (int i = 0; i < modes.Count(); ++i)
	{
		ToolAttrChoice_t<CUtlString>& choice = (*out)[out->AddToTail()];
		choice.m_Value = modes[i];
		choice.m_sLabel = modes[i];
		choice.m_sDescription = assets[i].m_Description;
	}
}

// The hash kept here is what OnToolAttrValueChanged compares against, so the name and the token
// must be set together. If no friendly name can be made, the raw parameter name is displayed.
void NameCompositeRecord(const char* name, CCompositeShaderAttribute* record)
{
	record->m_Name = name;
	record->m_nNameToken = CUtlStringToken(name).GetHashCode();
	CBufferString friendly;
	if (Z_TryAndMakeFriendlyNameFromCppName(friendly, name, 2))
		record->m_DisplayName = friendly.Get();
	else
		record->m_DisplayName = name;
}
} // namespace

// Does the same work as IMPLEMENT_TERRAIN_CLASS_INFO and also sets the variant list function,
// which that macro does not do. The comma expression in the static initializer makes both setup
// calls run once, on first use.
const CMapClassInfo& CMapTerrainLayerComposite::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapTerrainLayerComposite", "CMapTerrainLayer", &CMapTerrainLayerComposite::CreateNode);
	static const bool s_bDescribed =
		(DescribeTerrainClass(&s_Info), s_Info.SetVariantListFunction(&ListCompositeVariants), true);
	(void)s_bDescribed;
	return s_Info;
}

CMapNode* CMapTerrainLayerComposite::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapTerrainLayerComposite>(file, name, fileName, line);
}

static CMapClassRegistration s_CompositeLayerRegistration(&CMapTerrainLayerComposite::GetClassInfo);

// Appends the usable composite materials and their mode names in step, so equal indices belong
// together. Without a source both lists are left as they were.
void CollectCompositeMaterials(CUtlVector<CompositeMaterialAsset_t>* assets, CUtlVector<CUtlString>* modes)
{
	ICompositeMaterialSource* source = GetCompositeMaterialSource();
	if (!source)
		return;
	CUtlVector<CompositeMaterialAsset_t> all;
	source->ListAssets(&all);
	const char* folder = "materials/tools/terrain/";
	const char* prefix = "composite_";
	for (const CompositeMaterialAsset_t& asset : all)
	{
		const char* path = asset.m_Path.Get() ? asset.m_Path.Get() : "";
		const char* name = asset.m_Name.Get() ? asset.m_Name.Get() : "";
		// An asset must pass every test: type code, terrain composite flag, content root (case
		// ignored), folder and name prefix (case respected). The last test drops a name that is
		// just the prefix, which would give an empty mode.
		if (asset.m_nTypeCode != kCompositeMaterialTypeCode || asset.m_nTerrainComposite != 1 ||
			Z_stricmp_fast(asset.m_ContentRoot.Get() ? asset.m_ContentRoot.Get() : "", "core") != 0 ||
			std::strncmp(path, folder, std::strlen(folder)) != 0 || std::strncmp(name, prefix, std::strlen(prefix)) != 0 ||
			!name[std::strlen(prefix)])
			continue;
		// The mode is the rest of the name with its first ASCII letter raised: "composite_blend"
		// becomes "Blend".
		CUtlString mode(name + std::strlen(prefix));
		char* text = const_cast<char*>(mode.Get());
		if (text[0] >= 'a' && text[0] <= 'z')
			text[0] = char(text[0] - 'a' + 'A');
		assets->AddToTail(asset);
		modes->AddToTail(mode);
	}
}

ICompositeMaterialSource* GetCompositeMaterialSource()
{
	return s_pCompositeMaterialSource;
}

void SetCompositeMaterialSource(ICompositeMaterialSource* source)
{
	s_pCompositeMaterialSource = source;
}

// Mode "Blend" gives "materials/tools/terrain/composite_Blend.zmat". A null mode is treated as
// empty, and no check is made that the material exists.
void GetCompositeMaterialPath(const char* mode, CUtlString* out)
{
	CUtlString path("materials/tools/terrain/composite_");
	path += mode ? mode : "";
	path += ".zmat";
	*out = path;
}

// Records -----------------------------------------------------------------------------------------------------------------

ToolAttrValueKind_t CCompositeShaderAttribute::GetValueKind() const
{
	// Indexed directly by m_nKind, so the entries must stay in the order of the COMPOSITE_ATTR_
	// values. The table has eleven entries, 0 to 10; a kind outside 1 to 10 is answered as a
	// string without touching it.
	static const ToolAttrValueKind_t s_Kinds[] = {TOOLATTR_VALUE_STRING, TOOLATTR_VALUE_STRUCT, TOOLATTR_VALUE_FLOAT,
		TOOLATTR_VALUE_VECTOR2, TOOLATTR_VALUE_VECTOR, TOOLATTR_VALUE_VECTOR4, TOOLATTR_VALUE_INT, TOOLATTR_VALUE_BOOL,
		TOOLATTR_VALUE_COLOR, TOOLATTR_VALUE_COLOR_ALPHA, TOOLATTR_VALUE_STRING};
	return m_nKind >= 1 && m_nKind <= 10 ? s_Kinds[m_nKind] : TOOLATTR_VALUE_STRING;
}

ToolAttrEditorKind_t CCompositeShaderAttribute::GetEditorKind() const
{
	// A range editor needs a real interval: limits that are equal or reversed give the default
	// editor.
	if (m_nKind == COMPOSITE_ATTR_FLOAT && m_flFloatMin < m_flFloatMax)
		return TOOLATTR_EDITOR_RANGE;
	if (m_nKind == COMPOSITE_ATTR_INT && m_nIntMin < m_nIntMax)
		return TOOLATTR_EDITOR_RANGE;
	return TOOLATTR_EDITOR_DEFAULT;
}

// Attributes ---------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerComposite::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainLayer::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainLayerComposite(out);
}

// The attribute objects are function statics shared by all layers of this class; each getter and
// setter receives the layer it works on. The names, choices and editor kind are filled in once, by
// the initializer of s_bSetUp, before the first caller gets the pointers.
void CMapTerrainLayerComposite::GetAttributeTable_CMapTerrainLayerComposite(CUtlVector<IBaseToolAttr*>* out)
{
	using Layer_t = CMapTerrainLayerComposite;
	static CConcreteToolAttrGetSet<float, Layer_t> s_Spacing(
		"sampleSpacing", [](Layer_t* l) { return l->GetSampleSpacing(); }, [](Layer_t* l, float v) { l->SetSampleSpacing(v); });
	static CConcreteToolAttrGetSet<int32, Layer_t> s_Format(
		"outputFormat", [](Layer_t* l) { return l->GetOutputFormat(); }, [](Layer_t* l, int32 v) { l->SetOutputFormat(v); });
	static CConcreteToolAttrGetSet<CUtlString, Layer_t> s_Mode(
		"compositeMode", [](Layer_t* l) -> const char* { return l->GetCompositeMode(); },
		[](Layer_t* l, const char* text) { l->SetCompositeMode(text); });
	static const bool s_bSetUp = [] {
		s_Spacing.SetNames("sampleSpacing", "CMapTerrainLayerComposite", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_Spacing.m_DisplayName = "Sample Spacing";
		s_Format.SetNames("outputFormat", "CMapTerrainLayerComposite", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_Format.m_DisplayName = "Output Format";
		s_Format.AddChoice("Grayscale", TERRAIN_COMPOSITE_GRAYSCALE, "");
		s_Format.AddChoice("Color", TERRAIN_COMPOSITE_COLOR, "");
		s_Format.AddChoice("Color + Alpha", TERRAIN_COMPOSITE_COLOR_ALPHA, "");
		s_Mode.SetNames("compositeMode", "CMapTerrainLayerComposite", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_Mode.m_DisplayName = "Composite Mode";
		// The modes are listed at run time from the composite materials; without an asset system there are none.
		s_Mode.m_nEditorKind = TOOLATTR_EDITOR_CHOICES;
		s_Mode.m_pfnGetChoicesStatic = &ListCompositeModeChoices;
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_Spacing);
	out->AddToTail(&s_Format);
	out->AddToTail(&s_Mode);
}

// Node lifecycle -------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerComposite::OnConstruction()
{
	CMapTerrainLayer::OnConstruction();
	// Assigned directly instead of through SetCompositeMode, so no material is looked up during
	// construction; RegisterRenderables does that later.
	m_CompositeMode = "Blend";
	m_ShaderAttributes.SetToEmptyTable();
}

void CMapTerrainLayerComposite::OnDestruction()
{
	// The records hold the texture inputs, so they are deleted while the base part of the node is
	// still intact.
	ClearShaderAttributeRecords();
	ReleaseDefaultTexture();
	m_ShaderAttributes.SetToNull();
	m_Pixels.Purge();
	CMapTerrainLayer::OnDestruction();
}

// The material step returns early if the mode's path is already the current one, so registering
// again does not rebuild the records unless the material name was cleared in between.
void CMapTerrainLayerComposite::RegisterRenderables(CMapDoc* doc)
{
	CMapTerrainLayer::RegisterRenderables(doc);
	ApplySpacingResolution();
	UpdateCompositeMaterial();
}

void CMapTerrainLayerComposite::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainLayer::CopyFrom(other, flags);
	if (!other || other == this || !other->IsKindOfMapClass("CMapTerrainLayerComposite"))
		return;
	auto* from = static_cast<CMapTerrainLayerComposite*>(other);
	// The values must arrive before the mode is compared. A changed mode rebuilds the records, and
	// the rebuild fills in defaults just for members it finds missing, so copied values survive.
	m_ShaderAttributes.CopyFrom(from->m_ShaderAttributes);
	if (from->m_flSampleSpacing != m_flSampleSpacing)
	{
		m_flSampleSpacing = from->m_flSampleSpacing;
		ApplySpacingResolution();
	}
	m_nOutputFormat = from->m_nOutputFormat;
	if (Z_stricmp_fast(from->GetCompositeMode(), GetCompositeMode()) != 0)
	{
		m_CompositeMode = from->GetCompositeMode();
		UpdateCompositeMaterial();
	}
	// With equal modes no rebuild has happened, so the texture inputs still show the old sources
	// until they are read again from the copied table.
	SyncInputsFromShaderAttributes();
	MarkWholeLayerChanged();
}

// The table is written to an element attribute for the duration of the save; PostSaveToFile
// removes it again, so between saves m_ShaderAttributes is the one copy.
void CMapTerrainLayerComposite::PreSaveToFile()
{
	CMapTerrainLayer::PreSaveToFile();
	CopyKV3ToDmAttribute(&m_ShaderAttributes, "shaderAttributes", this);
}

void CMapTerrainLayerComposite::PostSaveToFile()
{
	CMapTerrainLayer::PostSaveToFile();
	RemoveAttribute("shaderAttributes");
}

void CMapTerrainLayerComposite::PostLoadFromFile()
{
	// A stored spacing reaches the layer through SetSampleSpacing, which refuses one it cannot use (the default
	// stays, with a warning naming the layer).
	CMapTerrainLayer::PostLoadFromFile();
	// The member is checked directly, so an unknown stored format falls back to grayscale
	// whichever way it got there.
	if (m_nOutputFormat != TERRAIN_COMPOSITE_GRAYSCALE && m_nOutputFormat != TERRAIN_COMPOSITE_COLOR &&
		m_nOutputFormat != TERRAIN_COMPOSITE_COLOR_ALPHA)
		m_nOutputFormat = TERRAIN_COMPOSITE_GRAYSCALE;
	CopyDmAttributeToKV3(this, "shaderAttributes", &m_ShaderAttributes);
	// A file without usable values may leave something other than a table here, and the member
	// lookups elsewhere rely on a table.
	if (!m_ShaderAttributes.IsTable())
		m_ShaderAttributes.SetToEmptyTable();
	SyncInputsFromShaderAttributes();
	RemoveAttribute("shaderAttributes");
}

void CMapTerrainLayerComposite::GetToolAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainLayer::GetToolAttributes(instance, out);
	// The layer keeps ownership. These pointers end with the next ClearShaderAttributeRecords,
	// which every rebuild begins with.
	for (CCompositeShaderAttribute* record : m_Attributes)
		out->AddToTail(record);
}

void CMapTerrainLayerComposite::OnToolAttrValueChanged(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute)
{
	// Token 0 stands for no usable attribute and matches nothing. An edited shader value has no
	// setter on the layer that would mark it changed, so it is marked here, before the base class
	// hears of the edit.
	const uint32 token = attribute && attribute->AsValue() ? CUtlStringToken(attribute->GetName()).GetHashCode() : 0;
	for (CCompositeShaderAttribute* record : m_Attributes)
	{
		if (token != 0 && record->m_nNameToken == token)
		{
			MarkWholeLayerChanged();
			break;
		}
	}
	CMapTerrainLayer::OnToolAttrValueChanged(instance, attribute);
}

// Element operations --------------------------------------------------------------------------------------------------------

void CMapTerrainLayerComposite::SetTypeParameter(const char* value)
{
	m_CompositeMode = value ? value : "";
}

const char* CMapTerrainLayerComposite::GetDisplayName()
{
	if (GetElementDisplayName()[0])
		return GetElementDisplayName();
	if (GetCompositeMode()[0])
		return GetCompositeMode();
	return CMapTerrainLayer::GetDisplayName();
}

// The inputs are members of the records, so their addresses hold until the records are rebuilt.
void CMapTerrainLayerComposite::GetInputs(CUtlVector<CTerrainInput*>* out)
{
	for (CCompositeShaderAttribute* record : m_Attributes)
	{
		if (record->m_nKind == COMPOSITE_ATTR_TEXTURE)
			out->AddToTail(&record->m_Input);
	}
}

// The reverse of SyncInputsFromShaderAttributes: the input's new source is written into the table,
// which is what gets saved and copied. Without this a later sync would put the old source back.
void CMapTerrainLayerComposite::OnInputChanged(CTerrainInput* input)
{
	for (CCompositeShaderAttribute* record : m_Attributes)
	{
		if (&record->m_Input != input)
			continue;
		if (m_ShaderAttributes.GetType() != KV3_TYPE_TABLE)
			m_ShaderAttributes.SetToEmptyTable();
		KeyValues3* member = m_ShaderAttributes.FindOrCreateMember(record->GetName());
		// A member left with a plain value, for instance from a raw attribute of the same name, is
		// replaced by a table so that it can hold the two source fields.
		if (!member->IsTable())
			member->SetToEmptyTable();
		member->FindOrCreateMember("sourceNode")->SetInt(input->GetSourceNodeID());
		member->FindOrCreateMember("sourceOutput")->SetString(input->GetSourceOutputName());
		break;
	}
	MarkWholeLayerChanged();
}

// Layer operations ---------------------------------------------------------------------------------------------------------

void CMapTerrainLayerComposite::GetSampleValues(const int* sampleIndices, int count, float* out, int outCount)
{
	const int channels = GetFloatsPerSample();
	if (count < 0 || int64(outCount) != int64(count) * channels)
		return;
	const int64 samples = int64(GetNumSamplePointsX()) * int64(GetNumSamplePointsY());
	// The pixels are empty after MarkWholeLayerChanged, and until they cover the whole grid every
	// sample reads as zero. The products are 64-bit so that a large grid cannot overflow int.
	const bool filled = samples > 0 && int64(m_Pixels.Count()) >= samples * channels;
	for (int k = 0; k < count; ++k)
	{
		const int index = sampleIndices[k];
		const bool inside = filled && index >= 0 && int64(index) < samples;
		for (int c = 0; c < channels; ++c)
			out[k * channels + c] = inside ? m_Pixels[int64(index) * channels + c] : 0.0f;
	}
}

// The spacing stays fixed and the sample count follows the size: at spacing 10, growing a side
// from 1000 to 2000 takes it from 100 samples to 200.
void CMapTerrainLayerComposite::OnTerrainSizeChanged(const Vec2D<float>& /*size*/)
{
	ApplySpacingResolution();
}

void CMapTerrainLayerComposite::OnResolutionChanged(int /*width*/, int /*height*/)
{
	MarkWholeLayerChanged();
}

// Settings ------------------------------------------------------------------------------------------------------------------

void CMapTerrainLayerComposite::MarkWholeLayerChanged()
{
	m_Pixels.RemoveAll();
	m_bWholeLayerChanged = true;
	SetNeedsUpdate(true);
}

void CMapTerrainLayerComposite::ApplySpacingResolution()
{
	const Vec2D<float>& size = GetSize();
	SetResolution(CompositeResolution(size.x, m_flSampleSpacing), CompositeResolution(size.y, m_flSampleSpacing));
}

// Returns whether the spacing is acceptable, not whether it changed: the current value gives true
// with no work done. A refused value leaves spacing and resolution as they were.
bool CMapTerrainLayerComposite::SetSampleSpacing(float spacing)
{
	if (!IsUsableCompositeSpacing(spacing))
	{
		Log_Warning(GetMapDocLogChannel(), "Composite layer \"%s\": a sample spacing of %g is refused\n", GetDisplayName(),
			double(spacing));
		return false;
	}
	if (spacing == m_flSampleSpacing)
		return true;
	m_flSampleSpacing = spacing;
	ApplySpacingResolution();
	return true;
}

bool CMapTerrainLayerComposite::SetOutputFormat(int32 format)
{
	if (format != TERRAIN_COMPOSITE_GRAYSCALE && format != TERRAIN_COMPOSITE_COLOR && format != TERRAIN_COMPOSITE_COLOR_ALPHA)
		return false;
	if (format == m_nOutputFormat)
		return true;
	m_nOutputFormat = format;
	MarkWholeLayerChanged();
	return true;
}

// Case is ignored, so going from "Blend" to "blend" does nothing and keeps the old spelling. Null
// counts as the empty mode.
void CMapTerrainLayerComposite::SetCompositeMode(const char* mode)
{
	mode = mode ? mode : "";
	if (Z_stricmp_fast(mode, GetCompositeMode()) == 0)
		return;
	m_CompositeMode = mode;
	UpdateCompositeMaterial();
}

// Material and attributes -----------------------------------------------------------------------------------------------------

void CMapTerrainLayerComposite::UpdateCompositeMaterial()
{
	// A node the undo history holds as removed keeps no material; re-registering it loads the material again.
	if (IsDeleted())
	{
		// Clearing the name matters as much as dropping the material: the path comparison below
		// would otherwise match after the node is restored and skip the load.
		m_MaterialName = "";
		m_bHasMaterial = false;
		return;
	}
	if (GetCompositeMode()[0])
	{
		CUtlString path;
		GetCompositeMaterialPath(GetCompositeMode(), &path);
		// Nothing is rebuilt for an unchanged path, so callers may run this freely. An empty mode
		// has no such shortcut: it clears the name and rebuilds each time.
		if (Z_stricmp_fast(path.Get(), m_MaterialName.Get() ? m_MaterialName.Get() : "") == 0)
			return;
		m_MaterialName = path;
		MarkRenderDirty(1);
	}
	else
		m_MaterialName = "";
	RebuildShaderAttributes();
}

void CMapTerrainLayerComposite::ClearShaderAttributeRecords()
{
	for (CCompositeShaderAttribute* record : m_Attributes)
		delete record;
	m_Attributes.RemoveAll();
}

// Matches without regard to case and returns the first hit. RebuildShaderAttributes relies on this
// to keep names unique among the records.
CCompositeShaderAttribute* CMapTerrainLayerComposite::FindShaderAttribute(const char* name)
{
	for (CCompositeShaderAttribute* record : m_Attributes)
	{
		if (Z_stricmp_fast(record->GetName(), name) == 0)
			return record;
	}
	return nullptr;
}

// Works in a fixed order: records from the material's parameters, raw records for leftover
// members, members for records that have none, then the inputs, and last the event. Each step
// reads what the one before it produced.
void CMapTerrainLayerComposite::RebuildShaderAttributes()
{
	ClearShaderAttributeRecords();
	if (IsDeleted())
		return;
	CUtlVector<CompositeShaderParam_t> params;
	ICompositeMaterialSource* source = GetCompositeMaterialSource();
	m_bHasMaterial = m_MaterialName.Get() && m_MaterialName.Get()[0] && source &&
		source->GetShaderParameters(m_MaterialName.Get(), "Default", &params);
	// A failed query may have added some parameters already; they are dropped so that no half-read
	// material is shown.
	if (!m_bHasMaterial)
		params.RemoveAll();
	for (const CompositeShaderParam_t& param : params)
	{
		const int32 kind = CompositeRecordKind(param);
		// A parameter needs a name, a group and a supported type to get a record. Of two names
		// differing only in case, the first one wins.
		if (!param.m_Name.Get() || !param.m_Name.Get()[0] || !param.m_Group.Get() || !param.m_Group.Get()[0] || kind == 0)
			continue;
		if (FindShaderAttribute(param.m_Name.Get()))
			continue;
		auto* record = new CCompositeShaderAttribute;
		record->m_nKind = kind;
		NameCompositeRecord(param.m_Name.Get(), record);
		record->m_GroupName = param.m_Group;
		FillCompositeRecord(param, record);
		m_Attributes.AddToTail(record);
	}
	// Members no current parameter claims stay, shown as raw values.
	if (m_ShaderAttributes.GetType() != KV3_TYPE_TABLE)
		m_ShaderAttributes.SetToEmptyTable();
	// Keeps values across a change of material. If the old one had "Strength" and the new one does
	// not, "Strength" stays as a raw record, and it gets its typed record back when a material
	// with that parameter returns.
	for (int i = 0; i < m_ShaderAttributes.GetMemberCount(); ++i)
	{
		const char* name = m_ShaderAttributes.GetMemberNameText(i);
		if (!name || FindShaderAttribute(name))
			continue;
		auto* record = new CCompositeShaderAttribute;
		record->m_nKind = COMPOSITE_ATTR_RAW;
		NameCompositeRecord(name, record);
		record->m_DefaultValue.CopyFrom(*m_ShaderAttributes.GetMember(i));
		m_Attributes.AddToTail(record);
	}
	for (CCompositeShaderAttribute* record : m_Attributes)
	{
		bool created = false;
		KeyValues3* member = m_ShaderAttributes.FindOrCreateMember(record->GetName(), &created);
		// An existing member holds a stored or edited value and must not be overwritten by the
		// default.
		if (!created)
			continue;
		if (record->m_nKind == COMPOSITE_ATTR_TEXTURE)
			member->SetToEmptyTable();
		else
			member->CopyFrom(record->m_DefaultValue);
	}
	SyncInputsFromShaderAttributes();
	CMapDoc* doc = GetMapDoc();
	// Listeners may still hold the deleted records, so they are told that the attribute list
	// changed after the new list is complete.
	if (doc && doc->CanDispatchEvents())
	{
		CMapNode* nodes[1] = {this};
		EventMapNodeAttributeListChanged_t changed;
		changed.m_pNodes = nodes;
		changed.m_nCount = 1;
		doc->PostEvent(changed);
	}
}

// Brings the texture inputs in line with the table. A missing member, one that is not a table, or
// a negative node id gives id 0, so a stale source is cleared instead of kept.
void CMapTerrainLayerComposite::SyncInputsFromShaderAttributes()
{
	for (CCompositeShaderAttribute* record : m_Attributes)
	{
		if (record->m_nKind != COMPOSITE_ATTR_TEXTURE)
			continue;
		int32 nodeId = 0;
		const char* output = "";
		KeyValues3* member =
			m_ShaderAttributes.IsTable() ? m_ShaderAttributes.FindMemberNoHint(record->GetName()) : nullptr;
		if (member && member->IsTable())
		{
			nodeId = member->GetMemberInt("sourceNode", 0);
			nodeId = nodeId > 0 ? nodeId : 0;
			output = member->GetMemberString("sourceOutput", "");
		}
		// A newly made record's input does not have this layer as owner yet; later syncs skip Init
		// and just set the source.
		if (record->m_Input.GetOwner() != this)
			record->m_Input.Init(this, record->GetName());
		record->m_Input.SetSource(nodeId, output);
	}
}
