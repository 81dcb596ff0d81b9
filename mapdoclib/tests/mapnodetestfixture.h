// A fresh data model per test with a file, a world in a document with an event dispatcher, and helpers that make
// plain nodes and record the tool events the nodes send.
#pragma once

#include <dmxtestsupport/datamodeltest.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapworld.h>

#include <string>
#include <vector>

// Each test owns a fresh world and document. Events the document sends pass to m_Dispatcher, whose
// listeners append one label each to m_Events, so a test clears that list, acts and compares the
// labels in order.
class MapNodeTest : public DataModelTest
{
protected:
	void SetUp() override
	{
		// The base goes first because the file id and the world below are made in the data model.
		DataModelTest::SetUp();
		m_hFile = g_pDataModel->FindOrCreateFileId("test.zmap");
		m_pWorld = g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", m_hFile));
		ASSERT_NE(m_pWorld, nullptr);
		CMapNode::InitWorldIdentity(m_pWorld, nullptr);
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 0, 0);
		m_pDoc->SetWorld(m_pWorld);
		m_pDoc->GetToolEventDispatcher()->AddChildDispatcher(&m_Dispatcher);
		ListenToAll();
	}
	void TearDown() override
	{
		// The document goes while m_Dispatcher, its child dispatcher, and the world it was given
		// both still exist.
		m_pDoc.reset();
		if (m_pWorld && g_pDataModel->GetElement(m_pWorld->GetHandle()))
			g_pDataModel->DestroyElement(m_pWorld->GetHandle());
		DataModelTest::TearDown();
	}

	CMapNode* NewNode(const char* name = "", DmFileHandle_t file = DMFILEID_INVALID)
	{
		// The node comes back without a parent; an omitted file means the test's own m_hFile.
		return g_pDataModel->GetElement<CMapNode>(
			g_pDataModel->CreateElement("MapNode", name, file == DMFILEID_INVALID ? m_hFile : file));
	}
	// A node already placed under parent (the world when null).
	CMapNode* AddNode(const char* name, CMapNode* parent = nullptr)
	{
		CMapNode* node = NewNode(name);
		// A refused add fails the test but the node is still returned, since ASSERT_ macros cannot
		// be used in a function that returns a value.
		EXPECT_TRUE((parent ? parent : m_pWorld)->AddChild(node));
		return node;
	}

	template <typename T>
	void Listen(const char* label)
	{
		// The callback captures nothing, so the fixture travels as the context pointer.
		m_Dispatcher.AddListener<T>(
			[](void* context, const T* payload) {
				auto* self = static_cast<MapNodeTest*>(context);
				self->m_Events.push_back(self->LabelOf<T>());
				self->OnEvent(payload);
			},
			this);
		m_Labels.push_back({&T::GetToolEventIdentity(), label});
	}
	template <typename T>
	std::string LabelOf() const
	{
		// Labels are keyed by the address of the event's identity object, not by its contents.
		for (const auto& pair : m_Labels)
		{
			if (pair.first == &T::GetToolEventIdentity())
				return pair.second;
		}
		return "?";
	}
	void ListenToAll()
	{
		Listen<EventMapNodeAttributeListChanged_t>("list");
		Listen<EventMapNodeAttributeValueChanged_t>("value");
		Listen<EventMapNodeRenamed_t>("renamed");
		Listen<EventMapNodeReparented_t>("reparented");
		Listen<EventMapNodeTransformCapabilitiesChanged_t>("capabilities");
		Listen<EventMapVariableConnectionChanged_t>("variable");
		Listen<EventPropertyEditorCoreAttributeChange_t>("core");
	}
	// These exact overloads win over the template below, which swallows the events whose payload
	// no test inspects.
	void OnEvent(const EventMapNodeReparented_t* e) { m_LastNewParent = e->m_pNewParent; }
	void OnEvent(const EventMapVariableConnectionChanged_t* e) { m_bLastReplaced = e->m_bReplaced; }
	template <typename T>
	void OnEvent(const T*)
	{
	}

	DmFileHandle_t m_hFile = DMFILEID_INVALID;
	CMapWorld* m_pWorld = nullptr;
	std::unique_ptr<CMapDoc> m_pDoc;
	CToolEventDispatcher m_Dispatcher;
	std::vector<std::string> m_Events;
	std::vector<std::pair<const ToolEventIdentity_t*, std::string>> m_Labels;
	// Clearing m_Events does not reset this; it keeps the parent from the latest reparenting
	// event.
	CMapNode* m_LastNewParent = nullptr;
	bool m_bLastReplaced = false;
};
