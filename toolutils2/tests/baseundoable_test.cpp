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
