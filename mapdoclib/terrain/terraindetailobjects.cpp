// The detail-object feature: its class, attributes, settings and the jittered point pattern.
#include <mapdoclib/terrain/terraindetailobjects.h>

#include "../nodes/mapdoclog.h"
#include "terrainclassinfo.h"

#include <datamodel/dmelementfactory.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <plinth0/uniformrandomstream.h>
#include <mapdoclib/terrain/terraincomposite.h>
#include <mapdoclib/terrain/terrainprefab.h>
#include <mathlib/matrix3x4.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolrenderutils/toolrendercontext.h>

#include <cmath>
#include <cstring>

// Scatters objects over a terrain by laying a grid of points across its size, shifting each by a
// seeded random offset and letting a block set place nodes at them. Settings that move points go
// through GeneratePointPattern, which ends by rebuilding the blocks; settings that only change
// what is placed there rebuild the blocks directly. The block set is created when the node enters
// a world and destroyed when it leaves, so its users test for null. Blocks refer to points by
// index into m_Points, which is stored row by row.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainDetail, CMapTerrainDetail, CMapTerrainFeature, 0)
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainDetail, "CMapTerrainFeature")

namespace
{
bool IsUsableDetailSpacing(float spacing)
{
	// The finite test turns away NaN and infinity. The setter and the point count share this rule,
	// so a spacing accepted by one is usable by the other.
	return std::isfinite(spacing) && spacing > 0.0f;
}
} // namespace

// Counts the whole spacings that fit along one side: 1000 / 64 = 15.6 gives 15 points. A side
// shorter than one spacing gives none.
int32 TerrainDetailPointCount(float extent, float spacing)
{
	if (!IsUsableDetailSpacing(spacing))
		return 0;
	const double count = double(extent) / double(spacing);
	// Written so a NaN falls to 0.
	if (!(count >= 1.0))
		return 0;
	// The cap comes before the cast, because converting a double beyond the int range is
	// undefined.
	return count >= double(INT32_MAX) ? INT32_MAX : int32(count);
}

// Returns false only when the pattern is too large. An empty pattern is a success with both counts
// 0, so callers that must tell the two apart need the return value.
bool TerrainDetailPatternCounts(float width, float height, float spacing, int32* nx, int32* ny)
{
	const int32 x = TerrainDetailPointCount(width, spacing);
	const int32 y = TerrainDetailPointCount(height, spacing);
	*nx = 0;
	*ny = 0;
	// Each side alone may pass; the whole pattern is bounded too, since every point becomes a node of its own.
	if (x > kMaxTerrainGridCount || y > kMaxTerrainGridCount || int64(x) * int64(y) > kMaxTerrainDetailPoints)
		return false;
	// One empty side empties the whole pattern: 0 x 5 is reported as 0 x 0.
	if (x > 0 && y > 0)
	{
		*nx = x;
		*ny = y;
	}
	return true;
}

// Attributes -------------------------------------------------------------------------------------------------------------

void CMapTerrainDetail::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainElement::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainDetail(out);
}

// The attribute objects are function statics shared by every detail node, which is why each
// accessor takes the node as a parameter. The list receives pointers to them, not copies, and must
// not delete them.
void CMapTerrainDetail::GetAttributeTable_CMapTerrainDetail(CUtlVector<IBaseToolAttr*>* out)
{
	using Detail_t = CMapTerrainDetail;
	static CConcreteToolAttrGetSet<CUtlString, Detail_t> s_Model(
		"modelName", [](Detail_t* d) -> const char* { return d->GetModelName(); },
		[](Detail_t* d, const char* text) { d->SetModelName(text); });
	// Input attributes hand out references, so an edit acts on the node's own input and not on a
	// copy.
	static CConcreteToolAttrGetForModify<CTerrainInput, Detail_t> s_Displacement(
		"displacementInput", [](Detail_t* d) -> const CTerrainInput& { return d->m_DisplacementInput; },
		[](Detail_t* d) -> CTerrainInput& { return d->m_DisplacementInput; });
	static CConcreteToolAttrGetForModify<CTerrainInput, Detail_t> s_Density(
		"densityInput", [](Detail_t* d) -> const CTerrainInput& { return d->m_DensityInput; },
		[](Detail_t* d) -> CTerrainInput& { return d->m_DensityInput; });
	static CConcreteToolAttrGetForModify<CTerrainInput, Detail_t> s_Tint(
		"tintInput", [](Detail_t* d) -> const CTerrainInput& { return d->m_TintInput; },
		[](Detail_t* d) -> CTerrainInput& { return d->m_TintInput; });
	// The setter's result is dropped here, so a refused spacing shows up as a warning and an
	// unchanged value.
	static CConcreteToolAttrGetSet<float, Detail_t> s_Spacing(
		"objectSpacing", [](Detail_t* d) { return d->GetObjectSpacing(); },
		[](Detail_t* d, float v) { d->SetObjectSpacing(v); });
	static CConcreteToolAttrGetSet<float, Detail_t> s_Random(
		"randomAmount", [](Detail_t* d) { return d->GetRandomAmount(); }, [](Detail_t* d, float v) { d->SetRandomAmount(v); });
	static CConcreteToolAttrGetSet<bool, Detail_t> s_Orient(
		"orientToSurface", [](Detail_t* d) { return d->GetOrientToSurface(); },
		[](Detail_t* d, bool v) { d->SetOrientToSurface(v); });
	static CConcreteToolAttrGetSet<bool, Detail_t> s_DrawPoints(
		"drawPoints", [](Detail_t* d) { return d->GetDrawPoints(); }, [](Detail_t* d, bool v) { d->SetDrawPoints(v); });
	// The initializer of a static runs once, on the first call. The attributes are shared, so
	// repeating the setup for each node would append the metadata again.
	static const bool s_bSetUp = [] {
		struct Row_t
		{
			CBaseToolAttr* m_pAttr;
			const char* m_pName;
			const char* m_pDisplay;
			const char* m_pHelp;
			bool m_bExpanded;
		};
		const Row_t rows[] = {
			{&s_Model, "modelName", "Model", nullptr, false},
			{&s_Displacement, "displacementInput", "Displacement",
				"Layer containing the height or displacement values defining the surface on which the objects will be "
				"placed.",
				true},
			{&s_Density, "densityInput", "Density", "Layer which defines the density of object placement over the terrain.",
				true},
			{&s_Tint, "tintInput", "Tint", "Layer which provides a tint color to be applied to objects", true},
			{&s_Spacing, "objectSpacing", "Object Spacing",
				"Controls the average distance between any two object locations. However with random offsets object "
				"locations may be closer.",
				false},
			{&s_Random, "randomAmount", "Randomness",
				"0 to 1 value controlling how much random offset is applied to each point. A value of 0 will generate a "
				"regular grid of points.",
				false},
			{&s_Orient, "orientToSurface", "Orient To Surface", nullptr, false},
			{&s_DrawPoints, "drawPoints", "Draw Points", nullptr, false},
		};
		for (const Row_t& row : rows)
		{
			row.m_pAttr->SetNames(row.m_pName, "CMapTerrainDetail", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
			row.m_pAttr->m_DisplayName = row.m_pDisplay;
			if (row.m_pHelp)
				row.m_pAttr->m_Description = row.m_pHelp;
			if (row.m_bExpanded)
				row.m_pAttr->m_nAutoExpand = 1;
		}
		s_Model.m_nEditorKind = TOOLATTR_EDITOR_RESOURCE;
		s_Model.m_EditorParam = "zsmart";
		// These bounds match the clamp in SetRandomAmount and must change together with it.
		s_Random.SetFloatRange(0.0f, 1.0f, 0.0f);
		s_DrawPoints.m_GroupName = "Debug";
		s_DrawPoints.AppendMetadataValue("serialization_disabled", true);
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_Model);
	out->AddToTail(&s_Displacement);
	out->AddToTail(&s_Density);
	out->AddToTail(&s_Tint);
	out->AddToTail(&s_Spacing);
	out->AddToTail(&s_Random);
	out->AddToTail(&s_Orient);
	out->AddToTail(&s_DrawPoints);
}

// Node lifecycle -----------------------------------------------------------------------------------------------------------

void CMapTerrainDetail::OnConstruction()
{
	CMapTerrainFeature::OnConstruction();
	m_DisplacementInput.Init(this, "displacementInput");
	m_DensityInput.Init(this, "densityInput");
	m_TintInput.Init(this, "tintInput");
}

void CMapTerrainDetail::OnDestruction()
{
	// The block set was built with a pointer to this node, so it goes before the base class takes
	// the node apart.
	DestroyBlockSet();
	CMapTerrainFeature::OnDestruction();
}

void CMapTerrainDetail::OnAddedToWorld(CMapWorld* world)
{
	CMapTerrainFeature::OnAddedToWorld(world);
	// The base call comes first so that the node is in its world when blocks are built. The test
	// keeps a repeated call from replacing a live block set.
	if (!m_pBlockSet)
	{
		m_pBlockSet = new CTerrainDetailBlockSet(this);
		m_pBlockSet->RebuildBlocks();
	}
}

void CMapTerrainDetail::OnRemovedFromWorld(CMapWorld* world)
{
	CMapTerrainFeature::OnRemovedFromWorld(world);
	DestroyBlockSet();
}

void CMapTerrainDetail::DestroyBlockSet()
{
	if (!m_pBlockSet)
		return;
	CTerrainDetailBlockSet* set = m_pBlockSet;
	// The member is cleared before the set is emptied, so anything that calls back into this node
	// meanwhile finds no block set and does not touch one being torn down.
	m_pBlockSet = nullptr;
	set->Clear();
	delete set;
}

void CMapTerrainDetail::RebuildBlocksIfPresent()
{
	if (m_pBlockSet)
		m_pBlockSet->RebuildBlocks();
}

void CMapTerrainDetail::RegisterRenderables(CMapDoc* doc)
{
	CMapTerrainFeature::RegisterRenderables(doc);
	if (!m_pBlockSet)
		return;
	// The placed nodes bind to the world the feature itself is bound to.
	CToolRenderableWorld* world = GetToolRenderable().GetWorld();
	CUtlVector<CMapNode*> nodes;
	// The block set holds these nodes, so their registration is passed on explicitly here, as
	// unbinding and dirty marking are in the next two methods.
	m_pBlockSet->CollectPlacedNodes(&nodes);
	for (CMapNode* node : nodes)
		node->RegisterRenderCallbacks(world);
}

void CMapTerrainDetail::UnregisterRenderables(CMapDoc* doc)
{
	CMapTerrainFeature::UnregisterRenderables(doc);
	if (!m_pBlockSet)
		return;
	CUtlVector<CMapNode*> nodes;
	m_pBlockSet->CollectPlacedNodes(&nodes);
	for (CMapNode* node : nodes)
		node->UnbindRenderable();
}

void CMapTerrainDetail::MarkRenderDirty(uint32 flags)
{
	CMapTerrainFeature::MarkRenderDirty(flags);
	if (!m_pBlockSet)
		return;
	CUtlVector<CMapNode*> nodes;
	m_pBlockSet->CollectPlacedNodes(&nodes);
	// The caller's flags go to the base class only; the placed nodes are marked with 1 whatever
	// was passed.
	for (CMapNode* node : nodes)
		node->MarkRenderDirty(1);
}

void CMapTerrainDetail::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainFeature::CopyFrom(other, flags);
	// The class check must precede the static_cast, which verifies nothing itself.
	if (other && other != this && other->IsMapClass("CMapTerrainDetail"))
	{
		const CMapTerrainDetail* from = static_cast<const CMapTerrainDetail*>(other);
		// Fields are assigned directly because the setters would regenerate or rebuild once per
		// field. The points and their counts come along, so the copy has the same layout without
		// drawing random numbers again, and one rebuild at the end covers everything.
		m_ModelName = from->GetModelName();
		m_DisplacementInput = from->m_DisplacementInput;
		m_DensityInput = from->m_DensityInput;
		m_TintInput = from->m_TintInput;
		m_flObjectSpacing = from->m_flObjectSpacing;
		m_flRandomAmount = from->m_flRandomAmount;
		m_bOrientToSurface = from->m_bOrientToSurface;
		m_bDrawPoints = from->m_bDrawPoints;
		m_vTerrainSize = from->m_vTerrainSize;
		m_nPointsX = from->m_nPointsX;
		m_nPointsY = from->m_nPointsY;
		m_Points = from->m_Points;
	}
	RebuildBlocksIfPresent();
}

void CMapTerrainDetail::PostLoadFromFile()
{
	// A stored spacing reaches the node through SetObjectSpacing, which refuses one it cannot lay a pattern with
	// (the default stays, with a warning naming the feature).
	CMapTerrainFeature::PostLoadFromFile();
	// The negated test also catches NaN. A loaded -0.2 becomes 0 and 1.7 becomes 1, here without
	// generating a pattern.
	if (!(m_flRandomAmount >= 0.0f))
		m_flRandomAmount = 0.0f;
	else if (m_flRandomAmount > 1.0f)
		m_flRandomAmount = 1.0f;
}

void CMapTerrainDetail::CollectAssetReferences(MapAssetReferenceList_t* references)
{
	CMapTerrainFeature::CollectAssetReferences(references);
	IMapResourceRegistrationTable* table = references ? references->m_pTable : nullptr;
	if (!table || !GetModelName()[0])
		return;
	CResourceNameTyped name;
	// A name that CResourceNameTyped does not accept is left out of the references.
	if (name.SetName(GetModelName()))
		table->RegisterResource(1, name);
}

void CMapTerrainDetail::Render(CToolRenderContext* context)
{
	CMapTerrainFeature::Render(context);
	if (!context || !m_bDrawPoints || m_Points.Count() == 0)
		return;
	matrix3x4_t local;
	GetLocalMatrix(local);
	// The points are relative to the terrain's centre, so they are drawn under the node's local
	// matrix. The matching pop is at the end, and no return may be added in between.
	context->PushTransformConcat(local);
	CUtlVector<Vec3D<float>> positions;
	positions.SetCount(m_Points.Count());
	for (int i = 0; i < m_Points.Count(); ++i)
		positions[i] = Vec3D<float>(m_Points[i].x, m_Points[i].y, 0.0f);
	ITerrainDataSource* surface = m_DisplacementInput.GetSourceOutput();
	if (!surface)
	{
		// With no displacement source connected, the surface layer of the outermost terrain stands
		// in. Each lookup may give null, in which case the points stay at height 0.
		auto* terrain = dynamic_cast<CMapTerrain*>(FindOutermostTerrain(this));
		CMapTerrainElement* layer = terrain ? terrain->GetSurfaceLayerElement(nullptr) : nullptr;
		surface = layer ? layer->FindOutput("Out") : nullptr;
	}
	if (surface)
		surface->DisplacePositions(positions.Base(), positions.Count());
	// The recording context has no point shapes: a 4-unit box stands for each point.
	context->SetColor(0xFFFFFFFFu);
	// Half the box size: a point at (10, 20, 5) is drawn from (8, 18, 3) to (12, 22, 7).
	const float half = 2.0f;
	for (const Vec3D<float>& p : positions)
		context->DrawBox(Vector(p.x - half, p.y - half, p.z - half), Vector(p.x + half, p.y + half, p.z + half));
	context->PopTransform();
}

// Element operations ----------------------------------------------------------------------------------------------------

void CMapTerrainDetail::GetInputs(CUtlVector<CTerrainInput*>* out)
{
	out->AddToTail(&m_DisplacementInput);
	out->AddToTail(&m_DensityInput);
	out->AddToTail(&m_TintInput);
}

void CMapTerrainDetail::OnInputChanged(CTerrainInput* /*input*/)
{
	// It makes no difference which input changed: all blocks are rebuilt.
	RebuildBlocksIfPresent();
}

// Handles changes in the source data more cheaply than a rebuild: only blocks touching a changed
// region are placed again, and the point pattern stays. No regions are added to the output list.
void CMapTerrainDetail::PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* /*finishedJobs*/,
	const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* /*outRegions*/)
{
	if (!m_pBlockSet || !sourceRecords)
		return;
	CBlockGrid<CDetailObjectBlock>& grid = m_pBlockSet->GetGrid();
	CUtlVector<int32> blocks;
	grid.GetBlocksTouchingRegions(*sourceRecords, 1.0f, &blocks);
	for (int32 block : blocks)
	{
		if (block >= 0 && block < grid.GetBlockCount())
			grid.GetBlock(block).UpdatePlacement(this);
	}
}

void CMapTerrainDetail::OnTerrainTransformChanged(const TerrainTransform& transform)
{
	// The pattern depends on the transform only through these two sizes. If both are unchanged,
	// the points stay as they are, but the blocks are still rebuilt because another part of the
	// transform may have changed.
	if (transform.m_vScales.x == m_vTerrainSize.x && transform.m_vScales.y == m_vTerrainSize.y)
	{
		RebuildBlocksIfPresent();
		return;
	}
	// The size is stored first because GeneratePointPattern reads it from the member.
	m_vTerrainSize = Vec2D<float>(transform.m_vScales.x, transform.m_vScales.y);
	GeneratePointPattern();
}

bool CMapTerrainDetail::CollapseFeature()
{
	return GetMapDoc() != nullptr;
}

// Settings ---------------------------------------------------------------------------------------------------------------

void CMapTerrainDetail::SetModelName(const char* name)
{
	name = name ? name : "";
	// Setting the same name again is ignored, which spares a full rebuild.
	if (std::strcmp(name, GetModelName()) == 0)
		return;
	m_ModelName = name;
	RebuildBlocksIfPresent();
}

// Returns true when the requested spacing is in force, including when it already was. A refusal
// leaves the old spacing and pattern untouched.
bool CMapTerrainDetail::SetObjectSpacing(float spacing)
{
	if (!IsUsableDetailSpacing(spacing))
	{
		Log_Warning(GetMapDocLogChannel(), "Detail objects \"%s\": an object spacing of %g is refused\n", GetDisplayName(),
			double(spacing));
		return false;
	}
	if (spacing == m_flObjectSpacing)
		return true;
	m_flObjectSpacing = spacing;
	GeneratePointPattern();
	return true;
}

void CMapTerrainDetail::SetRandomAmount(float amount)
{
	// Written so a NaN lands on 0.
	amount = amount > 1.0f ? 1.0f : (amount >= 0.0f ? amount : 0.0f);
	// The comparison uses the clamped value, so asking for 3 when the amount is already 1 changes
	// nothing.
	if (amount == m_flRandomAmount)
		return;
	m_flRandomAmount = amount;
	GeneratePointPattern();
}

void CMapTerrainDetail::SetOrientToSurface(bool orient)
{
	if (orient == m_bOrientToSurface)
		return;
	m_bOrientToSurface = orient;
	// Orientation does not move any point, so the pattern is kept.
	RebuildBlocksIfPresent();
}

void CMapTerrainDetail::SetDrawPoints(bool draw)
{
	if (draw == m_bDrawPoints)
		return;
	m_bDrawPoints = draw;
	// The points are drawn by Render alone, so a redraw is enough and the blocks stay.
	MarkRenderDirty(1);
}

// Pattern ----------------------------------------------------------------------------------------------------------------

void CMapTerrainDetail::GeneratePointPattern()
{
	if (!GetWorld())
		return;
	const float width = m_vTerrainSize.x;
	const float height = m_vTerrainSize.y;
	int32 nx = 0;
	int32 ny = 0;
	// A pattern that is too large does not end the method. Both counts are still 0, so the steps
	// below empty the point list and rebuild the blocks from it, and no objects of an earlier
	// pattern are kept.
	if (!TerrainDetailPatternCounts(width, height, m_flObjectSpacing, &nx, &ny))
	{
		Log_Warning(GetMapDocLogChannel(),
			"Detail objects \"%s\": a pattern of %d x %d points is beyond %d a side or %lld in all; no objects are placed\n",
			GetDisplayName(), TerrainDetailPointCount(width, m_flObjectSpacing),
			TerrainDetailPointCount(height, m_flObjectSpacing), kMaxTerrainGridCount, (long long)kMaxTerrainDetailPoints);
	}
	m_nPointsX = nx;
	m_nPointsY = ny;
	m_Points.SetCount(nx * ny);

	// CopyFrom assigns the amount without the setter, so the range is enforced again before use.
	// At most 1 means that an offset stays within half a cell.
	const float m = m_flRandomAmount > 1.0f ? 1.0f : (m_flRandomAmount >= 0.0f ? m_flRandomAmount : 0.0f);
	// Seeding on each run makes the pattern repeatable: the same seed, size and settings give the
	// same points.
	RandomSeed(GetRandomSeed());
	for (int32 i = 0; i < nx * ny; ++i)
	{
		// The division by nx is reached only when there are points, since an empty pattern never
		// enters the loop.
		const int32 row = i / nx;
		const int32 column = i % nx;
		// Three numbers are drawn for every point, even with an amount of 0. Changing the amount
		// therefore scales each point's offset without altering its direction. Adding, dropping or
		// reordering draws would shift the sequence and change every existing layout.
		const float jx = RandomFloat(-0.5f, 0.5f);
		const float jy = RandomFloat(-0.5f, 0.5f);
		const float w = RandomFloat(0.0f, 1.0f);
		TerrainDetailPoint_t& point = m_Points[i];
		// Points sit at cell centres around the origin. With 4 columns over a width of 1000,
		// column 0 without offset gives (0.5 / 4 - 0.5) * 1000 = -375 and column 3 gives 375. The
		// full offset of 0.5 moves column 0 to -250, the edge of its cell. Cells stretch to fill
		// the width, so a spacing of 240 also gives 4 columns, 250 apart.
		point.x = ((float(column) + jx * m + 0.5f) / float(nx) - 0.5f) * width;
		point.y = ((float(row) + jy * m + 0.5f) / float(ny) - 0.5f) * height;
		point.w = w;
	}
	MarkRenderDirty(1);
	// This comes last because the blocks refer to the points by index and need the finished list.
	RebuildBlocksIfPresent();
}

// Both bounds are inclusive, given as column and row, and the indices are appended to whatever the
// list already holds.
void CMapTerrainDetail::GetPointIndicesInRange(const int32 lo[2], const int32 hi[2], CUtlVector<int32>* out) const
{
	if (m_nPointsX <= 0 || m_nPointsY <= 0)
		return;
	auto clampTo = [](int32 v, int32 low, int32 high) { return v < low ? low : (v > high ? high : v); };
	const int32 x0 = clampTo(lo[0], 0, m_nPointsX - 1);
	// The upper bound is clamped against the lower one, so the range is never empty. With 10
	// columns, -3 to 4 becomes 0 to 4, while 12 to 15 becomes 9 to 9, the last column.
	const int32 x1 = clampTo(hi[0], x0, m_nPointsX - 1);
	const int32 y0 = clampTo(lo[1], 0, m_nPointsY - 1);
	const int32 y1 = clampTo(hi[1], y0, m_nPointsY - 1);
	for (int32 row = y0; row <= y1; ++row)
	{
		// The index follows the order used by GeneratePointPattern: column 2 of row 3, with 10
		// columns, is 2 + 10 * 3 = 32.
		for (int32 column = x0; column <= x1; ++column)
			out->AddToTail(column + m_nPointsX * row);
	}
}

void CMapTerrainDetail::GetBlockPositions(const CDetailObjectBlock* block, CUtlVector<Vec3D<float>>* out) const
{
	out->RemoveAll();
	out->EnsureCapacity(block->m_PointIndices.Count());
	for (int32 index : block->m_PointIndices)
	{
		const bool inside = index >= 0 && index < m_Points.Count();
		// An index outside the current pattern yields a default point instead of being skipped, so
		// that entry i of the result still belongs to entry i of the block's index list.
		const TerrainDetailPoint_t point = inside ? m_Points[index] : TerrainDetailPoint_t();
		out->AddToTail(Vec3D<float>(point.x, point.y, 0.0f));
	}
}

void LinkTerrainDetailCompositePrefabClasses()
{
	// The results are discarded. What counts is the reference to each class, which makes a linker
	// take its object file from a static library along with anything that file registers at
	// startup.
	CMapTerrainDetail::GetClassInfo();
	CMapTerrainLayerComposite::GetClassInfo();
	CMapTerrainPrefab::GetClassInfo();
}
