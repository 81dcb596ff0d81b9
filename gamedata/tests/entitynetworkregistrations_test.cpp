/*
 * Runs the entity system's pending network registrations against a recording fake and checks what
 * reaches it. Two stages are run in order on the same fake, so its vectors hold the combined
 * result of both. The serializer and change callback that were handed over are then called
 * directly, which tests their behaviour as well as their registration.
 */
#include <gamedata/entityhandle.h>
#include <gamedata/entityidentity.h>
#include <gamedata/entitynetworkregistrations.h>
#include <gtest/gtest.h>
#include <plinth0/utlstring.h>

#include <string>
#include <vector>
#include <algorithm>

namespace
{
class CRecordingNetwork final : public INetworkMessages
{
public:
	void RegisterFieldSerializer(const char* name, const NetworkFieldSerializer_t& serializer) override
	{
		m_SerializerNames.emplace_back(name);
		// Each call replaces the last serializer, while the names accumulate in call order.
		m_Serializer = serializer;
	}
	void AssociateNetworkType(uint32 token, const char* serializerName) override
	{
		m_Tokens.push_back(token);
		m_AssociatedWith.emplace_back(serializerName);
	}
	void RegisterFieldChangeCallback(const char* callbackName, const char* className, NetworkChangeCallbackFn_t callback,
		int32 priority) override
	{
		m_Callbacks.emplace_back(std::string(callbackName) + "@" + className);
		m_Callback = callback;
		m_nPriority = priority;
	}
	std::vector<std::string> m_SerializerNames, m_AssociatedWith, m_Callbacks;
	std::vector<uint32> m_Tokens;
	NetworkFieldSerializer_t m_Serializer{};
	NetworkChangeCallbackFn_t m_Callback = nullptr;
	int32 m_nPriority = 0;
};
} // namespace

TEST(Entity2NetworkRegistrations, FourRecordsWaitWithoutAService)
{
	int count = 0;
	for (PendingNetworkRegistration_t* r = GetEntity2PendingNetworkRegistrations(); r; r = r->m_pNext)
		++count;
	EXPECT_EQ(count, 4);
	RunEntity2NetworkRegistrations(1); // no service: nothing to reach, nothing happens
}

TEST(Entity2NetworkRegistrations, SerializerTypesAndNameCallback)
{
	CRecordingNetwork network;
	g_pNetworkMessages = &network;
	RunEntity2NetworkRegistrations(0);
	EXPECT_TRUE(network.m_Callbacks.empty()); // the callback belongs to stage 1 only
	RunEntity2NetworkRegistrations(1);
	// Cleared before the first ASSERT, which may return early and would otherwise leave the global
	// pointing at a dead local.
	g_pNetworkMessages = nullptr;

	ASSERT_EQ(network.m_SerializerNames.size(), 2u);
	EXPECT_EQ(network.m_SerializerNames[0], "ehandle");
	// Sorted so that the order of the two associations does not matter; the expected list must
	// then be ascending.
	std::vector<uint32> tokens(network.m_Tokens.begin(), network.m_Tokens.begin() + 2);
	std::sort(tokens.begin(), tokens.end());
	EXPECT_EQ(tokens, (std::vector<uint32>{NETWORK_TYPE_TOKEN_CHANDLE, NETWORK_TYPE_TOKEN_CENTITYHANDLE}));
	EXPECT_EQ(network.m_AssociatedWith[0], "ehandle");
	ASSERT_EQ(network.m_Callbacks.size(), 1u);
	EXPECT_EQ(network.m_Callbacks[0], "entityIdentityNameChanged@CEntityIdentity");
	EXPECT_EQ(network.m_nPriority, NETWORK_CALLBACK_PRIORITY_HIGHEST);

	const NetworkFieldSerializer_t& s = network.m_Serializer;
	EXPECT_STREQ(s.m_pszTypeName, "ehandle");
	EXPECT_FALSE(s.m_bDefault0);
	EXPECT_TRUE(s.m_bDefault1);
	// Serial 3 and index 5: the serial starts at bit 15 in memory but at bit 14 when encoded, so
	// 98309 becomes 49157 and must decode back to 98309.
	const uint32 handle = 3u << 15 | 5;
	NetworkFieldValue_t value;
	s.m_pfnEncode(&handle, value);
	EXPECT_EQ(value.m_nValue, uint64(3u << 14 | 5));
	EXPECT_EQ(value.m_nTag0, 1);
	EXPECT_EQ(value.m_nTag1, 2);
	uint32 decoded = 0;
	ASSERT_TRUE(s.m_pfnCheckedDecode(value, &decoded));
	EXPECT_EQ(decoded, handle);
	NetworkFieldValue_t untagged = value;
	untagged.m_nTag1 = 0;
	// The 7 is a marker: a refused decode must leave the output untouched.
	decoded = 7;
	EXPECT_FALSE(s.m_pfnCheckedDecode(untagged, &decoded));
	EXPECT_EQ(decoded, 7u);
	CUtlString text;
	EXPECT_TRUE(s.m_pfnToString(uint32(value.m_nValue), text));
	EXPECT_STREQ(text.Get(), "5 (s/n 3)");

	// The callback names the identity's name setter.
	CEntityIdentity identity;
	const int32 clear = -1;
	network.m_Callback(&identity, &clear);
	EXPECT_FALSE(identity.m_name.IsValid());
}
