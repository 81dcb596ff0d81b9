// Inert stand-ins for what the grass feature node provides: until that node exists a terrain has no grass groups
// and a feature no material, so the grass tiles draw nothing. The grass feature's own source replaces this file.
#include <mapdoclib/terrain/terraingrassgroup.h>

void BuildGrassGroups(CMapTerrain* /*terrain*/, CUtlVector<TerrainGrassGroup_t>* groups)
{
	if (groups)
		groups->RemoveAll();
}

ResourceHandle_t GetTerrainGrassMaterial(const CMapTerrainGrass* /*feature*/)
{
	return nullptr;
}
