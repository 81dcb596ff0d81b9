// A fresh data model with a world in it, for the tests of the world, node references and saving.
#pragma once

#include <datamodel/datamodel.h>
#include <dmxtestsupport/datamodeltest.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>

// Every test gets its own world in m_pWorld. NewWorld, NewNode and Add can make more elements when
// a test needs them.
class MapWorldTest : public DataModelTest
{
protected:
	void SetUp() override
	{
		// The base set-up comes first, since NewWorld goes straight to g_pDataModel to create its
		// element.
		DataModelTest::SetUp();
		m_pWorld = NewWorld("world");
	}

	static CMapWorld* NewWorld(const char* name, DmFileHandle_t file = DMFILEID_INVALID)
	{
		CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", name, file));
		if (world)
			CMapNode::InitWorldIdentity(world, nullptr);
		return world;
	}
	static CMapNode* NewNode(const char* type, const char* name, DmFileHandle_t file = DMFILEID_INVALID)
	{
		return g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, name, file));
	}
	CMapNode* Add(CMapNode* parent, const char* name, const char* type = "MapNode")
	{
		CMapNode* node = NewNode(type, name);
		// A null node is reported here but still returned, so a caller that goes on to use it must
		// check it.
		EXPECT_NE(node, nullptr) << type;
		if (node)
		{
			EXPECT_TRUE(parent->AddChild(node)) << name;
		}
		return node;
	}

	CMapWorld* m_pWorld = nullptr;
};
