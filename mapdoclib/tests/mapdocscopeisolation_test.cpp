// What a node state refresh decides besides the hidden bits: the filter mask a node is asked with, the display switch
// that shows hidden nodes, scope isolation while an instance is edited, and the edit-scope flags.
#include "mapdoctestsupport.h"
#include "mapprefabtestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/selection/visibilitymgr.h>

#include <functional>

// A node that shows itself under every filter and remembers the last mask it was asked with.
class CTestMaskRecordingNode : public CMapNode
{
	DECLARE_MAP_CLASS(CTestMaskRecordingNode, CMapNode)
public:
	static const CMapClassInfo& GetClassInfo()
	{
		static const CMapClassInfo s_Info("CTestMaskRecordingNode", "CMapNode", &CreateMapNodeOfType<CTestMaskRecordingNode>);
		return s_Info;
	}
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	// The method is const, which is why the recorded mask is a mutable field. Returning true keeps
	// the filter from hiding the node, whatever bits are set.
	bool PassesVisibilityFilter(uint32 flags) const override
	{
		m_nLastMask = flags;
		return true;
	}
	mutable uint32 m_nLastMask = 0;
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestMaskRecordingNode, CTestMaskRecordingNode, CMapNode, 0)
static CMapClassRegistration s_MaskRecordingNodeRegistration(&CTestMaskRecordingNode::GetClassInfo);

// A node that offers an edit scope and keeps its children (as a deformer does).
class CTestScopeOfferingNode : public CMapNode
{
	DECLARE_MAP_CLASS(CTestScopeOfferingNode, CMapNode)
public:
	static const CMapClassInfo& GetClassInfo()
	{
		static const CMapClassInfo s_Info("CTestScopeOfferingNode", "CMapNode", &CreateMapNodeOfType<CTestScopeOfferingNode>);
		return s_Info;
	}
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	// Gives out a plain pointer that the node does not own. It is null until a test sets it, so a
	// new node offers no scope.
	IMapEditScope* GetEditScope() override { return m_pScope; }
	IMapEditScope* m_pScope = nullptr;
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestScopeOfferingNode, CTestScopeOfferingNode, CMapNode, 0)
static CMapClassRegistration s_ScopeOfferingNodeRegistration(&CTestScopeOfferingNode::GetClassInfo);

// A scope over an instance that contains what the instance shows.
class CTargetScope : public CTestScope
{
public:
	// Also makes the instance offer this scope, so creating the object is enough to link the two.
	// The instance keeps a plain pointer and owns nothing.
	CTargetScope(CTestLocalInstance* instance, const char* name) : CTestScope(instance, name, nullptr)
	{
		instance->m_pScope = this;
	}
	// The base class looks below the instance itself; here the subtree of its target counts
	// instead. For the instance "inner" that means inner, innerTarget and part. Without a target
	// only the instance is contained. The mode is ignored.
	bool Contains(CMapNode* node, int /*mode*/) override
	{
		CMapNode* target = static_cast<CMapInstance*>(m_pNode)->GetTargetNode(1);
		return node == m_pNode || (target && (node == target || node->IsDescendantOf(target)));
	}
};

class MapDocScopeIsolationTest : public MapDocTest
{
protected:
	// The request alone does not update the nodes; the frame update carries it out. Tests call
	// this after a change and before they read visibility or scope flags.
	void Refresh()
	{
		m_pDoc->RequestFullStateRefresh();
		m_pDoc->FrameUpdate(1.0f, false, false);
	}
	// Hands the stack a request that names this one scope. The instance path can still come out
	// longer than one, as the isolation test shows.
	void Enter(IMapEditScope* scope)
	{
		CUtlVector<IMapEditScope*> request;
		request.AddToTail(scope);
		m_pDoc->GetEditScopeStack().SetScopes(request);
	}
	CVisibilityMgr* Visibility() { return CVisibilityMgr::GetForWorld(m_pDoc->GetWorld()); }
};

TEST_F(MapDocScopeIsolationTest, TheFilterMaskCarriesTheSelectionTheSwitchesAndTheEditorOptions)
{
	CMapDoc* doc = NewDocument("doc.zmap", 0);
	auto* node = static_cast<CTestMaskRecordingNode*>(AddNode("node", nullptr, "CTestMaskRecordingNode"));
	CEditorOptions& options = GetEditorOptions();
	struct Case_t
	{
		const char* m_pszWhat;
		std::function<void(bool on)> m_Set;
		uint32 m_nBit;
	};
	// Each setter is written so that true raises the bit. Where the bit stands for something
	// switched off, the setter inverts its argument: "helpers off" with true clears m_bShowHelpers
	// and expects 0x20. Display switches are indexed from zero, so index 3 is the fourth.
	const Case_t cases[] = {
		{"selected", [&](bool on) { node->SetSelected(on ? 1 : 0); }, 0x01},
		{"visibility preview", [&](bool on) { options.m_bForceLightPreview = on; }, 0x08},
		{"game objects only", [&](bool on) { options.m_bShowGameObjectsOnly = on; }, 0x10},
		{"helpers off", [&](bool on) { options.m_bShowHelpers = !on; }, 0x20},
		{"filter switch off", [&](bool on) { doc->SetFilterSwitch(!on); }, 0x40},
		{"fourth display switch off", [&](bool on) { doc->SetDisplaySwitch(3, !on); }, 0x80},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		c.m_Set(false);
		// Called for its side effect: it makes the document ask the node, which records the mask.
		// The result is not needed.
		doc->IsNodeVisible(node);
		EXPECT_EQ(node->m_nLastMask & c.m_nBit, 0u);
		// The mask the document reports must be the one it passes to the node. The checks after
		// the loop rely on this and read the reported mask only.
		EXPECT_EQ(doc->GetNodeFilterMask(node), node->m_nLastMask);
		c.m_Set(true);
		doc->IsNodeVisible(node);
		EXPECT_EQ(node->m_nLastMask & c.m_nBit, c.m_nBit);
		// Puts the setting back, so the next case starts without this bit and the shared editor
		// options do not stay changed.
		c.m_Set(false);
	}
	// The base game's feature set lacks the feature behind 0x100, so it is always asked for there; a game that has it
	// asks for it only while the second and third display switches are both off.
	CEditorGameConfig* config = GetActiveGameConfig();
	// The configuration is shared beyond this test, so the old value is kept and written back at
	// the end.
	const int32 featureSet = config->m_nGameFeatureSet;
	ASSERT_FALSE(config->IsFeatureSetEnabled(216));
	// With the second switch on, a game that has the feature would not get 0x100; here the bit
	// must be set all the same.
	doc->SetDisplaySwitch(1, true);
	EXPECT_EQ(doc->GetNodeFilterMask(node) & 0x100, 0x100u);
	config->m_nGameFeatureSet = 3;
	ASSERT_TRUE(config->IsFeatureSetEnabled(216));
	EXPECT_EQ(doc->GetNodeFilterMask(node) & 0x100, 0u);
	doc->SetDisplaySwitch(1, false);
	EXPECT_EQ(doc->GetNodeFilterMask(node) & 0x100, 0x100u);
	config->m_nGameFeatureSet = featureSet;
}

TEST_F(MapDocScopeIsolationTest, HiddenBitsHideUnlessTheSeventhDisplaySwitchIsOn)
{
	CMapDoc* doc = NewDocument();
	CMapNode* node = AddNode("node");
	CMapNode* child = AddNode("child", node);
	ASSERT_NE(Visibility(), nullptr);
	struct Case_t
	{
		int m_nBits;
		bool m_bVisible;
	};
	// Every bit of the low four hides, the bits above them do not.
	const Case_t cases[] = {{1, false}, {2, false}, {4, false}, {8, false}, {16, true}, {0, true}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nBits);
		// The flags go on the parent alone, and the child must follow it. All cases use the same
		// node, so 16 coming after 8 also shows that new flags replace the old ones: if they were
		// added up, bit 8 would still hide the node.
		Visibility()->SetHiddenFlags(node, c.m_nBits);
		Refresh();
		EXPECT_EQ(node->IsVisible(), c.m_bVisible);
		EXPECT_EQ(child->IsVisible(), c.m_bVisible);
	}
	Visibility()->SetHiddenFlags(node, 1);
	doc->SetDisplaySwitch(6, true);
	Refresh();
	EXPECT_TRUE(node->IsVisible());
	EXPECT_TRUE(child->IsVisible());
	// The hidden bit was never cleared, so turning the switch off is enough to hide the node
	// again.
	doc->SetDisplaySwitch(6, false);
	Refresh();
	EXPECT_FALSE(node->IsVisible());
}

TEST_F(MapDocScopeIsolationTest, IsolationHidesWhatDoesNotLeadToTheEditedInstance)
{
	CMapDoc* doc = NewDocument();
	// holder > outerTarget (shown by outer) { inner (shows innerTarget { part }), beside }; elsewhere is shown by stray.
	CMapNode* holder = AddNode("holder", nullptr, "CMapGroup");
	CMapNode* outerTarget = AddNode("outerTarget", holder, "CMapGroup");
	CMapNode* innerTarget = AddNode("innerTarget", nullptr, "CMapGroup");
	CMapNode* part = AddNode("part", innerTarget);
	CMapNode* beside = AddNode("beside", outerTarget);
	CMapNode* shownElsewhere = AddNode("shownElsewhere", nullptr, "CMapGroup");
	CMapNode* elsewhere = AddNode("elsewhere", shownElsewhere);
	CMapNode* loose = AddNode("loose");
	CTestLocalInstance* outer = AddInstance("outer", outerTarget);
	// Placing inner below outerTarget, which outer shows, is what nests the two instances and
	// gives the path its outer step.
	CTestLocalInstance* inner = AddInstance("inner", innerTarget, outerTarget);
	AddInstance("stray", shownElsewhere);
	CTargetScope outerScope(outer, "outer");
	CTargetScope innerScope(inner, "inner");

	Enter(&innerScope);
	// Only the inner scope was requested, yet the path has two entries: outer, whose target holds
	// inner, and then inner as its tail.
	ASSERT_EQ(doc->GetEditScopeStack().GetInstancePath().Count(), 2);
	ASSERT_EQ(doc->GetEditScopeStack().GetInstancePathTail(), inner);
	// Isolation is switched on while the document is still inactive, so the first round of checks
	// shows that the setting has no effect by itself.
	Visibility()->SetScopeIsolation(true);
	EXPECT_TRUE(Visibility()->GetScopeIsolation());
	Refresh();
	// A document that is not active isolates nothing.
	for (CMapNode* node : {loose, beside, elsewhere, holder, part})
		EXPECT_TRUE(node->IsVisible()) << node->GetName();

	doc->Activate(1);
	Refresh();
	EXPECT_FALSE(loose->IsVisible()) << "outside, leading nowhere";
	// Its parent outerTarget stays visible as an ancestor of inner, but beside is only a sibling
	// of inner and does not lead to it.
	EXPECT_FALSE(beside->IsVisible()) << "in what an outer instance of the path shows";
	EXPECT_TRUE(elsewhere->IsVisible()) << "in what an instance off the path shows";
	EXPECT_TRUE(holder->IsVisible()) << "an ancestor of the edited instance";
	EXPECT_TRUE(outerTarget->IsVisible()) << "an ancestor of the edited instance";
	EXPECT_TRUE(doc->GetWorld()->IsVisible());
	EXPECT_TRUE(part->IsVisible()) << "inside the scope";
	EXPECT_TRUE(part->IsInScope());

	// Without an instance path nothing is hidden.
	doc->GetEditScopeStack().Clear();
	Refresh();
	EXPECT_TRUE(loose->IsVisible());
	EXPECT_TRUE(beside->IsVisible());
	// Isolation is not switched on again here. That loose disappears once more shows that clearing
	// the stack left the setting on.
	Enter(&innerScope);
	Refresh();
	EXPECT_FALSE(loose->IsVisible());

	// Switching isolation off shows everything again at the next frame.
	doc->SetVisibilityManagerOption(doc->GetWorld(), false);
	EXPECT_FALSE(Visibility()->GetScopeIsolation());
	// Calls the frame update directly instead of Refresh, so the option change itself has to bring
	// about the new state.
	doc->FrameUpdate(2.0f, false, false);
	EXPECT_TRUE(loose->IsVisible());
	// The scopes are locals that end with the test body, before TearDown destroys the document, so
	// the stack must let go of them first.
	doc->GetEditScopeStack().Clear();
}

TEST_F(MapDocScopeIsolationTest, NodesBelowAScopeThatIsNotEnteredAreFlagged)
{
	NewDocument();
	auto* owner = static_cast<CTestScopeOfferingNode*>(AddNode("owner", nullptr, "CTestScopeOfferingNode"));
	CMapNode* below = AddNode("below", owner);
	CMapNode* deeper = AddNode("deeper", below);
	CMapNode* loose = AddNode("loose");
	CTestScope scope(owner, "owner", nullptr);
	// The scope is attached after the nodes were added, so the flags checked below come from the
	// refresh that follows.
	owner->m_pScope = &scope;
	Refresh();
	// Only the one bit is compared, so other edit-scope flags may be set on these nodes. For owner
	// and loose the whole value must be zero.
	EXPECT_EQ(below->GetEditScopeFlags() & MAPNODE_EDIT_SCOPE_INACTIVE_ANCESTOR, MAPNODE_EDIT_SCOPE_INACTIVE_ANCESTOR);
	EXPECT_EQ(deeper->GetEditScopeFlags() & MAPNODE_EDIT_SCOPE_INACTIVE_ANCESTOR, MAPNODE_EDIT_SCOPE_INACTIVE_ANCESTOR);
	EXPECT_EQ(owner->GetEditScopeFlags(), 0) << "its own scope is no ancestor's";
	EXPECT_EQ(loose->GetEditScopeFlags(), 0);

	Enter(&scope);
	Refresh();
	EXPECT_EQ(below->GetEditScopeFlags() & MAPNODE_EDIT_SCOPE_INACTIVE_ANCESTOR, 0);
	EXPECT_EQ(deeper->GetEditScopeFlags() & MAPNODE_EDIT_SCOPE_INACTIVE_ANCESTOR, 0);
	m_pDoc->GetEditScopeStack().Clear();
}

TEST_F(MapPrefabTest, LeavingAPrefabEndsTheIsolationOfItsMap)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	CTestLocalInstance* instance = AddInstance("instance", AddNode("target", nullptr, "CMapGroup"));
	ASSERT_NE(prefab->GetTargetWorld(), nullptr);
	CVisibilityMgr* prefabVisibility = CVisibilityMgr::GetForWorld(prefab->GetTargetWorld());
	CVisibilityMgr* ownVisibility = CVisibilityMgr::GetForWorld(doc->GetWorld());
	ASSERT_NE(prefabVisibility, nullptr);
	// The prefab's map has a world and a visibility manager of its own. Were the two the same
	// object, the checks below could not tell which map was switched.
	ASSERT_NE(prefabVisibility, ownVisibility);

	doc->GetEditScopeStack().Push(prefab->GetEditScope());
	ASSERT_EQ(doc->GetEditScopeStack().Top(), prefab->GetEditScope());
	prefabVisibility->SetScopeIsolation(true);
	ownVisibility->SetScopeIsolation(true);
	// Both managers have isolation on at this point, so clearing the stack must switch off one and
	// leave the other alone.
	doc->GetEditScopeStack().Clear();
	EXPECT_FALSE(prefabVisibility->GetScopeIsolation());
	EXPECT_TRUE(ownVisibility->GetScopeIsolation()) << "only the left prefab's map";

	// Leaving an instance, which edits the same map, switches nothing.
	CTargetScope instanceScope(instance, "instance");
	doc->GetEditScopeStack().Push(&instanceScope);
	ASSERT_EQ(doc->GetEditScopeStack().Top(), &instanceScope);
	doc->GetEditScopeStack().Clear();
	EXPECT_TRUE(ownVisibility->GetScopeIsolation());
	// Destroys the document while instanceScope still exists, because the instance holds a pointer
	// to it. TearDown would run only after the locals are gone.
	m_pDoc.reset();
}
