// The keyvalues2 reader's table of the elements a read creates, with the element references it sets only once the
// whole text is in, and what the id conflict mode makes of ids that are already in use.
#pragma once

#include <datamodel/idmserializer.h>

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CDmAttribute;
class CDmElement;

class CDmElementReadTable
{
public:
	int AddElement(DmElementHandle_t handle);
	CDmElement* GetElementAt(int index) const;
	DmElementHandle_t GetHandleAt(int index) const;
	int Count() const { return static_cast<int>(m_Handles.size()); }
	void SetElementId(int index, const DmElementId_t& fileId, DmIdConflictMode_t mode);
	void DeferElementReference(CDmAttribute* pAttr, const DmElementId_t& fileId);
	void DeferArrayReference(CDmAttribute* pAttr, const DmElementId_t& fileId);
	void DeferArrayEntry(CDmAttribute* pAttr, int readIndex);
	void ResolveReferences();
	void Clear();

private:
	// The owner's handle is kept beside the attribute: deleting a replaced element may take other elements read
	// so far with it (elements that own sub-elements destroy them), and their attributes must then not be touched.
	struct DeferredRef_t
	{
		CDmAttribute* m_pAttr;
		DmElementId_t m_Id;
		DmElementHandle_t m_hOwner;
	};
	struct DeferredEntry_t
	{
		CDmAttribute* m_pAttr;
		bool m_bById;
		DmElementId_t m_Id;
		int m_nIndex;
		DmElementHandle_t m_hOwner;
	};
	struct Replacement_t
	{
		int m_nIndex;
		DmElementHandle_t m_hRead;
		DmElementHandle_t m_hExisting;
	};
	bool IsReplaced(const CDmAttribute* pAttr) const;
	// Whether this read made the element. The set is built at the first conflict that asks, so a read without
	// conflicts never pays for it, and kept up to date from then on.
	bool WasReadHere(DmElementHandle_t handle);
	void SetHandleAt(int index, DmElementHandle_t handle);
	CDmElement* OwnerNow(DmElementHandle_t hOwner) const;
	DmElementHandle_t HandleForFileId(const DmElementId_t& fileId);
	// The id a read gave in place of a file id. The pairs are only listed while the text is read; the lookup table
	// (open addressing, linear probing, at most half full) is built at the first lookup, so a file that refers to
	// no element by id never pays for it.
	struct IdPair_t
	{
		DmElementId_t m_FileId;
		DmElementId_t m_Id;
		bool m_bUsed;
	};
	void MapId(const DmElementId_t& fileId, const DmElementId_t& id);
	const DmElementId_t* FindMappedId(const DmElementId_t& fileId);
	void BuildIdMap();
	size_t IdSlotOf(const DmElementId_t& fileId) const;

	std::vector<DmElementHandle_t> m_Handles;
	std::vector<DeferredRef_t> m_Refs;
	std::vector<DeferredEntry_t> m_Entries;
	std::vector<Replacement_t> m_Replacements;
	std::unordered_set<DmElementHandle_t> m_ReplacedHandles; // the m_hRead of every replacement, for IsReplaced
	std::vector<IdPair_t> m_MappedIds; // in the order the read gave them; a later pair for a file id wins
	std::vector<IdPair_t> m_IdSlots;
	bool m_bIdMapBuilt = false;
	std::unordered_set<DmElementHandle_t> m_ReadHandles;
	bool m_bReadHandlesBuilt = false;
	std::unordered_map<DmElementHandle_t, DmElementHandle_t> m_MovedHandles; // handle left -> handle taken
};
