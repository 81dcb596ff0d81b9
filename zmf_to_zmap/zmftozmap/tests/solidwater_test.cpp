// Water: the compiled map's water brushes and func_water entities around world meshes with a water material.
#include "solidtestsupport.h"

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <plinth0/strtools_text.h>
#include <zmftozmap/solidwater.h>

#include <vector>

namespace
{
bool SolidWaterByName(const char* material, void* context)
{
	++*static_cast<int*>(context);
	return Z_stristr_fast(material, "water") != nullptr;
}

std::vector<int> SolidWaterBrushes(const std::vector<CompiledFaceBrushes_t>& faces, const std::vector<int32>& list)
{
	CUtlVector<int32> brushes;
	brushes.AddToTail(999);
	int asked = 0;
	CollectWaterBrushIndices(faces.data(), int(faces.size()), list.data(), int(list.size()), SolidWaterByName, &asked,
		brushes);
	return std::vector<int>(brushes.begin(), brushes.end());
}

} // namespace

TEST(SolidWater, WaterBrushesAreCollectedOnceFromSingleAndListedBrushes)
{
	const std::vector<int32> list = {7, 8, 9, 3, 8};
	EXPECT_EQ(SolidWaterBrushes({{"liquids/water_a", 1, 5}, {"brick/a", 1, 6}, {"LIQUIDS/WATER_B", 3, 0},
								   {"liquids/water_a", 1, 5}, {"liquids/water_c", 2, 3}},
				  list),
		(std::vector<int>{5, 7, 8, 9, 3}));
	// No brushes, a missing material, or a run past the end of the list add nothing; the list is emptied first.
	EXPECT_EQ(SolidWaterBrushes({{"liquids/water", 0, 4}, {nullptr, 1, 2}, {"liquids/water", 3, 3},
								   {"liquids/water", 2, -1}},
				  list),
		(std::vector<int>{}));
	EXPECT_EQ(SolidWaterBrushes({}, list), (std::vector<int>{}));
}

using SolidWaterEntityTest = ZmfSolidTest;

TEST_F(SolidWaterEntityTest, WorldMeshesWithWaterGoUnderAFuncWater)
{
	CMapMesh* water = AddSolid(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), {"liquids/water_river"})), false);
	CMapMesh* dry = AddSolid(Keep(SolidTestBox(Vector(100, 0, 0), Vector(132, 32, 32), {"brick/a"})), false);
	ASSERT_TRUE(water && dry);
	CMapEntity* owner = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
	owner->SetClassName("func_brush", false);
	m_pDoc->AddObject(owner, m_pDoc->GetWorld());
	CMapMesh* inEntity =
		m_pConverter->ConstructSolid(Keep(SolidTestBox(Vector(200, 0, 0), Vector(232, 32, 32), {"liquids/water_pool"})), true);
	ASSERT_NE(inEntity, nullptr);
	m_pDoc->AddObject(inEntity, owner);

	int asked = 0;
	EXPECT_EQ(WrapWaterMeshesInEntities(m_pDoc.get(), SolidWaterByName, &asked), 1);
	CMapNode* parent = water->GetParent();
	ASSERT_NE(parent, nullptr);
	CMapEntity* entity = dynamic_cast<CMapEntity*>(parent);
	ASSERT_NE(entity, nullptr);
	EXPECT_STREQ(entity->GetClassName(), "func_water");
	EXPECT_EQ(entity->GetOrigin(), water->GetOrigin());
	EXPECT_EQ(entity->GetParent(), m_pDoc->GetWorld());
	EXPECT_EQ(dry->GetParent(), m_pDoc->GetWorld());
	EXPECT_EQ(inEntity->GetParent(), owner);
	// A mesh already under its func_water is inside an entity now: a second pass makes nothing.
	EXPECT_EQ(WrapWaterMeshesInEntities(m_pDoc.get(), SolidWaterByName, &asked), 0);
}
