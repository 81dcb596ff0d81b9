// A document with a world for the entity node tests: named I/O nodes, connections built as the converter builds them,
// a recorder of the relay-plug events, and a text round trip of a node element through the data model.
#pragma once

#include "mapdoctestsupport.h"

#include <datamodel/dmxfileio.h>
#include <gamedata/gamedataio.h>
#include <mapdoclib/entities/dmeconnectiondata.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <plinth0/utlbuffer.h>

#include <string>
#include <vector>

class EntityNodeTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument("entities.zmap");
		CToolEventDispatcher* dispatcher = m_pDoc->GetToolEventDispatcher();
		dispatcher->AddListener<EventPlugAddedToNode_t>(
			[](void* self, const EventPlugAddedToNode_t* e) {
				static_cast<EntityNodeTest*>(self)->m_PlugEvents.push_back(std::string("added ") + e->m_pPlug->GetName());
			},
			this);
		dispatcher->AddListener<EventPlugRemovedFromNode_t>(
			[](void* self, const EventPlugRemovedFromNode_t* e) {
				static_cast<EntityNodeTest*>(self)->m_PlugEvents.push_back(std::string("removed ") + e->m_pszPlugName);
			},
			this);
		dispatcher->AddListener<EventPlugDescriptionChanged_t>(
			[](void* self, const EventPlugDescriptionChanged_t* e) {
				static_cast<EntityNodeTest*>(self)->m_PlugEvents.push_back(
					std::string("description ") + e->m_pPlug->GetName());
			},
			this);
		dispatcher->AddListener<EventPlugTypeChanged_t>(
			[](void* self, const EventPlugTypeChanged_t* e) {
				static_cast<EntityNodeTest*>(self)->m_PlugEvents.push_back(std::string("type ") + e->m_pPlug->GetName());
			},
			this);
	}

	// A named I/O node (the game-data node carries the name) under the world.
	CMapEntityIONode* AddNamed(const char* targetName, CMapNode* parent = nullptr)
	{
		auto* node = static_cast<CMapEntityIONode*>(MakeNode("CMapGameDataNode", targetName));
		node->SetTargetName(targetName, true);
		m_pDoc->AddObject(node, parent);
		return node;
	}
	static CMapEntityConnection Connection(const char* output, const char* target, const char* input,
		const char* parameter = "", float delay = 0.0f, int32 timesToFire = -1)
	{
		CMapEntityConnection c;
		c.SetOutputName(output);
		c.SetTargetName(target);
		c.SetInputName(input);
		c.SetOverrideParam(parameter);
		c.m_flDelay = delay;
		c.m_nTimesToFire = timesToFire;
		return c;
	}
	static std::string Describe(const CMapEntityConnection& c)
	{
		return std::string(c.GetOutputName()) + " -> " + c.GetTargetName() + "." + c.GetInputName() + "(" +
			   c.GetOverrideParam() + ")";
	}
	static std::vector<std::string> DescribeAll(const CMapEntityIONode* node)
	{
		std::vector<std::string> out;
		for (int32 i = 0; i < node->GetConnectionCount(); ++i)
			out.push_back(Describe(*node->GetConnection(i)));
		return out;
	}
	// The keyvalues2 text of one element and what it reaches.
	static std::string SaveText(CDmElement* element)
	{
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, "keyvalues2", "dmx", element->GetHandle()));
		return std::string(static_cast<const char*>(buf.Base()), buf.TellMaxPut());
	}
	// Reads the text into a new element tree of a fresh file.
	static CDmElement* LoadText(const std::string& text)
	{
		CUtlBuffer in(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
		EXPECT_TRUE(g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, "loaded.dmx", CR_FORCE_COPY, &root, 0));
		return g_pDataModel->GetElement(root);
	}

	std::vector<std::string> m_PlugEvents;
};
