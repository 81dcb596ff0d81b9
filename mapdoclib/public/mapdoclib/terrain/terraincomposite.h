// CMapTerrainLayerComposite: a terrain layer whose values are drawn on the render device. A composite material is
// drawn over the whole layer texture with other layers' outputs as texture inputs and the layer's own parameter
// values; the result is read back into floats that serve the layer's value queries. The material's shader
// parameters become the layer's dynamic attributes, whose values live in one KeyValues3 table, "shaderAttributes".
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/terrain/terraininput.h>
#include <mapdoclib/terrain/terrainlayer.h>
#include <toolattributes/basetoolattr.h>

class IRenderDevice;

enum TerrainCompositeOutputFormat_t : int32
{
	TERRAIN_COMPOSITE_GRAYSCALE = 1,
	TERRAIN_COMPOSITE_COLOR = 3,
	TERRAIN_COMPOSITE_COLOR_ALPHA = 4,
};

// Record kinds of the composite's dynamic attributes.
enum CompositeShaderAttributeKind_t : int32
{
	COMPOSITE_ATTR_TEXTURE = 1,
	COMPOSITE_ATTR_FLOAT = 2,
	COMPOSITE_ATTR_FLOAT2 = 3,
	COMPOSITE_ATTR_FLOAT3 = 4,
	COMPOSITE_ATTR_FLOAT4 = 5,
	COMPOSITE_ATTR_INT = 6,
	COMPOSITE_ATTR_BOOL = 7,
	COMPOSITE_ATTR_COLOR = 8,
	COMPOSITE_ATTR_COLOR_ALPHA = 9,
	COMPOSITE_ATTR_RAW = 10,
};

// One shader parameter of a material's parameter list, as the material system describes it.
enum CompositeShaderParamType_t : int32
{
	COMPOSITE_PARAM_FLOAT = 1,
	COMPOSITE_PARAM_FLOAT2 = 2,
	COMPOSITE_PARAM_FLOAT3 = 3,
	COMPOSITE_PARAM_FLOAT4 = 4,
	COMPOSITE_PARAM_INT = 5,
	COMPOSITE_PARAM_BOOL = 6,
	COMPOSITE_PARAM_TEXTURE = 7,
	COMPOSITE_PARAM_OTHER = 8,
};
// UI kinds of a parameter: 1 slider, 2 colour.
constexpr int32 kCompositeParamUiSlider = 1;
constexpr int32 kCompositeParamUiColor = 2;

struct CompositeShaderParam_t
{
	CUtlString m_Name;
	CUtlString m_Group;
	int32 m_nType = COMPOSITE_PARAM_OTHER;
	int32 m_nUiKind = 0;
	float m_flDefault[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	int32 m_nDefaultInt = 0;
	float m_flMin = 0.0f;
	float m_flMax = 0.0f;
	int32 m_nIntMin = 0;
	int32 m_nIntMax = 0;
};

// An asset as the asset system lists it; composite materials are found among them.
struct CompositeMaterialAsset_t
{
	uint32 m_nTypeCode = 0;
	// The integer attribute "terrain_composite".
	int32 m_nTerrainComposite = 0;
	CUtlString m_ContentRoot;
	CUtlString m_Path;
	CUtlString m_Name;
	// The attribute "composite_description".
	CUtlString m_Description;
};
// The four-character extension code of "zmat".
constexpr uint32 kCompositeMaterialTypeCode = uint32('z') | (uint32('m') << 8) | (uint32('a') << 16) | (uint32('t') << 24);

// The material side of composites: the parameter list of a composite material by path, and the assets to pick
// composite materials from. Installed by the host (material and asset systems); without one no composite material
// exists.
class ICompositeMaterialSource
{
public:
	// False when there is no valid material of that path.
	virtual bool GetShaderParameters(const char* materialPath, const char* variant, CUtlVector<CompositeShaderParam_t>* out) = 0;
	virtual void ListAssets(CUtlVector<CompositeMaterialAsset_t>* /*out*/) {}

protected:
	~ICompositeMaterialSource() = default;
};
ICompositeMaterialSource* GetCompositeMaterialSource();
void SetCompositeMaterialSource(ICompositeMaterialSource* source);

// "materials/tools/terrain/composite_<mode>.zmat".
void GetCompositeMaterialPath(const char* mode, CUtlString* out);
// The composite materials among the source's assets with their mode names ("composite_blend" gives "Blend").
void CollectCompositeMaterials(CUtlVector<CompositeMaterialAsset_t>* assets, CUtlVector<CUtlString>* modes);

class CMapTerrainLayerComposite;

// Built-in render parameters: (h, h, h, 0) with h the terrain's height scale, and (size x, size y, 0, 0).
constexpr uint32 kCompositeParamHeightScaleToken = 0x6089F538u;
constexpr uint32 kCompositeParamLayerSizeToken = 0xC6B59AF3u;

// One parameter handed to the composite draw, keyed by the 32-bit token of its name.
struct CompositeRenderParam_t
{
	enum Kind_t : int32
	{
		VECTOR = 0,
		INT = 1,
		TEXTURE = 2,
	};
	uint32 m_nToken = 0;
	int32 m_nKind = VECTOR;
	float m_Vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	int32 m_nInt = 0;
	RenderTextureHandle_t m_hTexture = RENDER_TEXTURE_HANDLE_INVALID;
};

// One dynamic attribute of a composite layer: a shader parameter whose value is the member of the same name in the
// layer's "shaderAttributes".
class CCompositeShaderAttribute : public IBaseToolAttr, public IToolAttr_Value
{
public:
	const char* GetName() const override { return m_Name.Get() ? m_Name.Get() : ""; }
	ToolAttrValueKind_t GetValueKind() const override;
	ToolAttrEditorKind_t GetEditorKind() const override;
	IToolAttr_Value* AsValue() override { return this; }
	// Kind 1: the record's input as a "CTerrainInput" table.
	HToolAttrTableInstance GetSubTableInstance(const HToolAttrTableInstance& instance) override;
	void GetDisplayName(const HToolAttrTableInstance&, CUtlString* out) override { *out = m_DisplayName; }
	const char* GetGroupName() const override { return m_GroupName.Get() ? m_GroupName.Get() : ""; }
	// True (and handled) for a raw value only: a member that no parameter of the material describes.
	bool QueryUndescribedValue(const HToolAttrTableInstance&, bool* handled) override
	{
		*handled = m_nKind == COMPOSITE_ATTR_RAW;
		return *handled;
	}
	bool IsDefaultValue(const HToolAttrTableInstance& instance, bool* known) override;
	// Inside a value change: the member becomes a copy of the default; false without a member.
	bool ResetToDefaultValue(const HToolAttrTableInstance& instance) override;
	bool CopyValue(const HToolAttrTableInstance& from, const HToolAttrTableInstance& to) override;
	// Removes the member; the rebuild makes it again with the default value.
	void ClearValue(const HToolAttrTableInstance& instance);

	// IToolAttr_Value: the member as text, parsed and formatted by kind.
	bool SetValueFromString(const HToolAttrTableInstance& instance, const char* text, uint32 flags) override;
	void GetValueAsString(const HToolAttrTableInstance& instance, CUtlString* out) override;
	bool GetGenericChoices(void*, const HToolAttrTableInstance&, CUtlVector<ToolAttrGenericChoice_t>*) override { return false; }
	const ToolAttrRange_t<int32>* GetIntRange() override;
	const ToolAttrRange_t<float32>* GetFloatRange() override;

	// The member of this record in the instance's layer, or null.
	KeyValues3* FindMember(const HToolAttrTableInstance& instance) const;

	int32 m_nKind = COMPOSITE_ATTR_RAW;
	CUtlString m_Name;
	uint32 m_nNameToken = 0;
	CUtlString m_DisplayName;
	CUtlString m_GroupName;
	CTerrainInput m_Input;
	int32 m_nIntMin = 0;
	int32 m_nIntMax = 0;
	float m_flFloatMin = 0.0f;
	float m_flFloatMax = 0.0f;
	KeyValues3 m_DefaultValue;

private:
	ToolAttrRange_t<int32> m_IntRange;
	ToolAttrRange_t<float32> m_FloatRange;
};

class CMapTerrainLayerComposite : public CMapTerrainLayer
{
	DECLARE_MAP_CLASS(CMapTerrainLayerComposite, CMapTerrainLayer)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapTerrainLayerComposite(CUtlVector<IBaseToolAttr*>* out);

	// Node overrides
	void OnConstruction() override;
	void OnDestruction() override;
	void RegisterRenderables(CMapDoc* doc) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;
	void GetToolAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) override;
	void OnToolAttrValueChanged(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute) override;

	// Element overrides
	void SetTypeParameter(const char* value) override;
	const char* GetDisplayName() override;
	void GetInputs(CUtlVector<CTerrainInput*>* out) override;
	void OnInputChanged(CTerrainInput* input) override;
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* finishedJobs,
		const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* outRegions) override;
	// The render already wrote the layer texture.
	void OnUpdateFinished(const CUtlVector<TerrainRegion_t>* /*regions*/) override {}

	// Layer overrides
	int GetFloatsPerSample() const override { return m_nOutputFormat; }
	void GetSampleValues(const int* sampleIndices, int count, float* out, int outCount) override;
	void OnTerrainSizeChanged(const Vec2D<float>& size) override;
	void OnResolutionChanged(int width, int height) override;

	// Settings
	float GetSampleSpacing() const { return m_flSampleSpacing; }
	// Refuses a spacing that is not finite or not positive (false).
	bool SetSampleSpacing(float spacing);
	int32 GetOutputFormat() const { return m_nOutputFormat; }
	// Refuses anything but 1, 3 and 4 (false).
	bool SetOutputFormat(int32 format);
	const char* GetCompositeMode() const { return m_CompositeMode.Get() ? m_CompositeMode.Get() : ""; }
	void SetCompositeMode(const char* mode);

	// Material and attributes
	void UpdateCompositeMaterial();
	void RebuildShaderAttributes();
	void SyncInputsFromShaderAttributes();
	bool HasCompositeMaterial() const { return m_bHasMaterial; }
	const CUtlString& GetCompositeMaterialName() const { return m_MaterialName; }
	KeyValues3& GetShaderAttributes() { return m_ShaderAttributes; }
	int GetShaderAttributeCount() const { return m_Attributes.Count(); }
	CCompositeShaderAttribute* GetShaderAttribute(int i) { return m_Attributes[i]; }
	CCompositeShaderAttribute* FindShaderAttribute(const char* name);
	const CUtlVector<float>& GetPixels() const { return m_Pixels; }

	// The parameters of one draw: every record's value, then the two built-ins.
	void FillRenderParameters(CUtlVector<CompositeRenderParam_t>* out);
	// Draws the material into the target through the device; false without a valid material or when the device
	// cannot draw materials (then one warning per layer).
	bool RenderComposite(IRenderDevice* device, RenderTextureHandle_t target);
	RenderTextureHandle_t GetDefaultTexture() const { return m_hDefaultTexture; }

private:
	void MarkWholeLayerChanged();
	void ReleaseDefaultTexture();
	void ClearShaderAttributeRecords();
	void ApplySpacingResolution();

	float m_flSampleSpacing = 16.0f;
	CUtlString m_CompositeMode;
	int32 m_nOutputFormat = TERRAIN_COMPOSITE_GRAYSCALE;
	KeyValues3 m_ShaderAttributes;
	CUtlVector<float> m_Pixels;
	CUtlString m_MaterialName;
	bool m_bHasMaterial = false;
	bool m_bWholeLayerChanged = false;
	bool m_bWarnedNoMaterialDrawing = false;
	// The 4 x 4 zero texture bound to texture inputs without a source; one reference of its own.
	RenderTextureHandle_t m_hDefaultTexture = RENDER_TEXTURE_HANDLE_INVALID;
	// Held by pointer: each record's input is bound to its address.
	CUtlVector<CCompositeShaderAttribute*> m_Attributes;
};
