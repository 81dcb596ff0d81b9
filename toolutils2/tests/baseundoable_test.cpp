// Plain undoable data blocks: the defaults every block shares, and snapshots that destroy themselves.
#include <toolutils2/baseundoable.h>
#include <toolutils2/undohistory.h>

#include <gtest/gtest.h>

namespace
{
int g_nBaseUndoableAlive = 0;

// A block holding one value; the only thing it must supply is copying that value.
class CValueBlock final : public CBaseUndoable
{
public:
	explicit CValueBlock(int value) : m_nValue(value) { ++g_nBaseUndoableAlive; }
	~CValueBlock() override { --g_nBaseUndoableAlive; }
	IUndoable* CreateUndoCopy() override { return new CValueBlock(m_nValue); }
	void RestoreFromUndoCopy(IUndoable* copy) override { m_nValue = static_cast<CValueBlock*>(copy)->m_nValue; }
	int m_nValue;
};
} // namespace

TEST(BaseUndoable, DefaultsLetTheHistoryRecordAPlainBlock)
{
	CValueBlock block(4);
	EXPECT_TRUE(block.CanRecordUndo());
	EXPECT_EQ(block.GetUndoParent(), nullptr);
	EXPECT_EQ(block.GetUndoIndex(), -1);
	block.AttachToUndoParent(&block);
	EXPECT_EQ(block.GetUndoParent(), nullptr) << "a plain block has no parent to re-enter";
}

TEST(BaseUndoable, SnapshotsAreDestroyedByTheirOwnDestroyCall)
{
	g_nBaseUndoableAlive = 0;
	{
		CValueBlock block(7);
		IUndoable* snapshot = block.CreateUndoCopy();
		block.m_nValue = 9;
		block.RestoreFromUndoCopy(snapshot);
		EXPECT_EQ(block.m_nValue, 7);
		EXPECT_EQ(g_nBaseUndoableAlive, 2);
		snapshot->DestroyUndoable(false);
		EXPECT_EQ(g_nBaseUndoableAlive, 1);

		// Recorded by a history, the snapshot is released with the history.
		{
			CUndoHistory history(0, 10);
			history.BeginGroup("edit");
			history.RecordModified(&block);
		}
		EXPECT_EQ(g_nBaseUndoableAlive, 1);
	}
	EXPECT_EQ(g_nBaseUndoableAlive, 0);
}

namespace
{
// A block under another block, as a grid's layer sits in the grid's layer list.
class CChildValueBlock final : public CBaseUndoable
{
public:
	CChildValueBlock(int value, IUndoable* parent) : m_nValue(value), m_pParent(parent) { ++g_nBaseUndoableAlive; }
	~CChildValueBlock() override { --g_nBaseUndoableAlive; }
	IUndoable* CreateUndoCopy() override { return new CValueBlock(m_nValue); }
	void RestoreFromUndoCopy(IUndoable* copy) override { m_nValue = static_cast<CValueBlock*>(copy)->m_nValue; }
	IUndoable* GetUndoParent() override { return m_pParent; }
	int m_nValue;
	IUndoable* m_pParent;
};
} // namespace

// A block destroyed while a step still names it (as the changed block or as its parent) is dropped from the step:
// letting the step go later touches neither the freed block nor leaves the snapshot behind.
TEST(BaseUndoable, ABlockDestroyedWhileAStepNamesItIsDroppedFromTheStep)
{
	struct Case_t
	{
		const char* m_pszName;
		bool m_bDestroyParent; // else the changed block itself
	};
	const Case_t cases[] = {{"parent destroyed", true}, {"changed block destroyed", false}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		g_nBaseUndoableAlive = 0;
		auto* parent = new CValueBlock(1);
		auto* child = new CChildValueBlock(2, parent);
		auto* history = new CUndoHistory(0, 10);
		history->BeginGroup("edit");
		history->RecordModified(child);
		ASSERT_EQ(history->GetGroupCount(), 1);
		ASSERT_EQ(history->GetGroup(0)->GetRecordCount(), 1);
		ASSERT_EQ(history->GetGroup(0)->GetRecord(0).m_pParent, parent);
		EXPECT_EQ(g_nBaseUndoableAlive, 3) << "parent, child and the child's snapshot";

		bool dropped = false;
		if (c.m_bDestroyParent)
		{
			delete parent;
			const CUndoRecord& record = history->GetGroup(0)->GetRecord(0);
			dropped = record.m_pParent == nullptr && record.m_pObject == child && record.m_pCopy != nullptr;
			EXPECT_TRUE(dropped) << "the step still names the freed parent";
			EXPECT_EQ(g_nBaseUndoableAlive, 2);
		}
		else
		{
			delete child;
			const CUndoRecord& record = history->GetGroup(0)->GetRecord(0);
			dropped = record.m_pObject == nullptr && record.m_pCopy == nullptr && record.m_pParent == nullptr;
			EXPECT_TRUE(dropped) << "the step still names the freed block";
			EXPECT_EQ(g_nBaseUndoableAlive, 1) << "the snapshot goes with the block it was taken of";
		}
		if (!dropped)
		{
			// Letting the step go would touch the freed block: the history is left alone.
			continue;
		}
		delete history;
		if (c.m_bDestroyParent)
			delete child;
		else
			delete parent;
		EXPECT_EQ(g_nBaseUndoableAlive, 0);
	}
}
