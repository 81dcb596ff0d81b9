// The suspended cursors of a graph instance by their tags, by their ids and by the cell each waits in. A cell that
// waits for the children it tagged looks at the cursors that carry that tag, a handle resolves through its id, a
// wait with a limit asks how many already wait in it, and a cell that resumes or cancels its cursors finds them
// here, instead of any of them walking every suspended cursor: with many cursors waiting, walks over all of them
// grow with the square of the cursor count.
#pragma once

#include <pulse_runtime_lib/pulseids.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

class CPulseCell_BaseYieldingInflow;
class CPulseExecCursor;
class CPulseVariant;

class CPulseSuspendedCursorIndex
{
public:
	// A cursor that has just suspended: its id and the tags it carries now.
	void Add(CPulseExecCursor* cursor);
	// Forgets what Add (or the last Retag) recorded of the cursor.
	void Remove(CPulseExecCursor* cursor);
	// After the tags of an indexed cursor changed.
	void Retag(CPulseExecCursor* cursor);
	// Files an indexed cursor under the cell it waits in now (a cursor listed before it yielded).
	void NoteCell(CPulseExecCursor* cursor);
	void Clear();

	// Every indexed cursor that carries a tag of this name and value, perhaps with others that share the name but
	// not the value (values of some types are not told apart here); the caller applies the real test. Null for none.
	const std::vector<CPulseExecCursor*>* FindTagCandidates(const PulseSymbol_t& name, const CPulseVariant& value) const;
	// How many indexed cursors wait in this cell: a wait with a limit asks on every arrival.
	int32 CountWaitingIn(const CPulseCell_BaseYieldingInflow* cell) const;
	// Calls fn for each indexed cursor that waits in this cell, in no particular order (a cursor's leaving reorders
	// them).
	template <class Fn>
	void ForEachWaitingIn(const CPulseCell_BaseYieldingInflow* cell, Fn&& fn) const
	{
		const auto found = m_WaitingIn.find(cell);
		if (found == m_WaitingIn.end())
			return;
		for (const Filed_t* filed : found->second)
			fn(filed->m_pCursor);
	}
	// Calls fn for each indexed cursor of this id (more than one only when a loaded state repeats an id).
	template <class Fn>
	void ForEachWithId(PulseCursorID_t id, Fn&& fn) const
	{
		const auto range = m_ById.equal_range(id.m_Value);
		for (auto it = range.first; it != range.second; ++it)
			fn(it->second.m_pCursor);
	}

private:
	struct Key_t
	{
		const char* m_pName; // the case-blind symbol's text: names equal ignoring case share it
		int32 m_nType;
		int32 m_nValue; // the value of an integer; 0 for every other type
		bool operator==(const Key_t& other) const
		{
			return m_pName == other.m_pName && m_nType == other.m_nType && m_nValue == other.m_nValue;
		}
	};
	struct KeyHash
	{
		size_t operator()(const Key_t& key) const;
	};
	// Where a cursor sits in one tag bucket, so that it leaves in constant time.
	struct Entry_t
	{
		Key_t m_Key;
		size_t m_nPosition;
	};

	// A cursor's places; most cursors carry one tag, which needs no list of its own.
	struct Entries_t
	{
		Entry_t m_First;
		std::vector<Entry_t> m_More;
		template <class Fn>
		void ForEach(Fn&& fn)
		{
			fn(m_First);
			for (Entry_t& entry : m_More)
				fn(entry);
		}
	};

	static Key_t KeyOf(const PulseSymbol_t& name, const CPulseVariant& value);
	void AddTags(CPulseExecCursor* cursor);
	void RemoveTags(CPulseExecCursor* cursor);

	std::unordered_map<Key_t, std::vector<CPulseExecCursor*>, KeyHash> m_ByTag;
	std::unordered_map<CPulseExecCursor*, Entries_t> m_EntriesOf;
	// A cursor by its id, with the cell it was filed under when it was noted (a cursor keeps its cell until it
	// resumes; one that yields again leaves and comes back) and its place in that cell's list, so that leaving takes
	// it out of the list it went into in constant time.
	struct Filed_t
	{
		CPulseExecCursor* m_pCursor;
		const CPulseCell_BaseYieldingInflow* m_pCountedIn;
		bool m_bCounted;
		size_t m_nPlaceInCell;
	};
	Filed_t* FindFiled(CPulseExecCursor* cursor);
	void Uncount(Filed_t& filed);

	std::unordered_multimap<int32, Filed_t> m_ById;
	// The records of the cursors waiting in each cell (records of an unordered map keep their addresses).
	std::unordered_map<const CPulseCell_BaseYieldingInflow*, std::vector<Filed_t*>> m_WaitingIn;
};
