// Documents on scratch map files, tool-event recording, counting element ids, and test subclasses: an instance with a
// simple collapse and a chosen edit scope, an edit scope, a cordon shape.
#pragma once

#include "mapfiletestsupport.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/document/cordonmgr.h>
#include <mapdoclib/document/editscopestack.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/maptestnode.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// An instance whose collapse copies the target's children into a group under the instance's parent, placed at the
// instance, and which offers a given edit scope (none unless set).
class CTestLocalInstance : public CMapInstance
{
	DECLARE_MAP_CLASS(CTestLocalInstance, CMapInstance)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	bool KeepsNodeAfterCollapse() const override { return m_bKeepNode; }
	CMapNode* CollapseIntoDocument(CMapDoc* doc) override;
	IMapEditScope* GetEditScope() override { return m_pScope; }

	bool m_bKeepNode = false;
	IMapEditScope* m_pScope = nullptr;
};

// An edit scope over a node: contains the node's subtree, places new objects under a given root node.
class CTestScope : public IMapEditScope
{
public:
	CTestScope(CMapNode* node, const char* name, std::vector<std::string>* journal)
		: m_pNode(node), m_Name(name), m_pJournal(journal)
	{
	}
	CMapNode* GetScopeNode() override { return m_pNode; }
	CMapNode* GetEditScopeRootNode() override { return m_pRootNode ? m_pRootNode : m_pNode; }
	CMapRootElement* GetScopeMapRootElement() override { return m_pRoot; }
	bool AllowsActivation() override { return m_bAllows; }
	bool IsScopeActive() const override { return m_bActive; }
	void ActivateScope() override
	{
		m_bActive = true;
		Note("activate");
	}
	void DeactivateScope() override
	{
		m_bActive = false;
		Note("deactivate");
	}
	void OnScopeStackChanged() override { Note("changed"); }
	const char* GetScopeDisplayName() const override { return m_Name.c_str(); }
	bool Contains(CMapNode* node, int /*mode*/) override { return node == m_pNode || node->IsDescendantOf(m_pNode); }

	CMapNode* m_pNode;
	CMapNode* m_pRootNode = nullptr;
	CMapRootElement* m_pRoot = nullptr;
	bool m_bAllows = true;
	bool m_bActive = false;
	std::string m_Name;

private:
	void Note(const char* what)
	{
		if (m_pJournal)
			m_pJournal->push_back(m_Name + ":" + what);
	}
	std::vector<std::string>* m_pJournal;
};

// Listens to the document events and writes each as a short line.
class CDocEventJournal
{
public:
	void Attach(CToolEventDispatcher* dispatcher)
	{
		Listen<EventObjectAddedToDocument_t>(dispatcher, [](const EventObjectAddedToDocument_t* e) {
			return std::string("added ") + e->m_pNode->GetName();
		});
		Listen<EventObjectRemovedFromDocument_t>(dispatcher, [](const EventObjectRemovedFromDocument_t* e) {
			return std::string("removed ") + e->m_pNode->GetName();
		});
		Listen<EventDocumentAssetReferencesChanged_t>(dispatcher, [](const EventDocumentAssetReferencesChanged_t*) {
			return std::string("assets");
		});
		Listen<EventDocumentLoaded_t>(dispatcher, [](const EventDocumentLoaded_t*) { return std::string("loaded"); });
		Listen<EventDocumentUnloaded_t>(dispatcher, [](const EventDocumentUnloaded_t*) {
			return std::string("unloaded");
		});
		Listen<EventMapFilenameChanged_t>(dispatcher, [](const EventMapFilenameChanged_t* e) {
			return std::string("filename ") + e->m_pszFileName;
		});
		Listen<EventMapDocumentModified_t>(dispatcher, [](const EventMapDocumentModified_t*) {
			return std::string("modified");
		});
		Listen<EventInstanceTargetChanged_t>(dispatcher, [](const EventInstanceTargetChanged_t*) {
			return std::string("targets");
		});
		Listen<EventActiveEditScopeChanged_t>(dispatcher, [](const EventActiveEditScopeChanged_t* e) {
			return std::string("scope ") + (e->m_pNewScope ? e->m_pNewScope->GetScopeDisplayName() : "none");
		});
		Listen<EventActiveInstanceChanged_t>(dispatcher, [](const EventActiveInstanceChanged_t* e) {
			return std::string("instance ") + (e->m_pNewInstance ? e->m_pNewInstance->GetName() : "none");
		});
		Listen<EventActiveMapRootElementChanged_t>(dispatcher, [](const EventActiveMapRootElementChanged_t* e) {
			return std::string(e->m_pRootElement ? "root" : "root none");
		});
		Listen<EventNodeVisibilityChange_t>(dispatcher, [](const EventNodeVisibilityChange_t* e) {
			std::string line = "visibility";
			for (CMapNode* n : *e->m_pShown)
				line += std::string(" +") + n->GetName();
			for (CMapNode* n : *e->m_pHidden)
				line += std::string(" -") + n->GetName();
			return line;
		});
		Listen<EventCordonChange_t>(dispatcher, [](const EventCordonChange_t* e) {
			return std::string("cordon ") + e->m_pCordon->GetName() + " " + std::to_string(e->m_nChange);
		});
		Listen<EventMapLoadPushScope_t>(dispatcher, [](const EventMapLoadPushScope_t* e) {
			return std::string("push ") + e->m_pszLabel;
		});
		Listen<EventMapLoadPopScope_t>(dispatcher, [](const EventMapLoadPopScope_t*) { return std::string("pop"); });
	}
	// Lines that start with the prefix.
	std::vector<std::string> Only(const std::string& prefix) const
	{
		std::vector<std::string> out;
		for (const std::string& line : m_Lines)
		{
			if (line.compare(0, prefix.size(), prefix) == 0)
				out.push_back(line);
		}
		return out;
	}

	// Stops listening on a dispatcher that outlives the journal.
	void Detach(CToolEventDispatcher* dispatcher)
	{
		for (const auto& entry : m_Registered)
			dispatcher->RemoveListener(*entry.first, ToolEventListener_t{this, entry.second});
		m_Registered.clear();
	}

	std::vector<std::string> m_Lines;

private:
	template <typename T, typename Fn>
	void Listen(CToolEventDispatcher* dispatcher, Fn describe)
	{
		static Fn s_Describe = describe;
		void (*callback)(void*, const T*) = [](void* context, const T* payload) {
			static_cast<CDocEventJournal*>(context)->m_Lines.push_back(s_Describe(payload));
		};
		dispatcher->AddListener<T>(callback, this);
		m_Registered.emplace_back(&T::GetToolEventIdentity(), reinterpret_cast<ToolEventCallback_t>(callback));
	}
	std::vector<std::pair<const ToolEventIdentity_t*, ToolEventCallback_t>> m_Registered;
};

class MapDocTest : public MapFileTest
{
protected:
	void SetUp() override
	{
		MapFileTest::SetUp();
		// The library's configuration ends with this; the tests configure nothing else.
		CMapNodeFactory::Initialize();
		SetActiveHistory(nullptr);
		// Fresh reference ids count up from 0x1000.
		m_nNextReferenceId = 0x1000;
		CMapNode::SetReferenceIDSource([](void* context) { return (*static_cast<uint64*>(context))++; },
			&m_nNextReferenceId);
	}
	void TearDown() override
	{
		CMapNode::SetReferenceIDSource(nullptr, nullptr);
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		SetActiveHistory(nullptr);
		MapFileTest::TearDown();
	}

	// A document on a new empty map, its events journaled.
	CMapDoc* NewDocument(const char* name = "doc.zmap", int flags = 3)
	{
		m_pDoc = std::make_unique<CMapDoc>(nullptr, flags, 0);
		m_Journal.Attach(m_pDoc->GetToolEventDispatcher());
		EXPECT_TRUE(m_pDoc->NewMap(MapPath(name).c_str()));
		return m_pDoc.get();
	}
	CMapNode* MakeNode(const char* type, const char* name, uint64 referenceId = 0)
	{
		CMapNode* node = g_pDataModel->GetElement<CMapNode>(
			g_pDataModel->CreateElement(type, name, m_pDoc->GetFileId()));
		EXPECT_NE(node, nullptr);
		if (node && referenceId)
			node->SetReferenceID(referenceId);
		return node;
	}
	CMapNode* AddNode(const char* name, CMapNode* parent = nullptr, const char* type = "CMapTestNode")
	{
		CMapNode* node = MakeNode(type, name);
		m_pDoc->AddObject(node, parent);
		return node;
	}
	CTestLocalInstance* AddInstance(const char* name, CMapNode* target, CMapNode* parent = nullptr)
	{
		auto* instance = static_cast<CTestLocalInstance*>(MakeNode("CTestLocalInstance", name));
		instance->SetTarget(target);
		m_pDoc->AddObject(instance, parent);
		return instance;
	}
	static bool IsAlive(DmElementHandle_t handle) { return g_pDataModel->GetElement(handle) != nullptr; }

	// Counting element ids, in the order elements are reached from the root (attribute order, breadth first).
	// An id that an unloaded file left reserved takes the element onto the reserved handle; the tree's references
	// still hold the old handle, so they are pointed at the new one (else the element drops out of the tree).
	static void AssignCountingIds(CDmElement* root)
	{
		std::unordered_set<const CDmElement*> seen;
		CUtlVector<CDmElement*> queue;
		queue.AddToTail(root);
		seen.insert(root);
		for (int i = 0; i < queue.Count(); ++i)
		{
			queue[i]->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t h) {
				CDmElement* e = g_pDataModel->GetElement(h);
				if (e && seen.insert(e).second)
					queue.AddToTail(e);
			});
		}
		std::vector<std::pair<DmElementHandle_t, DmElementHandle_t>> moved;
		for (int i = 0; i < queue.Count(); ++i)
		{
			DmElementId_t id{};
			const uint32 counter = uint32(i + 1);
			std::memcpy(&id, &counter, sizeof(counter));
			const DmElementHandle_t before = queue[i]->GetHandle();
			const DmElementHandle_t after = g_pDataModel->ChangeElementId(before, queue[i]->GetId(), id);
			if (after != DMELEMENT_HANDLE_INVALID && after != before)
				moved.emplace_back(before, after);
		}
		if (moved.empty())
			return;
		struct Slot_t
		{
			CDmAttribute* m_pAttr;
			int m_nIndex;
			DmElementHandle_t m_hNew;
		};
		std::vector<Slot_t> slots;
		for (CDmElement* element : queue)
		{
			element->ForEachReference(TD_ALL, [&](CDmAttribute* attr, int index, DmElementHandle_t h) {
				for (const auto& [before, after] : moved)
				{
					if (h == before)
						slots.push_back({attr, index, after});
				}
			});
		}
		for (const Slot_t& slot : slots)
		{
			if (slot.m_nIndex < 0)
				slot.m_pAttr->SetValue(slot.m_hNew);
			else
				CDmArrayAttributeOp<DmElementHandle_t>(slot.m_pAttr).Set(slot.m_nIndex, slot.m_hNew);
		}
	}

	std::unique_ptr<CMapDoc> m_pDoc;
	CDocEventJournal m_Journal;
	uint64 m_nNextReferenceId = 0x1000;
};
