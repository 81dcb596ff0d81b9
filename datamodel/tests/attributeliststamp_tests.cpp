// The attribute-list stamp: it moves with every change of an element's attribute list (undo and redo included) and
// with nothing else, and no stamp comes back once the element it was taken from is gone.
#include "dmtestfixture.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
class AttributeListStampTest : public DataModelTest
{
protected:
	void SetUp() override
	{
		DataModelTest::SetUp();
		// In a file: undo records changes of elements that belong to one.
		m_File = g_pDataModel->FindOrCreateFileId("stamp.dmx");
		m_hElement = g_pDataModel->CreateElement("DmElement", "e", m_File);
		g_pDataModel->SetFileRoot(m_File, m_hElement);
		m_pElement = g_pDataModel->GetElement(m_hElement);
		ASSERT_NE(m_pElement, nullptr);
		m_pElement->SetValue("alpha", 1);
		m_pElement->SetValue("beta", 2);
	}
	void TearDown() override
	{
		g_pDataModel->SetUndoEnabled(false);
		DataModelTest::TearDown();
	}
	static void Undoable(const std::function<void()>& change)
	{
		g_pDataModel->PushUndo("change", "change");
		change();
		g_pDataModel->PopUndo();
	}

	DmFileHandle_t m_File = DMFILEID_INVALID;
	DmElementHandle_t m_hElement = DMELEMENT_HANDLE_INVALID;
	CDmElement* m_pElement = nullptr;
	int m_External = 0;
};
} // namespace

TEST_F(AttributeListStampTest, EveryListChangeMovesTheStampAndNothingElseDoes)
{
	g_pDataModel->SetUndoEnabled(true);
	CDmElement* e = m_pElement;
	// Applied in order on one element.
	const struct
	{
		const char* m_pWhat;
		std::function<void()> m_Change;
		bool m_bMoves;
	} steps[] = {
		{"create", [&] { Undoable([&] { e->CreateAttribute("gamma", AT_INT); }); }, true},
		{"undo of create", [&] { g_pDataModel->Undo(); }, true},
		{"redo of create", [&] { g_pDataModel->Redo(); }, true},
		{"set of a new name", [&] { Undoable([&] { e->SetValue("delta", 4); }); }, true},
		{"remove", [&] { Undoable([&] { e->RemoveAttribute("delta"); }); }, true},
		{"undo of remove", [&] { g_pDataModel->Undo(); }, true},
		{"redo of remove", [&] { g_pDataModel->Redo(); }, true},
		{"rename", [&] { Undoable([&] { e->RenameAttribute("gamma", "epsilon"); }); }, true},
		{"undo of rename", [&] { g_pDataModel->Undo(); }, true},
		{"redo of rename", [&] { g_pDataModel->Redo(); }, true},
		{"rename of letter case only", [&] { Undoable([&] { e->RenameAttribute("alpha", "ALPHA"); }); }, true},
		{"undo of the case rename", [&] { g_pDataModel->Undo(); }, true},
		{"rename through the attribute", [&] { Undoable([&] { e->FindAttribute("beta")->SetName("Beta"); }); }, true},
		{"external attribute", [&] { e->AddExternalAttribute("member", AT_INT, &m_External); }, true},
		{"value of an existing attribute", [&] { Undoable([&] { e->SetValue("alpha", 10); }); }, false},
		{"undo of the value", [&] { g_pDataModel->Undo(); }, false},
		{"type changed in place", [&] { e->FindAttribute("alpha")->ChangeType(AT_FLOAT); }, false},
		{"rename refused (the name is taken)", [&] { e->RenameAttribute("alpha", "Beta"); }, false},
		{"rename to the same name", [&] { e->RenameAttribute("alpha", "alpha"); }, false},
		{"remove of a missing name", [&] { e->RemoveAttribute("nothing"); }, false},
		{"element name", [&] { Undoable([&] { e->SetName("renamed"); }); }, false},
	};
	for (const auto& step : steps)
	{
		const uint64 before = e->GetAttributeListStamp();
		step.m_Change();
		const uint64 after = e->GetAttributeListStamp();
		if (step.m_bMoves)
			EXPECT_NE(before, after) << step.m_pWhat;
		else
			EXPECT_EQ(before, after) << step.m_pWhat;
	}
	EXPECT_NE(e->FindAttribute("epsilon"), nullptr);
	EXPECT_EQ(e->FindAttribute("delta"), nullptr);
	EXPECT_NE(e->FindAttribute("Beta"), nullptr);
	EXPECT_EQ(e->GetValue<float>("alpha"), 1.0f);
}

TEST_F(AttributeListStampTest, AWholeTurnOfTheChangeCountStillMovesTheStamp)
{
	// Every count of changes from 1 to 3 turns of the small counter: none gives the first stamp back.
	const uint64 first = m_pElement->GetAttributeListStamp();
	for (int i = 0; i < 3 * 128; ++i)
	{
		const std::string name = "k" + std::to_string(i);
		if (i % 2 == 0)
			m_pElement->SetValue(name.c_str(), i);
		else
			m_pElement->RemoveAttribute(("k" + std::to_string(i - 1)).c_str());
		EXPECT_NE(m_pElement->GetAttributeListStamp(), first) << (i + 1) << " changes";
	}
}

TEST_F(AttributeListStampTest, RemovalsOneByOneOverWholeTurnsOfTheChangeCountGiveNoStampBack)
{
	// Only removals after the stamp, from the oldest and from the newest attribute, so that the removals themselves
	// turn the small counter (twice): no stamp taken on the way equals one taken before.
	g_pDataModel->SetUndoEnabled(false);
	for (const bool bOldestFirst : {true, false})
	{
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "removals");
		CDmElement* pElement = g_pDataModel->GetElement(h);
		ASSERT_NE(pElement, nullptr);
		std::vector<CDmAttribute*> attributes;
		for (int i = 0; i < 300; ++i)
			attributes.push_back(pElement->SetValue(("r" + std::to_string(i)).c_str(), i));
		std::vector<uint64> stamps = {pElement->GetAttributeListStamp()};
		for (int i = 0; i < 300; ++i)
		{
			pElement->RemoveAttributeByPtr(attributes[static_cast<size_t>(bOldestFirst ? i : 299 - i)]);
			const uint64 stamp = pElement->GetAttributeListStamp();
			for (const uint64 earlier : stamps)
				ASSERT_NE(stamp, earlier) << (i + 1) << " removals, oldest first " << bOldestFirst;
			stamps.push_back(stamp);
		}
		EXPECT_EQ(pElement->AttributeCount(), 1); // the name
		g_pDataModel->DestroyElement(h);
	}
}

TEST_F(AttributeListStampTest, NoStampOfADestroyedElementComesBack)
{
	// The same changes on a successor that may take the record's place and slot: its stamps are new ones.
	const uint64 old = m_pElement->GetAttributeListStamp();
	g_pDataModel->DestroyElement(m_hElement);
	const DmElementHandle_t successor = g_pDataModel->CreateElement("DmElement", "e");
	CDmElement* next = g_pDataModel->GetElement(successor);
	ASSERT_NE(next, nullptr);
	next->SetValue("alpha", 1);
	EXPECT_NE(next->GetAttributeListStamp(), old);
	next->SetValue("beta", 2);
	EXPECT_NE(next->GetAttributeListStamp(), old);
}

TEST_F(AttributeListStampTest, ElementsNobodyStampedComeAndGoWithoutMovingOtherStamps)
{
	// Tables over other elements stay good while unwatched elements are made and destroyed.
	const uint64 stamp = m_pElement->GetAttributeListStamp();
	for (int i = 0; i < 300; ++i)
	{
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "scratch");
		g_pDataModel->GetElement(h)->SetValue("x", i);
		g_pDataModel->DestroyElement(h);
	}
	EXPECT_EQ(m_pElement->GetAttributeListStamp(), stamp);
}

TEST_F(AttributeListStampTest, RemovingEveryAttributeAtOnceMovesTheStamp)
{
	// The attributes leave in one pass: each still counts as a change of the list, and the name goes with them.
	const uint64 before = m_pElement->GetAttributeListStamp();
	m_pElement->RemoveAllAttributes();
	EXPECT_EQ(m_pElement->FirstAttribute(), nullptr);
	EXPECT_STREQ(m_pElement->GetName(), "");
	EXPECT_NE(m_pElement->GetAttributeListStamp(), before);
}

TEST_F(AttributeListStampTest, RemovingWholeTurnsOfTheChangeCountAtOnceStillMovesTheStamp)
{
	// Lists whose removal turns the small counter exactly once or twice, and their neighbours: a stamp taken just
	// before never comes back.
	for (const int nAttributes : {1, 127, 128, 129, 256})
	{
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "turn");
		CDmElement* pElement = g_pDataModel->GetElement(h);
		ASSERT_NE(pElement, nullptr);
		for (int i = 1; i < nAttributes; ++i)
			pElement->SetValue(("a" + std::to_string(i)).c_str(), i);
		ASSERT_EQ(pElement->AttributeCount(), nAttributes);
		const uint64 before = pElement->GetAttributeListStamp();
		pElement->RemoveAllAttributes();
		EXPECT_EQ(pElement->FirstAttribute(), nullptr) << nAttributes;
		EXPECT_NE(pElement->GetAttributeListStamp(), before) << nAttributes << " attributes";
		g_pDataModel->DestroyElement(h);
	}
}
