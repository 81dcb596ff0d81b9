#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

#include "dmfilenameindex.h"

#include <plinth0/logging.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <unordered_map>

// Element handle sets of file records.
namespace
{
// The home slot is the handle's index times 2^32 over the golden ratio, top bits kept (Fibonacci hashing). A file's
// elements are mostly dense runs of indices, and the runs of different files, or of indices that come back after the
// element table grew, differ only above the set's size: a home slot of the low index bits alone folds such runs onto
// each other, and an element that lands inside a long run probes to its end. The golden-ratio step spreads any run of
// neighbouring indices evenly over the whole table (each new index falls into one of the largest gaps left), and a
// run shifted by any amount spreads the same way, so probe runs stay short however the indices are laid out. The
// serial stays out: the same index under a new serial comes back to the slot its old handle left.
inline int SlotOf(DmElementHandle_t handle, int slotCount)
{
	constexpr uint32 INDEX_MASK = (1u << CDataModel::ELEMENT_INDEX_BITS) - 1u;
	const uint32 index = static_cast<uint32>(handle) & INDEX_MASK;
	const int shift = 32 - __builtin_ctz(static_cast<uint32>(slotCount));
	return static_cast<int>((index * 0x9E3779B9u) >> shift);
}
constexpr int LONG_PROBE_RUN = 32;
} // namespace

int CDmElementHandleHashSet::Find(DmElementHandle_t handle) const
{
	if (m_Slots.Count() == 0)
		return -1;
	const int mask = m_Slots.Count() - 1;
	for (int i = SlotOf(handle, m_Slots.Count());; i = (i + 1) & mask)
	{
		if (m_Slots[i] == handle)
			return i;
		if (m_Slots[i] == DMELEMENT_HANDLE_INVALID)
			return -1;
	}
}

bool CDmElementHandleHashSet::Contains(DmElementHandle_t handle) const
{
	return handle != DMELEMENT_HANDLE_INVALID && handle != TOMBSTONE && Find(handle) >= 0;
}

void CDmElementHandleHashSet::Rehash(int size)
{
	CUtlVector<DmElementHandle_t> old(std::move(m_Slots));
	m_Slots.RemoveAll();
	m_Slots.EnsureCapacity(size);
	for (int i = 0; i < size; ++i)
		m_Slots.AddToTail(DMELEMENT_HANDLE_INVALID);
	m_nCount = 0;
	m_nTombstones = 0;
	const int mask = size - 1;
	for (int i = 0; i < old.Count(); ++i)
	{
		const DmElementHandle_t handle = old[i];
		if (handle == DMELEMENT_HANDLE_INVALID || handle == TOMBSTONE)
			continue;
		int slot = SlotOf(handle, size);
		while (m_Slots[slot] != DMELEMENT_HANDLE_INVALID)
			slot = (slot + 1) & mask;
		m_Slots[slot] = handle;
		++m_nCount;
	}
}

void CDmElementHandleHashSet::Grow()
{
	// Mostly removed slots: clearing them is enough, the table need not double.
	const int size = m_Slots.Count();
	if (size && m_nTombstones >= size / 4)
		Rehash(size);
	else
		Rehash(size ? size * 2 : 32);
}

void CDmElementHandleHashSet::Reserve(int count)
{
	if (count <= 0)
		return;
	const int64 total = static_cast<int64>(m_nCount) + count;
	int64 size = m_Slots.Count() ? m_Slots.Count() : 32;
	while ((total + 1) * 4 > size * 3 && size < (1 << 28))
		size *= 2;
	if (size != m_Slots.Count() || (m_nTombstones && (total + m_nTombstones + 1) * 4 > size * 3))
		Rehash(static_cast<int>(size));
}

bool CDmElementHandleHashSet::Insert(DmElementHandle_t handle)
{
	if (handle == DMELEMENT_HANDLE_INVALID || handle == TOMBSTONE)
		return false;
	if ((m_nCount + m_nTombstones + 1) * 4 > m_Slots.Count() * 3)
		Grow();
	for (;;)
	{
		const int mask = m_Slots.Count() - 1;
		int i = SlotOf(handle, m_Slots.Count());
		int reuse = -1;
		int probes = 0;
		for (;; i = (i + 1) & mask, ++probes)
		{
			const DmElementHandle_t h = m_Slots[i];
			if (h == handle)
				return false;
			if (h == DMELEMENT_HANDLE_INVALID)
				break;
			if (h == TOMBSTONE && reuse < 0)
				reuse = i;
		}
		if (probes > LONG_PROBE_RUN && m_Slots.Count() < 8 * (m_nCount + 1))
		{
			Rehash(m_Slots.Count() * 2);
			continue;
		}
		if (reuse >= 0)
		{
			i = reuse;
			--m_nTombstones;
		}
		m_Slots[i] = handle;
		++m_nCount;
		return true;
	}
}

bool CDmElementHandleHashSet::Remove(DmElementHandle_t handle)
{
	const int hole = handle == DMELEMENT_HANDLE_INVALID || handle == TOMBSTONE ? -1 : Find(handle);
	if (hole < 0)
		return false;
	--m_nCount;
	// The slot is marked removed so later handles of its probe run stay reachable; when the run ends right after it,
	// the marks before it are no longer needed to keep lookups going and become empty slots.
	const int mask = m_Slots.Count() - 1;
	if (m_Slots[(hole + 1) & mask] != DMELEMENT_HANDLE_INVALID)
	{
		m_Slots[hole] = TOMBSTONE;
		++m_nTombstones;
		return true;
	}
	m_Slots[hole] = DMELEMENT_HANDLE_INVALID;
	for (int i = (hole - 1) & mask; m_Slots[i] == TOMBSTONE; i = (i - 1) & mask)
	{
		m_Slots[i] = DMELEMENT_HANDLE_INVALID;
		--m_nTombstones;
	}
	return true;
}

void CDmElementHandleHashSet::Purge()
{
	m_Slots.Purge();
	m_nCount = 0;
	m_nTombstones = 0;
}

void CDmElementHandleHashSet::CopyTo(CUtlVector<DmElementHandle_t>& out) const
{
	// Unloading a file deletes its elements in this order, and the order their indices are freed in is the order
	// later elements get them back. Slot order is the hash's, so the handles are sorted: ascending index (then
	// serial), the order a file made in one go was created in, whatever the set's size or history.
	const int first = out.Count();
	out.EnsureCapacity(m_nCount);
	for (int i = 0; i < m_Slots.Count(); ++i)
		if (m_Slots[i] != DMELEMENT_HANDLE_INVALID && m_Slots[i] != TOMBSTONE)
			out.AddToTail(m_Slots[i]);
	constexpr uint32 INDEX_MASK = (1u << CDataModel::ELEMENT_INDEX_BITS) - 1u;
	std::sort(out.Base() + first, out.Base() + out.Count(), [](DmElementHandle_t a, DmElementHandle_t b) {
		const uint32 ia = static_cast<uint32>(a) & INDEX_MASK;
		const uint32 ib = static_cast<uint32>(b) & INDEX_MASK;
		return ia != ib ? ia < ib : static_cast<uint32>(a) < static_cast<uint32>(b);
	});
}

namespace
{
// The normalised name whole: a file table whose names were cut to a fixed buffer would take two long names for one
// file (and a caller numbering names until one is free would never find one).
std::string NormalizedFileName(const char* name)
{
	const bool bAbsolute = name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
	std::string path;
	if (!bAbsolute)
	{
		char cwd[4096];
		if (getcwd(cwd, sizeof(cwd)))
			path = cwd;
		path += '/';
	}
	path += name;
	std::replace(path.begin(), path.end(), '/', '\\');
	return path;
}
} // namespace

void CDataModel::NormalizeFileName(const char* name, char* out, int outSize) const
{
	if (outSize <= 0)
		return;
	_Z_strncpy(out, NormalizedFileName(name).c_str(), outSize);
}

void CDataModel::IndexFileName(DmFileHandle_t file, CUtlSymbolLarge name)
{
	if (name.IsValid())
		m_pFileNameIndex->m_ByName[name.String()].push_back(static_cast<uint32>(file));
}

void CDataModel::UnindexFileName(DmFileHandle_t file, CUtlSymbolLarge name)
{
	const auto found = name.IsValid() ? m_pFileNameIndex->m_ByName.find(name.String()) : m_pFileNameIndex->m_ByName.end();
	if (found == m_pFileNameIndex->m_ByName.end())
		return;
	std::vector<uint32>& files = found->second;
	files.erase(std::remove(files.begin(), files.end(), static_cast<uint32>(file)), files.end());
	if (files.empty())
		m_pFileNameIndex->m_ByName.erase(found);
}

DmFileHandle_t CDataModel::FindFileId(const char* name)
{
	if (!name || !*name)
		return DMFILEID_INVALID;
	const CUtlSymbolLarge symbol = GetDmElementTypeSymbolMap().Find(NormalizedFileName(name).c_str());
	if (!symbol.IsValid())
		return DMFILEID_INVALID;
	const auto found = m_pFileNameIndex->m_ByName.find(symbol.String());
	if (found == m_pFileNameIndex->m_ByName.end())
		return DMFILEID_INVALID;
	// The first in table order, as a walk of the table would find it.
	constexpr uint32 INDEX_MASK = (1u << FILE_INDEX_BITS) - 1u;
	uint32 first = CDmHandleTable::INVALID;
	for (const uint32 file : found->second)
		if (first == CDmHandleTable::INVALID || (file & INDEX_MASK) < (first & INDEX_MASK))
			first = file;
	return static_cast<DmFileHandle_t>(first);
}

DmFileHandle_t CDataModel::GetFileId(int index) const
{
	if (index < 0 || index >= m_FileTable.EntryCount() || !m_FileTable.PointerAt(index) ||
		!m_FileTable.IsLiveAt(index))
		return DMFILEID_INVALID;
	return static_cast<DmFileHandle_t>(m_FileTable.HandleAt(index));
}

DmFileHandle_t CDataModel::FindOrCreateFileId(const char* name)
{
	if (!name || !*name)
		return DMFILEID_INVALID;
	const DmFileHandle_t existing = FindFileId(name);
	if (existing != DMFILEID_INVALID)
	{
		MarkFileLoaded(existing);
		return existing;
	}
	const uint32 handle = m_FileTable.Allocate();
	if (handle == CDmHandleTable::INVALID)
		return DMFILEID_INVALID;
	DmFileRecord_t* pRecord = new DmFileRecord_t;
	pRecord->m_Name = GetSymbol(NormalizedFileName(name).c_str());
	m_FileTable.SetPointer(handle, pRecord);
	IndexFileName(static_cast<DmFileHandle_t>(handle), pRecord->m_Name);
	return static_cast<DmFileHandle_t>(handle);
}

void CDataModel::RemoveFileId(DmFileHandle_t file)
{
	DmFileRecord_t* pRecord = GetFileRecord(file);
	if (!pRecord)
		return;
	if (pRecord->m_bLoaded)
		UnloadElements(file, true);
	pRecord = GetFileRecord(file);
	if (!pRecord)
		return;
	pRecord->m_Elements.Purge();
	const DmElementHandle_t hRoot = pRecord->m_hRoot;
	pRecord->m_hRoot = DMELEMENT_HANDLE_INVALID;
	if (hRoot != DMELEMENT_HANDLE_INVALID)
		OnElementReferenceRemoved(hRoot, DM_REFERENCE_STRONG);
	UnindexFileName(file, pRecord->m_Name);
	delete pRecord;
	m_FileTable.Free(file);
}

const char* CDataModel::GetFileName(DmFileHandle_t file) const
{
	const DmFileRecord_t* pRecord = GetFileRecord(file);
	return pRecord ? pRecord->m_Name.String() : nullptr;
}

void CDataModel::SetFileName(DmFileHandle_t file, const char* name)
{
	DmFileRecord_t* pRecord = GetFileRecord(file);
	if (!pRecord || !name)
		return;
	UnindexFileName(file, pRecord->m_Name);
	pRecord->m_Name = GetSymbol(NormalizedFileName(name).c_str());
	IndexFileName(file, pRecord->m_Name);
}

const char* CDataModel::GetFileFormat(DmFileHandle_t file) const
{
	const DmFileRecord_t* pRecord = GetFileRecord(file);
	return pRecord ? pRecord->m_Format.String() : nullptr;
}

void CDataModel::SetFileFormat(DmFileHandle_t file, const char* format)
{
	if (DmFileRecord_t* pRecord = GetFileRecord(file))
		pRecord->m_Format = GetSymbol(format);
}

DmElementHandle_t CDataModel::GetFileRoot(DmFileHandle_t file) const
{
	const DmFileRecord_t* pRecord = GetFileRecord(file);
	return pRecord ? pRecord->m_hRoot : DMELEMENT_HANDLE_INVALID;
}

void CDataModel::SetFileRoot(DmFileHandle_t file, DmElementHandle_t root)
{
	DmFileRecord_t* pRecord = GetFileRecord(file);
	if (!pRecord)
		return;
	const CDmElement* pElement = GetElement(root);
	if (!pElement || !pElement->IsA(CDmElement::GetStaticTypeSymbol()))
		root = DMELEMENT_HANDLE_INVALID;
	if (pRecord->m_hRoot == root)
		return;
	const DmElementHandle_t hOld = pRecord->m_hRoot;
	pRecord->m_hRoot = root;
	if (root != DMELEMENT_HANDLE_INVALID)
		OnElementReferenceAdded(root, DM_REFERENCE_STRONG);
	if (hOld != DMELEMENT_HANDLE_INVALID)
		OnElementReferenceRemoved(hOld, DM_REFERENCE_STRONG);
}

uint32 CDataModel::GetFileTime(DmFileHandle_t file) const
{
	const DmFileRecord_t* pRecord = GetFileRecord(file);
	return pRecord ? pRecord->m_nTime : 0;
}

void CDataModel::SetFileTime(DmFileHandle_t file, uint32 time)
{
	if (DmFileRecord_t* pRecord = GetFileRecord(file))
		pRecord->m_nTime = time;
}

uint32 CDataModel::GetCurrentTime() const
{
	return Plat_GetTime();
}

bool CDataModel::IsFileLoaded(DmFileHandle_t file) const
{
	const DmFileRecord_t* pRecord = GetFileRecord(file);
	return pRecord && pRecord->m_bLoaded;
}

void CDataModel::MarkFileLoaded(DmFileHandle_t file)
{
	if (DmFileRecord_t* pRecord = GetFileRecord(file))
		pRecord->m_bLoaded = 1;
}

int CDataModel::GetFileElementCount(DmFileHandle_t file) const
{
	const DmFileRecord_t* pRecord = GetFileRecord(file);
	return pRecord ? pRecord->m_Elements.Count() : 0;
}

void CDataModel::CopyFileElements(DmFileHandle_t file, CUtlVector<DmElementHandle_t>& out) const
{
	if (const DmFileRecord_t* pRecord = GetFileRecord(file))
		pRecord->m_Elements.CopyTo(out);
}

void CDataModel::SetFileOrphanTracking(DmFileHandle_t file, bool enable)
{
	if (DmFileRecord_t* pRecord = GetFileRecord(file))
		pRecord->m_bOrphanTracking = enable ? 1 : 0;
}

bool CDataModel::IsFileOrphanTracking(DmFileHandle_t file) const
{
	const DmFileRecord_t* pRecord = GetFileRecord(file);
	return pRecord && pRecord->m_bOrphanTracking;
}

void CDataModel::ReserveElements(int count, DmFileHandle_t file)
{
	if (count <= 0)
		return;
	m_ElementTable.Reserve(count);
	while (static_cast<size_t>(m_nIdCount + count) * 4 > m_IdSlots.size() * 3)
		GrowIdMap();
	if (DmFileRecord_t* pRecord = GetFileRecord(file))
		pRecord->m_Elements.Reserve(count);
	if (g_pDmElementFramework)
		g_pDmElementFramework->ReserveChanges(count);
}

void CDataModel::AddElementToFile(DmElementHandle_t handle, DmFileHandle_t file)
{
	if (DmFileRecord_t* pRecord = GetFileRecord(file))
		pRecord->m_Elements.Insert(handle);
}

void CDataModel::RemoveElementFromFile(DmElementHandle_t handle, DmFileHandle_t file)
{
	if (DmFileRecord_t* pRecord = GetFileRecord(file))
		pRecord->m_Elements.Remove(handle);
}

void CDataModel::UnloadElements(DmFileHandle_t file, bool removing)
{
	const bool bUndo = IsUndoEnabled();
	SetUndoEnabled(false);
	const int mode = removing ? 0 : 2;
	if (DmFileRecord_t* pRecord = GetFileRecord(file))
	{
		CUtlVector<DmElementHandle_t> handles;
		pRecord->m_Elements.CopyTo(handles);
		for (int i = 0; i < handles.Count(); ++i)
		{
			const CDmElement* pElement = GetElement(handles[i]);
			if (pElement && pElement->GetFileId() == file)
				DeleteElement(handles[i], mode);
		}
		pRecord = GetFileRecord(file);
		if (pRecord)
		{
			pRecord->m_bLoaded = 0;
			const DmElementHandle_t hRoot = pRecord->m_hRoot;
			pRecord->m_hRoot = DMELEMENT_HANDLE_INVALID;
			if (hRoot != DMELEMENT_HANDLE_INVALID)
				OnElementReferenceRemoved(hRoot, DM_REFERENCE_STRONG);
			pRecord->m_Elements.Purge();
		}
	}
	else
	{
		for (int i = 0; i < m_ElementTable.EntryCount(); ++i)
		{
			const DmElementHandle_t h = static_cast<DmElementHandle_t>(m_ElementTable.HandleAt(i));
			const CDmElement* pElement = GetElement(h);
			if (pElement && pElement->GetFileId() == file)
				DeleteElement(h, mode);
		}
	}
	SetUndoEnabled(bUndo);
}

// Orphan check.
void CDataModel::FindAndDeleteOrphanedElements()
{
	const uint64 start = Plat_GetTicks();
	auto tracked = [&](const CDmElement* pElement) { return IsFileOrphanTracking(pElement->GetFileId()); };
	auto elementAt = [&](int i) -> CDmElement* {
		CDmElement* pElement = static_cast<CDmElement*>(m_ElementTable.PointerAt(i));
		return (pElement && pElement->GetHandle() == static_cast<DmElementHandle_t>(m_ElementTable.HandleAt(i)))
				   ? pElement
				   : nullptr;
	};
	const int count = m_ElementTable.EntryCount();
	// The marks are cleared on every element, not only on those the check takes part in: the walks below pass through
	// elements outside the tracked files and mark them too, and a walk stops at an element already marked. A mark left
	// from the last check on such an element would stop this check's walk there, and the tracked elements behind it,
	// reached from a root, would be taken for orphans and destroyed.
	for (int i = 0; i < count; ++i)
	{
		if (CDmElement* pElement = elementAt(i))
		{
			pElement->SetFlag(0, false);
			pElement->SetFlag(1, false);
		}
	}
	for (int i = 0; i < count; ++i)
	{
		CDmElement* pElement = elementAt(i);
		if (pElement && tracked(pElement) && RefCount(*pElement->GetHandleBlock(), 2) != 0)
			pElement->SetFlagRecursive(true, TD_ALL, 1);
	}
	for (int i = 0; i < m_FileTable.EntryCount(); ++i)
	{
		const DmFileRecord_t* pRecord = static_cast<const DmFileRecord_t*>(m_FileTable.PointerAt(i));
		if (!pRecord || !m_FileTable.IsLiveAt(i) || !pRecord->m_bOrphanTracking)
			continue;
		if (CDmElement* pRoot = GetElement(pRecord->m_hRoot))
			pRoot->SetFlagRecursive(true, TD_ALL, 0);
	}
	for (int i = 0; i < count; ++i)
	{
		CDmElement* pElement = elementAt(i);
		if (!pElement || !m_ElementTable.IsLiveAt(i) || !tracked(pElement))
			continue;
		const DmHandleBlock_t* pBlock = pElement->GetHandleBlock();
		if (!pBlock->IsTracked() || RefCount(*pBlock, 1) != 0)
			pElement->SetFlagRecursive(true, TD_ALL, 0);
	}
	for (int i = 0; i < count; ++i)
	{
		CDmElement* pElement = elementAt(i);
		if (!pElement || !m_ElementTable.IsLiveAt(i) || !tracked(pElement))
			continue;
		if (pElement->IsFlagSet(0) && pElement->IsDetached())
			RelinkReferencesToMarked(pElement, 0, false);
		else if (!pElement->IsFlagSet(0) && pElement->IsFlagSet(1) && !pElement->IsDetached())
			RelinkReferencesToMarked(pElement, 0, true);
	}
	for (int i = 0; i < count; ++i)
	{
		CDmElement* pElement = elementAt(i);
		if (!pElement || !m_ElementTable.IsLiveAt(i) || !tracked(pElement))
			continue;
		const bool bMark0 = pElement->IsFlagSet(0);
		const bool bMark1 = pElement->IsFlagSet(1);
		if (bMark0 && pElement->IsDetached())
		{
			pElement->SetDetached(false);
			pElement->OnAttach();
		}
		else if (!bMark0 && !bMark1)
			DeleteElement(pElement->GetHandle(), 0);
		else if (!bMark0 && bMark1 && !pElement->IsDetached())
		{
			pElement->SetDetached(true);
			pElement->OnDetach();
		}
	}
	const double ms = Plat_TickDiffMilliSecF(start, Plat_GetTicks());
	if (ms > 20.0 && LoggingSystem_IsChannelEnabled(LOG_GENERAL, LS_MESSAGE))
		Msg("CDataModel::FindAndDeleteOrphanedElements() took %llums \n", static_cast<unsigned long long>(ms));
}

void CDataModel::RelinkReferencesToMarked(CDmElement* pElement, int markBit, bool remove)
{
	// A target lists an attribute once for every entry that refers to it. Bringing an element back must not list a
	// reference twice: one it gained while detached (an edit, an undo replay) was listed when it was made, and one
	// whose target was not marked when the element was detached was never taken out. A reference listed twice would
	// outlive its attribute's letting go, and the target, still seeming referred to, would ask for no orphan check.
	const CDmAttribute* pCounted = nullptr;
	std::unordered_map<DmElementHandle_t, int> entriesSoFar;
	pElement->ForEachReference(TD_ALL, [&](CDmAttribute* pAttr, int index, DmElementHandle_t h) {
		CDmElement* pTarget = GetElement(h);
		if (!pTarget || !pTarget->IsA(CDmElement::GetStaticTypeSymbol()) || pTarget->IsDetached() ||
			!pTarget->IsFlagSet(markBit))
			return;
		DmHandleBlock_t* pBlock = pTarget->GetHandleBlock();
		if (remove)
		{
			pBlock->RemoveAttribute(pAttr);
			return;
		}
		int entries = 1;
		if (index >= 0)
		{
			if (pAttr != pCounted)
			{
				pCounted = pAttr;
				entriesSoFar.clear();
			}
			entries = ++entriesSoFar[h];
		}
		if (pBlock->CountAttribute(pAttr) < entries)
			pBlock->AddAttribute(pAttr);
	});
}

void CDataModel::RunPendingOrphanCheck()
{
	const bool bUndo = IsUndoEnabled();
	SetUndoEnabled(false);
	if (m_nMode & MODE_ORPHAN_CHECK_PENDING)
	{
		FindAndDeleteOrphanedElements();
		m_nMode &= ~MODE_ORPHAN_CHECK_PENDING;
	}
	SetUndoEnabled(bUndo);
}
