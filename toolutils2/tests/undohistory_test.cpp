// The undo history: recording rules per group, references held and dropped, group trimming, the redo side, listeners.
#include <toolutils2/undohistory.h>
#include <toolutils2/undoable.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{
// An object that counts references and records what the history does with it.
class CProbe final : public IUndoable
{
public:
	// Tests create originals on the stack with isCopy left false. Only CreateUndoCopy passes true,
	// and that flag later decides whether the object deletes itself.
	explicit CProbe(std::vector<std::string>* journal, const char* name, bool isCopy = false)
		: m_pJournal(journal), m_Name(name), m_bCopy(isCopy)
	{
	}
	IUndoable* CreateUndoCopy() override
	{
		m_pJournal->push_back(m_Name + " copied");
		// The copy shares the journal and gets a trailing apostrophe, so entries for "a" and "a'"
		// can be told apart. m_pLastCopy doesn't own the copy and may be read only while a record
		// still holds it.
		m_pLastCopy = new CProbe(m_pJournal, (m_Name + "'").c_str(), true);
		return m_pLastCopy;
	}
	void RestoreFromUndoCopy(IUndoable*) override {}
	void DestroyUndoable(bool removed) override
	{
		// The flag picks the wording: an original let go with its removal record is logged as "a
		// destroyed", a copy given up by a change record as "a' copy destroyed".
		m_pJournal->push_back(m_Name + (removed ? " destroyed" : " copy destroyed"));
		// An object that takes another down with it, as a node does its children.
		if (CProbe* inner = m_pDestroysWith)
		{
			// Marked before the histories are told, so a reference released during that call would
			// already be logged as a touch after destruction.
			inner->m_bGone = true;
			CUndoHistory::ForgetDestroyedObject(inner);
		}
		// Copies come from new and must free themselves. Originals live on the test's stack and
		// must not be deleted. This has to stay the last step, since no member may be used after
		// it.
		if (m_bCopy)
			delete this;
	}
	void AddUndoRef() override { ++m_nRefs; }
	void ReleaseUndoRef() override
	{
		// A real object would be freed memory by now. The probe still exists, so it can log the
		// call, and the tests compare the whole journal to prove that no such entry appears.
		if (m_bGone)
			m_pJournal->push_back(m_Name + " touched after destruction");
		--m_nRefs;
	}
	void SetHeldByHistory(bool held) override { m_bHeld = held; }
	void OnUndoRestored() override {}
	bool CanRecordUndo() override { return m_bCanRecord; }
	IUndoable* GetUndoParent() override { return m_pParent; }
	void AttachToUndoParent(IUndoable*) override {}
	int32 GetUndoIndex() override { return -1; }
	void MarkUndoableModified() override { ++m_nModified; }

	std::vector<std::string>* m_pJournal;
	std::string m_Name;
	bool m_bCopy;
	int m_nRefs = 0;
	int m_nModified = 0;
	bool m_bHeld = false;
	bool m_bCanRecord = true;
	IUndoable* m_pParent = nullptr;
	CProbe* m_pLastCopy = nullptr;
	CProbe* m_pDestroysWith = nullptr;
	bool m_bGone = false;
};

// Keeps the codes in the order they arrive, duplicates included, so tests can check how often a
// listener was called as well as with what.
class CCodes : public IUndoListener
{
public:
	void OnUndoEvent(int code) override { m_Codes.push_back(code); }
	std::vector<int> m_Codes;
};
} // namespace

TEST(UndoHistory, DepthIsClampedAndALockedHistoryNeverRecords)
{
	// The depth is held between 1 and 10000: 0 is raised to 1, 20000 is cut to 10000, and values
	// in between are kept.
	const struct
	{
		int m_nAsked;
		int m_nKept;
	} cases[] = {{0, 1}, {1, 1}, {3, 3}, {20000, 10000}};
	for (const auto& c : cases)
	{
		CUndoHistory history(0, c.m_nAsked);
		EXPECT_EQ(history.GetDepth(), c.m_nKept) << c.m_nAsked;
	}
	std::vector<std::string> journal;
	CProbe object(&journal, "a");
	// The 2 passed here in place of 0 makes a history that never records. AddUndoElement then
	// returns 0, and no group is opened and no reference taken.
	CUndoHistory locked(2, 50);
	EXPECT_FALSE(locked.IsRecording());
	EXPECT_EQ(locked.AddUndoElement(&object), 0);
	locked.RecordModified(&object);
	EXPECT_EQ(locked.GetGroupCount(), 0);
	EXPECT_EQ(object.m_nRefs, 0);
}

TEST(UndoHistory, OneModifiedAndOneRemovalRecordPerObjectAndGroup)
{
	std::vector<std::string> journal;
	CProbe parent(&journal, "parent");
	CProbe object(&journal, "a");
	// The parent is set so that the test can also see the references that records take on an
	// object's parent.
	object.m_pParent = &parent;
	{
		// The inner scope ends the history's life before the final checks, while both probes still
		// exist to receive their releases.
		CUndoHistory history(0, 10);
		history.RecordModified(&object);
		history.RecordModified(&object);
		ASSERT_EQ(history.GetGroupCount(), 1) << "the first record opens a group";
		EXPECT_EQ(history.GetGroup(0)->GetRecordCount(), 1);
		EXPECT_EQ(journal, std::vector<std::string>({"a copied"})) << "the state from before the first change";
		EXPECT_EQ(object.m_nRefs, 1);
		EXPECT_EQ(parent.m_nRefs, 1);
		EXPECT_TRUE(object.m_pLastCopy->m_bHeld);

		// The return value tells three cases apart: 1 for a removal newly recorded, 2 for one the
		// group already had, 0 for nothing recorded.
		EXPECT_EQ(history.AddUndoElement(&object), 1);
		EXPECT_EQ(history.AddUndoElement(&object), 2) << "already kept in this group";
		EXPECT_EQ(history.GetGroup(0)->GetRecordCount(), 2);
		EXPECT_TRUE(object.m_bHeld);

		history.RecordCreated(&object);
		history.RecordCreated(&object);
		EXPECT_EQ(history.GetGroup(0)->GetRecordCount(), 4) << "creations record on every call";
		// One reference per record: one change, one removal and two creations make 4. The repeated
		// change and the repeated removal added none.
		EXPECT_EQ(object.m_nRefs, 4);

		ASSERT_TRUE(history.BeginGroup("next"));
		history.RecordModified(&object);
		EXPECT_EQ(history.GetGroup(1)->GetRecordCount(), 1) << "a new group records the object again";
	}
	// Discarding released every reference and destroyed the copies and the removed object.
	EXPECT_EQ(object.m_nRefs, 0);
	EXPECT_EQ(parent.m_nRefs, 0);
	EXPECT_NE(std::find(journal.begin(), journal.end(), "a destroyed"), journal.end());
	// Two copies, because the change was recorded once in each of the two groups.
	EXPECT_EQ(std::count(journal.begin(), journal.end(), "a' copy destroyed"), 2);
}

TEST(UndoHistory, AnObjectThatRefusesIsSkipped)
{
	std::vector<std::string> journal;
	CProbe object(&journal, "a");
	object.m_bCanRecord = false;
	CUndoHistory history(0, 10);
	// A refusal looks to the caller like a history that doesn't record: 0 is returned, and the
	// object is neither referenced nor marked as modified.
	EXPECT_EQ(history.AddUndoElement(&object), 0);
	EXPECT_EQ(object.m_nRefs, 0);
	EXPECT_EQ(object.m_nModified, 0);
}

TEST(UndoHistory, GroupsAreTrimmedToTheDepthOldestFirst)
{
	CUndoHistory history(0, 3);
	for (const char* name : {"one", "two", "three", "four"})
		history.BeginGroup(name);
	// The fourth group pushed out "one" and the rest moved down, so index 0 is always the oldest
	// group and a group's index is not stable. The ids rise from older to newer.
	ASSERT_EQ(history.GetGroupCount(), 3);
	EXPECT_STREQ(history.GetGroup(0)->GetDescription(), "two");
	EXPECT_STREQ(history.GetGroup(2)->GetDescription(), "four");
	EXPECT_LT(history.GetGroup(0)->GetId(), history.GetGroup(1)->GetId());

	const std::string longName(200, 'x');
	history.BeginGroup(longName.c_str());
	// Descriptions are cut to 127 characters. The new group is again at index 2, because adding it
	// trimmed "two".
	EXPECT_EQ(std::string(history.GetGroup(2)->GetDescription()), std::string(127, 'x'));
}

TEST(UndoHistory, AnUndoGroupDiscardsTheRedoSideOnly)
{
	std::vector<std::string> journal;
	CProbe object(&journal, "a");
	CUndoHistory undo(0, 10);
	CUndoHistory redo(0, 10);
	// The two histories are linked in both directions, and the first argument says which side is
	// the undo side. That is what makes BeginGroup behave differently on each below.
	undo.SetOpposite(true, &redo);
	redo.SetOpposite(false, &undo);
	// Opens a group of its own, so the redo side has two groups after the explicit BeginGroup.
	redo.RecordCreated(&object);
	EXPECT_EQ(object.m_nRefs, 1);
	redo.BeginGroup("redo step");
	EXPECT_EQ(undo.GetGroupCount(), 0);
	EXPECT_EQ(redo.GetGroupCount(), 2) << "a redo-side group leaves the undo side alone";
	undo.BeginGroup("edit");
	EXPECT_EQ(redo.GetGroupCount(), 0);
	EXPECT_EQ(object.m_nRefs, 0) << "the redo records dropped their references";
}

TEST(UndoHistory, DisablingDiscardsAndNotifiesBothSides)
{
	std::vector<std::string> journal;
	CProbe object(&journal, "a");
	CUndoHistory undo(0, 10);
	CUndoHistory redo(0, 10);
	undo.SetOpposite(true, &redo);
	redo.SetOpposite(false, &undo);
	CCodes own, opposite, never;
	undo.AddListener(&own);
	redo.AddListener(&opposite);
	// Removing a listener that was never added must do nothing and leave the registered one in
	// place.
	undo.RemoveListener(&never);
	undo.RecordModified(&object);
	EXPECT_EQ(own.m_Codes, std::vector<int>({2})) << "the group opened for the record";
	undo.SetEnabled(false);
	EXPECT_EQ(undo.GetGroupCount(), 0);
	EXPECT_EQ(object.m_nRefs, 0);
	EXPECT_EQ(own.m_Codes, std::vector<int>({2, 2}));
	// Nothing was called on the redo history itself, yet its listener heard both the new group and
	// the disabling.
	EXPECT_EQ(opposite.m_Codes, std::vector<int>({2, 2}));
	undo.RecordModified(&object);
	EXPECT_EQ(undo.GetGroupCount(), 0) << "nothing is recorded while disabled";
	undo.SetEnabled(true);
	undo.RecordModified(&object);
	EXPECT_EQ(undo.GetGroupCount(), 1);

	// A second registration of the same listener is kept as a second entry. The codes are cleared
	// first so that only the direct notification is counted.
	undo.AddListener(&own);
	own.m_Codes.clear();
	undo.NotifyListeners(7);
	EXPECT_EQ(own.m_Codes, std::vector<int>({7, 7})) << "added twice, heard twice";
}

// A caller pauses a history around a bulk change by setting its pause flag from 0 to 1: nothing records meanwhile,
// and recording resumes once the flag is back at 0. A history that never records shows a set flag, so it is left
// alone.
TEST(UndoHistory, APausedHistoryRecordsNothingUntilItResumes)
{
	std::vector<std::string> journal;
	CProbe object(&journal, "a");
	CUndoHistory history(0, 10);
	ASSERT_EQ(history.GetPauseFlag(), 0);
	history.SetPauseFlag(1);
	EXPECT_FALSE(history.IsRecording());
	// All three ways of recording are tried, since each has to respect the flag by itself.
	history.RecordModified(&object);
	EXPECT_EQ(history.AddUndoElement(&object), 0);
	history.RecordCreated(&object);
	EXPECT_EQ(history.GetGroupCount(), 0);
	EXPECT_EQ(object.m_nRefs, 0);
	EXPECT_EQ(object.m_nModified, 0);
	// The empty journal shows that the object wasn't even copied; the pause is checked before any
	// work on the object begins.
	EXPECT_TRUE(journal.empty());

	history.SetPauseFlag(0);
	EXPECT_TRUE(history.IsRecording());
	history.RecordModified(&object);
	ASSERT_EQ(history.GetGroupCount(), 1);
	EXPECT_EQ(history.GetGroup(0)->GetRecordCount(), 1);
	EXPECT_EQ(history.GetPauseFlag(), 0) << "building the record leaves the history unpaused";

	CUndoHistory locked(2, 50);
	// Callers that only ever change the flag from 0 to 1 and back pass over such a history, and so
	// can't switch its recording on by resetting it.
	EXPECT_NE(locked.GetPauseFlag(), 0);
}

TEST(UndoHistory, RecordsOfADestroyedObjectAreDroppedWithWhatTheyKept)
{
	std::vector<std::string> journal;
	CProbe parent(&journal, "parent");
	CProbe inner(&journal, "inner");
	inner.m_pParent = &parent;
	CProbe owner(&journal, "owner");
	owner.m_pDestroysWith = &inner;
	CProbe other(&journal, "other");
	// inner is the parent of other, so a record about a different object also refers to the one
	// that gets destroyed.
	other.m_pParent = &inner;
	{
		CUndoHistory history(0, 10);
		// The removal comes first: letting the group go destroys the owner, and the inner object with it, before the
		// group reaches the inner object's own records.
		EXPECT_EQ(history.AddUndoElement(&owner), 1);
		history.RecordModified(&inner);
		history.RecordCreated(&inner);
		history.RecordModified(&other);
		ASSERT_EQ(history.GetGroup(0)->GetRecordCount(), 4);
		EXPECT_EQ(inner.m_nRefs, 3) << "its two records and the other object's parent";
		// Only the change of inner holds its parent; the creation record takes no reference on it.
		EXPECT_EQ(parent.m_nRefs, 1);
		// Cleared so that the journal compared below contains only what discarding the group does.
		journal.clear();
		history.SetEnabled(false);
		EXPECT_EQ(history.GetGroupCount(), 0);
	}
	// The order follows the nesting: destroying owner makes the histories forget inner, which
	// gives up its copy at once, and only then does the group go on to the record of other.
	EXPECT_EQ(journal, std::vector<std::string>({"owner destroyed", "inner' copy destroyed", "other' copy destroyed"}))
		<< "the inner object's change gave up its copy; nothing reached the destroyed object";
	EXPECT_EQ(parent.m_nRefs, 0) << "the dropped change let go of its parent";
	EXPECT_EQ(other.m_nRefs, 0);

	// Destroyed between steps: the history forgets it at once, and records it afresh when it is recorded again.
	journal.clear();
	CProbe again(&journal, "again");
	// Declared after the probe, so it is destroyed first and can still release its references on a
	// live object.
	CUndoHistory history(0, 10);
	history.RecordModified(&again);
	CUndoHistory::ForgetDestroyedObject(&again);
	// The record stays in the group with its pointers cleared instead of being erased, so indices
	// and counts don't shift.
	const CUndoRecord& dropped = history.GetGroup(0)->GetRecord(0);
	EXPECT_EQ(dropped.m_pObject, nullptr);
	EXPECT_EQ(dropped.m_pCopy, nullptr);
	EXPECT_EQ(journal, std::vector<std::string>({"again copied", "again' copy destroyed"}));
	// The emptied record no longer counts as this object's change, so the rule of one change per
	// group doesn't block a new one. The count becomes 2 with the emptied record included.
	history.RecordModified(&again);
	EXPECT_EQ(history.GetGroup(0)->GetRecordCount(), 2) << "the same group takes the object again";
}

TEST(UndoHistory, ADestroyedObjectIsDroppedFromEveryHistoryAndGroupThatNamesIt)
{
	std::vector<std::string> journal;
	CProbe parent(&journal, "parent");
	CProbe child(&journal, "child");
	child.m_pParent = &parent;
	CUndoHistory first(0, 10);
	CUndoHistory second(0, 10);
	first.RecordModified(&child);
	first.BeginGroup("two");
	first.RecordModified(&child);
	first.RecordCreated(&child);
	second.RecordModified(&child);
	ASSERT_EQ(first.GetGroupCount(), 2);
	// Two changes and a creation in the first history plus one change in the second make 4. The
	// parent is held by the three changes only.
	EXPECT_EQ(child.m_nRefs, 4);
	EXPECT_EQ(parent.m_nRefs, 3);

	// The parent goes first: every record that named it as parent forgets it, and keeps the child.
	CUndoHistory::ForgetDestroyedObject(&parent);
	// The call is static and names no history, so both histories and all their groups have to be
	// searched for the object.
	for (const CUndoHistory* history : {&first, &second})
		for (int g = 0; g < history->GetGroupCount(); ++g)
			for (int r = 0; r < history->GetGroup(g)->GetRecordCount(); ++r)
			{
				EXPECT_EQ(history->GetGroup(g)->GetRecord(r).m_pParent, nullptr);
				EXPECT_EQ(history->GetGroup(g)->GetRecord(r).m_pObject, &child);
			}

	// Then the child: its changes give up their copies in the order they were recorded, and nothing names it.
	journal.clear();
	CUndoHistory::ForgetDestroyedObject(&child);
	for (const CUndoHistory* history : {&first, &second})
		for (int g = 0; g < history->GetGroupCount(); ++g)
			for (int r = 0; r < history->GetGroup(g)->GetRecordCount(); ++r)
			{
				EXPECT_EQ(history->GetGroup(g)->GetRecord(r).m_pObject, nullptr);
				EXPECT_EQ(history->GetGroup(g)->GetRecord(r).m_pCopy, nullptr);
			}
	EXPECT_EQ(journal, std::vector<std::string>({"child' copy destroyed", "child' copy destroyed",
						   "child' copy destroyed"}));

	// Recorded again, it is named afresh and dropped again; letting the steps go touches nothing destroyed.
	first.RecordModified(&child);
	// Group 1 already held two emptied records, the change and the creation, and the new change is
	// added behind them.
	EXPECT_EQ(first.GetGroup(1)->GetRecordCount(), 3);
	journal.clear();
	// From here on a release by either history would add an entry to the journal. The only one
	// expected is the new copy being given up; discarding the groups must add nothing.
	child.m_bGone = true;
	CUndoHistory::ForgetDestroyedObject(&child);
	first.SetEnabled(false);
	second.SetEnabled(false);
	EXPECT_EQ(journal, std::vector<std::string>({"child' copy destroyed"}));
}
