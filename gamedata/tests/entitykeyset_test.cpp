// Entity key sets and KeyValues3 written into KeyValues keys.
#include <gamedata/entitykeyset.h>

#include <keyvalues3/kv3context.h>
#include <plinth0/keyvalues.h>
#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Counts the sets that use the shared context. When the last one leaves it only records that a
// reset is due, without touching the context, so the tests can check the moment.
class SharedContext final : public IEntityKeySetContextProvider
{
public:
	CKeyValues3Context* GetSharedContext() override { return &m_Context; }
	void AddSharedContextUser() override { ++m_nUsers; }
	void ReleaseSharedContextUser() override
	{
		if (--m_nUsers == 0)
			++m_nResets;
	}
	CKeyValues3Context m_Context{true};
	int m_nUsers = 0;
	int m_nResets = 0;
};

class Counted final : public IEntityKeySetReference
{
public:
	void AddReference() override { ++m_nCount; }
	void ReleaseReference() override { --m_nCount; }
	// Starts at 1 for the test's own reference, so a set holding the object raises it to 2 and
	// must bring it back to 1.
	int m_nCount = 1;
};
} // namespace

// A key belongs either to the attributes or to the values, decided when it is first created, and
// its name is matched without regard to case. Asking for it as the other kind returns null and
// logs one warning, and the existing key stays as it was.
TEST(EntityKeySet, KeepsEachKeyInOneTable)
{
	testsupport::CLogCapture warnings;
	CEntityKeySet keys;
	KeyValues3* origin = keys.FindOrCreate("origin", true);
	ASSERT_NE(origin, nullptr);
	origin->SetString("1 2 3");
	EXPECT_EQ(keys.FindOrCreate("origin", true), origin);
	EXPECT_EQ(keys.FindOrCreate("ORIGIN", true), origin);
	EXPECT_EQ(keys.GetAttributes()->GetMemberCount(), 1);

	EXPECT_EQ(keys.FindOrCreate("origin"), nullptr);
	ASSERT_EQ(warnings.m_Lines.size(), 1u);
	EXPECT_EQ(warnings.m_Lines[0].m_Text, "Inconsistent treatment of 'origin' (existing key is an attr)!\n");

	KeyValues3* health = keys.FindOrCreate("health");
	ASSERT_NE(health, nullptr);
	EXPECT_EQ(keys.FindOrCreate("health"), health);
	EXPECT_EQ(keys.GetValues()->GetMemberCount(), 1);
	EXPECT_EQ(keys.FindOrCreate("health", true), nullptr);
	ASSERT_EQ(warnings.m_Lines.size(), 2u);
	EXPECT_EQ(warnings.m_Lines[1].m_Text, "Inconsistent treatment of 'health' (existing key is NOT an attr)!\n");

	// Locking refuses even a key that already exists; after unlocking, the same pointer comes
	// back.
	keys.Lock();
	EXPECT_EQ(keys.FindOrCreate("health"), nullptr);
	keys.Unlock();
	EXPECT_EQ(keys.FindOrCreate("health"), health);
}

TEST(EntityKeySet, WithoutAnEntitySystemMakesAndOwnsItsContext)
{
	SetEntityKeySetContextProvider(nullptr);
	// Asks for the shared context, but with no provider the set falls back to one of its own,
	// which is not created until the first key is.
	CEntityKeySet keys(nullptr, CEntityKeySet::CONTEXT_SHARED);
	EXPECT_EQ(keys.GetContextKind(), CEntityKeySet::CONTEXT_OWN);
	EXPECT_EQ(keys.GetContext(), nullptr);
	KeyValues3* name = keys.FindOrCreate("targetname");
	ASSERT_NE(name, nullptr);
	EXPECT_NE(keys.GetContext(), nullptr);
	std::string text = "door_1";
	keys.SetStringReference(name, text.c_str());
	// Overwrites the source to show that the set kept its own copy of the text.
	text = "changed";
	EXPECT_STREQ(name->GetString(), "door_1");
}

TEST(EntityKeySet, CountsItselfAsAUserOfTheSharedContext)
{
	SharedContext shared;
	SetEntityKeySetContextProvider(&shared);
	Counted object;
	{
		CEntityKeySet lazy(nullptr, CEntityKeySet::CONTEXT_SHARED);
		EXPECT_EQ(shared.m_nUsers, 0);
		// The first key is what makes this set join the shared context. The next set is handed
		// that context directly and is counted at construction.
		ASSERT_NE(lazy.FindOrCreate("a"), nullptr);
		EXPECT_EQ(lazy.GetContext(), &shared.m_Context);
		EXPECT_EQ(shared.m_nUsers, 1);
		CEntityKeySet given(&shared.m_Context, CEntityKeySet::CONTEXT_SHARED_ALT);
		EXPECT_EQ(shared.m_nUsers, 2);
		given.HoldReference(&object);
		EXPECT_EQ(object.m_nCount, 2);
	}
	EXPECT_EQ(object.m_nCount, 1);
	EXPECT_EQ(shared.m_nUsers, 0);
	EXPECT_EQ(shared.m_nResets, 1);
	SetEntityKeySetContextProvider(nullptr);
}

TEST(EntityKeySet, WritesKeyValues3AsTextIntoAKey)
{
	KeyValues block("entity");
	KeyValues3 value(KV3_TYPE_TABLE);
	value.SetMemberInt("speed", 5);
	WriteKV3AsKeyValuesText(&block, "nested", value);
	const std::string text = block.GetString("nested");
	// A result of 0 means the text begins with the header.
	EXPECT_EQ(text.rfind("<!-- kv3 ", 0), 0u) << text;
	EXPECT_NE(text.find("speed = 5"), std::string::npos) << text;

	// Writing again replaces the key's text.
	value.SetMemberInt("speed", 6);
	WriteKV3AsKeyValuesText(&block, "nested", value);
	EXPECT_NE(std::string(block.GetString("nested")).find("speed = 6"), std::string::npos);
}

TEST(EntityKeySet, ACallersOwnContextOutlivesTheSetThatUsedIt)
{
	SharedContext shared;
	SetEntityKeySetContextProvider(&shared);
	CKeyValues3Context own(true);
	// Kind CONTEXT_SHARED with a context other than the provider's must behave like CONTEXT_OWN:
	// it is used as given and no user is counted.
	for (const uint8 kind : {uint8(CEntityKeySet::CONTEXT_OWN), uint8(CEntityKeySet::CONTEXT_SHARED)})
	{
		{
			CEntityKeySet keys(&own, kind);
			EXPECT_EQ(keys.GetContext(), &own) << int(kind);
			KeyValues3* origin = keys.FindOrCreate("origin");
			ASSERT_NE(origin, nullptr) << int(kind);
			keys.SetStringReference(origin, "0 0 64");
			ASSERT_NE(keys.FindOrCreate("angles", true), nullptr) << int(kind);
			// Keys stay in the order they were first asked for.
			ASSERT_NE(keys.FindOrCreate("model"), nullptr) << int(kind);
			EXPECT_STREQ(keys.GetValues()->GetMemberNameText(0), "origin") << int(kind);
			// "angles" was created between the two but as an attribute, so "model" is second among
			// the values.
			EXPECT_STREQ(keys.GetValues()->GetMemberNameText(1), "model") << int(kind);
		}
		// Not the shared context: no user was counted, and the caller's context is still whole.
		EXPECT_EQ(shared.m_nUsers, 0) << int(kind);
		// Allocating after the set is gone shows that the set did not tear down a context it was
		// merely lent.
		KeyValues3* after = own.AllocValue(KV3_TYPE_STRING);
		ASSERT_NE(after, nullptr) << int(kind);
		after->SetString("still here");
		EXPECT_STREQ(after->GetString(), "still here") << int(kind);
		own.ReleaseValue(after);
	}
	// The provider is a local object, so the global must let go of it before the test returns.
	SetEntityKeySetContextProvider(nullptr);
}
