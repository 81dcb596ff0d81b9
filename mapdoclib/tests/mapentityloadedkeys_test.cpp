// Keys of a loaded entity that are not what the writer stores: a placement key held as a typed value instead of text.
#include "gamedatanodetestsupport.h"

#include <mapdoclib/entities/mapentity.h>

namespace
{
class LoadedEntityKeysTest : public GameDataNodeDocTest
{
protected:
	CMapEntity* MakeLoadedEntity()
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		m_pDoc->AddObject(entity, nullptr);
		entity->SetKeyValue("classname", "npc_soldier");
		return entity;
	}
};
} // namespace

// The node's own transform came with the file; a key that holds no text has no placement to give it.
TEST_F(LoadedEntityKeysTest, APlacementKeyHeldAsATypedValueLeavesTheTransformAsLoaded)
{
	const struct
	{
		const char* m_pKey;
		int m_nType;
	} cases[] = {{"origin", AT_VECTOR3}, {"angles", AT_FLOAT}, {"scales", AT_INT}};
	for (const auto& c : cases)
	{
		CMapEntity* entity = MakeLoadedEntity();
		entity->SetOrigin(Vector(10, 20, 30));
		entity->SetAngles(QAngle(0, 45, 0));
		entity->SetScales(Vector(2, 2, 2));
		CDmAttribute* typed = entity->GetProperties()->CreateAttribute(c.m_pKey, c.m_nType);
		ASSERT_NE(typed, nullptr) << c.m_pKey;
		ASSERT_EQ(entity->GetKeyValue(c.m_pKey), nullptr) << "a typed key reads as absent";

		entity->PostLoadFromFile();
		EXPECT_EQ(entity->GetOrigin(), Vector(10, 20, 30)) << c.m_pKey;
		EXPECT_EQ(entity->GetAngles(), QAngle(0, 45, 0)) << c.m_pKey;
		EXPECT_EQ(entity->GetScales(), Vector(2, 2, 2)) << c.m_pKey;
		EXPECT_EQ(entity->FindKeyAttribute(c.m_pKey), nullptr) << c.m_pKey << ": the placement never stays in the keys";
	}
}
