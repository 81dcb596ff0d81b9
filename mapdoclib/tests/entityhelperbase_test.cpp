// The helper base: kinds by helper level, the unknown-kind warning, the owner held by handle, attachment, visibility
// and the capabilities a node takes from its helpers.
#include "entityhelpertestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/lighthelpers.h>
#include <mapdoclib/instances/mapgroup.h>

#include <toolrenderutils/toolrenderableworld.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Counts weak references, the kind SetOwner adds to and takes from in the ownership test below.
uint32 OwnerReferenceCount(DmElementHandle_t handle)
{
	return g_pDataModel->GetReferenceCount(handle, DM_REFERENCE_WEAK);
}

// Restores the options a test switches.
struct EditorOptionsGuard
{
	// Members initialize in declaration order, so the reference must stay first: the two copies
	// below it read through it.
	CEditorOptions& m_Options = GetEditorOptions();
	bool m_bShowGameObjectsOnly = m_Options.m_bShowGameObjectsOnly;
	bool m_bShowHelpers = m_Options.m_bShowHelpers;
	~EditorOptionsGuard()
	{
		m_Options.m_bShowGameObjectsOnly = m_bShowGameObjectsOnly;
		m_Options.m_bShowHelpers = m_bShowHelpers;
	}
};
} // namespace

TEST_F(EntityHelperTest, EveryKindIsRegisteredInOrderWithItsLevel)
{
	const struct
	{
		const char* name;
		uint32 level;
	} expected[] = {{"model", 2}, {"editormodel", 1}, {"studio", 1}, {"studioprop", 1}, {"light", 1},
		{"bakeskylight", 2}, {"wirebox", 0}, {"wirebox_local", 0}, {"particle", 1}, {"sequenceList", 0},
		{"bakeresource", 2}};
	// Other registrations may come first; the eleven keep their relative order.
	int previous = -1;
	for (const auto& kind : expected)
	{
		// Stays -1 when the name is not registered. The loop does not stop at a match, so of two
		// registrations with one name the later index counts.
		int found = -1;
		for (int i = 0; i < CMapNodeFactory::GetHelperFactoryCount(); ++i)
		{
			if (std::string(CMapNodeFactory::GetHelperFactory(i)->m_pName) == kind.name)
				found = i;
		}
		// Must stop the test here, since the calls below would otherwise index the factories with
		// -1.
		ASSERT_GE(found, 0) << kind.name;
		EXPECT_GT(found, previous) << kind.name;
		EXPECT_EQ(CMapNodeFactory::GetHelperFactory(found)->m_nLevel, kind.level) << kind.name;
		previous = found;
	}
}

TEST_F(EntityHelperTest, TheHelperLevelDecidesWhichKindsAreMade)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("light_spot");
	const struct
	{
		const char* kind;
		// In these cases a kind is made when this level plus the kind's registered level reaches
		// 3. "light" is registered with 1, so 1 + 1 gives nothing and 2 + 1 gives a helper;
		// "bakeskylight" has 2 and is made from 1 on; "wirebox" has 0 and needs the full 3. The
		// odd spelling of "WireBox_Local" shows that the lookup ignores case.
		int level;
		bool made;
	} cases[] = {
		{"light", 0, false},
		{"light", 1, false},
		{"light", 2, true},
		{"light", 3, true},
		{"bakeskylight", 1, true},
		{"wirebox", 2, false},
		{"wirebox", 3, true},
		{"WireBox_Local", 3, true},
		{"sequenceList", 1, false},
		{"sequenceList", 3, true},
	};
	for (const auto& c : cases)
	{
		CGameDataHelper declaration = Declaration(c.kind, {"mins", "maxs"});
		// The helper is not attached to the entity, so the pointer made here owns it and frees it
		// at the end of each round.
		std::unique_ptr<CBaseHelper> helper(CMapNodeFactory::CreateHelper(&declaration, entity, c.level, 0));
		EXPECT_EQ(helper != nullptr, c.made) << c.kind << " at level " << c.level;
	}
}

TEST_F(EntityHelperTest, AnUnknownKindIsReportedOnceAtLevelThreeOnly)
{
	// The count at the end expects exactly one report, so the test starts from a freshly
	// initialized factory and not from what earlier tests left behind.
	CMapNodeFactory::ResetForTests();
	CMapNodeFactory::Initialize();
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	testsupport::CLogCapture log;
	CGameDataHelper unknown = Declaration("frobnicator");
	// The silent call at level 2 must not use up the single report: the call at level 3 still has
	// to write it.
	EXPECT_EQ(CMapNodeFactory::CreateHelper(&unknown, entity, 2, 0), nullptr);
	EXPECT_FALSE(log.Has("frobnicator"));
	EXPECT_EQ(CMapNodeFactory::CreateHelper(&unknown, entity, 3, 0), nullptr);
	// The reported names are compared without case. This spelling counts as already reported and
	// adds no line of its own.
	CGameDataHelper otherCase = Declaration("FROBNICATOR");
	EXPECT_EQ(CMapNodeFactory::CreateHelper(&otherCase, entity, 3, 0), nullptr);
	EXPECT_EQ(CMapNodeFactory::CreateHelper(&unknown, entity, 3, 0), nullptr);
	int count = 0;
	// Compares whole lines, including the line break, and adds 1 for each match, so a second
	// report would give 2.
	for (const auto& line : log.m_Lines)
		count += line.m_Text == "Can't find helper 'frobnicator' - fgd error?\n";
	EXPECT_EQ(count, 1) << log.All();
	EXPECT_FALSE(log.Has("FROBNICATOR"));
}

TEST_F(EntityHelperTest, TheOwnerIsHeldByHandleWithOneReference)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	const DmElementHandle_t handle = entity->GetHandle();
	// The checks are relative to this count, because the document may hold weak references of its
	// own to the entity.
	const uint32 before = OwnerReferenceCount(handle);
	{
		CBaseHelper helper;
		helper.SetOwner(entity);
		EXPECT_EQ(OwnerReferenceCount(handle), before + 1);
		// Setting the same owner again must leave the count at before + 1; a second reference
		// would not be released by the single SetOwner(nullptr) below.
		helper.SetOwner(entity);
		EXPECT_EQ(OwnerReferenceCount(handle), before + 1);
		EXPECT_EQ(helper.GetOwnerNode(), entity);
		helper.SetOwner(nullptr);
		EXPECT_EQ(OwnerReferenceCount(handle), before);
		EXPECT_EQ(helper.GetOwnerNode(), nullptr);
		// Gives the destructor a reference to release. Without this line the count would already
		// be back at its start and the check after the block would prove nothing.
		helper.SetOwner(entity);
	}
	EXPECT_EQ(OwnerReferenceCount(handle), before);
}

TEST_F(EntityHelperTest, AHelperWhoseOwnerIsGoneAnswersTheNeutralValues)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	// A non-zero origin, so that the 0 expected later cannot be the owner's last position.
	entity->SetOriginValue(Vector(5.0f, 6.0f, 7.0f));
	CBaseHelper helper(entity);
	// Taken before the removal, since the entity pointer must not be used once its element is
	// destroyed.
	const DmElementHandle_t handle = entity->GetHandle();
	// Removed without undo, the entity's element is destroyed.
	m_pDoc->RemoveObject(entity, MAPDOC_REMOVE_EMPTY_PARENT);
	ASSERT_FALSE(IsAlive(handle));

	EXPECT_EQ(helper.GetOwnerNode(), nullptr);
	// Starts from another colour, so the opaque white below proves that the call writes its output
	// even without an owner.
	Color color(1, 2, 3, 4);
	helper.GetRaytraceColor(color);
	EXPECT_EQ(color.GetRawColor(), 0xffffffffu);
	matrix3x4_t transform;
	helper.GetRaytraceTransform(transform);
	for (int r = 0; r < 3; ++r)
	{
		// The fourth column, c = 3, never equals a row index, so it must be zero: the expected
		// matrix is the identity without translation.
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(transform[r][c], r == c ? 1.0f : 0.0f);
	}
	EXPECT_EQ(helper.GetOwnerOrigin().x, 0.0f);
	EXPECT_EQ(helper.GetRaytraceEnvironmentFlags(), 0u);
	EXPECT_FALSE(helper.ComputeVisible());
	EXPECT_EQ(helper.GetMapDoc(), nullptr);
}

TEST_F(EntityHelperTest, AnOwnerThatIsNoMapNodeIsNotKept)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	// Starts with a valid owner, so the invalid handle at the end also shows that a refused
	// element clears the previous owner.
	CBaseHelper helper(entity);
	// SetOwner takes map nodes only: an element of another type leaves no owner.
	CDmElement* element = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "plain", m_pDoc->GetFileId()));
	ASSERT_NE(element, nullptr);
	helper.SetOwner(reinterpret_cast<CMapNode*>(element));
	EXPECT_EQ(helper.GetOwnerHandle(), DMELEMENT_HANDLE_INVALID);
}

TEST_F(EntityHelperTest, AttachingBindsTheHelperAndPassesThePlacement)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	entity->SetOriginValue(Vector(100.0f, 0.0f, 0.0f));
	CBaseHelper* helper = Attach(entity, "wirebox_local", {"box_mins", "box_maxs"});
	ASSERT_NE(helper, nullptr);
	EXPECT_EQ(helper->GetOwnerNode(), entity);
	EXPECT_TRUE(helper->GetToolRenderable().IsBound());
	EXPECT_EQ(helper->GetToolRenderable().GetWorld(), m_pDoc->GetRenderableWorld());
	EXPECT_EQ(entity->GetHelpers().Count(), 1);
	EXPECT_EQ(helper->GetPassMask(), 0x60u);
	EXPECT_TRUE(helper->IsVisible());
}

TEST_F(EntityHelperTest, GameObjectsOnlyHidesBoxesOfUnselectedEntities)
{
	// Restores the options on leaving the test, also when an ASSERT returns early; otherwise the
	// switched option would reach later tests.
	EditorOptionsGuard guard;
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	CBaseHelper* box = Attach(entity, "wirebox", {"box_mins", "box_maxs"});
	ASSERT_NE(box, nullptr);
	ASSERT_TRUE(box->IsVisible());

	guard.m_Options.m_bShowGameObjectsOnly = true;
	// Writing the option notifies no helper, so the test asks for the update itself.
	box->UpdateVisibility();
	EXPECT_FALSE(box->IsVisible());
	EXPECT_FALSE(box->GetToolRenderable().IsVisible());
	// No UpdateVisibility follows here: changing the selection has to refresh the entity's helpers
	// by itself.
	entity->SetSelected(1);
	EXPECT_TRUE(box->IsVisible());
	entity->SetSelected(0);
	EXPECT_FALSE(box->IsVisible());
	guard.m_Options.m_bShowGameObjectsOnly = false;
	box->UpdateVisibility();
	EXPECT_TRUE(box->IsVisible());
}

TEST_F(EntityHelperTest, ANodeTakesTheCapabilitiesAllItsHelpersAllow)
{
	NewHelperDocument(3);
	CMapGameDataNode* plain = AddEntity("info_target");
	EXPECT_EQ(plain->GetTransformCapabilities(false), 15);
	CMapGameDataNode* light = AddEntity("light_omni");
	ASSERT_NE(Attach(light, "light"), nullptr);
	// The result is the intersection of the bits: the entity without an attached helper answers 15
	// (binary 1111), and the light helper leaves 3 (binary 0011).
	EXPECT_EQ(light->GetTransformCapabilities(false), 3);
}

TEST_F(EntityHelperTest, RemovingHelpersUnbindsAndPostsTheirRemoval)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("info_target");
	CBaseHelper* helper = Attach(entity, "sequenceList", {"model", "model"});
	ASSERT_NE(helper, nullptr);
	// Holds the pointers for comparison alone; they are not dereferenced, as the helpers may be
	// gone by the time they are checked.
	std::vector<const CBaseHelper*> removed;
	// Captures nothing, so it can serve as a plain function pointer; the vector reaches it through
	// the context argument.
	auto callback = [](void* context, const EventHelperRemovedFromDocument_t* event) {
		static_cast<std::vector<const CBaseHelper*>*>(context)->push_back(event->m_pHelper);
	};
	m_pDoc->GetToolEventDispatcher()->AddListener<EventHelperRemovedFromDocument_t>(callback, &removed);
	entity->RemoveAllHelpers(m_pDoc.get());
	// Needs the same callback and context as the registration, and must come before the vector
	// goes out of scope, or a later removal event would write into it.
	m_pDoc->GetToolEventDispatcher()->RemoveListener<EventHelperRemovedFromDocument_t>(callback, &removed);
	EXPECT_EQ(entity->GetHelpers().Count(), 0);
	ASSERT_EQ(removed.size(), 1u);
	EXPECT_EQ(removed[0], helper);
}

namespace
{
// A helper that counts its ticks.
class CTickCountingHelper : public CBaseHelper
{
public:
	explicit CTickCountingHelper(CMapNode* owner) : CBaseHelper(owner) { JoinTicks(); }
	void Tick() override { ++m_nTicks; }
	int m_nTicks = 0;
};

// A ticking helper that counts into a counter of the test, which outlives the helper.
class CTickRecordingHelper : public CBaseHelper
{
public:
	CTickRecordingHelper(CMapNode* owner, int* ticks) : CBaseHelper(owner), m_pTicks(ticks) { JoinTicks(); }
	void Tick() override { ++*m_pTicks; }
	// Points to a counter outside the helper, so the test can still read the count after the node
	// and its helpers have been removed.
	int* m_pTicks;
};

// A helper that does not join the ticks.
class CNonTickingHelper : public CBaseHelper
{
public:
	// Differs from the recording helper in the missing JoinTicks call, which is what keeps the
	// document from driving it.
	CNonTickingHelper(CMapNode* owner, int* ticks) : CBaseHelper(owner), m_pTicks(ticks) {}
	void Tick() override { ++*m_pTicks; }
	int* m_pTicks;
};

CBaseHelper* AttachTickRecorder(CMapNode* node, int* ticks, CMapDoc* doc)
{
	CBaseHelper* helper = new CTickRecordingHelper(node, ticks);
	// Hands the helper over to the node, so callers of this function do not delete it.
	node->AddHelpers(&helper, 1, doc);
	return helper;
}
} // namespace

TEST_F(EntityHelperTest, ADocumentTickReachesTheTickingHelpersOfItsWorldOnly)
{
	NewHelperDocument(3);
	CMapGameDataNode* top = AddEntity("info_node");
	CMapNode* group = CMapGroup::GetClassInfo().CreateNode(m_pDoc->GetFileId(), __FILE__, __LINE__);
	ASSERT_NE(group, nullptr);
	m_pDoc->AddObject(group, nullptr);
	CMapGameDataNode* nested = AddEntity("info_node", {}, group);
	CMapGameDataNode* leaving = AddEntity("info_node", {}, group);
	// Created but not added to the document, so it has no place in the world, although it gets a
	// ticking helper below.
	auto* loose = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", "info_node"));
	ASSERT_NE(top, nullptr);
	ASSERT_NE(nested, nullptr);
	ASSERT_NE(leaving, nullptr);
	ASSERT_NE(loose, nullptr);
	ASSERT_EQ(nested->GetParent(), group);

	// Two counters for one node: each must rise by one per document tick, which fails if the node
	// is ticked once for each of its helpers.
	int topTicks[2] = {0, 0};
	int nestedTicks = 0, leavingTicks = 0, looseTicks = 0, unlistedTicks = 0, worldTicks = 0, quietTicks = 0;
	AttachTickRecorder(top, &topTicks[0], m_pDoc.get());
	AttachTickRecorder(top, &topTicks[1], m_pDoc.get());
	AttachTickRecorder(nested, &nestedTicks, m_pDoc.get());
	AttachTickRecorder(leaving, &leavingTicks, m_pDoc.get());
	AttachTickRecorder(loose, &looseTicks, m_pDoc.get());
	AttachTickRecorder(m_pDoc->GetWorld(), &worldTicks, m_pDoc.get());
	// Owned by an entity of the world, but not one of its helpers: a tick of the entity does not reach it.
	std::unique_ptr<CBaseHelper> unlisted(new CTickRecordingHelper(top, &unlistedTicks));
	// The helper of a kind that does not tick is not driven by the document, unless a helper of its node ticks.
	CMapGameDataNode* bystander = AddEntity("info_node");
	ASSERT_NE(bystander, nullptr);
	CBaseHelper* quiet = new CNonTickingHelper(bystander, &quietTicks);
	bystander->AddHelpers(&quiet, 1, m_pDoc.get());

	m_pDoc->TickAllHelpers();
	EXPECT_EQ(topTicks[0], 1);
	EXPECT_EQ(topTicks[1], 1);
	EXPECT_EQ(nestedTicks, 1);
	EXPECT_EQ(leavingTicks, 1);
	EXPECT_EQ(worldTicks, 1);
	EXPECT_EQ(looseTicks, 0) << "a node outside the document's world";
	EXPECT_EQ(unlistedTicks, 0);
	EXPECT_EQ(quietTicks, 0);

	// A node that leaves the world leaves the ticks; its helpers go with it.
	m_pDoc->RemoveObject(leaving, MAPDOC_REMOVE_DEFAULT);
	// The second tick: the remaining counters go to 2 while the removed node's counter stays at 1.
	m_pDoc->TickAllHelpers();
	EXPECT_EQ(topTicks[0], 2);
	EXPECT_EQ(nestedTicks, 2);
	EXPECT_EQ(leavingTicks, 1);
	EXPECT_EQ(looseTicks, 0);

	// A destroyed helper is never ticked again (the sanitizer build sees a stale one).
	unlisted.reset();
	m_pDoc->TickAllHelpers();
	EXPECT_EQ(topTicks[1], 3);
	EXPECT_EQ(worldTicks, 3);
	// The document does not own this node, so the test destroys its element itself.
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(EntityHelperTest, ANameChangeTicksTheHelpersOfEveryNodeOnceABatch)
{
	NewHelperDocument(3);
	const int before = CBaseHelper::GetLiveCount();
	CMapGameDataNode* watcher = AddEntity("info_node");
	CMapGameDataNode* renamed = AddEntity("info_node", {{"targetname", "door1"}});
	ASSERT_NE(watcher, nullptr);
	ASSERT_NE(renamed, nullptr);
	// Keeps the derived type to read m_nTicks; AddHelpers takes an array of base pointers, hence
	// the second variable.
	auto* helper = new CTickCountingHelper(watcher);
	CBaseHelper* attach = helper;
	watcher->AddHelpers(&attach, 1, m_pDoc.get());
	ASSERT_EQ(CBaseHelper::GetLiveCount(), before + 1);

	// Another entity's rename ticks the helper of this one.
	renamed->SetKeyValue("targetname", "gate1");
	EXPECT_EQ(helper->m_nTicks, 1);
	renamed->SetKeyValue("targetname", "gate1");
	EXPECT_EQ(helper->m_nTicks, 1) << "an unchanged name is no change";

	// Inside a batch the renames wait for its end and tick once.
	m_pDoc->BeginInstanceTargetChangeBatch();
	renamed->SetKeyValue("targetname", "gate2");
	renamed->SetKeyValue("targetname", "gate3");
	// Still 1 while the batch is open. Ending it adds one tick for both renames, which makes 2 and
	// not 3.
	EXPECT_EQ(helper->m_nTicks, 1);
	m_pDoc->EndInstanceTargetChangeBatch();
	EXPECT_EQ(helper->m_nTicks, 2);
}
