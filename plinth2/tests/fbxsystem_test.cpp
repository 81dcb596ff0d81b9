/*
 * Checks how CFbxSystem makes, hands out and destroys its FBX manager without needing the real
 * SDK. The first test uses the shared system and expects failure; the other two pass a table of
 * fake entry points to a local one and read the fake's counters afterwards. Those counters are
 * static, so a test that uses the fake resets it first.
 */
#include <plinth2/fbxsystem.h>

#include "plinth2testsupport.h"

using plinth2test::CapturedLog;

namespace
{
// A test SDK that counts its calls; the manager and settings are addresses of its own counters.
struct FakeSdk
{
	static inline int s_nCreated = 0;
	static inline int s_nDestroyed = 0;
	static inline int s_nSettingsSet = 0;
	static inline bool s_bSettingsFail = false;
	static inline int s_Manager = 0;
	static inline int s_Settings = 0;

	static FbxManager* Create()
	{
		++s_nCreated;
		// The address only has to be non-null and recognisable; nothing here reads it as a real
		// manager.
		return reinterpret_cast<FbxManager*>(&s_Manager);
	}
	static FbxIOSettings* CreateSettings(FbxManager*, const char* name)
	{
		EXPECT_STREQ(name, "IOSRoot");
		return s_bSettingsFail ? nullptr : reinterpret_cast<FbxIOSettings*>(&s_Settings);
	}
	static void SetSettings(FbxManager*, FbxIOSettings*) { ++s_nSettingsSet; }
	static void Destroy(FbxManager*) { ++s_nDestroyed; }
	static void Reset()
	{
		s_nCreated = s_nDestroyed = s_nSettingsSet = 0;
		s_bSettingsFail = false;
	}
};
const FbxSdkEntryPoints_t kFakeSdk = {FakeSdk::Create, FakeSdk::CreateSettings, FakeSdk::SetSettings,
                                      FakeSdk::Destroy};
} // namespace

TEST(FbxSystemTest, WithoutAnSdkThereIsNoManagerAndTheFailureIsLogged)
{
	CFbxSystem& system = GetFbxSystem();
	CapturedLog log;
	EXPECT_EQ(system.GetFbxManager(), nullptr);
	EXPECT_EQ(system.GetFbxManager(), nullptr);
	// IndexOf gives a negative number for a message that is absent, so the ASSERT below must pass
	// before the index is used.
	const int index = log.IndexOf("Error! Cannot create FbxManager\n");
	ASSERT_GE(index, 0);
	EXPECT_EQ(log.m_Severities[index], LS_ERROR);
	EXPECT_EQ(log.m_Channels[index], LoggingSystem_FindChannel("FbxSystem"));
	system.Shutdown();
	EXPECT_FALSE(system.IsSingleton());
	EXPECT_EQ(system.GetLevel(), 2);
	EXPECT_EQ(system.GetBuildType(), 2);
	EXPECT_EQ(system.Init(), INIT_OK);
}

TEST(FbxSystemTest, TheManagerIsMadeOnceAndRemadeAfterShutdown)
{
	FakeSdk::Reset();
	CFbxSystem system(kFakeSdk);
	system.Shutdown(); // nothing to destroy yet
	EXPECT_EQ(FakeSdk::s_nDestroyed, 0);

	FbxManager* first = system.GetFbxManager();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(system.GetFbxManager(), first);
	EXPECT_EQ(FakeSdk::s_nCreated, 1);
	EXPECT_EQ(FakeSdk::s_nSettingsSet, 1);

	system.Shutdown();
	EXPECT_EQ(FakeSdk::s_nDestroyed, 1);
	// The fake hands out the same address each time, so only the creation count of 2 proves that a
	// new manager was made.
	EXPECT_NE(system.GetFbxManager(), nullptr);
	EXPECT_EQ(FakeSdk::s_nCreated, 2);
}

TEST(FbxSystemTest, FailedSettingsDestroyTheManagerAndAreRetried)
{
	FakeSdk::Reset();
	FakeSdk::s_bSettingsFail = true;
	CFbxSystem system(kFakeSdk);
	CapturedLog log;
	EXPECT_EQ(system.GetFbxManager(), nullptr);
	EXPECT_TRUE(log.Contains("Error! Cannot create FbxIOSettings\n"));
	EXPECT_EQ(FakeSdk::s_nCreated, 1);
	EXPECT_EQ(FakeSdk::s_nDestroyed, 1);

	FakeSdk::s_bSettingsFail = false;
	EXPECT_NE(system.GetFbxManager(), nullptr);
	EXPECT_EQ(FakeSdk::s_nCreated, 2);
}
