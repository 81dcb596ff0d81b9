#include "dmtestfixture.h"

#include <datamodel/clipboard.h>
#include <plinth0/keyvalues.h>

namespace clipboard_tests
{
KeyValues* Item(const char* text)
{
	KeyValues* pItem = new KeyValues("item");
	if (text)
		pItem->SetString("text", text);
	return pItem;
}

// Remembers what it was told and checks that the items were still whole when it was.
class CRecordingCleanup : public IClipboardCleanup
{
public:
	void ReleaseClipboardData(CUtlVector<KeyValues*>& items) override
	{
		std::string texts;
		for (int i = 0; i < items.Count(); ++i)
			texts += std::string(items[i]->GetString("text", "-")) + ";";
		m_Calls.push_back(texts);
	}
	std::vector<std::string> m_Calls;
};
} // namespace clipboard_tests

class ClipboardTest : public DataModelTest
{
protected:
	void SetUp() override
	{
		DataModelTest::SetUp();
		GetProcessClipboardText().Clear();
	}
	void TearDown() override
	{
		g_pDataModel->ClearClipboard();
		DataModelTest::TearDown();
	}
	static std::string Shared() { return GetProcessClipboardText().Get(); }
};

TEST_F(ClipboardTest, TheFirstItemsTextIsSharedAndAddingPutsItBack)
{
	using namespace clipboard_tests;
	CUtlVector<KeyValues*> items;
	items.AddToTail(Item("first"));
	items.AddToTail(Item("second"));
	g_pDataModel->SetClipboardItems(items, nullptr);
	EXPECT_TRUE(g_pDataModel->HasClipboardItems());
	EXPECT_EQ("first", Shared());

	// Text copied by someone else is replaced by the first item's when an item is added.
	GetProcessClipboardText().Set("elsewhere");
	g_pDataModel->AddClipboardItem(Item("third"));
	EXPECT_EQ("first", Shared());

	CUtlVector<KeyValues*> out;
	g_pDataModel->GetClipboardItems(out);
	ASSERT_EQ(3, out.Count());
	EXPECT_STREQ("first", out[0]->GetString("text"));
	EXPECT_STREQ("third", out[2]->GetString("text"));

	g_pDataModel->ClearClipboard();
	EXPECT_FALSE(g_pDataModel->HasClipboardItems());
	EXPECT_EQ("", Shared());
}

TEST_F(ClipboardTest, ItemsWithoutTextLeaveTheSharedTextAlone)
{
	using namespace clipboard_tests;
	for (const char* text : {static_cast<const char*>(nullptr), ""})
	{
		SCOPED_TRACE(text ? "empty text" : "no text key");
		GetProcessClipboardText().Set("kept");
		g_pDataModel->AddClipboardItem(Item(text));
		EXPECT_EQ("kept", Shared());
		g_pDataModel->AddClipboardItem(Item("later")); // the first item's text is what counts
		EXPECT_EQ("kept", Shared());
		g_pDataModel->ClearClipboard();
	}
	// Setting items empties the shared text first, and an item without text puts nothing there.
	GetProcessClipboardText().Set("old");
	CUtlVector<KeyValues*> items;
	items.AddToTail(Item(""));
	g_pDataModel->SetClipboardItems(items, nullptr);
	EXPECT_EQ("", Shared());
	EXPECT_TRUE(g_pDataModel->HasClipboardItems());
}

TEST_F(ClipboardTest, PastingSharedTextGivesOneTreeOfAtMost8191Bytes)
{
	std::string text(10000, 'x');
	for (size_t i = 0; i < text.size(); ++i)
		text[i] = static_cast<char>('a' + i % 26);
	GetProcessClipboardText().Set(text.c_str());
	EXPECT_FALSE(g_pDataModel->HasClipboardItems()); // only the in-process items count

	CUtlVector<KeyValues*> out;
	g_pDataModel->GetClipboardItems(out);
	ASSERT_EQ(1, out.Count());
	EXPECT_STREQ("ClipBoard", out[0]->GetName());
	EXPECT_EQ(text.substr(0, 8191), out[0]->GetString("text"));
	delete out[0]; // the pasted tree is the caller's
	EXPECT_FALSE(g_pDataModel->HasClipboardItems());

	GetProcessClipboardText().Clear();
	out.RemoveAll();
	g_pDataModel->GetClipboardItems(out);
	EXPECT_EQ(0, out.Count());
}

TEST_F(ClipboardTest, TheCleanupObjectIsToldOfTheItemsBeforeTheyGo)
{
	using namespace clipboard_tests;
	CRecordingCleanup first, second;
	CUtlVector<KeyValues*> items;
	items.AddToTail(Item("a"));
	items.AddToTail(Item("b"));
	g_pDataModel->SetClipboardItems(items, &first);
	CUtlVector<KeyValues*> none;
	g_pDataModel->SetClipboardItems(none, &second); // an empty list: both clipboards empty, the new object kept
	EXPECT_EQ((std::vector<std::string>{"a;b;"}), first.m_Calls);
	EXPECT_FALSE(g_pDataModel->HasClipboardItems());
	EXPECT_EQ("", Shared());
	g_pDataModel->ClearClipboard();
	EXPECT_EQ((std::vector<std::string>{""}), second.m_Calls);
	g_pDataModel->ClearClipboard(); // forgotten after it was told
	EXPECT_EQ(1u, second.m_Calls.size());

	// The model's end tells the object too, and leaves the shared text.
	CRecordingCleanup last;
	items.RemoveAll();
	items.AddToTail(Item("z"));
	g_pDataModel->SetClipboardItems(items, &last);
	m_pModel.reset();
	g_pDataModel = m_pPrevious; // the tear-down finds the model it put aside
	EXPECT_EQ((std::vector<std::string>{"z;"}), last.m_Calls);
	EXPECT_EQ("z", Shared());
}

// A list got from the clipboard and given back (with a tree added) keeps the trees the clipboard owns: only the
// trees really replaced are discarded and shown to the cleanup object. A tree listed twice, or added while held, is
// held once (deleting it once).
TEST_F(ClipboardTest, TreesTheClipboardHoldsAlreadyAreKeptNotDeleted)
{
	using namespace clipboard_tests;
	CRecordingCleanup cleanup;
	CUtlVector<KeyValues*> items;
	items.AddToTail(Item("kept"));
	items.AddToTail(Item("dropped"));
	g_pDataModel->SetClipboardItems(items, &cleanup);

	CUtlVector<KeyValues*> again;
	g_pDataModel->GetClipboardItems(again);
	again.Remove(1);
	again.AddToTail(Item("new"));
	again.AddToTail(again[1]); // the new tree twice
	g_pDataModel->SetClipboardItems(again, nullptr);
	// Told of the tree that goes and no other: the kept one is still the clipboard's.
	ASSERT_EQ((std::vector<std::string>{"dropped;"}), cleanup.m_Calls);

	CUtlVector<KeyValues*> out;
	g_pDataModel->GetClipboardItems(out);
	ASSERT_EQ(2, out.Count());
	EXPECT_STREQ("kept", out[0]->GetString("text"));
	EXPECT_STREQ("new", out[1]->GetString("text"));
	EXPECT_EQ("kept", Shared());

	g_pDataModel->AddClipboardItem(out[1]);
	CUtlVector<KeyValues*> afterAdd;
	g_pDataModel->GetClipboardItems(afterAdd);
	EXPECT_EQ(2, afterAdd.Count());
}
