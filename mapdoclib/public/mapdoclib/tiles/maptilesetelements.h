// The data elements a tile set owns: property definitions, material sets and the grass settings below them.
#pragma once

#include <datamodel/dmelement.h>
#include <datamodel/dmvar.h>
#include <keyvalues3/resourcehandle.h>
#include <mapdoclib/nodes/mapatom.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

// A named tile property: its allowed values (the first is the default), the components and targets it applies to
// and the editor helper shown for it.
class CTileSetProperty : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CTileSetProperty, CDmElement)
	void OnConstruction() override;

	int32 GetValueCount() const { return m_Values.Count(); }
	// Null for an index outside the list; "" for a missing entry.
	const char* GetValue(int32 index) const;
	// The first value equal without regard to case, or -1.
	int32 FindValueIndex(const char* value) const;
	void GetValues(CUtlVector<CUtlString>* out) const;
	// The first value, or "" without values.
	const char* GetDefaultValue() const;
	int32 GetComponentTypeFlags() const { return m_nComponentTypeFlags; }
	int32 GetTargetTypeFlags() const { return m_nTargetTypeFlags; }
	const char* GetHelperName() const { return m_HelperName.GetString(); }
	float GetHelperOffset() const { return m_flHelperOffset; }
	Color GetHelperColor() const { return m_HelperColor; }
	bool IsProcedural() const { return m_bProcedural; }

	// Setters for tile sets built from code.
	void SetValues(const char* const* values, int32 count);
	void SetComponentTypeFlags(int32 flags) { m_nComponentTypeFlags.Set(flags); }
	void SetTargetTypeFlags(int32 flags) { m_nTargetTypeFlags.Set(flags); }
	void SetHelper(const char* name, float offset, const Color& color);
	void SetProcedural(bool procedural) { m_bProcedural.Set(procedural); }

private:
	CDmArrayVar<CUtlSymbolLarge> m_Values;
	CDmVar<int32> m_nDefaultValue;
	CDmVar<int32> m_nComponentTypeFlags;
	CDmVar<int32> m_nTargetTypeFlags;
	CDmVar<CUtlSymbolLarge> m_HelperName;
	CDmVar<float> m_flHelperOffset;
	CDmVar<Color> m_HelperColor;
	CDmVar<bool> m_bProcedural;
};

// How one blend layer of the tile grid grows the grass of one slot.
class CPerLayerGrassData : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CPerLayerGrassData, CDmElement)
	void OnConstruction() override;

	bool IsEnabled() const { return m_bEnabled; }
	float GetWeight() const { return m_flWeight; }
	float GetSkewAngle() const { return m_flSkewAngle; }
	float GetSkewVariance() const { return m_flSkewVariance; }
	float GetSkewStrength() const { return m_flSkewStrength; }
	float GetBlendMin() const { return m_flBlendMin; }
	float GetBlendMax() const { return m_flBlendMax; }

private:
	CDmVar<bool> m_bEnabled;
	CDmVar<float> m_flWeight;
	CDmVar<float> m_flSkewAngle;
	CDmVar<float> m_flSkewVariance;
	CDmVar<float> m_flSkewStrength;
	CDmVar<float> m_flBlendMin;
	CDmVar<float> m_flBlendMax;
};

// The per-layer settings of one grass material slot; owns its four layer-data elements.
class CGrassMaterialSlot : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CGrassMaterialSlot, CDmElement)
	static constexpr int32 kLayerCount = 4;
	void OnConstruction() override;
	void OnDestruction() override;

	// Null for a layer outside 0..3 or a missing element.
	CPerLayerGrassData* GetLayerData(int32 layer) const;

private:
	CDmElementVar<CPerLayerGrassData> m_LayerData[kLayerCount];
};

// The grass settings of a material set: four grass materials with their cached handles and slot settings.
class CTileSetGrassParameters : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CTileSetGrassParameters, CDmElement)
	static constexpr int32 kSlotCount = 4;
	void OnConstruction() override;
	void OnDestruction() override;
	void OnAttributeChanged(CDmAttribute* attribute) override;
	void Resolve() override;

	const char* GetGrassMaterialName(int32 slot) const;
	void SetGrassMaterialName(int32 slot, const char* name);
	ResourceHandle_t GetGrassMaterial(int32 slot) const;
	CGrassMaterialSlot* GetSlot(int32 slot) const;
	// Null when slot or layer, taken as unsigned, exceeds 3, or an element is missing.
	CPerLayerGrassData* GetLayerData(int32 slot, int32 layer) const;
	// Re-resolves the four handles from the names.
	void RefreshGrassMaterials();

private:
	CDmVar<CUtlSymbolLarge> m_GrassMaterialNames[kSlotCount];
	CDmElementVar<CGrassMaterialSlot> m_Slots[kSlotCount];
	ResourceHandle_t m_hGrassMaterials[kSlotCount] = {};
};

// A named list of materials of a tile set, with a lazily filled material handle per name.
class CTileSetMaterialSet : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CTileSetMaterialSet, CDmElement)
	void OnConstruction() override;
	void OnDestruction() override;
	void OnAttributeChanged(CDmAttribute* attribute) override;
	void OnAttributeArrayElementAdded(CDmAttribute* attribute, int first, int last) override;
	void OnAttributeArrayElementRemoved(CDmAttribute* attribute, int first, int last) override;

	int32 GetMaterialCount() const { return m_MaterialNames.Count(); }
	const char* GetMaterialName(int32 index) const;
	void SetMaterialNames(const char* const* names, int32 count);
	void SetMaterialName(int32 index, const char* name);
	// Resolves the cached handle on first use; null for an index outside the names.
	ResourceHandle_t GetMaterial(int32 index);
	// The index of the first name whose material is the given one, or -1; resolves the handles it compares, so a set
	// whose materials nobody has asked for yet still finds them.
	int32 FindMaterialIndex(ResourceHandle_t material);
	CTileSetGrassParameters* GetGrassParams() const { return m_GrassParams.GetElement(); }
	void SetGrassParams(CTileSetGrassParameters* params) { m_GrassParams.Set(params); }
	// Releases and empties the cached handle of one name.
	void ClearCachedMaterial(int32 index);
	int32 GetCachedMaterialCount() const { return m_Materials.Count(); }

private:
	// The cache follows the name count; entries from the old count on start empty.
	void ResizeMaterialCache();

	CDmArrayVar<CUtlSymbolLarge> m_MaterialNames;
	CDmElementVar<CTileSetGrassParameters> m_GrassParams;
	CUtlVector<ResourceHandle_t> m_Materials;
};
