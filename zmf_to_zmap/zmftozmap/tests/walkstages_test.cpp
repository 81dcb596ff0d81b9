// The walk's later stages reached through the whole old-map walk: the tonemap and fog connection pass finds its
// targets in the target-name registry, a disagreement between entities sharing a name fails the map, and the light
// and fog controller rules rewrite their entities.
#include "zmftozmaptestsupport.h"

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentityionode.h>

#include <string>

namespace
{
CMapEntity* ZmfStagesFindByClass(CMapNode* world, const char* className)
{
	for (int32 i = 0; world && i < world->GetChildCount(); ++i)
	{
		CMapEntity* entity = dynamic_cast<CMapEntity*>(world->GetChild(i));
		if (entity && std::string(entity->GetClassName()) == className)
			return entity;
	}
	return nullptr;
}
} // namespace

TEST_F(ZmfConverterTest, TonemapInputsAreFoundThroughTheTargetNameRegistry)
{
	const std::string entities = ZmfEntityText("env_tonemap_controller", "\t\"targetname\" \"tonemap\"\n") +
		ZmfEntityText("logic_relay", "\t\"targetname\" \"relay\"\n",
			"\tconnections\n\t{\n\t\t\"OnTrigger\" \"tonemap,SetAutoExposureMin,0.5,0,-1\"\n\t}\n") +
		ZmfEntityText("env_fog_controller", "\t\"targetname\" \"fog\"\n") +
		ZmfEntityText("light", "\t\"_light\" \"255 255 255 200\"\n");
	CZMFtoZMAP converter;
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", entities)));

	CMapEntity* relay = ZmfStagesFindByClass(m_pDoc->GetWorld(), "logic_relay");
	ASSERT_NE(relay, nullptr);
	ASSERT_EQ(relay->GetConnectionCount(), 1);
	EXPECT_STREQ(relay->GetConnection(0)->GetTargetName(), "tonemap");
	EXPECT_STREQ(relay->GetConnection(0)->GetInputName(), "SetMinExposure");
	// The old classes are gone: the fog controller and the point light took their new classes.
	EXPECT_EQ(ZmfStagesFindByClass(m_pDoc->GetWorld(), "env_fog_controller"), nullptr);
	EXPECT_EQ(ZmfStagesFindByClass(m_pDoc->GetWorld(), "light"), nullptr);
}

TEST_F(ZmfConverterTest, EntitiesSharingANameThatDisagreeFailTheMap)
{
	const std::string entities = ZmfEntityText("env_tonemap_controller", "\t\"targetname\" \"shared\"\n") +
		ZmfEntityText("logic_relay", "\t\"targetname\" \"shared\"\n") +
		ZmfEntityText("logic_auto", "",
			"\tconnections\n\t{\n\t\t\"OnMapSpawn\" \"shared,SetAutoExposureMin,0.5,0,-1\"\n\t}\n");
	CZMFtoZMAP converter;
	EXPECT_FALSE(WalkMap(converter, ZmfMapText("", entities)));
	EXPECT_NE(Logged().find("sharing target name \"shared\" did not agree on the conversion result"), std::string::npos);
}
