// The grass feature node: its material, its three inputs and how their changes reach the terrain's grass tiles.
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingrassfeature.h>
#include <mapdoclib/terrain/terraingrassgroup.h>
#include <mapdoclib/terrain/terraingrassrender.h>

#include "terrainclassinfo.h"
#include "terrainfeaturematerial.h"

#include <datamodel/dmelementfactory.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolrenderutils/toolmaterials.h>

// Connects a grass feature's material and inputs to the grass tiles of the outermost terrain. One
// table of member pointers drives the setup, copying and listing of the inputs, which keeps their
// order the same throughout. A changed input makes the terrain regroup its grass, while an update
// only marks the tiles in the changed source regions; outside a terrain both do nothing. The
// material goes through the shared name and handle helpers, except after loading, when a named
// material is fetched directly.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainGrass, CMapTerrainGrass, CMapTerrainFeature, 0)
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainGrass, "CMapTerrainFeature")

namespace
{
// One row of the grass feature's input attributes.
struct TerrainGrassInputAttr_t
{
	const char* m_pKey;
	const char* m_pDisplayName;
	const char* m_pHelp;
	// A pointer to member, not to an object, so one static row serves every grass node through
	// this->*m_pMember.
	CTerrainInput CMapTerrainGrass::* m_pMember;
};

const TerrainGrassInputAttr_t s_TerrainGrassInputAttrs[] = {
	{"heightInput", "Height",
		"Layer which specifies the height the grass will be placed at. Grass placement only supports height, not "
		"displacement.",
		&CMapTerrainGrass::m_HeightInput},
	{"densityInput", "Density Layer",
		"Layer which specified the density at which the grass is to be placed across the terrain.",
		&CMapTerrainGrass::m_DensityInput},
	{"tintInput", "Tint Layer", "Layer which provides a color tint to be applied to the grass.",
		&CMapTerrainGrass::m_TintInput},
};
} // namespace

void CMapTerrainGrass::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainElement::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainGrass(out);
}

void CMapTerrainGrass::GetAttributeTable_CMapTerrainGrass(CUtlVector<IBaseToolAttr*>* out)
{
	using Grass_t = CMapTerrainGrass;
	using InputAttr_t = CConcreteToolAttrGetForModify<CTerrainInput, Grass_t>;
	static CConcreteToolAttrGetSet<CUtlString, Grass_t> s_Material(
		"materialName", [](Grass_t* g) -> const char* { return g->GetMaterialName(); },
		[](Grass_t* g, const char* text) { g->SetMaterialName(text); });
	static InputAttr_t s_Height("heightInput", [](Grass_t* g) -> const CTerrainInput& { return g->m_HeightInput; },
		[](Grass_t* g) -> CTerrainInput& { return g->m_HeightInput; });
	static InputAttr_t s_Density("densityInput", [](Grass_t* g) -> const CTerrainInput& { return g->m_DensityInput; },
		[](Grass_t* g) -> CTerrainInput& { return g->m_DensityInput; });
	static InputAttr_t s_Tint("tintInput", [](Grass_t* g) -> const CTerrainInput& { return g->m_TintInput; },
		[](Grass_t* g) -> CTerrainInput& { return g->m_TintInput; });
	// Must keep the order and length of s_TerrainGrassInputAttrs: the setup loop pairs the two by
	// index, so a swap would put the density label on another input.
	static InputAttr_t* const s_Inputs[] = {&s_Height, &s_Density, &s_Tint};
	static const bool s_bSetUp = [] {
		s_Material.SetNames("materialName", "CMapTerrainGrass", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_Material.m_DisplayName = "Material";
		s_Material.m_nEditorKind = TOOLATTR_EDITOR_RESOURCE;
		s_Material.m_EditorParam = "zmat";
		s_Material.m_Description = "Material to be applied to the grass cards";
		for (int i = 0; i < 3; ++i)
		{
			const TerrainGrassInputAttr_t& row = s_TerrainGrassInputAttrs[i];
			s_Inputs[i]->SetNames(row.m_pKey, "CMapTerrainGrass", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
			s_Inputs[i]->m_DisplayName = row.m_pDisplayName;
			s_Inputs[i]->m_Description = row.m_pHelp;
			s_Inputs[i]->m_nAutoExpand = 1;
		}
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_Material);
	for (InputAttr_t* input : s_Inputs)
		out->AddToTail(input);
}

void CMapTerrainGrass::OnConstruction()
{
	CMapTerrainFeature::OnConstruction();
	// Each input gets its owner and the same key that names its attribute, so key and attribute
	// come from one row.
	for (const TerrainGrassInputAttr_t& row : s_TerrainGrassInputAttrs)
		(this->*row.m_pMember).Init(this, row.m_pKey);
}

void CMapTerrainGrass::OnDestruction()
{
	// The material reference is given back before the base class tears down its part.
	ReleaseTerrainFeatureMaterial(m_hMaterial);
	m_MaterialName = "";
	CMapTerrainFeature::OnDestruction();
}


void CMapTerrainGrass::SetMaterialName(const char* name)
{
	if (SetTerrainFeatureMaterialName(name, m_MaterialName, m_hMaterial))
		MarkRenderDirty(1);
}

void CMapTerrainGrass::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainFeature::CopyFrom(other, flags);
	// Asks for the exact class, since the cast and the member pointers below need a real
	// CMapTerrainGrass. Any other node has had only its base part copied by now.
	if (!other || other == this || !other->IsMapClass("CMapTerrainGrass"))
		return;
	CMapTerrainGrass* source = static_cast<CMapTerrainGrass*>(other);
	for (const TerrainGrassInputAttr_t& row : s_TerrainGrassInputAttrs)
		this->*row.m_pMember = source->*row.m_pMember;
	// Going through the setter brings the handle along with the name, which copying the text alone
	// would not do.
	SetMaterialName(source->GetMaterialName());
}

void CMapTerrainGrass::PostLoadFromFile()
{
	CMapTerrainFeature::PostLoadFromFile();
	// Loads the handle directly because the name is already stored at this point: SetMaterialName
	// would find it equal and return without loading.
	if (GetMaterialName()[0])
		SetMaterialHandleByName(GetMaterialName(), m_hMaterial);
	else
		ReleaseTerrainFeatureMaterial(m_hMaterial);
}

void CMapTerrainGrass::GetInputs(CUtlVector<CTerrainInput*>* out)
{
	// Pointers into this node are handed out, so they are valid only as long as the node is.
	for (const TerrainGrassInputAttr_t& row : s_TerrainGrassInputAttrs)
		out->AddToTail(&(this->*row.m_pMember));
}

void CMapTerrainGrass::OnInputChanged(CTerrainInput* /*input*/)
{
	// Which features share a group depends on the inputs, so the tiles regroup and redraw.
	CMapNode* terrain = FindOutermostTerrain(this);
	// The cast holds because FindOutermostTerrain returns only nodes whose class is CMapTerrain.
	if (terrain)
		static_cast<CMapTerrain*>(terrain)->RefreshGrassGroups();
}

void CMapTerrainGrass::PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* /*finishedJobs*/,
	const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* /*outRegions*/)
{
	CMapNode* terrain = FindOutermostTerrain(this);
	CTerrainGrassTileSet* tiles = terrain ? static_cast<CMapTerrain*>(terrain)->GetGrassTileSet() : nullptr;
	if (!tiles || !sourceRecords)
		return;
	// Only tiles touched by a source's changed regions are marked, so a small edit leaves the rest
	// alone. Null records are skipped, and the feature reports no regions of its own.
	for (const TerrainUpdateRecord* record : *sourceRecords)
	{
		if (record)
			tiles->MarkTilesInRegionsDirty(&record->m_ChangedRegions);
	}
}

ResourceHandle_t GetTerrainGrassMaterial(const CMapTerrainGrass* feature)
{
	// A null feature gives a null handle, so callers need no check of their own.
	return feature ? feature->GetMaterial() : nullptr;
}
