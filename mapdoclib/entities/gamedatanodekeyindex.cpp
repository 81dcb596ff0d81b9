// The key look-up table of game-data nodes, checked against the properties element's attribute-list stamp.
#include "gamedatanodekeyindex.h"

#include "../nodes/bytespinlock.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelement.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <plinth0/strtools_text.h>

#include <cstdlib>
#include <new>

struct GameDataNodeKeySlot_t
{
	CDmAttribute* m_pAttribute;
	uint32 m_nHash;
};

// One block: what the table belongs to, then the slots (a power of two of them, at most half full), so a look-up
// reaches them without another pointer.
struct GameDataNodeKeyIndex_t
{
	// The element, handle and stamp the table or the walk count belong to.
	const CDmElement* m_pElement;
	uint64 m_nStamp;
	DmElementHandle_t m_hElement;
	int32 m_nWalks;
	uint32 m_nMask;     // slot count - 1 while the table is good, 0 while the list is walked
	uint32 m_nCapacity; // slots the block holds
	uint32 m_nFilled;   // slots in use while the table is good
	GameDataNodeKeySlot_t m_Slots[1];
};

namespace
{
// Z_stricmp_fast(a, b) == 0, with the first letters compared here: most names of a list differ from the one asked
// for in their first letter, and the walk then makes no call.
inline bool SameNameIgnoringCase(const char* a, const char* b)
{
	const char first = a ? *a : '\0';
	const char other = b ? *b : '\0';
	return Z_ToLowerAscii(first) == Z_ToLowerAscii(other) && Z_stricmp_fast(a, b) == 0;
}

// Look-ups of one unchanged list before the table is built: a list that changes between every look-up or two is
// cheaper to walk than to index.
constexpr int WALKS_BEFORE_TABLE = 2;
// A walk that passes fewer attributes than this makes no table: each attribute of the list is a dependent memory
// read, and a table costs about as much as a few of them.
constexpr uint32 TABLE_MIN_ATTRIBUTES = 12;

// The walk, also counting the attributes it passed (up to the one found, the whole list when none is).
CDmAttribute* FindKeyByWalkCounting(const CDmElement* properties, const char* name, uint32* count)
{
	uint32 n = 0;
	for (CDmAttribute* attribute = properties->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		++n;
		if (SameNameIgnoringCase(attribute->GetName(), name))
		{
			*count = n;
			return attribute;
		}
	}
	*count = n;
	return nullptr;
}

// FNV-1a over the bytes with ASCII letters lowered, as the case-blind comparison folds them.
uint32 CaseBlindHash(const char* text)
{
	uint32 hash = 2166136261u;
	for (const char* p = text; *p; ++p)
		hash = (hash ^ uint32(static_cast<unsigned char>(Z_ToLowerAscii(*p)))) * 16777619u;
	return hash;
}

GameDataNodeKeyIndex_t* AllocateIndex(uint32 capacity)
{
	const size_t bytes = sizeof(GameDataNodeKeyIndex_t) + sizeof(GameDataNodeKeySlot_t) * (capacity ? capacity - 1 : 0);
	void* block = std::malloc(bytes);
	if (!block)
		return nullptr;
	GameDataNodeKeyIndex_t* index = static_cast<GameDataNodeKeyIndex_t*>(block);
	index->m_pElement = nullptr;
	index->m_nStamp = 0;
	index->m_hElement = DMELEMENT_HANDLE_INVALID;
	index->m_nWalks = 0;
	index->m_nMask = 0;
	index->m_nCapacity = capacity ? capacity : 1;
	index->m_nFilled = 0;
	return index;
}

// Fills the table from the list; false when the block is too small (nothing changed then).
bool BuildTable(GameDataNodeKeyIndex_t* index, const CDmElement* properties, uint32 size)
{
	if (size > index->m_nCapacity)
		return false;
	for (uint32 i = 0; i < size; ++i)
		index->m_Slots[i] = GameDataNodeKeySlot_t{nullptr, 0};
	const uint32 mask = size - 1;
	uint32 filled = 0;
	// In list order, and a later spelling of a name already in the table is not entered: the first one answers.
	for (CDmAttribute* attribute = properties->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		const char* attributeName = attribute->GetName();
		const uint32 hash = CaseBlindHash(attributeName);
		for (uint32 i = hash & mask;; i = (i + 1) & mask)
		{
			GameDataNodeKeySlot_t& slot = index->m_Slots[i];
			if (!slot.m_pAttribute)
			{
				slot = GameDataNodeKeySlot_t{attribute, hash};
				++filled;
				break;
			}
			if (slot.m_nHash == hash && Z_stricmp_fast(slot.m_pAttribute->GetName(), attributeName) == 0)
				break;
		}
	}
	index->m_nMask = mask;
	index->m_nFilled = filled;
	return true;
}

CDmAttribute* LookUp(const GameDataNodeKeyIndex_t* index, const char* name)
{
	const uint32 mask = index->m_nMask;
	const uint32 hash = CaseBlindHash(name);
	for (uint32 i = hash & mask;; i = (i + 1) & mask)
	{
		const GameDataNodeKeySlot_t& slot = index->m_Slots[i];
		if (!slot.m_pAttribute)
			return nullptr;
		if (slot.m_nHash == hash && Z_stricmp_fast(slot.m_pAttribute->GetName(), name) == 0)
			return slot.m_pAttribute;
	}
}

CDmAttribute* FindLocked(const CMapGameDataNode* node, DmElementHandle_t hProperties, const char* name,
	GameDataNodeKeyIndex_t*& index)
{
	if (!index)
	{
		// No table yet: a walk, and a table made ready when the walk was long enough to gain from one.
		const CDmElement* properties = node->GetProperties();
		if (!properties)
			return nullptr;
		uint32 count = 0;
		CDmAttribute* found = FindKeyByWalkCounting(properties, name, &count);
		if (count >= TABLE_MIN_ATTRIBUTES && (index = AllocateIndex(0)) != nullptr)
		{
			index->m_pElement = properties;
			index->m_hElement = hProperties;
			index->m_nStamp = properties->GetAttributeListStamp();
			index->m_nWalks = 1;
		}
		return found;
	}
	const CDmElement* element = g_pDataModel->GetElement(hProperties);
	if (!element)
		return nullptr;
	const uint64 stamp = element->GetAttributeListStamp();
	// Same handle, same address, same stamp: the very element already known to be the node's properties element,
	// with the list the table or the count was made of (a destroyed element moves every later stamp on).
	const bool known = element == index->m_pElement && hProperties == index->m_hElement && stamp == index->m_nStamp;
	if (known && index->m_nMask)
		return LookUp(index, name);
	if (!known)
	{
		// The checked cast only when the element is new to the table: a node whose element is not of the
		// properties class has no keys.
		const CDmElement* properties = node->GetProperties();
		index->m_nMask = 0;
		if (properties != element)
		{
			index->m_pElement = nullptr;
			index->m_hElement = DMELEMENT_HANDLE_INVALID;
			return properties ? FindKeyByWalk(properties, name) : nullptr;
		}
		index->m_pElement = element;
		index->m_hElement = hProperties;
		index->m_nStamp = stamp;
		index->m_nWalks = 0;
	}
	if (++index->m_nWalks < WALKS_BEFORE_TABLE)
		return FindKeyByWalk(element, name);

	uint32 count = 0;
	for (const CDmAttribute* a = element->FirstAttribute(); a; a = a->NextAttribute())
		++count;
	uint32 size = 8;
	while (size < count * 2)
		size *= 2;
	if (size > index->m_nCapacity)
	{
		GameDataNodeKeyIndex_t* larger = AllocateIndex(size);
		if (!larger)
			return FindKeyByWalk(element, name);
		larger->m_pElement = element;
		larger->m_hElement = hProperties;
		larger->m_nStamp = stamp;
		larger->m_nWalks = index->m_nWalks;
		std::free(index);
		index = larger;
	}
	BuildTable(index, element, size);
	return LookUp(index, name);
}
} // namespace

CDmAttribute* FindKeyByWalk(const CDmElement* properties, const char* name)
{
	if (!properties || !name)
		return nullptr;
	for (CDmAttribute* attribute = properties->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		if (SameNameIgnoringCase(attribute->GetName(), name))
			return attribute;
	}
	return nullptr;
}

CDmAttribute* FindGameDataNodeKey(const CMapGameDataNode* node, DmElementHandle_t hProperties, const char* name,
	GameDataNodeKeyIndex_t*& index, uint8& lock)
{
	if (!name || hProperties == DMELEMENT_HANDLE_INVALID)
		return nullptr;
	// Held for the whole look-up: no reader may use a table another reader is rebuilding. The work under it is
	// bounded by the key count and looks no key up again.
	CByteSpinLock guard(lock);
	return FindLocked(node, hProperties, name, index);
}

void NoteGameDataNodeKeyCreated(const CDmElement* properties, DmElementHandle_t hProperties, uint64 stampBefore,
	CDmAttribute* created, GameDataNodeKeyIndex_t*& index, uint8& lock)
{
	if (!properties || !created)
		return;
	CByteSpinLock guard(lock);
	// Only a table of the very list the key was added to, with the new key alone at its head: anything else left
	// the table stale, and the next look-up finds that out by the stamp.
	if (!index || index->m_pElement != properties || index->m_hElement != hProperties ||
		index->m_nStamp != stampBefore || properties->FirstAttribute() != created)
		return;
	index->m_nStamp = properties->GetAttributeListStamp();
	if (!index->m_nMask)
		return; // still counting look-ups of one list: the added key is part of the list the count is about
	const uint32 size = index->m_nMask + 1;
	if ((index->m_nFilled + 1) * 2 > size)
	{
		// Full: the next look-up makes a larger table of the list as it now is.
		index->m_nMask = 0;
		index->m_nWalks = WALKS_BEFORE_TABLE - 1;
		return;
	}
	// No key of that name in any letter case was there before, so the new one answers for the name.
	const uint32 hash = CaseBlindHash(created->GetName());
	for (uint32 i = hash & index->m_nMask;; i = (i + 1) & index->m_nMask)
	{
		GameDataNodeKeySlot_t& slot = index->m_Slots[i];
		if (!slot.m_pAttribute)
		{
			slot = GameDataNodeKeySlot_t{created, hash};
			++index->m_nFilled;
			return;
		}
	}
}

void FreeGameDataNodeKeyIndex(GameDataNodeKeyIndex_t* index)
{
	std::free(index);
}
