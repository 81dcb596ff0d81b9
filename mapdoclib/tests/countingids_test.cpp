// The tests' id masking of a saved tree. A file unloaded before leaves its referenced ids reserved; masking a second
// tree with the same counting ids moves each such element onto the reserved handle, and the tree's references must
// follow it, or the element (with all below it) drops out of the masked text as an empty reference.
#include "mapdoctestsupport.h"

#include <datamodel/dmarrayattributeop.h>

#include <cstring>
#include <unordered_set>

namespace
{
DmElementId_t CountingIdsTestId(uint32 counter)
{
	DmElementId_t id{};
	std::memcpy(&id, &counter, sizeof(counter));
	return id;
}

CDmElement* CountingIdsTestElement(const char* name)
{
	return g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", name));
}
} // namespace

TEST_F(MapDocTest, CountingIdsKeepElementsWhoseIdAnUnloadedFileReserved)
{
	// A root with a single child, a list of two and a grandchild below the first list item: counting ids 1 to 5.
	CDmElement* root = CountingIdsTestElement("root");
	CDmElement* single = CountingIdsTestElement("single");
	CDmElement* first = CountingIdsTestElement("first");
	CDmElement* second = CountingIdsTestElement("second");
	CDmElement* below = CountingIdsTestElement("below");
	root->SetValue("single", single->GetHandle());
	CDmArrayAttributeOp<DmElementHandle_t> list(root->CreateAttribute("list", AT_ELEMENT_ARRAY));
	list.InsertBefore(0, first->GetHandle());
	list.InsertBefore(1, second->GetHandle());
	first->SetValue("below", below->GetHandle());

	// The ids a previous file's references still hold: three of the four below the root.
	const uint32 reservedIds[] = {2, 3, 5};
	for (uint32 id : reservedIds)
		g_pDataModel->FindOrCreateElementHandle(CountingIdsTestId(id));
	ASSERT_EQ(g_pDataModel->GetReservedHandleCount(), int(std::size(reservedIds)));

	AssignCountingIds(root);
	EXPECT_EQ(g_pDataModel->GetReservedHandleCount(), 0);

	const auto listItem = [&](int index) {
		return g_pDataModel->GetElement(root->FindAttribute("list")->ArrayStorage<DmElementHandle_t>()[index]);
	};
	const struct
	{
		const CDmElement* m_pReached;
		const char* m_pName;
	} cases[] = {
		{root, "root"},
		{root->FindAttribute("single")->GetValueElement(), "single"},
		{listItem(0), "first"},
		{listItem(1), "second"},
		{first->FindAttribute("below")->GetValueElement(), "below"},
	};
	std::unordered_set<uint32> ids;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		// Still reached through its reference, and the id lookup names the same element.
		ASSERT_NE(c.m_pReached, nullptr);
		EXPECT_STREQ(c.m_pReached->GetName(), c.m_pName);
		uint32 counter = 0;
		std::memcpy(&counter, &c.m_pReached->GetId(), sizeof(counter));
		EXPECT_TRUE(IsUniqueIdEqual(c.m_pReached->GetId(), CountingIdsTestId(counter)));
		EXPECT_EQ(g_pDataModel->FindElementHandle(c.m_pReached->GetId()), c.m_pReached->GetHandle());
		ids.insert(counter);
	}
	EXPECT_EQ(ids, (std::unordered_set<uint32>{1, 2, 3, 4, 5}));
	root->DestroyElementTree(TD_ALL);
}
