// Groups of undo records: recording, group opening and trimming, and discarding with the references records hold.
#include <toolutils2/undohistory.h>

#include <toolutils2/undoable.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
// Shared by all histories, so an id names one group across the program and rises with creation. It
// starts at 1 because MarkRecorded uses 0 for an object with no recorded group.
int32 g_nNextGroupId = 1;

// Every live history and group, so that an object destroyed while records still name it can be dropped from them.
// Never freed: histories held by statics are destroyed at exit, after any set a static could hold.
std::unordered_set<CUndoHistory*>& LiveHistories()
{
	static auto* s_pHistories = new std::unordered_set<CUndoHistory*>();
	return *s_pHistories;
}

std::unordered_set<CUndoGroup*>& LiveGroups()
{
	static auto* s_pGroups = new std::unordered_set<CUndoGroup*>();
	return *s_pGroups;
}

// Which records name each object (as the object, its copy or its parent): group and slot. Destroying an object then
// visits its own records instead of every record of every history. Kept exact: an entry goes when its record lets go
// of the object, when its record is freed, or when the object is forgotten.
using UndoRecordSlot_t = std::pair<CUndoGroup*, int>;
struct UndoRecordSlotHash_t
{
	size_t operator()(const UndoRecordSlot_t& slot) const
	{
		return std::hash<const void*>()(slot.first) ^ (std::hash<int>()(slot.second) * 0x9E3779B97F4A7C15ull);
	}
};
using UndoRecordSlots_t = std::unordered_set<UndoRecordSlot_t, UndoRecordSlotHash_t>;

std::unordered_map<IUndoable*, UndoRecordSlots_t>& RecordsNaming()
{
	static auto* s_pIndex = new std::unordered_map<IUndoable*, UndoRecordSlots_t>();
	return *s_pIndex;
}

void IndexSlot(IUndoable* object, CUndoGroup* group, int slot)
{
	// A record naming one object in two roles adds a single entry, since the slots form a set.
	if (object)
		RecordsNaming()[object].emplace(group, slot);
}

void UnindexSlot(IUndoable* object, CUndoGroup* group, int slot)
{
	if (!object)
		return;
	auto found = RecordsNaming().find(object);
	if (found == RecordsNaming().end())
		return;
	found->second.erase(UndoRecordSlot_t(group, slot));
	// Drops the empty set, so the map holds only objects that some record still names.
	if (found->second.empty())
		RecordsNaming().erase(found);
}

bool PointerLess(IUndoable* const& a, IUndoable* const& b)
{
	return a < b;
}
} // namespace

CUndoGroup::CUndoGroup(CUndoHistory* owner, int32 id) : m_pOwner(owner), m_nId(id)
{
	m_Records.EnsureCapacity(16);
	LiveGroups().insert(this);
}

CUndoGroup::~CUndoGroup()
{
	// Runs while the group is still in LiveGroups: objects destroyed by Discard may be reported to
	// ForgetDestroyedObject, which skips groups that are no longer listed.
	Discard();
	LiveGroups().erase(this);
}

void CUndoGroup::SetDescription(const char* text)
{
	if (!text)
		return;
	std::strncpy(m_szDescription, text, kDescriptionSize - 1);
	// strncpy adds no terminator when the text fills the space, so a long text is cut to
	// kDescriptionSize - 1 characters and ended here.
	m_szDescription[kDescriptionSize - 1] = '\0';
}

void CUndoGroup::Discard()
{
	// By index, each slot emptied as its record goes: destroying a removed object may destroy other objects whose
	// records (in this group too) are then dropped in place.
	for (int i = 0; i < m_Records.Count(); ++i)
	{
		CUndoRecord* record = m_Records[i];
		if (!record)
			continue;
		// The object was forgotten earlier and ForgetObjectInSlot settled what the record held, so
		// only the index entries and the record itself remain.
		if (!record->m_pObject)
		{
			m_Records[i] = nullptr;
			UnindexSlot(record->m_pCopy, this, i);
			UnindexSlot(record->m_pParent, this, i);
			delete record;
			continue;
		}
		record->m_bReleaseOnDiscard = m_bRelease;
		if (record->m_bReleaseOnDiscard)
		{
			// Gives back what Record took for each kind. A modified record releases its object
			// even when m_bKeep is set, while the copy and parent are left alone. A removed object
			// is destroyed as well, a created one only loses its reference.
			switch (record->m_nKind)
			{
			case UNDO_RECORD_MODIFIED:
				record->m_pObject->ReleaseUndoRef();
				if (!record->m_bKeep)
				{
					if (record->m_pCopy)
					{
						record->m_pCopy->ReleaseUndoRef();
						record->m_pCopy->DestroyUndoable(false);
					}
					if (record->m_pParent)
						record->m_pParent->ReleaseUndoRef();
				}
				break;
			case UNDO_RECORD_REMOVED:
				if (!record->m_bKeep)
				{
					record->m_pObject->ReleaseUndoRef();
					record->m_pObject->DestroyUndoable(true);
				}
				break;
			case UNDO_RECORD_CREATED:
				if (!record->m_bKeep)
					record->m_pObject->ReleaseUndoRef();
				break;
			}
		}
		// Destroying an object above may have led back to ForgetObjectInSlot for this slot. That
		// clears fields but never deletes the record, so it is still valid here, and UnindexSlot
		// ignores the nulls.
		m_Records[i] = nullptr;
		UnindexSlot(record->m_pObject, this, i);
		UnindexSlot(record->m_pCopy, this, i);
		UnindexSlot(record->m_pParent, this, i);
		delete record;
	}
	m_Records.Purge();
}

void CUndoGroup::AddRecord(CUndoRecord* record)
{
	// The index stores this slot number, so records must never shift: a discarded one leaves a
	// null in its slot until the whole vector is purged.
	const int slot = m_Records.AddToTail(record);
	IndexSlot(record->m_pObject, this, slot);
	IndexSlot(record->m_pCopy, this, slot);
	IndexSlot(record->m_pParent, this, slot);
}

void CUndoGroup::ForgetObject(IUndoable* object)
{
	for (int i = 0; i < m_Records.Count(); ++i)
		ForgetObjectInSlot(object, i);
}

void CUndoGroup::ForgetObjectInSlot(IUndoable* object, int slot)
{
	if (slot < 0 || slot >= m_Records.Count())
		return;
	CUndoRecord* record = m_Records[slot];
	if (!record)
		return;
	if (record->m_pObject == object)
	{
		UnindexSlot(object, this, slot);
		// Fields and index entries are cleared before the copy is destroyed below, because that
		// may come back to this same record, which must then no longer name the copy.
		IUndoable* copy = record->m_pCopy;
		IUndoable* parent = record->m_pParent;
		record->m_pObject = nullptr;
		record->m_pCopy = nullptr;
		record->m_pParent = nullptr;
		UnindexSlot(copy, this, slot);
		UnindexSlot(parent, this, slot);
		// The object's references go with it; a modified record still owns its copy and a reference on the parent.
		if (record->m_nKind == UNDO_RECORD_MODIFIED && m_bRelease && !record->m_bKeep)
		{
			if (copy)
			{
				copy->ReleaseUndoRef();
				copy->DestroyUndoable(false);
			}
			if (parent)
				parent->ReleaseUndoRef();
		}
		return;
	}
	// The record's object is still alive here, so only the link to the lost parent or copy is cut.
	// The dying object itself is not called.
	if (record->m_pParent == object)
	{
		record->m_pParent = nullptr;
		UnindexSlot(object, this, slot);
	}
	if (record->m_pCopy == object)
	{
		record->m_pCopy = nullptr;
		UnindexSlot(object, this, slot);
	}
}

CUndoHistory::CUndoHistory(int lockState, int depth)
	: m_GroupOfObject(PointerLess), m_KindsOfObject(PointerLess), m_nLockState(lockState)
{
	// Keeps the depth between 1 and 10000: 0 becomes 1 and 20000 becomes 10000.
	m_nDepth = depth < 1 ? 1 : (depth > 10000 ? 10000 : depth);
	LiveHistories().insert(this);
}

void CUndoHistory::ForgetDestroyedObject(IUndoable* object)
{
	if (!object)
		return;
	for (CUndoHistory* history : LiveHistories())
	{
		// Without this, a new object allocated at the same address could pass for one already
		// recorded in the current group.
		history->m_GroupOfObject.Remove(object);
		history->m_KindsOfObject.Remove(object);
	}
	// Dropping a record may destroy its copy, which drops that copy's own records: walk a snapshot of the slots.
	const auto found = RecordsNaming().find(object);
	if (found == RecordsNaming().end())
		return;
	// In recording order (oldest group first), as a walk over the groups would meet them.
	std::vector<UndoRecordSlot_t> slots(found->second.begin(), found->second.end());
	std::sort(slots.begin(), slots.end(), [](const UndoRecordSlot_t& a, const UndoRecordSlot_t& b) {
		// Ids are unique, so the order is total: group 3 slot 5 comes before group 4 slot 0, and
		// group 3 slot 1 before both.
		return a.first->GetId() != b.first->GetId() ? a.first->GetId() < b.first->GetId() : a.second < b.second;
	});
	// An earlier step may have deleted a group from the snapshot, so each one is looked up before
	// it is used.
	for (const UndoRecordSlot_t& slot : slots)
		if (LiveGroups().count(slot.first))
			slot.first->ForgetObjectInSlot(object, slot.second);
}

CUndoHistory::~CUndoHistory()
{
	// The history leaves LiveHistories last, so objects destroyed during this call are still
	// removed from its maps.
	DiscardAllGroups(false);
	m_Groups.Purge();
	m_Listeners.Purge();
	m_KindsOfObject.RemoveAll();
	m_GroupOfObject.RemoveAll();
	LiveHistories().erase(this);
}

int32 CUndoHistory::PeekNextGroupId()
{
	return g_nNextGroupId;
}

// Deletes every group; forceRelease first turns releasing on for groups that had it off. The
// per-object maps are left alone, since ids are not reused and an old entry cannot match a new
// group.
void CUndoHistory::DiscardAllGroups(bool forceRelease)
{
	for (CUndoGroup* group : m_Groups)
	{
		if (forceRelease)
			group->m_bRelease = true;
		delete group;
	}
	m_Groups.RemoveAll();
}

// Tells whether this kind is new for the object within the group, and notes it. Kinds are bits:
// kind 1 stores 2, kind 2 then makes it 6, and a second kind 1 finds its bit in 6 and returns
// false. A different group starts the bits afresh.
bool CUndoHistory::MarkRecorded(CUndoGroup* group, IUndoable* object, UndoRecordKind_t kind)
{
	// The two histories of a pair share the maps of the one on the undo side; a history without an
	// opposite uses its own.
	CUndoHistory* h = (m_bUndoSide || !m_pOpposite) ? this : m_pOpposite;
	const int32 bit = 1 << kind;
	const int groupIndex = h->m_GroupOfObject.Find(object);
	const int32 recordedGroup = groupIndex != h->m_GroupOfObject.InvalidIndex() ? h->m_GroupOfObject[groupIndex] : 0;
	if (recordedGroup == group->GetId())
	{
		const int kindsIndex = h->m_KindsOfObject.Find(object);
		const int32 kinds = kindsIndex != h->m_KindsOfObject.InvalidIndex() ? h->m_KindsOfObject[kindsIndex] : 0;
		if (kinds & bit)
			return false;
		h->m_KindsOfObject.InsertOrReplace(object, kinds | bit);
		return true;
	}
	h->m_GroupOfObject.InsertOrReplace(object, group->GetId());
	h->m_KindsOfObject.InsertOrReplace(object, bit);
	return true;
}

// Returns 1 when a record was added, 2 when the group already has this kind for the object, and 0
// when recording is not possible.
int CUndoHistory::Record(IUndoable* object, UndoRecordKind_t kind)
{
	if (!object || !IsRecording())
		return 0;
	// The first record opens a group by itself. The guard stops a listener told about it from
	// opening another through BeginGroup.
	if (!m_Groups.Count() && !m_bOpeningGuard)
	{
		m_bOpeningGuard = true;
		NewGroup(nullptr, false);
		NotifyListeners(2);
		m_bOpeningGuard = false;
	}
	if (!m_Groups.Count())
		return 0;
	CUndoGroup* group = m_Groups.Tail();
	CUndoHistory* owner = group->GetOwner();
	if (owner->m_nLockState != 0 || !owner->m_bEnabled)
		return 0;
	if (!object->CanRecordUndo())
		return 0;
	// MarkRecorded runs first, so a created record is noted too, but a repeated one is still
	// added.
	if (!MarkRecorded(group, object, kind) && kind != UNDO_RECORD_CREATED)
		return 2;
	const bool locked = owner->m_nLockState == 0;
	// The calls below run the object's own code. With the lock set, an attempt by that code to
	// record into this group returns 0 and does not nest.
	if (locked)
		owner->m_nLockState = 1;

	auto* record = new CUndoRecord;
	record->m_nKind = kind;
	record->m_pObject = object;
	switch (kind)
	{
	// Takes references on the object, its copy and its parent, each of which may be missing except
	// the object. Discard and ForgetObjectInSlot must release the same set.
	case UNDO_RECORD_MODIFIED:
		object->AddUndoRef();
		record->m_pCopy = object->CreateUndoCopy();
		if (record->m_pCopy)
			record->m_pCopy->AddUndoRef();
		record->m_pParent = object->GetUndoParent();
		record->m_nIndex = object->GetUndoIndex();
		if (record->m_pParent)
			record->m_pParent->AddUndoRef();
		if (record->m_pCopy)
			record->m_pCopy->SetHeldByHistory(true);
		break;
	case UNDO_RECORD_REMOVED:
		// The parent is remembered without a reference, so discarding this kind releases only the
		// object.
		record->m_pParent = object->GetUndoParent();
		record->m_nIndex = object->GetUndoIndex();
		object->AddUndoRef();
		object->SetHeldByHistory(true);
		break;
	case UNDO_RECORD_CREATED:
		object->AddUndoRef();
		break;
	}
	object->MarkUndoableModified();
	group->AddRecord(record);
	// Unlocks only if the state is still 1, leaving a different state set in the meantime
	// untouched.
	if (owner->m_nLockState == 1)
		owner->m_nLockState = 0;
	return 1;
}

void CUndoHistory::RecordModified(IUndoable* object)
{
	Record(object, UNDO_RECORD_MODIFIED);
}

int CUndoHistory::AddUndoElement(IUndoable* object)
{
	// Despite the general name, this records the object as removed, which hands it to the history:
	// discarding the record can destroy it.
	return Record(object, UNDO_RECORD_REMOVED);
}

void CUndoHistory::RecordCreated(IUndoable* object)
{
	Record(object, UNDO_RECORD_CREATED);
}

bool CUndoHistory::BeginGroup(const char* description)
{
	// Refuses while a group is being opened or listeners are being told of it. True means the
	// request was taken, though NewGroup adds nothing when recording is off.
	if (m_bOpeningGuard)
		return false;
	m_bOpeningGuard = true;
	NewGroup(description, false);
	NotifyListeners(2);
	m_bOpeningGuard = false;
	return true;
}

void CUndoHistory::NewGroup(const char* description, bool keepOpposite)
{
	if (!IsRecording())
		return;
	// A new group on the undo side makes the opposite history's groups obsolete, so they are
	// discarded with their references unless the caller asks to keep them.
	if (m_pOpposite && m_bUndoSide && !keepOpposite)
		m_pOpposite->DiscardAllGroups(true);
	auto* group = new CUndoGroup(this, g_nNextGroupId++);
	m_Groups.AddToTail(group);
	if (description)
		group->SetDescription(description);
	const int n = m_Groups.Count();
	// Takes the smaller of the excess and n - 1, so the newest group always survives: a depth of 3
	// with 5 groups removes the 2 at the front, which are the oldest.
	const int remove = (n - m_nDepth) < (n - 1) ? (n - m_nDepth) : (n - 1);
	if (remove >= 1)
	{
		for (int i = 0; i < remove; ++i)
			delete m_Groups[i];
		m_Groups.RemoveMultiple(0, remove);
	}
}

void CUndoHistory::SetEnabled(bool enabled)
{
	// Enabling only sets the flag. Disabling also throws away all groups and then tells the
	// listeners, unless a notification is already under way.
	m_bEnabled = enabled;
	if (enabled)
		return;
	DiscardAllGroups(false);
	m_Groups.Purge();
	if (!m_bOpeningGuard)
	{
		m_bOpeningGuard = true;
		NotifyListeners(2);
		m_bOpeningGuard = false;
	}
}

void CUndoHistory::SetOpposite(bool undoSide, CUndoHistory* opposite)
{
	// Sets this side only; the other history needs its own call to point back.
	m_bUndoSide = undoSide;
	m_pOpposite = opposite;
}

void CUndoHistory::AddListener(IUndoListener* listener)
{
	m_Listeners.AddToTail(listener);
}

void CUndoHistory::RemoveListener(IUndoListener* listener)
{
	const int index = m_Listeners.Find(listener);
	// Removes one entry, so a listener added twice stays registered once.
	if (index >= 0)
		m_Listeners.Remove(index);
}

void CUndoHistory::NotifyListeners(int code)
{
	// Works on a copy so that a listener may add or remove listeners during the event. One removed
	// meanwhile is still called in this round and must stay alive until it ends.
	CUtlVector<IUndoListener*> listeners;
	listeners.AddVectorToTail(m_Listeners);
	for (IUndoListener* listener : listeners)
		listener->OnUndoEvent(code);
	if (m_pOpposite)
	{
		listeners.RemoveAll();
		listeners.AddVectorToTail(m_pOpposite->m_Listeners);
		for (IUndoListener* listener : listeners)
			listener->OnUndoEvent(code);
	}
}
