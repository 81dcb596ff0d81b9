// The entity-class fixture (data/entityclasses.fgd) as the active game configuration, over a fresh data model with a
// world, and entities made in it: the shared set-up of the game-data node tests.
#pragma once

#include "kv3fgdtestsupport.h"
#include "mapdoctestsupport.h"
#include "maptestfixture.h"

#include <datamodel/dmattribute.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/entities/gamedatanodeevents.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <toolutils2/tooleventdispatcher.h>

#include <memory>
#include <string>
#include <vector>

namespace gamedatanodetest
{
// The fixture classes, loaded once per process (the class objects are shared, as the editor's are).
inline CEditorGameConfig& FixtureConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		for (const std::string& error :
			kv3fgdtest::LoadGameData(*config, kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/entityclasses.fgd")))
			ADD_FAILURE() << error;
		return config;
	}();
	return *s_pConfig;
}
} // namespace gamedatanodetest

// The text of a key, "<absent>" without one.
inline std::string Key(const CMapGameDataNode* entity, const char* name)
{
	const char* text = entity->GetKeyValue(name);
	return text ? text : "<absent>";
}

// The names of the node's keys in iteration order, blank-separated.
inline std::string KeyNames(const CMapGameDataNode* entity)
{
	std::string names;
	for (CDmAttribute* key = entity->FirstKey(); key; key = entity->NextKey(key))
		names += (names.empty() ? "" : " ") + std::string(CMapGameDataNode::GetKeyName(key));
	return names;
}

class GameDataNodeTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		SetActiveGameConfig(&gamedatanodetest::FixtureConfig());
	}
	void TearDown() override
	{
		SetActiveGameConfig(nullptr);
		MapWorldTest::TearDown();
	}

	// An entity bound to its class (none for an empty class name), under parent when one is given.
	CMapGameDataNode* NewEntity(const char* className, CMapNode* parent = nullptr)
	{
		CMapGameDataNode* entity = CMapGameDataNode::CreateNode(DMFILEID_INVALID, "entity", __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		if (!entity)
			return nullptr;
		if (className && *className)
			entity->SetClassName(className, false);
		if (parent)
		{
			EXPECT_TRUE(parent->AddChild(entity));
		}
		return entity;
	}

	static CGameDataClass* Class(const char* name) { return gamedatanodetest::FixtureConfig().FindClass(name); }
};

// Records the node events of a document dispatcher as short lines ("value", "list", "io", "relay", "assets").
class CGameDataNodeEventLog
{
public:
	void Attach(CToolEventDispatcher* dispatcher)
	{
		m_pDispatcher = dispatcher;
		Listen<EventMapNodeAttributeValueChanged_t>("value");
		Listen<EventMapNodeAttributeListChanged_t>("list");
		Listen<EventMapNodeIOListChanged_t>("io");
		Listen<EventProceduralInstanceConnectionsChanged_t>("relay");
		Listen<EventDocumentAssetReferencesChanged_t>("assets");
	}
	~CGameDataNodeEventLog() { Detach(); }
	void Detach()
	{
		for (const auto& entry : m_Registered)
			m_pDispatcher->RemoveListener(*entry.first, ToolEventListener_t{this, entry.second});
		m_Registered.clear();
	}
	std::string Lines() const
	{
		std::string text;
		for (const std::string& line : m_Lines)
			text += (text.empty() ? "" : " ") + line;
		return text;
	}
	std::vector<std::string> m_Lines;

private:
	template <typename T>
	void Listen(const char* label)
	{
		static std::string s_Label = label;
		void (*callback)(void*, const T*) = [](void* context, const T*) {
			static_cast<CGameDataNodeEventLog*>(context)->m_Lines.push_back(s_Label);
		};
		m_pDispatcher->AddListener<T>(callback, this);
		m_Registered.emplace_back(&T::GetToolEventIdentity(), reinterpret_cast<ToolEventCallback_t>(callback));
	}
	CToolEventDispatcher* m_pDispatcher = nullptr;
	std::vector<std::pair<const ToolEventIdentity_t*, ToolEventCallback_t>> m_Registered;
};

// A document on a new map with the fixture classes active; its node events are logged.
class GameDataNodeDocTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		SetActiveGameConfig(&gamedatanodetest::FixtureConfig());
		NewDocument();
		m_Events.Attach(m_pDoc->GetToolEventDispatcher());
	}
	void TearDown() override
	{
		m_Events.Detach();
		SetActiveGameConfig(nullptr);
		MapDocTest::TearDown();
	}
	CMapGameDataNode* AddEntity(const char* className, const char* targetName = nullptr, CMapNode* parent = nullptr)
	{
		auto* entity = CMapGameDataNode::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		if (!entity)
			return nullptr;
		if (className)
			entity->SetClassName(className, false);
		if (targetName)
			entity->SetTargetName(targetName, false);
		m_pDoc->AddObject(entity, parent);
		return entity;
	}
	CGameDataNodeEventLog m_Events;
};
