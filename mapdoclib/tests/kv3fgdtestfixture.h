// The GoogleTest fixture of the game-data attribute tests: the fixture game data and entities of "test_entity".
#pragma once

#include "kv3fgdtestsupport.h"

#include <gamedata/toolattrhost.h>

#include <gtest/gtest.h>

#include <memory>

// Gives each test its own game data and two entities of one class, with helpers to set keys, find
// attributes, write them and read them back as text. SetUp must load the data before the class can
// be attached to the entities. Lookups pass through the one cache and resolver, which reach the
// entity through the instance, and value changes are recorded in m_Root. The overloads without an
// entity work on m_Entity.
class KV3FGDAttributes : public ::testing::Test
{
protected:
	void SetUp() override
	{
		for (const std::string& error :
			kv3fgdtest::LoadGameData(m_GameData, kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/kv3fgdfixture.fgd")))
			ADD_FAILURE() << error;
		m_pEntityClass = m_GameData.FindClass("test_entity");
		// A fatal failure in SetUp keeps GoogleTest from running the test body, so tests can use
		// the class pointer unchecked.
		ASSERT_NE(m_pEntityClass, nullptr);
		m_Entity.m_pClass = m_pEntityClass;
		m_Other.m_pClass = m_pEntityClass;
	}

	HToolAttrTableInstance Instance(kv3fgdtest::TestEntity_t& entity)
	{
		return kv3fgdtest::MakeInstance(&entity, &m_Table, &m_Root);
	}
	HToolAttrTableInstance Instance() { return Instance(m_Entity); }

	void SetKeys(kv3fgdtest::TestEntity_t& entity, const char* text)
	{
		std::string error;
		// This ASSERT leaves only SetKeys, not the calling test.
		ASSERT_TRUE(kv3fgdtest::ParseKV3(text, entity.m_Keys, &error)) << error;
	}
	void SetKeys(const char* text) { SetKeys(m_Entity, text); }

	std::string Keys(const kv3fgdtest::TestEntity_t& entity) const { return kv3fgdtest::KV3Text(entity.m_Keys); }
	std::string Keys() const { return Keys(m_Entity); }

	// The top-level attributes of an entity.
	CUtlVector<IBaseToolAttr*> List(kv3fgdtest::TestEntity_t& entity)
	{
		// The list is fetched anew each time, so a key added by SetKeys is found by the next
		// lookup.
		CUtlVector<IBaseToolAttr*> list;
		m_Cache.GetAttributes(&m_Resolver, Instance(entity), &list);
		return list;
	}

	CKV3FGDToolAttr* Find(kv3fgdtest::TestEntity_t& entity, const char* name)
	{
		for (IBaseToolAttr* attribute : List(entity))
			if (std::string(attribute->GetName()) == name)
				return static_cast<CKV3FGDToolAttr*>(attribute);
		ADD_FAILURE() << "no attribute " << name;
		return nullptr;
	}
	CKV3FGDToolAttr* Find(const char* name) { return Find(m_Entity, name); }

	static std::string Names(const CUtlVector<IBaseToolAttr*>& list)
	{
		std::string names;
		for (const IBaseToolAttr* attribute : list)
			names += (names.empty() ? "" : " ") + std::string(attribute->GetName());
		return names;
	}

	std::string Text(IBaseToolAttr* attribute, kv3fgdtest::TestEntity_t& entity)
	{
		CUtlString text;
		attribute->AsValue()->GetValueAsString(Instance(entity), &text);
		return text.Get();
	}
	std::string Text(IBaseToolAttr* attribute) { return Text(attribute, m_Entity); }

	bool Write(IBaseToolAttr* attribute, const char* text)
	{
		return attribute->AsValue()->SetValueFromString(Instance(), text, 0);
	}

	// The members the struct attribute lists for the entity.
	std::string MemberNames(CKV3FGDToolAttr* structAttribute)
	{
		const HToolAttrTableInstance sub = structAttribute->GetSubTableInstance(Instance());
		// ASSERT needs a void function, so validity is expected here and tested again below.
		EXPECT_TRUE(sub.IsValid());
		CUtlVector<IBaseToolAttr*> members;
		if (sub.IsValid())
			sub.m_pTable->GetAttributes(sub, &members);
		return Names(members);
	}

	GameData m_GameData;
	CGameDataClass* m_pEntityClass = nullptr;
	// Keep this order: the resolver and the table hold pointers to members declared before them,
	// which are therefore destroyed after them.
	kv3fgdtest::CTestResolver m_Resolver{&m_GameData};
	kv3fgdtest::CRecordingNotifyRoot m_Root;
	CKV3FGDToolAttrCache m_Cache;
	kv3fgdtest::CEntityTable m_Table{&m_Cache, &m_Resolver};
	kv3fgdtest::TestEntity_t m_Entity;
	kv3fgdtest::TestEntity_t m_Other;
};
