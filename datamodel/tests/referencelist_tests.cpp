// The list of attributes referring to an element handle: newest entry first, a removal takes the entry nearest the
// head that names the attribute, on lists of every length and in every order of removal (long lists answer removals
// from a look-up, which must leave the list exactly as the walk would).
#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmhandleblock.h>

#include <algorithm>

namespace
{
std::vector<uint32> RefListWalk(const DmHandleBlock_t& block)
{
	std::vector<uint32> out;
	if (!block.HasAttributeReferences())
		return out;
	for (const DmAttributeReference_t* p = &block.m_FirstRef; p; p = p->m_pNext)
		out.push_back(uint32(p->m_hAttribute));
	return out;
}

// The list as the plain rules give it: adds at the front, a removal takes the first equal entry.
struct RefListModel_t
{
	std::vector<uint32> m_Entries;
	void Add(uint32 h) { m_Entries.insert(m_Entries.begin(), h); }
	bool Remove(uint32 h)
	{
		const auto it = std::find(m_Entries.begin(), m_Entries.end(), h);
		if (it == m_Entries.end())
			return false;
		m_Entries.erase(it);
		return true;
	}
};

enum RefListOrder_t
{
	REFLIST_OLDEST_FIRST,
	REFLIST_NEWEST_FIRST,
	REFLIST_STRIDED,
};

struct RefListCase_t
{
	int m_nCount;
	int m_nDistinct; // handles repeat with this period (count for none)
	RefListOrder_t m_Order;
	bool m_bAddBetween; // after each removal, a new entry is added (every third step)
};
} // namespace

TEST(ReferenceList, RemovalsInAnyOrderLeaveTheListAsTheRulesGive)
{
	const RefListCase_t cases[] = {
		{5, 5, REFLIST_OLDEST_FIRST, false},
		{33, 33, REFLIST_OLDEST_FIRST, false},
		{200, 200, REFLIST_OLDEST_FIRST, false},
		{200, 200, REFLIST_NEWEST_FIRST, false},
		{200, 200, REFLIST_STRIDED, false},
		{200, 7, REFLIST_OLDEST_FIRST, false},
		{200, 7, REFLIST_STRIDED, false},
		{150, 150, REFLIST_OLDEST_FIRST, true},
		{150, 3, REFLIST_STRIDED, true},
	};
	for (const RefListCase_t& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.m_nCount) + "/" + std::to_string(c.m_nDistinct) + "/" +
			std::to_string(int(c.m_Order)) + "/" + std::to_string(c.m_bAddBetween));
		DmHandleBlock_t block;
		block.m_hElement = DmElementHandle_t(0xFFFFFFF0u); // a handle no element of the model holds
		block.MarkTracked();
		RefListModel_t model;
		std::vector<uint32> added;
		for (int i = 0; i < c.m_nCount; ++i)
		{
			const uint32 h = uint32(100 + i % c.m_nDistinct);
			block.AddAttributeHandle(DmAttributeHandle_t(h));
			model.Add(h);
			added.push_back(h);
		}
		ASSERT_EQ(RefListWalk(block), model.m_Entries);
		std::vector<uint32> removals;
		for (int i = 0; i < c.m_nCount; ++i)
		{
			switch (c.m_Order)
			{
			case REFLIST_OLDEST_FIRST: removals.push_back(added[size_t(i)]); break;
			case REFLIST_NEWEST_FIRST: removals.push_back(added[size_t(c.m_nCount - 1 - i)]); break;
			case REFLIST_STRIDED: removals.push_back(added[size_t((i * 37) % c.m_nCount)]); break;
			}
		}
		uint32 next = 5000;
		for (size_t i = 0; i < removals.size(); ++i)
		{
			EXPECT_EQ(block.RemoveAttributeHandle(DmAttributeHandle_t(removals[i])), model.Remove(removals[i]));
			if (c.m_bAddBetween && i % 3 == 0)
			{
				const uint32 h = c.m_nDistinct < c.m_nCount ? uint32(100 + i % c.m_nDistinct) : next++;
				block.AddAttributeHandle(DmAttributeHandle_t(h));
				model.Add(h);
			}
			ASSERT_EQ(RefListWalk(block), model.m_Entries) << "after removal " << i;
			EXPECT_EQ(block.ExtraNodeCount(), std::max(0, int(model.m_Entries.size()) - 1));
		}
		// What is left goes oldest first, then a handle never listed is refused.
		while (!model.m_Entries.empty())
		{
			const uint32 h = model.m_Entries.back();
			EXPECT_TRUE(block.RemoveAttributeHandle(DmAttributeHandle_t(h)));
			model.Remove(h);
			ASSERT_EQ(RefListWalk(block), model.m_Entries);
		}
		EXPECT_FALSE(block.RemoveAttributeHandle(DmAttributeHandle_t(100)));
		EXPECT_FALSE(block.HasAttributeReferences());
		EXPECT_TRUE(block.IsTracked());
		block.FreeReferences();
	}
}

TEST(ReferenceList, ListHandedToAnotherBlockKeepsItsRemovals)
{
	// A long list moves between blocks of one handle (a reserved handle's list taken by the element made for it):
	// removals from the new block still follow the rules, and the emptied block refuses them.
	DmHandleBlock_t first;
	first.m_hElement = DmElementHandle_t(0xFFFFFFF1u); // a handle no element of the model holds
	RefListModel_t model;
	for (uint32 i = 0; i < 100; ++i)
	{
		first.AddAttributeHandle(DmAttributeHandle_t(i));
		model.Add(i);
	}
	EXPECT_TRUE(first.RemoveAttributeHandle(DmAttributeHandle_t(0)));
	model.Remove(0);
	DmHandleBlock_t second = first;
	first.ForgetReferences();
	EXPECT_FALSE(first.RemoveAttributeHandle(DmAttributeHandle_t(1)));
	for (uint32 i = 1; i < 100; i += 2)
	{
		EXPECT_TRUE(second.RemoveAttributeHandle(DmAttributeHandle_t(i)));
		model.Remove(i);
		ASSERT_EQ(RefListWalk(second), model.m_Entries);
	}
	second.AddAttributeHandle(DmAttributeHandle_t(2));
	model.Add(2);
	EXPECT_TRUE(second.RemoveAttributeHandle(DmAttributeHandle_t(2)));
	model.Remove(2);
	EXPECT_EQ(RefListWalk(second), model.m_Entries);
	second.FreeReferences();
	EXPECT_FALSE(second.HasAttributeReferences());
}

TEST_F(DataModelTest, ManyReferrersOfOneElementLeaveInTheOrderTheyCame)
{
	// Elements that refer to one target, by a scalar and by an array that names it twice; the target is deleted with
	// the references in place and made again under its id, and the references go, oldest first, before and after.
	const DmElementHandle_t hTarget = g_pDataModel->CreateElement("DmElement", "target", DMFILEID_INVALID);
	const DmElementId_t targetId = g_pDataModel->GetElement(hTarget)->GetId();
	std::vector<DmElementHandle_t> holders;
	std::vector<std::string> expected; // newest first
	for (int i = 0; i < 80; ++i)
	{
		const DmElementHandle_t h =
			g_pDataModel->CreateElement("DmElement", ("holder" + std::to_string(i)).c_str(), DMFILEID_INVALID);
		holders.push_back(h);
		CDmElement* p = g_pDataModel->GetElement(h);
		if (i % 4 == 3)
		{
			CDmAttribute* pArray = p->CreateAttribute("targets", AT_ELEMENT_ARRAY);
			CDmArrayAttributeOp<DmElementHandle_t> op(pArray);
			op.InsertBefore(op.Count(), hTarget);
			op.InsertBefore(op.Count(), hTarget);
			expected.insert(expected.begin(), 2, p->GetName());
		}
		else
		{
			p->SetValue<DmElementHandle_t>("target", hTarget);
			expected.insert(expected.begin(), p->GetName());
		}
	}
	ASSERT_EQ(ReferringNames(hTarget), expected);
	// The first half goes while the target lives.
	for (int i = 0; i < 40; ++i)
	{
		CDmElement* p = g_pDataModel->GetElement(holders[size_t(i)]);
		if (CDmAttribute* pArray = p->FindAttribute("targets"))
		{
			// One entry of the array at a time: each takes one of the attribute's two listings.
			CDmArrayAttributeOp<DmElementHandle_t>(pArray).Remove(0);
			expected.erase(std::find(expected.begin(), expected.end(), std::string(p->GetName())));
			ASSERT_EQ(ReferringNames(hTarget), expected) << i;
			CDmArrayAttributeOp<DmElementHandle_t>(pArray).Remove(0);
		}
		else
			p->RemoveAttribute("target");
		expected.erase(std::find(expected.begin(), expected.end(), std::string(p->GetName())));
		ASSERT_EQ(ReferringNames(hTarget), expected) << i;
	}
	// Deleted while referred to: the handle stays reserved with its list, and the element made under the id takes it.
	g_pDataModel->DeleteElement(hTarget, 2);
	ASSERT_EQ(g_pDataModel->GetElement(hTarget), nullptr);
	ASSERT_EQ(ReferringNames(hTarget), expected);
	const DmElementHandle_t hAgain = g_pDataModel->CreateElement("DmElement", "target", DMFILEID_INVALID, &targetId);
	ASSERT_NE(g_pDataModel->GetElement(hAgain), nullptr);
	ASSERT_EQ(ReferringNames(hAgain), expected);
	for (int i = 40; i < 80; ++i)
	{
		CDmElement* p = g_pDataModel->GetElement(holders[size_t(i)]);
		if (CDmAttribute* pArray = p->FindAttribute("targets"))
		{
			CDmArrayAttributeOp<DmElementHandle_t>(pArray).RemoveAll();
			expected.erase(std::find(expected.begin(), expected.end(), std::string(p->GetName())));
		}
		else
			p->RemoveAttribute("target");
		expected.erase(std::find(expected.begin(), expected.end(), std::string(p->GetName())));
		ASSERT_EQ(ReferringNames(hAgain), expected) << i;
	}
	EXPECT_TRUE(expected.empty());
	EXPECT_EQ(g_pDataModel->FirstAttributeReference(hAgain), nullptr);
}
