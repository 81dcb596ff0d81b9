// The tile set's data elements: property definitions, material sets with their lazily resolved material handles,
// and the grass settings (parameters, slots, per-layer data) that own one another from the material set down.
#include <mapdoclib/tiles/maptilesetelements.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/toolmaterials.h>

#include <cstdio>

// Each line registers a class under its own name as a data model element, so elements of that type
// can be created by that name.
IMPLEMENT_ELEMENT_FACTORY_LIST(CTileSetProperty, CTileSetProperty, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CTileSetMaterialSet, CTileSetMaterialSet, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CTileSetGrassParameters, CTileSetGrassParameters, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CGrassMaterialSlot, CGrassMaterialSlot, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CPerLayerGrassData, CPerLayerGrassData, CDmElement, 0)

namespace
{
// An invalid symbol and one without text both read as "", so callers can compare or copy the
// result without a null check.
const char* ValidSymbolText(const CUtlSymbolLarge& symbol)
{
	return symbol.IsValid() && symbol.String() ? symbol.String() : "";
}

// Destroys the element an owned element attribute refers to.
template <class E>
void DestroyOwnedElement(CDmElementVar<E>& var)
{
	// The handle is copied first because clearing the attribute overwrites the reference it holds.
	const DmElementHandle_t handle = var.GetHandle();
	if (handle == DMELEMENT_HANDLE_INVALID)
		return;
	// Clearing before destroying means the attribute does not refer to the element while it is
	// being destroyed.
	var.Set(DMELEMENT_HANDLE_INVALID);
	// The handle can outlive its element, so the element is destroyed only if the handle still
	// resolves to one.
	if (g_pDataModel->GetElement(handle))
		g_pDataModel->DestroyElement(handle);
}
} // namespace

// CTileSetProperty ---------------------------------------------------------------------------------------------------

void CTileSetProperty::OnConstruction()
{
	m_Values.Init(this, "values");
	m_nDefaultValue.InitAndSet(this, "defaultValue", 0);
	m_nComponentTypeFlags.InitAndSet(this, "componentTypeFlags", 1);
	m_nTargetTypeFlags.InitAndSet(this, "targetTypeFlags", 1);
	m_HelperName.InitAndSet(this, "helperName", DmInternString(""));
	m_flHelperOffset.InitAndSet(this, "helperOffset", 0.0f);
	m_HelperColor.InitAndSet(this, "helperColor", Color(128, 128, 128, 255));
	m_bProcedural.InitAndSet(this, "procedural", false);
}

// An index outside the list gives null, while an entry without text gives "", so a caller can tell
// a missing value from an empty one.
const char* CTileSetProperty::GetValue(int32 index) const
{
	if (!m_Values.IsValidIndex(index))
		return nullptr;
	return ValidSymbolText(m_Values[index]);
}

// The comparison ignores case and the first match wins: with the values "No" and "Yes", "yes"
// gives 1. Null gives -1, but "" is a normal search text and finds an empty entry.
int32 CTileSetProperty::FindValueIndex(const char* value) const
{
	if (!value)
		return -1;
	for (int32 i = 0; i < m_Values.Count(); ++i)
	{
		if (Z_stricmp_fast(ValidSymbolText(m_Values[i]), value) == 0)
			return i;
	}
	return -1;
}

void CTileSetProperty::GetValues(CUtlVector<CUtlString>* out) const
{
	// The output is replaced, not appended to. Entries keep their order, so an index into it is
	// also valid for GetValue.
	out->RemoveAll();
	for (int32 i = 0; i < m_Values.Count(); ++i)
		out->AddToTail(CUtlString(ValidSymbolText(m_Values[i])));
}

const char* CTileSetProperty::GetDefaultValue() const
{
	return m_Values.Count() > 0 ? ValidSymbolText(m_Values[0]) : "";
}

void CTileSetProperty::SetValues(const char* const* values, int32 count)
{
	// The complete list is built first and stored with a single CopyArray. A null entry becomes ""
	// instead of being dropped, so values[i] still ends up at index i.
	CUtlVector<CUtlSymbolLarge> symbols;
	for (int32 i = 0; i < count; ++i)
		symbols.AddToTail(DmInternString(values[i] ? values[i] : ""));
	m_Values.CopyArray(symbols.Base(), symbols.Count());
}

void CTileSetProperty::SetHelper(const char* name, float offset, const Color& color)
{
	m_HelperName.Set(name ? name : "");
	m_flHelperOffset.Set(offset);
	m_HelperColor.Set(color);
}

// CPerLayerGrassData -------------------------------------------------------------------------------------------------

void CPerLayerGrassData::OnConstruction()
{
	m_bEnabled.InitAndSet(this, "enabled", false);
	m_flWeight.InitAndSet(this, "weight", 1.0f);
	m_flSkewAngle.InitAndSet(this, "skewAngle", 90.0f);
	m_flSkewVariance.InitAndSet(this, "skewVariance", 20.0f);
	m_flSkewStrength.InitAndSet(this, "skewStrength", 0.5f);
	m_flBlendMin.InitAndSet(this, "blendMin", 0.0f);
	m_flBlendMax.InitAndSet(this, "blendMax", 1.0f);
}

// CGrassMaterialSlot ----------------------------------------------------------------------------------------------------

void CGrassMaterialSlot::OnConstruction()
{
	char name[24];
	for (int32 i = 0; i < kLayerCount; ++i)
	{
		// The index becomes part of the attribute name (layerData0, layerData1 and so on), which
		// ties each array position to its stored attribute.
		std::snprintf(name, sizeof(name), "layerData%d", i);
		m_LayerData[i].Init(this, name);
	}
}

void CGrassMaterialSlot::OnDestruction()
{
	for (CDmElementVar<CPerLayerGrassData>& layer : m_LayerData)
		DestroyOwnedElement(layer);
}

CPerLayerGrassData* CGrassMaterialSlot::GetLayerData(int32 layer) const
{
	// The unsigned cast lets one comparison reject both ends of the range: -1 becomes 4294967295,
	// which is far above kLayerCount.
	if (static_cast<uint32>(layer) >= static_cast<uint32>(kLayerCount))
		return nullptr;
	return m_LayerData[layer].GetElement();
}

// CTileSetGrassParameters -------------------------------------------------------------------------------------------------

void CTileSetGrassParameters::OnConstruction()
{
	char name[32];
	for (int32 i = 0; i < kSlotCount; ++i)
	{
		std::snprintf(name, sizeof(name), "grassMaterialNames%d", i);
		// The callback flag is what brings a rename to OnAttributeChanged. Without it the slot's
		// material handle would stay on the previous name until the next Resolve.
		m_GrassMaterialNames[i].InitAndSet(this, name, DmInternString(""), FATTRIB_HAS_CALLBACK);
	}
	for (int32 i = 0; i < kSlotCount; ++i)
	{
		std::snprintf(name, sizeof(name), "grassMaterialSlot%d", i);
		m_Slots[i].Init(this, name);
	}
}

void CTileSetGrassParameters::OnDestruction()
{
	// The resolved material handles belong to this element and are released with it, separately
	// from the slot elements it also owns.
	for (ResourceHandle_t& handle : m_hGrassMaterials)
		ReleaseMaterialHandle(handle);
	for (CDmElementVar<CGrassMaterialSlot>& slot : m_Slots)
		DestroyOwnedElement(slot);
}

// The changed attribute is recognised by its pointer. A change to any one name refreshes all the
// slots, and changes to other attributes are ignored.
void CTileSetGrassParameters::OnAttributeChanged(CDmAttribute* attribute)
{
	for (const CDmVar<CUtlSymbolLarge>& name : m_GrassMaterialNames)
	{
		if (name.GetAttribute() == attribute)
		{
			RefreshGrassMaterials();
			return;
		}
	}
}

// Runs the same refresh on request, for names that were stored without a change callback.
void CTileSetGrassParameters::Resolve()
{
	RefreshGrassMaterials();
}

void CTileSetGrassParameters::RefreshGrassMaterials()
{
	for (int32 i = 0; i < kSlotCount; ++i)
	{
		// An empty name means no material, so its handle is released. Otherwise a slot whose name
		// is cleared would go on returning its former material.
		const char* name = m_GrassMaterialNames[i].GetString();
		if (name[0])
			SetMaterialHandleByName(name, m_hGrassMaterials[i]);
		else
			ReleaseMaterialHandle(m_hGrassMaterials[i]);
	}
}

const char* CTileSetGrassParameters::GetGrassMaterialName(int32 slot) const
{
	if (static_cast<uint32>(slot) >= static_cast<uint32>(kSlotCount))
		return "";
	return m_GrassMaterialNames[slot].GetString();
}

void CTileSetGrassParameters::SetGrassMaterialName(int32 slot, const char* name)
{
	// An index out of range is ignored and a null name is stored as "". The handle is not touched
	// here: it follows through the attribute's change callback.
	if (static_cast<uint32>(slot) < static_cast<uint32>(kSlotCount))
		m_GrassMaterialNames[slot].Set(name ? name : "");
}

// Returns the handle as it stands and resolves nothing, unlike CTileSetMaterialSet::GetMaterial,
// so it depends on an earlier name change or Resolve.
ResourceHandle_t CTileSetGrassParameters::GetGrassMaterial(int32 slot) const
{
	if (static_cast<uint32>(slot) >= static_cast<uint32>(kSlotCount))
		return nullptr;
	return m_hGrassMaterials[slot];
}

CGrassMaterialSlot* CTileSetGrassParameters::GetSlot(int32 slot) const
{
	if (static_cast<uint32>(slot) >= static_cast<uint32>(kSlotCount))
		return nullptr;
	return m_Slots[slot].GetElement();
}

CPerLayerGrassData* CTileSetGrassParameters::GetLayerData(int32 slot, int32 layer) const
{
	// Both indices accept 0 to 3, and the unsigned casts make negative values fail as well. The
	// bounds are literals, so they do not follow a change of kSlotCount or kLayerCount.
	if (static_cast<uint32>(slot) > 3u || static_cast<uint32>(layer) > 3u)
		return nullptr;
	CGrassMaterialSlot* element = m_Slots[slot].GetElement();
	return element ? element->GetLayerData(layer) : nullptr;
}

// CTileSetMaterialSet ------------------------------------------------------------------------------------------------------

void CTileSetMaterialSet::OnConstruction()
{
	// The flag lets edits of the name list reach the change handlers below, which keep m_Materials
	// at the same length as the list.
	m_MaterialNames.Init(this, "materialNames", FATTRIB_HAS_CALLBACK);
	m_GrassParams.Init(this, "grassParams");
}

void CTileSetMaterialSet::OnDestruction()
{
	for (ResourceHandle_t& handle : m_Materials)
		ReleaseMaterialHandle(handle);
	// Removing the entries only after the loop matters, because the handles have to be released
	// while the vector still holds them.
	m_Materials.RemoveAll();
	DestroyOwnedElement(m_GrassParams);
}

// Gives the cache one entry per name. Going from 5 names to 3 releases handles 3 and 4 before
// SetCount drops them; going from 3 to 5 adds null entries at 3 and 4. Handles at the indices in
// both ranges are left as they are.
void CTileSetMaterialSet::ResizeMaterialCache()
{
	const int32 names = m_MaterialNames.Count();
	for (int32 i = names; i < m_Materials.Count(); ++i)
		ReleaseMaterialHandle(m_Materials[i]);
	const int32 old = m_Materials.Count();
	m_Materials.SetCount(names);
	// Null marks an entry as not yet resolved, which is what GetMaterial tests, so new entries
	// must not hold anything else.
	for (int32 i = old; i < names; ++i)
		m_Materials[i] = nullptr;
}

void CTileSetMaterialSet::OnAttributeChanged(CDmAttribute* attribute)
{
	// The test keeps changes to other attributes, such as grassParams, from touching the cache.
	if (attribute == m_MaterialNames.GetAttribute())
		ResizeMaterialCache();
}

void CTileSetMaterialSet::OnAttributeArrayElementAdded(CDmAttribute* attribute, int /*first*/, int /*last*/)
{
	if (attribute == m_MaterialNames.GetAttribute())
		ResizeMaterialCache();
}

void CTileSetMaterialSet::OnAttributeArrayElementRemoved(CDmAttribute* attribute, int /*first*/, int /*last*/)
{
	if (attribute == m_MaterialNames.GetAttribute())
		ResizeMaterialCache();
}

const char* CTileSetMaterialSet::GetMaterialName(int32 index) const
{
	return m_MaterialNames.IsValidIndex(index) ? ValidSymbolText(m_MaterialNames[index]) : "";
}

void CTileSetMaterialSet::SetMaterialNames(const char* const* names, int32 count)
{
	CUtlVector<CUtlSymbolLarge> symbols;
	for (int32 i = 0; i < count; ++i)
		symbols.AddToTail(DmInternString(names[i] ? names[i] : ""));
	m_MaterialNames.CopyArray(symbols.Base(), symbols.Count());
	// Called directly so that the cache has the right length on return, whether or not the change
	// callback has already run.
	ResizeMaterialCache();
}

void CTileSetMaterialSet::SetMaterialName(int32 index, const char* name)
{
	m_MaterialNames.Set(index, DmInternString(name ? name : ""));
}

// A material is looked up on its first request, not when its name is set, so a set with many names
// costs nothing until they are used. An index outside the name list gives null.
ResourceHandle_t CTileSetMaterialSet::GetMaterial(int32 index)
{
	if (index < 0 || index >= m_MaterialNames.Count())
		return nullptr;
	// A file loaded without change notification may hold names the cache has not followed yet.
	if (m_Materials.Count() != m_MaterialNames.Count())
		ResizeMaterialCache();
	// A name that leaves the handle null is not remembered as failed, so the lookup is tried again
	// on the next call.
	if (!m_Materials[index])
		SetMaterialHandleByName(ValidSymbolText(m_MaterialNames[index]), m_Materials[index]);
	return m_Materials[index];
}

// Compares handles, not names, and returns the first match. Going through GetMaterial means the
// search also resolves the names it passes, which is why this method is not const.
int32 CTileSetMaterialSet::FindMaterialIndex(ResourceHandle_t material)
{
	if (!material)
		return -1;
	for (int32 i = 0; i < m_MaterialNames.Count(); ++i)
	{
		if (GetMaterial(i) == material)
			return i;
	}
	return -1;
}

// Drops one cached handle so that GetMaterial can look the name up again. The name itself stays,
// and an index outside the cache is ignored.
void CTileSetMaterialSet::ClearCachedMaterial(int32 index)
{
	if (m_Materials.IsValidIndex(index))
		ReleaseMaterialHandle(m_Materials[index]);
}
