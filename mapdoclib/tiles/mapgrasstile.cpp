// The grass tile node: its stored sample arrays, construction, the setters the grass tile manager feeds, copying,
// the panel field, transforms, and the record the map build takes.
#include <mapdoclib/tiles/mapgrasstile.h>

#include "../transform/localboxbounds.h"
#include "tilepanelfield.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/tiles/grasstilemgr.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mathlib/halffloat.h>
#include <plinth0/uniformrandomstream.h>

#include <cmath>
#include <cstdio>
#include <cstring>

// Holds one square of grass samples (heights, densities, tints, skews) and turns them into the
// record a map build takes. The grass tile manager creates a tile, has UpdateHeights fill the
// heights, then pushes materials and the other samples through the setters, which flag the render
// data as changed. The sample arrays and material names are registered as attributes, while the
// material handles are working state derived from the names or set beside them. A managed tile
// also keeps a link back to its manager, and both sides must drop that link before the tile is
// destroyed. BuildGrassData reads the stored samples last and tolerates short arrays, except for
// heights.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGrassTile, CMapGrassTile, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGrassTileCollection, CMapGrassTileCollection, CMapNode, 0)

const CMapClassInfo& CMapGrassTile::GetClassInfo()
{
	// A function static is built on the first call, so it is ready even when another static
	// initialiser asks for it first.
	static CMapClassInfo s_Info("CMapGrassTile", "CMapNode", &CreateMapNodeOfType<CMapGrassTile>);
	return s_Info;
}

const CMapClassInfo& CMapGrassTileCollection::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapGrassTileCollection", "CMapNode", &CreateMapNodeOfType<CMapGrassTileCollection>);
	return s_Info;
}

static CMapClassRegistration s_MapGrassTileRegistration(&CMapGrassTile::GetClassInfo);
static CMapClassRegistration s_MapGrassTileCollectionRegistration(&CMapGrassTileCollection::GetClassInfo);

CMapGrassTile* CreateMapGrassTile(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	// The cast gives null when no element was made or it has another type, so callers must test
	// the result.
	return dynamic_cast<CMapGrassTile*>(
		CreateMapNodeElement(CMapGrassTile::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

// --- Sample helpers ----------------------------------------------------------------------------------------------

uint8 GrassUnitByte(float value)
{
	// Written as a negated test so that NaN also gives 0. Values above 1 saturate at 255, and the
	// cast truncates: 0.5 becomes 127.5 and is stored as 127.
	if (!(value > 0.0f))
		return 0;
	return static_cast<uint8>(std::min(value, 1.0f) * 255.0f);
}

// Averages the 3 x 3 block around a sample, leaving out positions off the tile and samples without
// ground. Index 0 is a corner, so it has at most three neighbours. The sample itself would count
// too if it had a height, but BuildGrassData asks only for samples that have none.
float GetNeighbourHeightAverage(const float* heights, int index)
{
	const int column = index % kGrassTileSampleSide;
	const int row = index / kGrassTileSampleSide;
	float sum = 0.0f;
	int count = 0;
	for (int r = row - 1; r <= row + 1; ++r)
	{
		for (int c = column - 1; c <= column + 1; ++c)
		{
			if (r < 0 || c < 0 || r >= kGrassTileSampleSide || c >= kGrassTileSampleSide)
				continue;
			const float h = heights[r * kGrassTileSampleSide + c];
			if (h < kGrassTileNoHeight)
			{
				sum += h;
				++count;
			}
		}
	}
	return count ? sum / static_cast<float>(count) : kGrassTileNoHeight;
}

// Samples run row by row, 16 units apart, relative to the tile's centre: index 0 lies at (-120,
// -120) and index 1 at (-104, -120).
Vector2D CMapGrassTile::GetSampleLocalPosition(int index)
{
	const int column = index % kGrassTileSampleSide;
	const int row = index / kGrassTileSampleSide;
	return Vector2D(-120.0f + 16.0f * static_cast<float>(column), -120.0f + 16.0f * static_cast<float>(row));
}

// --- Construction ------------------------------------------------------------------------------------------------

CMapGrassTile::~CMapGrassTile() = default;

void CMapGrassTile::OnConstruction()
{
	CMapNode::OnConstruction();
	ConstructGrassAttributes();
}

void CMapGrassTile::ConstructGrassAttributes()
{
	m_bValidGrassTile = false;
	AddExternalAttribute("materialNames", AT_STRING_ARRAY, &m_MaterialNames);
	AddExternalAttribute("heightValues", AT_FLOAT_ARRAY, &m_Heights);
	AddExternalAttribute("densityValues", AT_VECTOR4_ARRAY, &m_Densities);
	AddExternalAttribute("skewBrightnessValues", AT_VECTOR4_ARRAY, &m_Skews);
	AddExternalAttribute("tintValues", AT_VECTOR4_ARRAY, &m_Tints);
	AddExternalAttribute("validGrassTile", AT_BOOL, &m_bValidGrassTile);
	for (CMaterialHandle& material : m_Materials)
		material.Reset();
	m_pManager = nullptr;
	m_nManagerIndex = -1;
	m_nGrassRenderFlags = 0;
	// This height is only a starting value: UpdateTile replaces it before tracing, and
	// UpdateHeights then fits the box to the ground.
	StorePointScales(Vector(kGrassTileSize, kGrassTileSize, 2048.0f));
}

void CMapGrassTile::OnDestruction()
{
	// The manager's entry must never name a destroyed tile, whoever destroys it.
	if (CGrassTileManager* manager = m_pManager)
	{
		// The link is dropped before the call so nothing can come back through it. When the
		// manager itself deletes the tile, DeleteTile has already cleared the link and this branch
		// is skipped.
		m_pManager = nullptr;
		manager->ClearEntry(m_nManagerIndex);
	}
	for (CMaterialHandle& material : m_Materials)
		material.Reset();
	CMapNode::OnDestruction();
}

void CMapGrassTile::SetManager(CGrassTileManager* manager, int index)
{
	m_pManager = manager;
	m_nManagerIndex = index;
}

// A managed tile reports the manager's owner here, not the node it is really a child of. Code that
// must unlink the tile, such as DeleteTile, therefore calls CMapNode::GetParent explicitly.
CMapNode* CMapGrassTile::GetParent() const
{
	if (m_pManager)
		return m_pManager->GetOwner();
	return CMapNode::GetParent();
}

// --- Setters -------------------------------------------------------------------------------------------------------

void CMapGrassTile::MarkGrassChanged()
{
	// The bit is added with OR so that other pending flags survive.
	m_nGrassRenderFlags |= 1u;
	MarkRenderDirty(1);
}

void CMapGrassTile::InitSkewSamples()
{
	// A full set is kept, so calling this again does not reshuffle the samples. Any other count is
	// redrawn completely.
	if (m_Skews.Count() == kGrassTileSampleCount)
		return;
	m_Skews.SetCount(kGrassTileSampleCount);
	for (Vector4D& skew : m_Skews)
	{
		// Drawn in this order per entry: the two skews, then the brightness.
		const float u1 = RandomFloat(-0.25f, 0.25f);
		// Separate statements fix the order of the draws, since the order in which constructor
		// arguments are evaluated is unspecified. The skews end up between 0.25 and 0.75.
		const float u2 = RandomFloat(-0.25f, 0.25f);
		const float b = RandomFloat(0.7f, 1.0f);
		skew = Vector4D(0.5f + u1, 0.5f + u2, b, 0.0f);
	}
}

void CMapGrassTile::SetMaterials(const ResourceHandle_t materials[kGrassTileMaterialCount])
{
	for (int i = 0; i < kGrassTileMaterialCount; ++i)
		m_Materials[i].Set(materials ? materials[i] : nullptr);
	// An empty slot still adds an empty name, so name i keeps matching material i when
	// ResolveMaterials reads the list back.
	m_MaterialNames.RemoveAll();
	for (const CMaterialHandle& material : m_Materials)
		m_MaterialNames.AddToTail(g_pDataModel->GetSymbol(material.IsEmpty() ? "" : GetResourceHandleName(material)));
	MarkGrassChanged();
}

void CMapGrassTile::SetDensities(const Vector4D* values, int count)
{
	// A null pointer or negative count empties the array. Short arrays are not padded here,
	// because BuildGrassData reads missing entries as zero.
	count = values ? std::max(count, 0) : 0;
	m_Densities.SetCount(count);
	for (int i = 0; i < count; ++i)
		m_Densities[i] = values[i];
	MarkGrassChanged();
}

namespace
{
void StoreGrassTriples(CUtlVector<Vector4D>& out, const Vector* values, int count)
{
	count = values ? std::max(count, 0) : 0;
	out.SetCount(count);
	for (int i = 0; i < count; ++i)
		out[i] = Vector4D(values[i].x, values[i].y, values[i].z, 0.0f);
}
} // namespace

void CMapGrassTile::SetSkews(const Vector* values, int count)
{
	StoreGrassTriples(m_Skews, values, count);
	MarkGrassChanged();
}

void CMapGrassTile::SetTints(const Vector* values, int count)
{
	StoreGrassTriples(m_Tints, values, count);
	MarkGrassChanged();
}

// Goes the opposite way to SetMaterials, from stored names to handles. Without the tool resources
// the handles stay as they are, and slots past the stored names are not touched.
void CMapGrassTile::ResolveMaterials()
{
	if (!GetToolMaterialResources())
		return;
	const int count = std::min(m_MaterialNames.Count(), kGrassTileMaterialCount);
	for (int i = 0; i < count; ++i)
	{
		// Only a "zmat" resource is taken: any other name leaves the slot empty.
		ResourceHandle_t handle = nullptr;
		SetMaterialHandleByName(m_MaterialNames[i].String(), handle);
		m_Materials[i].Adopt(handle);
	}
}

ResourceHandle_t CMapGrassTile::GetMaterial(int index) const
{
	return index >= 0 && index < kGrassTileMaterialCount ? m_Materials[index].Get() : nullptr;
}

// --- Node operations -----------------------------------------------------------------------------------------------

void CMapGrassTile::CopyFrom(CMapNode* other, int32 flags)
{
	// Another kind of node, or the tile itself, skips the grass data but still goes through the
	// base copy. The manager link is not taken over here, since a manager entry names a single
	// tile.
	if (auto* tile = dynamic_cast<CMapGrassTile*>(other); tile && tile != this)
	{
		m_MaterialNames = tile->m_MaterialNames;
		m_Heights = tile->m_Heights;
		m_Densities = tile->m_Densities;
		m_Skews = tile->m_Skews;
		m_Tints = tile->m_Tints;
		m_bValidGrassTile = tile->m_bValidGrassTile;
		ResolveMaterials();
	}
	CMapNode::CopyFrom(other, flags);
	m_nGrassRenderFlags = 1;
	MarkRenderDirty(1);
}

void CMapGrassTile::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	// The box is centred on the origin, so a height of 2048 reaches 1024 up and 1024 down.
	const Vector half = GetScales() * 0.5f;
	SetOwnBoundsFromLocalBox(*this, -half, half, world, local);
}

void CMapGrassTile::DoTransformOperation(const MapTransformRequest_t& request)
{
	// The box size is the sampling footprint: scaling it is refused.
	if (!(request.m_nFlags & TRANSFORM_OPERATION_ROTATE) && (request.m_nFlags & TRANSFORM_OPERATION_SCALE))
		return;
	VMatrix m;
	VMatrixFromMatrix3x4(request.m_Matrix, m);
	DoTransform(m, int32(request.m_nFlags));
}

void CMapGrassTile::DoTransform(const VMatrix& m, int32 flags)
{
	const Vector before = GetOrigin();
	if (flags & TRANSFORM_OPERATION_ROTATE)
	{
		matrix3x4_t m34;
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				m34[r][c] = m.m[r][c];
		}
		QAngle angles;
		ComputeTransformedAngles(angles, m34, (flags & TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN) != 0);
		SetAngles(angles);
	}
	CMapNode::DoTransform(m, flags);
	const bool keepOrigin =
		(flags & TRANSFORM_OPERATION_ROTATE) && (flags & TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN);
	// A turn about the tile's own origin must not move it, so the origin saved before the base
	// transform is put back.
	SetOrigin(keepOrigin ? before : GetOrigin());
}

// --- Panel field ---------------------------------------------------------------------------------------------------

namespace
{
bool GetGrassTileNameField(CMapNode* node, void* out)
{
	auto* tile = dynamic_cast<CMapGrassTile*>(node);
	if (!tile || !out)
		return false;
	// The two callbacks use the untyped pointer differently: reading fills a CUtlString, while
	// writing takes a plain character string.
	static_cast<CUtlString*>(out)->Set(tile->GetName());
	return true;
}

bool SetGrassTileNameField(CMapNode* node, const void* value)
{
	auto* tile = dynamic_cast<CMapGrassTile*>(node);
	if (!tile || !value)
		return false;
	tile->SetName(static_cast<const char*>(value));
	return true;
}
} // namespace

const MapNodeExtraAttributeList_t* CMapGrassTile::GetExtraAttributeList() const
{
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		MakeTilePanelField("Tile Name", 5, "", &GetGrassTileNameField, &SetGrassTileNameField),
	};
	// The count must match the number of entries in s_Fields. Both objects are static because the
	// caller receives a pointer to them.
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 1, nullptr};
	return &s_List;
}

// --- Build record --------------------------------------------------------------------------------------------------

namespace
{
// Entry i of a per-sample array, zero past its end: files may hold short arrays.
Vector4D GrassSampleOrZero(const CUtlVector<Vector4D>& values, int i)
{
	return i < values.Count() ? values[i] : Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace

bool CMapGrassTile::BuildGrassData(void* out)
{
	auto* list = static_cast<GrassTileBuildList_t*>(out);
	if (!list || m_MaterialNames.Count() == 0 || m_Heights.Count() < kGrassTileSampleCount)
		return false;

	auto* record = new GrassTileBuildData_t();
	GetLocalMatrix(record->m_Matrix);
	const Vector up = record->m_Matrix.GetColumn(2);
	// Stored heights are measured from the bottom of the box, so the record's origin moves there
	// from the centre. For ground found 100 to 132 units below the trace start, UpdateHeights
	// makes a box 48 high with heights from 8 to 40, and the origin drops by 24.
	record->m_Matrix.SetColumn(3, record->m_Matrix.GetOrigin() - up * (0.5f * GetScales().z));
	// Clearing first leaves unused name slots as empty strings; a name too long for its slot is
	// cut and still terminated.
	std::memset(record->m_MaterialNames, 0, sizeof(record->m_MaterialNames));
	for (int i = 0; i < std::min(m_MaterialNames.Count(), kGrassTileMaterialCount); ++i)
		std::snprintf(record->m_MaterialNames[i], sizeof(record->m_MaterialNames[i]), "%s", m_MaterialNames[i].String());
	record->m_nSampleCount = kGrassTileSampleCount;

	bool anyGround = false;
	bool anyDensity = false;
	for (int i = 0; i < kGrassTileSampleCount; ++i)
	{
		const bool ground = m_Heights[i] < kGrassTileNoHeight;
		anyGround |= ground;
		// A sample without ground borrows its neighbours' average height but gets zero density
		// below, so it carries no grass of its own. With no neighbour on ground either, it keeps
		// the no-height value.
		record->m_Heights[i] = FloatToHalf(ground ? m_Heights[i] : GetNeighbourHeightAverage(m_Heights.Base(), i));
		const Vector4D density = ground ? GrassSampleOrZero(m_Densities, i) : Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
		for (int c = 0; c < 4; ++c)
		{
			record->m_Densities[i][c] = GrassUnitByte(density[c]);
			// Tests the float and not the byte, so a density of 0.001 counts although it is stored
			// as 0.
			anyDensity |= ground && density[c] > 0.0f;
		}
		const Vector4D skew = GrassSampleOrZero(m_Skews, i);
		const Vector4D tint = GrassSampleOrZero(m_Tints, i);
		for (int c = 0; c < 3; ++c)
		{
			record->m_Skews[i][c] = GrassUnitByte(skew[c]);
			record->m_Tints[i][c] = GrassUnitByte(tint[c]);
		}
	}
	// A tile with no ground, or no density on ground, adds nothing to the list, so the record is
	// freed here.
	if (!anyGround || !anyDensity)
	{
		delete record;
		return false;
	}
	// From here the record belongs to whoever holds the list.
	list->AddToTail(record);
	return true;
}
