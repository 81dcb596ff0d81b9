// Documents of a chosen helper level with the entity helpers' per-document services, entities with keys, and helper
// declarations.
#pragma once

#include "mapdoctestsupport.h"

#include <gamedata/gamedataclass.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <toolrenderutils/toolservices.h>

#include <initializer_list>
#include <utility>

// A scene system's tool face that answers nothing; tests override the calls they record.
class CEntityHelperQuietToolScene : public IToolSceneSystem
{
public:
	int32 GetCookieIndex(ToolResourceHandle_t) override { return -1; }
	int32 GetCookieIndexByToken(uint32) override { return -1; }
	bool RegisterCookieTexture(ToolResourceHandle_t) override { return false; }
	void ReleaseCookieTexture(ToolResourceHandle_t) override {}
	void* CreateSceneLight(const LightDescription_t&, void*) override { return nullptr; }
	void ReleaseSceneLight(void*) override {}
	void SetLightCastShadows(void*, bool) override {}
	void SetLightFlags(void*, uint32) override {}
	void SetLightFadeDistances(void*, float, float) override {}
	void UpdateLight(void*) override {}
	void NotifyRenderFlagsChanged(void*) override {}
	ToolResourceHandle_t GetDefaultTexture() override { return nullptr; }
};

class EntityHelperTest : public MapDocTest
{
protected:
	void TearDown() override
	{
		for (CMapDoc* doc : m_ServicedDocs)
			DestroyMapDocEntityServices(doc);
		m_ServicedDocs.clear();
		MapDocTest::TearDown();
	}

	// A document of the helper level with its helper services.
	CMapDoc* NewHelperDocument(int helperLevel, int flags = 3)
	{
		m_pDoc = std::make_unique<CMapDoc>(nullptr, flags, helperLevel);
		EXPECT_TRUE(m_pDoc->NewMap(MapPath("helpers.zmap").c_str()));
		CreateMapDocEntityServices(m_pDoc.get());
		m_ServicedDocs.push_back(m_pDoc.get());
		return m_pDoc.get();
	}
	// An entity of the class with keys, added to the document.
	CMapGameDataNode* AddEntity(const char* className, std::initializer_list<std::pair<const char*, const char*>> keys = {},
		CMapNode* parent = nullptr)
	{
		auto* entity = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", className));
		if (!entity)
			return nullptr;
		entity->SetClassName(className, false);
		for (const auto& key : keys)
			entity->SetKeyValue(key.first, key.second);
		m_pDoc->AddObject(entity, parent);
		return entity;
	}
	static CGameDataHelper Declaration(const char* name, std::initializer_list<const char*> parameters = {})
	{
		CGameDataHelper declaration;
		declaration.m_Name.Set(name);
		for (const char* parameter : parameters)
			declaration.m_Parameters.AddToTail(CUtlString(parameter));
		return declaration;
	}
	// Creates a helper of a kind for the node at a helper level and attaches it.
	CBaseHelper* Attach(CMapNode* node, const char* kind, std::initializer_list<const char*> parameters = {},
		int helperLevel = 3)
	{
		CGameDataHelper declaration = Declaration(kind, parameters);
		CBaseHelper* helper = CMapNodeFactory::CreateHelper(&declaration, node, helperLevel, 0);
		if (helper)
			node->AddHelpers(&helper, 1, m_pDoc.get());
		return helper;
	}

	std::vector<CMapDoc*> m_ServicedDocs;
};
