// Searches by name on elements with long attribute lists give what a walk from the head gives, whatever changed the
// list after the first search: links, removals, renames, duplicate names, undo and redo, a cleared list, and an
// element destroyed and another made in its place.
#include "dmtestfixture.h"

#include "../src/dmattributenameindex.h"

#include <functional>

namespace
{
constexpr int kWideLookupCount = 100;

const CDmAttribute* WideLookupWalk(const CDmElement* pElement, const char* name)
{
	for (const CDmAttribute* p = pElement->FirstAttribute(); p; p = p->NextAttribute())
		if (std::string(p->GetName()) == name)
			return p;
	return nullptr;
}

std::vector<std::string> WideLookupNames()
{
	std::vector<std::string> names = {"name", "renamed", "extra", "missing"};
	for (int i = 0; i < kWideLookupCount + 30; ++i)
		names.push_back("w" + std::to_string(i));
	return names;
}

void ExpectWideLookupMatchesWalk(const CDmElement* pElement, const char* label)
{
	for (const std::string& name : WideLookupNames())
	{
		const CDmAttribute* pWalked = WideLookupWalk(pElement, name.c_str());
		EXPECT_EQ(pElement->FindAttribute(name.c_str()), pWalked) << label << ": " << name;
		EXPECT_EQ(pElement->HasAttribute(name.c_str()), pWalked != nullptr) << label << ": " << name;
		const CUtlSymbolLarge symbol = g_pDataModel->FindSymbol(name.c_str());
		if (symbol.IsValid())
		{
			EXPECT_EQ(pElement->FindAttribute(symbol), pWalked) << label << ": " << name;
		}
	}
}

DmElementHandle_t MakeWideLookupElement(int count, DmFileHandle_t file = DMFILEID_INVALID)
{
	const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "wide", file);
	CDmElement* pElement = g_pDataModel->GetElement(h);
	for (int i = 0; i < count; ++i)
		pElement->SetValue<int>(("w" + std::to_string(i)).c_str(), i);
	return h;
}

struct WideLookupCase_t
{
	const char* m_pLabel;
	std::function<void(DmElementHandle_t&)> m_Change;
};
} // namespace

TEST_F(DataModelTest, LongAttributeListSearchesMatchTheWalkAfterEveryKindOfChange)
{
	static int s_nMember = 7;
	const WideLookupCase_t cases[] = {
		{"links after the first search",
			[](DmElementHandle_t& h) {
				for (int i = kWideLookupCount; i < kWideLookupCount + 20; ++i)
					g_pDataModel->GetElement(h)->SetValue<int>(("w" + std::to_string(i)).c_str(), i);
			}},
		{"removals at the head, the middle and the tail",
			[](DmElementHandle_t& h) {
				CDmElement* p = g_pDataModel->GetElement(h);
				p->RemoveAttribute("w99");
				p->RemoveAttribute("w50");
				p->RemoveAttribute("w0");
			}},
		{"a rename, then a link of the old name",
			[](DmElementHandle_t& h) {
				CDmElement* p = g_pDataModel->GetElement(h);
				p->RenameAttribute("w10", "renamed");
				p->SetValue<float>("w10", 1.5f);
			}},
		{"a second attribute of a name already listed",
			[](DmElementHandle_t& h) { g_pDataModel->GetElement(h)->CreateAttribute("w5", AT_FLOAT); }},
		{"a member attribute",
			[](DmElementHandle_t& h) { g_pDataModel->GetElement(h)->AddExternalAttribute("extra", AT_INT, &s_nMember); }},
		{"undo and redo of a removal, a creation and a rename",
			[](DmElementHandle_t& h) {
				g_pDataModel->SetUndoEnabled(true);
				g_pDataModel->PushUndo("remove", "remove", 0);
				g_pDataModel->GetElement(h)->RemoveAttribute("w20");
				g_pDataModel->PopUndo();
				g_pDataModel->PushUndo("create", "create", 0);
				g_pDataModel->GetElement(h)->SetValue<int>("w120", 120);
				g_pDataModel->PopUndo();
				g_pDataModel->PushUndo("rename", "rename", 0);
				g_pDataModel->GetElement(h)->RenameAttribute("w30", "renamed");
				g_pDataModel->PopUndo();
				ExpectWideLookupMatchesWalk(g_pDataModel->GetElement(h), "after the three steps");
				g_pDataModel->Undo();
				ExpectWideLookupMatchesWalk(g_pDataModel->GetElement(h), "rename undone");
				g_pDataModel->Undo();
				ExpectWideLookupMatchesWalk(g_pDataModel->GetElement(h), "creation undone");
				g_pDataModel->Undo();
				ExpectWideLookupMatchesWalk(g_pDataModel->GetElement(h), "removal undone");
				g_pDataModel->Redo();
				g_pDataModel->Redo();
				g_pDataModel->SetUndoEnabled(false);
			}},
		{"every attribute removed, then a few made",
			[](DmElementHandle_t& h) {
				CDmElement* p = g_pDataModel->GetElement(h);
				p->RemoveAllAttributes();
				for (int i = 60; i < 100; ++i)
					p->SetValue<int>(("w" + std::to_string(i)).c_str(), -i);
			}},
		{"the element destroyed and others made in its place",
			[](DmElementHandle_t& h) {
				g_pDataModel->DestroyElement(h);
				for (int k = 0; k < 4; ++k)
				{
					h = g_pDataModel->CreateElement("DmElement", "other", DMFILEID_INVALID);
					CDmElement* p = g_pDataModel->GetElement(h);
					for (int i = 0; i < 40; ++i)
						p->SetValue<int>(("w" + std::to_string(i * 3 + k)).c_str(), i);
					ExpectWideLookupMatchesWalk(p, "a later element");
				}
			}},
	};
	for (const WideLookupCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pLabel);
		DmElementHandle_t h = MakeWideLookupElement(kWideLookupCount);
		// The first searches go past the head's entries, so any look-up they keep is in place before the change.
		ExpectWideLookupMatchesWalk(g_pDataModel->GetElement(h), "before");
		c.m_Change(h);
		ASSERT_NE(g_pDataModel->GetElement(h), nullptr);
		ExpectWideLookupMatchesWalk(g_pDataModel->GetElement(h), "after");
		g_pDataModel->DestroyElement(h);
	}
}

TEST_F(DataModelTest, LongAttributeListReadsBackEveryValueByName)
{
	// Values set through the name, read back through the name, on lists of lengths around the head's walk.
	for (int count : {1, 31, 32, 33, 64, 500})
	{
		const DmElementHandle_t h = MakeWideLookupElement(count);
		CDmElement* p = g_pDataModel->GetElement(h);
		for (int i = 0; i < count; ++i)
			p->SetValue<int>(("w" + std::to_string(i)).c_str(), i * 2 + 1);
		EXPECT_EQ(p->AttributeCount(), count + 1);
		for (int i = 0; i < count; ++i)
			EXPECT_EQ(p->GetValue<int>(("w" + std::to_string(i)).c_str()), i * 2 + 1) << count << " " << i;
		EXPECT_FALSE(p->HasAttribute(("w" + std::to_string(count)).c_str()));
		g_pDataModel->DestroyElement(h);
	}
}

TEST_F(DataModelTest, LongAttributeListSearchesMatchTheWalkWhileEveryAttributeIsRemoved)
{
	// Each order takes every attribute out by name, one at a time, and checks each search against the walk on the
	// way: newest first (always the head), oldest first (always the tail) and from the middle outwards.
	struct Order_t
	{
		const char* m_pLabel;
		std::function<int(int)> m_Index;
	};
	const Order_t orders[] = {
		{"newest first", [](int i) { return kWideLookupCount - 1 - i; }},
		{"oldest first", [](int i) { return i; }},
		{"from the middle outwards",
			[](int i) { return i % 2 ? kWideLookupCount / 2 - 1 - i / 2 : kWideLookupCount / 2 + i / 2; }},
	};
	for (const Order_t& order : orders)
	{
		SCOPED_TRACE(order.m_pLabel);
		const DmElementHandle_t h = MakeWideLookupElement(kWideLookupCount);
		CDmElement* p = g_pDataModel->GetElement(h);
		ExpectWideLookupMatchesWalk(p, "before");
		for (int i = 0; i < kWideLookupCount; ++i)
		{
			const std::string name = "w" + std::to_string(order.m_Index(i));
			ASSERT_TRUE(p->HasAttribute(name.c_str())) << name;
			p->RemoveAttribute(name.c_str());
			EXPECT_FALSE(p->HasAttribute(name.c_str())) << name;
			if (i % 9 == 0)
				ExpectWideLookupMatchesWalk(p, name.c_str());
		}
		EXPECT_EQ(p->AttributeCount(), 1);
		ExpectWideLookupMatchesWalk(p, "after");
		g_pDataModel->DestroyElement(h);
	}
}

TEST_F(DataModelTest, LongAttributeListRemovalOfANameListedTwiceFindsTheOtherOne)
{
	// A second attribute of a name is linked nearer the head; removing either leaves the other found, wherever in
	// the list the two lie.
	for (const bool bRemoveNearer : {true, false})
	{
		SCOPED_TRACE(bRemoveNearer ? "the nearer removed" : "the farther removed");
		const DmElementHandle_t h = MakeWideLookupElement(kWideLookupCount);
		CDmElement* p = g_pDataModel->GetElement(h);
		CDmAttribute* pFarther = p->FindAttribute("w3");
		ASSERT_NE(pFarther, nullptr);
		for (int i = kWideLookupCount; i < kWideLookupCount + 40; ++i)
			p->SetValue<int>(("w" + std::to_string(i)).c_str(), i);
		CDmAttribute* pNearer = p->CreateAttribute("w3", AT_FLOAT);
		ASSERT_NE(pNearer, nullptr);
		// The nearer one moves past the head's walk.
		for (int i = kWideLookupCount + 40; i < kWideLookupCount + 80; ++i)
			p->SetValue<int>(("x" + std::to_string(i)).c_str(), i);
		EXPECT_EQ(p->FindAttribute("w3"), pNearer);
		p->RemoveAttributeByPtr(bRemoveNearer ? pNearer : pFarther);
		EXPECT_EQ(p->FindAttribute("w3"), bRemoveNearer ? pFarther : pNearer);
		ExpectWideLookupMatchesWalk(p, "after");
		p->RemoveAttribute("w3");
		EXPECT_FALSE(p->HasAttribute("w3"));
		g_pDataModel->DestroyElement(h);
	}
}

TEST_F(DataModelTest, LongAttributeListKeepsItsNameLookUpThroughRemovals)
{
	// Removing one attribute changes one entry of the look-up: it is kept, not thrown away to be built again from the
	// whole list by the next search (which would make removing every attribute cost the square of their number).
	const int before = DmAttributeIndexCount();
	// In a file, so that the removal under undo makes a record.
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/test/wide.dmx");
	const DmElementHandle_t h = MakeWideLookupElement(kWideLookupCount, file);
	CDmElement* p = g_pDataModel->GetElement(h);
	ASSERT_NE(p->FindAttribute("w0"), nullptr);
	ASSERT_EQ(DmAttributeIndexCount(), before + 1);
	p->RemoveAttribute("w0");
	EXPECT_EQ(DmAttributeIndexCount(), before + 1);
	p->RemoveAttributeByPtr(p->FindAttribute("w1"));
	EXPECT_EQ(DmAttributeIndexCount(), before + 1);
	// An undoable removal takes the attribute out of the list through its undo record.
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("remove", "remove", 0);
	p->RemoveAttribute("w2");
	g_pDataModel->PopUndo();
	EXPECT_EQ(DmAttributeIndexCount(), before + 1);
	EXPECT_FALSE(p->HasAttribute("w2"));
	ASSERT_TRUE(g_pDataModel->CanUndo());
	g_pDataModel->Undo();
	EXPECT_TRUE(p->HasAttribute("w2"));
	EXPECT_EQ(DmAttributeIndexCount(), before + 1);
	g_pDataModel->SetUndoEnabled(false);
	g_pDataModel->ClearUndo();
	ExpectWideLookupMatchesWalk(p, "after");
	g_pDataModel->DestroyElement(h);
	g_pDataModel->RemoveFileId(file);
	EXPECT_EQ(DmAttributeIndexCount(), before);
}

TEST_F(DataModelTest, LongAttributeListKeepsItsNameLookUpThroughRenames)
{
	// A rename moves one entry of the look-up: it is kept, not thrown away to be built again from the whole list by
	// the next search (which would make renaming every attribute cost the square of their number). The searches give
	// the walk's answers throughout, a name listed twice included.
	const int before = DmAttributeIndexCount();
	const DmElementHandle_t h = MakeWideLookupElement(kWideLookupCount);
	CDmElement* p = g_pDataModel->GetElement(h);
	ASSERT_NE(p->FindAttribute("w0"), nullptr);
	ASSERT_EQ(DmAttributeIndexCount(), before + 1);
	CDmAttribute* pFarther = p->FindAttribute("w3");
	CDmAttribute* pNearer = p->CreateAttribute("w3", AT_FLOAT);
	ASSERT_NE(pNearer, nullptr);
	for (int i = kWideLookupCount; i < kWideLookupCount + 40; ++i)
		p->SetValue<int>(("x" + std::to_string(i)).c_str(), i);
	struct RenameCase_t
	{
		const char* m_pFrom;
		const char* m_pTo;
	};
	const RenameCase_t renames[] = {
		{"w0", "renamed"},     // the tail
		{"w99", "extra"},      // near the head
		{"w50", "w50"},        // to its own name: no change
		{"w3", "missing"},     // the nearer of a name listed twice: the farther is found now
		{"missing", "w3"},     // back onto the name the farther holds: refused
		{"renamed", "w0"},     // back to a name nothing holds any more
	};
	for (const RenameCase_t& r : renames)
	{
		SCOPED_TRACE(std::string(r.m_pFrom) + " -> " + r.m_pTo);
		p->RenameAttribute(r.m_pFrom, r.m_pTo);
		EXPECT_EQ(DmAttributeIndexCount(), before + 1);
		ExpectWideLookupMatchesWalk(p, "after the rename");
	}
	EXPECT_EQ(p->FindAttribute("w3"), pFarther);
	EXPECT_EQ(p->FindAttribute("missing"), pNearer);
	EXPECT_EQ(p->FindAttribute("w0")->GetValue<int>(), 0);
	// The farther one renamed onto the name of the nearer is refused: nothing changes.
	EXPECT_FALSE(pFarther->SetName("missing"));
	EXPECT_EQ(p->FindAttribute("missing"), pNearer);
	ExpectWideLookupMatchesWalk(p, "after the refused rename");
	EXPECT_EQ(DmAttributeIndexCount(), before + 1);
	g_pDataModel->DestroyElement(h);
	EXPECT_EQ(DmAttributeIndexCount(), before);
}
