// Grass grouping and the map build's grass export: per group, one record of fixed 256-sample arrays per tile that
// has any density.
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingrassfeature.h>
#include <mapdoclib/terrain/terraingrassgroup.h>


#include <cstring>
#include <new>

// Sorts a terrain's grass features into groups that share a height and a tint source, then turns
// each group into tile records for the map build. CMapTerrain::BuildGrassData drives it:
// BuildGrassGroups collects the features and files them one by one, and BuildGrassTiles walks the
// tile layout for one group, sampling density first and skipping tiles that have none. The records
// are heap objects; once appended to the output vector they belong to its owner, who frees them
// with FreeGrassTileBuildData. The order of the groups matters, because a group's index decides
// how its tiles are shifted.
GrassTileBuildData_t* AllocGrassTileBuildData()
{
	GrassTileBuildData_t* data = new GrassTileBuildData_t;
	SetIdentityMatrix3x4(data->m_Transform);
	std::memset(data->m_MaterialNames, 0, sizeof(data->m_MaterialNames));
	data->m_nSampleCount = kTerrainGrassTileSamples;
	data->m_pHeights = new uint16[kTerrainGrassTileSamples]();
	data->m_pDensity = new uint8[4 * kTerrainGrassTileSamples]();
	data->m_pNormals = new uint8[3 * kTerrainGrassTileSamples]();
	data->m_pTint = new uint8[3 * kTerrainGrassTileSamples]();
	return data;
}

void FreeGrassTileBuildData(GrassTileBuildData_t* data)
{
	if (!data)
		return;
	delete[] data->m_pHeights;
	delete[] data->m_pDensity;
	delete[] data->m_pNormals;
	delete[] data->m_pTint;
	delete data;
}

void CollectTerrainGrassFeatures(CMapTerrain* terrain, CUtlVector<CMapNode*>* out)
{
	if (terrain)
		terrain->CollectDescendants(out, "CMapTerrainGrass", 0, MAPNODE_ORDER_PARENT_FIRST);
}

void AddGrassFeatureToGroups(CMapTerrainGrass* feature, CUtlVector<TerrainGrassGroup_t>* groups)
{
	if (!feature || !groups)
		return;
	ITerrainDataSource* height = feature->m_HeightInput.GetSourceOutput();
	ITerrainDataSource* tint = feature->m_TintInput.GetSourceOutput();
	ITerrainDataSource* density = feature->m_DensityInput.GetSourceOutput();
	// Height and tint have to match because a group samples them once for all its slots, while
	// density is kept per slot. A feature whose matching group is full goes on to a later match or
	// opens another group with the same sources.
	for (TerrainGrassGroup_t& group : *groups)
	{
		if (group.m_nCount >= kTerrainGrassGroupMaxFeatures || group.m_pHeightSource != height ||
			group.m_pTintSource != tint)
			continue;
		group.m_pDensitySources[group.m_nCount] = density;
		group.m_pFeatures[group.m_nCount] = feature;
		++group.m_nCount;
		return;
	}
	TerrainGrassGroup_t& group = (*groups)[groups->AddToTail()];
	group = TerrainGrassGroup_t{};
	group.m_nCount = 1;
	group.m_pHeightSource = height;
	group.m_pTintSource = tint;
	group.m_pDensitySources[0] = density;
	group.m_pFeatures[0] = feature;
}

void BuildGrassGroups(CMapTerrain* terrain, CUtlVector<TerrainGrassGroup_t>* groups)
{
	if (!groups)
		return;
	groups->RemoveAll();
	if (!terrain)
		return;
	CUtlVector<CMapNode*> features;
	CollectTerrainGrassFeatures(terrain, &features);
	// The cast relies on CollectTerrainGrassFeatures asking for nodes of class CMapTerrainGrass.
	for (CMapNode* feature : features)
		AddGrassFeatureToGroups(static_cast<CMapTerrainGrass*>(feature), groups);
}

bool TerrainGrassGroup_t::BuildGrassTiles(CUtlVector<GrassTileBuildData_t*>* out, int groupIndex) const
{
	if (m_nCount <= 0 || !m_pFeatures[0] || !out)
		return false;
	const CMapTerrain* terrain = static_cast<const CMapTerrain*>(FindOutermostTerrain(m_pFeatures[0]));
	if (!terrain)
		return false;
	matrix3x4_t localMatrix;
	terrain->GetLocalMatrix(localMatrix);
	const Vector scales = terrain->GetScales();
	CUtlVector<Vec2D<float>> centres;
	ComputeGrassTileCenters(Vec2D<float>(scales.x, scales.y), &centres);

	// Later groups sit a quarter unit off the first so that equal cards of two groups do not fight.
	float shiftX = 0.0f;
	float shiftY = 0.0f;
	if (groupIndex > 0)
	{
		// Bit 0 picks the x sign and bit 1 the y sign: group 1 moves by (-0.25, 0.25), group 2 by
		// (0.25, -0.25), group 3 by (-0.25, -0.25), and group 5 lands where group 1 does.
		shiftX = (groupIndex & 1) ? -0.25f : 0.25f;
		shiftY = (groupIndex & 2) ? -0.25f : 0.25f;
	}
	const int features = m_nCount < kTerrainGrassGroupMaxFeatures ? m_nCount : kTerrainGrassGroupMaxFeatures;

	bool any = false;
	GrassTileBuildData_t* record = nullptr;
	Vec2D<float> points[kTerrainGrassTileSamples];
	for (const Vec2D<float>& centre : centres)
	{
		// A new record is needed at the start and after one was handed to the vector.
		// SampleDensity clears the density array itself, so a reused record carries nothing over
		// from the empty tile.
		if (!record)
			record = AllocGrassTileBuildData();
		ComputeGrassTileSamplePoints(centre, points, kTerrainGrassTileSamples);
		if (!SampleDensity(points, kTerrainGrassTileSamples, record->m_pDensity, 4 * kTerrainGrassTileSamples))
			continue; // an empty tile: the record is reused for the next one
		for (int k = 0; k < features; ++k)
		{
			if (m_pFeatures[k])
				std::strncpy(record->m_MaterialNames[k], m_pFeatures[k]->GetMaterialName(), 259); // [259] stays 0
		}
		const float base = SampleHeights(points, kTerrainGrassTileSamples, record->m_pHeights, kTerrainGrassTileSamples);
		// The shift is added in terrain space, before the terrain's matrix turns the point. The
		// base height goes into the origin because m_pHeights holds offsets from it.
		const Vector origin =
			Matrix3x4TransformPoint(localMatrix, Vector(centre.x + shiftX, centre.y + shiftY, base));
		record->m_Transform = localMatrix;
		record->m_Transform.SetColumn(3, origin);
		SampleTint(points, kTerrainGrassTileSamples, 3, record->m_pTint, 3 * kTerrainGrassTileSamples);
		for (int s = 0; s < kTerrainGrassTileSamples; ++s)
		{
			record->m_pNormals[3 * s + 0] = 127;
			record->m_pNormals[3 * s + 1] = 127;
			record->m_pNormals[3 * s + 2] = 255;
		}
		out->AddToTail(record);
		record = nullptr;
		any = true;
	}
	// Frees the record left over when the last tile was empty; it is null when that tile was kept.
	FreeGrassTileBuildData(record);
	return any;
}

// Returns whether the terrain has any grass group, even if no tile had density. With a null out
// nothing is sampled and the call just answers that question.
bool CMapTerrain::BuildGrassData(void* out)
{
	CUtlVector<TerrainGrassGroup_t> groups;
	BuildGrassGroups(this, &groups);
	CUtlVector<GrassTileBuildData_t*>* records = static_cast<CUtlVector<GrassTileBuildData_t*>*>(out);
	if (records)
	{
		for (int g = 0; g < groups.Count(); ++g)
			groups[g].BuildGrassTiles(records, g);
	}
	return groups.Count() > 0;
}
