// Stored selection sets nested very deep, as a hand-made or hostile map file may hold them: every walk over the tree
// (listing, naming, loading, copying) ends with the same results as on a shallow tree, on a thread whose stack is far
// too small for one call per nesting level.
#include "mapdoctestsupport.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>

#include <pthread.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A chain this deep takes megabytes of stack when walked one call per level; the walks run on 256 KiB.
constexpr int DEEP_CHAIN = 100000;
constexpr size_t SMALL_STACK = 256 * 1024;

void RunOnSmallStack(const std::function<void()>& work, size_t stackSize = SMALL_STACK)
{
	pthread_attr_t attributes;
	ASSERT_EQ(pthread_attr_init(&attributes), 0);
	ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackSize), 0);
	pthread_t thread;
	ASSERT_EQ(pthread_create(
				  &thread, &attributes,
				  [](void* context) -> void* {
					  (*static_cast<const std::function<void()>*>(context))();
					  return nullptr;
				  },
				  const_cast<std::function<void()>*>(&work)),
		0);
	ASSERT_EQ(pthread_join(thread, nullptr), 0);
	pthread_attr_destroy(&attributes);
}

class StoredSetDepthTest : public MapDocTest
{
protected:
	CSelectionSetManager* Manager() { return m_pDoc->GetRootElement()->GetSelectionSetManager(); }

	// Lists `child` last under `parent` the way a file's "children" array does, without the manager's checks.
	static void Append(CMapSelectionSet* parent, CMapSelectionSet* child)
	{
		CDmArrayAttributeOp<DmElementHandle_t> children(parent->FindAttribute("children"));
		ASSERT_TRUE(children.InsertBefore(children.Count(), child->GetHandle()));
	}

	// Sets "d0" (under the root set) to "d<depth-1>", each the only child of the one before; returns them top first.
	std::vector<CMapSelectionSet*> BuildChain(int depth)
	{
		std::vector<CMapSelectionSet*> chain;
		chain.reserve(depth);
		CMapSelectionSet* parent = Manager()->GetRootSelectionSet();
		char name[32];
		for (int i = 0; i < depth; ++i)
		{
			auto* set = g_pDataModel->GetElement<CMapSelectionSet>(
				g_pDataModel->CreateElement("CMapSelectionSet", nullptr, parent->GetFileId()));
			if (!set)
				return {};
			std::snprintf(name, sizeof(name), "d%d", i);
			set->SetName(name);
			Append(parent, set);
			chain.push_back(set);
			parent = set;
		}
		return chain;
	}
};
} // namespace

TEST_F(StoredSetDepthTest, ListingAndNamingWalkADeepChainInOrder)
{
	NewDocument();
	const std::vector<CMapSelectionSet*> chain = BuildChain(DEEP_CHAIN);
	ASSERT_EQ(chain.size(), size_t(DEEP_CHAIN));
	CMapSelectionSet* root = Manager()->GetRootSelectionSet();

	CUtlVector<CMapSelectionSet*> all;
	CUtlVector<CMapSelectionSet*> descendants;
	CMapSelectionSet* found = nullptr;
	CUtlString unique;
	RunOnSmallStack([&] {
		Manager()->CollectAllSets(&all);
		root->GetAllDescendants(&descendants);
		found = Manager()->FindSelectionSet("D99999", nullptr);
		Manager()->MakeUniqueName("d", &unique);
	});
	ASSERT_EQ(all.Count(), DEEP_CHAIN + 1);
	EXPECT_EQ(all[0], chain.back()) << "post-order: the deepest set first";
	EXPECT_EQ(all[DEEP_CHAIN - 1], chain.front());
	EXPECT_EQ(all[DEEP_CHAIN], root) << "the root last";
	ASSERT_EQ(descendants.Count(), DEEP_CHAIN);
	EXPECT_EQ(descendants[0], chain.front()) << "descendants: the direct child first";
	EXPECT_EQ(descendants[DEEP_CHAIN - 1], chain.back());
	EXPECT_EQ(found, chain.back());
	EXPECT_STREQ(unique.Get(), "d100000") << "d0 to d99999 are all taken";
}

// Loading turns the stored contents back into live ones at every depth and repairs a damaged entry deep down.
TEST_F(StoredSetDepthTest, LoadingInstantiatesAndRepairsADeepChain)
{
	NewDocument();
	CMapNode* node = AddNode("n");
	const std::vector<CMapSelectionSet*> chain = BuildChain(DEEP_CHAIN);
	ASSERT_EQ(chain.size(), size_t(DEEP_CHAIN));
	CMapSelectionSet* bottom = chain.back();
	CObjectSelectionSet one(node);
	bottom->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
	CMapSelectionSet* root = Manager()->GetRootSelectionSet();
	RunOnSmallStack([&] { root->WriteStoredData(); });
	const DmElementHandle_t data = bottom->FindAttribute("selectionSetData")->GetValue<DmElementHandle_t>();
	ASSERT_NE(g_pDataModel->GetElement(data), nullptr);
	// As read from a file: contents only in their stored form, and the deepest set listing the top one again.
	bottom->AddItemsFromSelection(&one, SELECTION_MODE_REMOVE, 0);
	ASSERT_TRUE(bottom->GetSelectionData()->IsEmpty());
	Append(bottom, chain.front());

	testsupport::CLogCapture log;
	RunOnSmallStack([&] { root->InstantiateStoredData(); });
	EXPECT_EQ(bottom->GetChildCount(), 0) << "the entry that closes the loop goes";
	EXPECT_TRUE(log.Has("\"d99999\" lists \"d0\""));
	ASSERT_NE(bottom->GetSelectionData(), nullptr);
	EXPECT_TRUE(bottom->GetSelectionData()->ContainsObject(node));
	EXPECT_EQ(bottom->FindAttribute("selectionSetData")->GetValue<DmElementHandle_t>(), DMELEMENT_HANDLE_INVALID);
	EXPECT_EQ(g_pDataModel->GetElement(data), nullptr) << "the stored form is destroyed once read";
	for (CMapSelectionSet* set : {chain[0], chain[DEEP_CHAIN / 2], chain[DEEP_CHAIN - 2]})
		EXPECT_EQ(set->GetChildCount(), 1);
}

// Copying looks up every name in the whole tree for each copy it makes, so the chain copied here is shorter, and
// the copy runs on a stack of 128 KiB.
TEST_F(StoredSetDepthTest, CopyingADeepChainCopiesEveryLevel)
{
	constexpr int depth = 1500;
	NewDocument();
	CMapNode* node = AddNode("n");
	const std::vector<CMapSelectionSet*> chain = BuildChain(depth);
	ASSERT_EQ(chain.size(), size_t(depth));
	CObjectSelectionSet one(node);
	chain.back()->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);

	CMapSelectionSet* copy = nullptr;
	RunOnSmallStack([&] { copy = Manager()->CopySelectionSetTree(chain.front(), nullptr, "_c"); }, 128 * 1024);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetParentSet(), Manager()->GetRootSelectionSet());
	CMapSelectionSet* level = copy;
	char name[32];
	for (int i = 0; i < depth && level; ++i)
	{
		std::snprintf(name, sizeof(name), "d%d_c", i);
		ASSERT_STREQ(level->GetName(), name);
		ASSERT_EQ(level->GetChildCount(), i + 1 < depth ? 1 : 0);
		ASSERT_EQ(level->GetSelectionData() != nullptr, i + 1 == depth) << "only the deepest set holds contents";
		level = level->GetChild(0);
	}
	EXPECT_TRUE(chain.back()->GetSelectionData()->ContainsObject(node));
}

// A set copied under one of its own descendants gets a copy of the subtree it had before the copy began: the copies
// are not copied again, at any depth.
TEST_F(StoredSetDepthTest, CopyingASetUnderItsOwnDescendantCopiesTheOriginalSubtreeOnce)
{
	NewDocument();
	CMapSelectionSet* s = Manager()->CreateStoredSelectionSet("s", nullptr, nullptr);
	CMapSelectionSet* a = Manager()->CreateStoredSelectionSet("a", nullptr, s);
	CMapSelectionSet* b = Manager()->CreateStoredSelectionSet("b", nullptr, a);
	ASSERT_NE(b, nullptr);

	struct Case_t
	{
		CMapSelectionSet* m_pTarget;
		const char* m_pszSuffix;
	};
	for (const Case_t& c : {Case_t{s, "_s"}, Case_t{a, "_a"}, Case_t{b, "_b"}})
	{
		SCOPED_TRACE(c.m_pszSuffix);
		const int before = c.m_pTarget->GetChildCount();
		CUtlVector<CMapSelectionSet*> original;
		s->GetAllDescendants(&original);
		CMapSelectionSet* copy = nullptr;
		RunOnSmallStack([&] { copy = Manager()->CopySelectionSetTree(s, c.m_pTarget, c.m_pszSuffix); });
		ASSERT_NE(copy, nullptr);
		ASSERT_EQ(c.m_pTarget->GetChildCount(), before + 1);
		EXPECT_EQ(c.m_pTarget->GetChild(before), copy);
		EXPECT_EQ(copy->GetName(), std::string("s") + c.m_pszSuffix);
		// One copy of each set s held before, the copies of earlier cases included, and no more.
		CUtlVector<CMapSelectionSet*> copied;
		copy->GetAllDescendants(&copied);
		ASSERT_EQ(copied.Count(), original.Count());
		for (int i = 0; i < copied.Count(); ++i)
			EXPECT_EQ(copied[i]->GetName(), std::string(original[i]->GetName()) + c.m_pszSuffix);
	}
}
