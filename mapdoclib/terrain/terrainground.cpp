// The ground feature node: material, inputs, quad size, the cached terrain size and the lifecycle of its blocks.
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/terrainground.h>

#include "../nodes/mapdoclog.h"
#include "terrainclassinfo.h"
#include "terrainfeaturematerial.h"

#include <datamodel/dmelementfactory.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolrenderutils/toolmaterials.h>

#include <cmath>

// Holds the settings of a terrain's ground and decides how much of its mesh has to be redone when
// one of them changes. A new quad size or a new x or y extent lays the blocks out again at once
// through RebuildBlocks. A changed input or height scale just sets m_bMeshDirty and asks for an
// update, which PerformUpdate later answers by rebuilding the existing blocks. A new material
// needs no more than a redraw. Blocks exist between RegisterRenderables and UnregisterRenderables,
// and they must be gone before the ground's ray-trace environment is emptied.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainGround, CMapTerrainGround, CMapTerrainFeature, 0)
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainGround, "CMapTerrainFeature")

namespace
{
// The ray-trace environment class word of the ground and of its blocks.
constexpr uint32 kTerrainGroundRayTraceFlags = 0x70000;

// Ties an input's attribute key and its label to the member that holds it, so the loops over
// inputs in this class need no list of their own.
struct TerrainGroundInputAttr_t
{
	const char* m_pKey;
	const char* m_pDisplayName;
	CTerrainInput CMapTerrainGround::* m_pMember;
};

// The order is shared with s_Inputs in GetAttributeTable_CMapTerrainGround, which pairs names and
// attributes by index. A new input needs an entry in both places, and the bound of the loop there
// has to grow.
const TerrainGroundInputAttr_t s_TerrainGroundInputAttrs[] = {
	{"displacementInput", "Displacement", &CMapTerrainGround::m_DisplacementInput},
	{"blendInputR", "Blend Layer 1 (R)", &CMapTerrainGround::m_BlendInputR},
	{"blendInputG", "Blend Layer 2 (G)", &CMapTerrainGround::m_BlendInputG},
	{"blendInputB", "Blend Layer 3 (B)", &CMapTerrainGround::m_BlendInputB},
};

bool IsUsableGroundQuadSize(float size)
{
	// The finite test turns away infinity as well as NaN, which a plain comparison with zero would
	// not do for infinity.
	return std::isfinite(size) && size > 0.0f;
}
} // namespace

void CMapTerrainGround::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainElement::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainGround(out);
}

// The attribute objects are function statics shared by all grounds; each accessor is handed the
// ground it should work on. The setters go through SetMaterialName and SetQuadSize, so edits in
// the property editor get the same checks and rebuilds as calls from code.
void CMapTerrainGround::GetAttributeTable_CMapTerrainGround(CUtlVector<IBaseToolAttr*>* out)
{
	using Ground_t = CMapTerrainGround;
	using InputAttr_t = CConcreteToolAttrGetForModify<CTerrainInput, Ground_t>;
	static CConcreteToolAttrGetSet<CUtlString, Ground_t> s_Material(
		"materialName", [](Ground_t* g) -> const char* { return g->GetMaterialName(); },
		[](Ground_t* g, const char* text) { g->SetMaterialName(text); });
	static InputAttr_t s_Displacement("displacementInput",
		[](Ground_t* g) -> const CTerrainInput& { return g->m_DisplacementInput; },
		[](Ground_t* g) -> CTerrainInput& { return g->m_DisplacementInput; });
	static InputAttr_t s_BlendR("blendInputR", [](Ground_t* g) -> const CTerrainInput& { return g->m_BlendInputR; },
		[](Ground_t* g) -> CTerrainInput& { return g->m_BlendInputR; });
	static InputAttr_t s_BlendG("blendInputG", [](Ground_t* g) -> const CTerrainInput& { return g->m_BlendInputG; },
		[](Ground_t* g) -> CTerrainInput& { return g->m_BlendInputG; });
	static InputAttr_t s_BlendB("blendInputB", [](Ground_t* g) -> const CTerrainInput& { return g->m_BlendInputB; },
		[](Ground_t* g) -> CTerrainInput& { return g->m_BlendInputB; });
	static CConcreteToolAttrGetSet<float, Ground_t> s_QuadSize(
		"quadSize", [](Ground_t* g) { return g->GetQuadSize(); }, [](Ground_t* g, float v) { g->SetQuadSize(v); });
	static InputAttr_t* const s_Inputs[] = {&s_Displacement, &s_BlendR, &s_BlendG, &s_BlendB};
	// Initialising a static from a lambda runs the set-up once, on the first call, however many
	// grounds ask for their table.
	static const bool s_bSetUp = [] {
		s_Material.SetNames("materialName", "CMapTerrainGround", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_Material.m_DisplayName = "Material Name";
		s_Material.m_nEditorKind = TOOLATTR_EDITOR_RESOURCE;
		s_Material.m_EditorParam = "zmat";
		for (int i = 0; i < 4; ++i)
		{
			s_Inputs[i]->SetNames(s_TerrainGroundInputAttrs[i].m_pKey, "CMapTerrainGround",
				TOOLATTR_EMBEDDED_PROPERTIES_KEY);
			s_Inputs[i]->m_DisplayName = s_TerrainGroundInputAttrs[i].m_pDisplayName;
			s_Inputs[i]->m_nAutoExpand = 1;
		}
		s_QuadSize.SetNames("quadSize", "CMapTerrainGround", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_QuadSize.m_DisplayName = "Quad Size";
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_Material);
	for (InputAttr_t* input : s_Inputs)
		out->AddToTail(input);
	out->AddToTail(&s_QuadSize);
}

// Lifecycle ------------------------------------------------------------------------------------------------------------

void CMapTerrainGround::OnConstruction()
{
	CMapTerrainFeature::OnConstruction();
	// Gives each input its owner and key. OnInputChanged later recognises the inputs by address,
	// so they have to stay members of this object.
	for (const TerrainGroundInputAttr_t& row : s_TerrainGroundInputAttrs)
		(this->*row.m_pMember).Init(this, row.m_pKey);
	m_RayTrace.m_nFlags = kTerrainGroundRayTraceFlags;
	m_RayTrace.m_pOwner = this;
}

void CMapTerrainGround::OnDestruction()
{
	// The blocks go first because each one takes its own instance out of m_RayTrace; the
	// environment is emptied after that, and the base class is torn down last.
	DestroyBlocks();
	m_RayTrace.RemoveAllInstances();
	ReleaseTerrainFeatureMaterial(m_hMaterial);
	m_MaterialName = "";
	CMapTerrainFeature::OnDestruction();
}

void CMapTerrainGround::OnAddedToWorld(CMapWorld* world)
{
	CMapTerrainFeature::OnAddedToWorld(world);
	if (world)
		world->AddRaytraceEnvironmentOwner(this);
}

void CMapTerrainGround::OnRemovedFromWorld(CMapWorld* world)
{
	CMapTerrainFeature::OnRemovedFromWorld(world);
	if (world)
		world->RemoveRaytraceEnvironmentOwner(this);
}

void CMapTerrainGround::RegisterRenderables(CMapDoc* doc)
{
	CMapTerrainFeature::RegisterRenderables(doc);
	// An empty name leaves the handle alone. The handle is set before the blocks are laid out,
	// since a block builds no buffers without a usable material.
	if (GetMaterialName()[0])
		SetMaterialHandleByName(GetMaterialName(), m_hMaterial);
	RebuildBlocks();
}

void CMapTerrainGround::UnregisterRenderables(CMapDoc* doc)
{
	CMapTerrainFeature::UnregisterRenderables(doc);
	DestroyBlocks();
	// The blocks have just withdrawn their instances, so the structures are brought up to date or
	// rays could still meet the old layout.
	m_RayTrace.UpdateAccelerationStructures();
}

void CMapTerrainGround::MarkRenderDirty(uint32 flags)
{
	CMapTerrainFeature::MarkRenderDirty(flags);
	MarkBlocksDirty();
}

void CMapTerrainGround::DestroyBlocks()
{
	// Each block leaves the ground's environment as it is destroyed.
	m_Blocks.SetSize(0, 0);
}

void CMapTerrainGround::MarkBlocksDirty()
{
	for (int i = 0; i < m_Blocks.GetBlockCount(); ++i)
		m_Blocks.GetBlock(i).m_Binding.MarkDirty(1);
}


// Settings -------------------------------------------------------------------------------------------------------------

void CMapTerrainGround::SetMaterialName(const char* name)
{
	// A material change marks the blocks for a redraw when the helper reports one; the triangles
	// used for ray tracing are not touched.
	if (SetTerrainFeatureMaterialName(name, m_MaterialName, m_hMaterial))
		MarkBlocksDirty();
}

void CMapTerrainGround::SetQuadSize(float size)
{
	// A refused size leaves the old one in force, so m_flQuadSize stays fit for the divisions and
	// products of the block layout.
	if (!IsUsableGroundQuadSize(size))
	{
		Log_Warning(GetMapDocLogChannel(), "Ground \"%s\": a quad size of %g is refused\n", GetDisplayName(),
			double(size));
		return;
	}
	if (size == m_flQuadSize)
		return;
	m_flQuadSize = size;
	RebuildBlocks();
}

const char* CMapTerrainGround::GetMaterialAt(CUtlString* out, const HitTestRecord_t* /*hit*/)
{
	*out = GetMaterialName();
	return out->Get() ? out->Get() : "";
}

void CMapTerrainGround::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainFeature::CopyFrom(other, flags);
	// The base class has copied its share by now. What follows needs another ground, because the
	// cast below is unchecked.
	if (!other || other == this || !other->IsMapClass("CMapTerrainGround"))
		return;
	CMapTerrainGround* source = static_cast<CMapTerrainGround*>(other);
	for (const TerrainGroundInputAttr_t& row : s_TerrainGroundInputAttrs)
		this->*row.m_pMember = source->*row.m_pMember;
	// These go through the setters rather than plain assignment so that the copy's blocks follow
	// its new settings.
	SetMaterialName(source->GetMaterialName());
	SetQuadSize(source->GetQuadSize());
	TakeTerrainSize(source->GetTerrainSize());
}

// Element operations ---------------------------------------------------------------------------------------------------

void CMapTerrainGround::GetInputs(CUtlVector<CTerrainInput*>* out)
{
	for (const TerrainGroundInputAttr_t& row : s_TerrainGroundInputAttrs)
		out->AddToTail(&(this->*row.m_pMember));
}

void CMapTerrainGround::OnInputChanged(CTerrainInput* input)
{
	for (const TerrainGroundInputAttr_t& row : s_TerrainGroundInputAttrs)
	{
		// Inputs are told apart by address; one that does not belong to this ground changes
		// nothing.
		if (input == &(this->*row.m_pMember))
		{
			// This flag belongs to the ground and makes the next PerformUpdate rebuild every
			// block; the flag of the same name on a block concerns that block's device buffers.
			m_bMeshDirty = true;
			SetNeedsUpdate(true);
			return;
		}
	}
}

void CMapTerrainGround::OnTerrainTransformChanged(const TerrainTransform& transform)
{
	TakeTerrainSize(transform.m_vScales);
}

void CMapTerrainGround::TakeTerrainSize(const Vector& scales)
{
	if (scales.x == m_vTerrainSize.x && scales.y == m_vTerrainSize.y && scales.z == m_vTerrainSize.z)
		return;
	// The block layout depends on x and y alone. Going from 512 x 512 x 100 to 512 x 512 x 200
	// keeps the blocks and just rebuilds their contents in the next update.
	const bool extentChanged = scales.x != m_vTerrainSize.x || scales.y != m_vTerrainSize.y;
	m_vTerrainSize = scales;
	// Has to come after m_vTerrainSize is stored, because RebuildBlocks reads the size from there.
	if (extentChanged)
		RebuildBlocks();
	m_bMeshDirty = true;
	SetNeedsUpdate(true);
}
