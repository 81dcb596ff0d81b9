// Start-up registrations: the channel, the console variables and command, and the static tables.
#include <meshutils/meshutilsregistrations.h>

#include <meshutils/mesh.h>

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/interface.h>

#include <gtest/gtest.h>

TEST(MeshUtilsStartup, ChannelAndCommandHandler)
{
	const LoggingChannel_t* channel = LoggingSystem_GetChannel(LoggingSystem_FindChannel("modellib"));
	ASSERT_NE(channel, nullptr);
	EXPECT_EQ(channel->m_nVerbosity, 2);
	EXPECT_EQ(GetModelLibChannel(), LoggingSystem_FindChannel("modellib"));

	testsupport::CLogCapture log;
	ModelDumpConvertInfo(1, nullptr);
	EXPECT_EQ(log.All(), "Model conversion: 0 conversions in 0.000sec (0.000ms each)\n");
	ASSERT_EQ(log.m_Lines.size(), 1u);
	EXPECT_EQ(log.m_Lines[0].m_ChannelID, GetModelLibChannel());
}

TEST(MeshUtilsStartup, StaticTables)
{
	EXPECT_STREQ(GetDefaultMeshAttribute().m_AttributeName.Get(), "position");
	const ModelDrawFlag_t* flags = GetModelDrawFlagTable();
	EXPECT_STREQ(flags[0].m_pszMember, "m_bUseShadowFastPath");
	EXPECT_EQ(flags[9].m_nBit, 0x200u);
	uint32 all = 0;
	for (int i = 0; i < kModelDrawFlagCount; ++i)
	{
		EXPECT_EQ(flags[i].m_Token.GetHashCode(), MakeStringToken(flags[i].m_pszMember).GetHashCode()) << i;
		all |= flags[i].m_nBit;
	}
	EXPECT_EQ(all, 0x3FFu);
	EXPECT_EQ(GetGaitSymbol(3), MakeGlobalSymbol("VERY_FAST"));
	EXPECT_STREQ(GetGaitSymbol(0).String(), "fast");
}

TEST(MeshUtilsStartup, IsosurfaceVariablesReachTheStore)
{
	// Before the store is connected the defaults apply.
	EXPECT_EQ(GetIsosurfaceSampleOffset(), 0.0001f);
	EXPECT_EQ(GetIsosurfaceMergeTolerance(), 1e-07f);
	EXPECT_TRUE(GetIsosurfaceRemoveInterior());

	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	const ConVarHandle& handle = GetIsosurfaceSampleOffsetConVar();
	ASSERT_TRUE(handle.IsValid());
	// 0x2000 holds no bit of the rule mask: the frame adds its default flags.
	EXPECT_EQ(handle.GetData()->m_nFlags, 0x2000u | kConVarDefaultFlags);
	EXPECT_EQ(GetIsosurfaceSampleOffset(), 0.0001f);
	EXPECT_TRUE(GetIsosurfaceRemoveInterior());
	EXPECT_NE(store->FindConVar("mesh_calculate_curvature_smooth_pass_count"), -1);
	EXPECT_NE(store->FindConVar("model_default_preview_sequence_name"), -1);
	EXPECT_NE(store->FindConCommand("model_dump_convert_info"), CONCOMMAND_INVALID_ID);

	// Read at each use: a change applies at once.
	ASSERT_TRUE(store->SetConVarValueFromText(handle.m_nConVarId, "0.5"));
	EXPECT_EQ(GetIsosurfaceSampleOffset(), 0.5f);
	store->SetConVarValueFromText(store->FindConVar("dravik_isosurface_remove_interior"), "0");
	EXPECT_FALSE(GetIsosurfaceRemoveInterior());

	// The variables outlive the test: the isosurface tests that run after it expect the defaults.
	store->SetConVarValueFromText(handle.m_nConVarId, "0.0001");
	store->SetConVarValueFromText(store->FindConVar("dravik_isosurface_remove_interior"), "1");
	EXPECT_EQ(GetIsosurfaceSampleOffset(), 0.0001f);
	EXPECT_TRUE(GetIsosurfaceRemoveInterior());
	g_pCVar = nullptr;
}
