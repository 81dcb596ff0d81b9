// Entities of a fixture game data, each a KeyValues3 table of keys, seen through game-data attributes: the game
// data, a resolver that maps an instance to its entity's table, a notify root that records value changes and the
// attribute table of an entity. Used by the tests, the fuzzer and the benchmark.
#pragma once

#include <mapdoclib/entities/kv3fgdtoolattr.h>
#include <mapdoclib/entities/kv3fgdtoolattrcache.h>

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatamemorysource.h>
#include <keyvalues3/kv3file.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kv3fgdtest
{
inline std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Loads the game-data text as a file "fixture.fgd" and resolves inheritance; the parse errors are returned.
inline std::vector<std::string> LoadGameData(GameData& gameData, const std::string& text)
{
	CGameDataMemoryFileSource source;
	source.AddFile("fixture.fgd", text.c_str());
	CUtlVector<CUtlString> errors;
	gameData.SetFileSource(&source);
	gameData.SetErrorList(&errors);
	const bool loaded = gameData.LoadFGDFile("fixture.fgd", nullptr, nullptr);
	gameData.SetErrorList(nullptr);
	gameData.SetFileSource(nullptr);
	std::vector<std::string> result;
	for (const CUtlString& error : errors)
		result.emplace_back(error.Get());
	if (!loaded)
		result.emplace_back("fixture.fgd did not load");
	for (int i = 0; i < gameData.GetClassCount(); ++i)
		gameData.GetClass(i)->ResolveInheritance();
	return result;
}

// One entity: its class and its keys.
struct TestEntity_t
{
	CGameDataClass* m_pClass = nullptr;
	KeyValues3 m_Keys{KV3_TYPE_TABLE};
};

// The object of an instance is a TestEntity_t.
class CTestResolver final : public IKV3FGDTargetResolver
{
public:
	explicit CTestResolver(GameData* gameData) : m_pGameData(gameData) {}

	GameData* GetGameData(const HToolAttrTableInstance&) override { return m_pGameData; }
	CGameDataClass* GetGameDataClass(const HToolAttrTableInstance& instance) override
	{
		return Entity(instance)->m_pClass;
	}
	KeyValues3* GetRootTableForModify(const HToolAttrTableInstance& instance, CKV3FGDToolAttr*) override
	{
		++m_nRootWrites;
		return &Entity(instance)->m_Keys;
	}
	const KeyValues3* GetRootTable(const HToolAttrTableInstance& instance, KV3FGDClassInfo_t*) override
	{
		return &Entity(instance)->m_Keys;
	}
	IKV3FGDValueHandler* GetValueHandler(const HToolAttrTableInstance&, CKV3FGDToolAttr*) override
	{
		return m_pHandler;
	}

	static TestEntity_t* Entity(const HToolAttrTableInstance& instance)
	{
		return static_cast<TestEntity_t*>(instance.m_pObject);
	}

	GameData* m_pGameData;
	IKV3FGDValueHandler* m_pHandler = nullptr;
	int m_nRootWrites = 0;
};

// Records the outermost value changes: "changing:<attribute>" and "changed:<attribute>".
class CRecordingNotifyRoot final : public IToolAttrNotifyRoot
{
public:
	void OnToolAttrValueChanging(const HToolAttrTableInstance&, IBaseToolAttr* attribute) override
	{
		m_Events.push_back(std::string("changing:") + (attribute ? attribute->GetName() : "(null)"));
	}
	void OnToolAttrValueChanged(const HToolAttrTableInstance&, IBaseToolAttr* attribute) override
	{
		m_Events.push_back(std::string("changed:") + (attribute ? attribute->GetName() : "(null)"));
	}

	std::vector<std::string> m_Events;
};

// The attribute table of an entity: the attributes of its class and keys, from one cache.
class CEntityTable final : public IToolAttr_Table
{
public:
	CEntityTable(CKV3FGDToolAttrCache* cache, IKV3FGDTargetResolver* resolver) : m_pCache(cache), m_pResolver(resolver)
	{
	}
	void GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) override
	{
		m_pCache->GetAttributes(m_pResolver, instance, out);
	}

private:
	CKV3FGDToolAttrCache* m_pCache;
	IKV3FGDTargetResolver* m_pResolver;
};

inline HToolAttrTableInstance MakeInstance(TestEntity_t* entity, IToolAttr_Table* table, IToolAttrNotifyRoot* root)
{
	HToolAttrTableInstance instance;
	instance.m_pNotifyRoot = root;
	instance.m_pszTypeName = "TestEntity";
	instance.m_nTypeToken = ToolAttrTypeToken("TestEntity");
	instance.m_pObject = entity;
	instance.m_pTable = table;
	return instance;
}

inline bool ParseKV3(const char* text, KeyValues3& out, std::string* error = nullptr)
{
	CUtlString message;
	const bool loaded = LoadKV3Text_NoHeader(&out, &message, text, "generic");
	if (error)
		*error = message.Get();
	return loaded;
}

inline std::string KV3Text(const KeyValues3& value)
{
	CUtlString text, error;
	SaveKV3Text_NoHeader(&value, &error, &text);
	return text.Get();
}
} // namespace kv3fgdtest
