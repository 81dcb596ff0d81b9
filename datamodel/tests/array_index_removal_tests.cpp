// Removing the entries at a list of indices from an array attribute in one pass.
#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>

namespace
{
std::vector<int> Contents(const CDmArrayRef<int>& arr)
{
	return std::vector<int>(arr.Get().begin(), arr.Get().end());
}
} // namespace

// Each value is its index plus one, so the expected lists show which positions went: indices 0, 2,
// 3, 6 take out 1, 3, 4, 7 and leave 2, 5, 6, 8.
TEST_F(DataModelTest, RemoveIndicesTakesOutExactlyTheListedEntries)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<int> m_Indices;
		std::vector<int> m_After;
	};
	const Case_t cases[] = {
		{"the first", {0}, {2, 3, 4, 5, 6, 7, 8}},
		{"the last", {7}, {1, 2, 3, 4, 5, 6, 7}},
		{"a run at the front", {0, 1, 2}, {4, 5, 6, 7, 8}},
		{"every second", {1, 3, 5, 7}, {1, 3, 5, 7}},
		{"runs and single ones", {0, 2, 3, 6}, {2, 5, 6, 8}},
		{"all", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
	};
	const std::vector<int> original{1, 2, 3, 4, 5, 6, 7, 8};
	CDmElement* e = NewElement("DmElement", "e");
	CDmArrayRef<int> arr(e, "v", true);
	for (const Case_t& c : cases)
	{
		// The previous case has shortened the array, so it is refilled before each one.
		arr.CopyArray(original.data(), int(original.size()));
		CDmArrayAttributeOp<int> op(arr.GetAttribute());
		EXPECT_TRUE(op.RemoveIndices(c.m_Indices.data(), int(c.m_Indices.size()))) << c.m_pName;
		EXPECT_EQ(c.m_After, Contents(arr)) << c.m_pName;
	}
}

// Every list also holds at least one valid index, so an implementation that removed entries before
// checking the whole list would change the array and fail the comparison.
TEST_F(DataModelTest, RemoveIndicesRefusesAnUnorderedOrOutOfRangeListAsAWhole)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<int> m_Indices;
	};
	const Case_t cases[] = {
		{"repeated", {1, 3, 3}},
		{"descending", {4, 2}},
		{"negative", {-1, 2}},
		{"one past the end", {2, 5}},
	};
	const std::vector<int> original{1, 2, 3, 4, 5};
	CDmElement* e = NewElement("DmElement", "e");
	CDmArrayRef<int> arr(e, "v", true);
	arr.CopyArray(original.data(), int(original.size()));
	// One op serves all cases without a refill, since a refused call must leave the array as it
	// was.
	CDmArrayAttributeOp<int> op(arr.GetAttribute());
	for (const Case_t& c : cases)
	{
		EXPECT_FALSE(op.RemoveIndices(c.m_Indices.data(), int(c.m_Indices.size()))) << c.m_pName;
		EXPECT_EQ(original, Contents(arr)) << c.m_pName;
	}
	// An empty list and a null list are refused too, rather than counted as a successful removal
	// of nothing.
	const int one = 0;
	EXPECT_FALSE(op.RemoveIndices(&one, 0));
	EXPECT_FALSE(op.RemoveIndices(nullptr, 1));
	EXPECT_EQ(original, Contents(arr));
}

TEST_F(DataModelTest, RemoveIndicesKeepsTheReferenceNodesOfTheEntriesThatStay)
{
	// Each kept element is listed by "first" and then by "second", so its reference list names "second" before
	// "first"; relisting the kept entries would put "first" back at the head.
	CDmElement* pFirst = NewElement("DmElement", "first");
	CDmElement* pSecond = NewElement("DmElement", "second");
	CDmArrayRef<DmElementHandle_t> first(pFirst, "list", true);
	CDmArrayRef<DmElementHandle_t> second(pSecond, "list", true);
	std::vector<DmElementHandle_t> kept, dropped;
	// Dropped and kept entries alternate, putting the dropped ones at indices 0, 2 and 4 of
	// "first".
	for (int i = 0; i < 3; ++i)
	{
		dropped.push_back(NewElement("DmElement", "dropped")->GetHandle());
		kept.push_back(NewElement("DmElement", "kept")->GetHandle());
		first.AddToTail(dropped.back());
		first.AddToTail(kept.back());
	}
	for (DmElementHandle_t h : kept)
		second.AddToTail(h);
	const std::vector<std::string> before{"second", "first"};
	// The order is asserted before the removal, because the later comparison proves nothing unless
	// "second" leads here.
	for (DmElementHandle_t h : kept)
		ASSERT_EQ(before, ReferringNames(h));

	const int indices[] = {0, 2, 4};
	EXPECT_TRUE(CDmArrayAttributeOp<DmElementHandle_t>(first.GetAttribute()).RemoveIndices(indices, 3));
	EXPECT_EQ(kept, std::vector<DmElementHandle_t>(first.Get().begin(), first.Get().end()));
	for (DmElementHandle_t h : kept)
		EXPECT_EQ(before, ReferringNames(h));
	// Only "first" listed the dropped elements, so no referrer may remain.
	for (DmElementHandle_t h : dropped)
		EXPECT_TRUE(ReferringNames(h).empty());
}

TEST_F(DataModelTest, RemoveIndicesUndoesAndRedoesAsOneStep)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("indices.dmx");
	CDmElement* e = NewElement("DmElement", "e", file);
	const DmElementHandle_t h = e->GetHandle();
	CDmArrayRef<int> arr(e, "v", true);
	const std::vector<int> original{1, 2, 3, 4, 5, 6, 7};
	arr.CopyArray(original.data(), int(original.size()));
	// Recording starts after the fill, which leaves the removal as the only thing to undo.
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("remove", "remove");
	const int indices[] = {1, 2, 5};
	EXPECT_TRUE(CDmArrayAttributeOp<int>(arr.GetAttribute()).RemoveIndices(indices, 3));
	// The pop has to come before recording is switched off, as CUndoManager ignores a pop while
	// disabled.
	g_pDataModel->PopUndo();
	g_pDataModel->SetUndoEnabled(false);
	// Indices 1, 2 and 5 hold 2, 3 and 6.
	const std::vector<int> after{1, 4, 5, 7};
	EXPECT_EQ(after, Contents(CDmArrayRef<int>(Element(h), "v")));
	// A single Undo must restore all three entries. It works with recording off, and each check
	// finds the element again by handle instead of relying on the earlier pointer.
	g_pDataModel->Undo();
	EXPECT_EQ(original, Contents(CDmArrayRef<int>(Element(h), "v")));
	g_pDataModel->Redo();
	EXPECT_EQ(after, Contents(CDmArrayRef<int>(Element(h), "v")));
}
