// The string-token maps of scene-object render attributes.
#include <mapdoclib/entities/stringtokenmaps.h>

#include <utility>

namespace
{
// The slot of key among count keys, or -1.
int FindKey(const uint32* keys, int count, uint32 key)
{
	for (int i = 0; i < count; ++i)
	{
		if (keys[i] == key)
			return i;
	}
	return -1;
}

// Set over one layout: inline keys and values, then the chain. Found entries are replaced; otherwise the first free
// inline entry, then the first free chained entry, then a new node linked in front of the chain.
template <typename Node_t, typename Value_t, typename Assign_t>
bool SetInMap(uint32* keys, Value_t* values, int count, Node_t*& chain, uint32 token, Assign_t assign)
{
	// Key 0 marks a free entry, so a zero token can be neither stored nor told apart from an empty
	// slot.
	if (token == 0)
		return false;
	int slot = FindKey(keys, count, token);
	if (slot >= 0)
	{
		assign(values[slot]);
		return true;
	}
	// Inline entries and chain are both searched for the token before any free entry is taken, so
	// a token never gets a second entry.
	for (Node_t* node = chain; node; node = node->m_pNext)
	{
		slot = FindKey(node->m_Keys, count, token);
		if (slot >= 0)
		{
			assign(node->m_Values[slot]);
			return true;
		}
	}
	// Searching for key 0 finds the first free slot.
	slot = FindKey(keys, count, 0);
	if (slot >= 0)
	{
		keys[slot] = token;
		assign(values[slot]);
		return true;
	}
	for (Node_t* node = chain; node; node = node->m_pNext)
	{
		slot = FindKey(node->m_Keys, count, 0);
		if (slot >= 0)
		{
			node->m_Keys[slot] = token;
			assign(node->m_Values[slot]);
			return true;
		}
	}
	// Reached only when every entry is taken. The remaining keys of the new node must start at 0
	// to count as free.
	Node_t* node = new Node_t;
	node->m_pNext = chain;
	chain = node;
	node->m_Keys[0] = token;
	assign(node->m_Values[0]);
	return true;
}

// The returned pointer refers to the entry itself. Set does not move entries, so it stays valid
// until the map is destroyed, though a later Set of the same token changes the value behind it.
template <typename Node_t, typename Value_t>
const Value_t* FindInMap(const uint32* keys, const Value_t* values, int count, const Node_t* chain, uint32 token)
{
	if (token == 0)
		return nullptr;
	int slot = FindKey(keys, count, token);
	if (slot >= 0)
		return &values[slot];
	for (const Node_t* node = chain; node; node = node->m_pNext)
	{
		slot = FindKey(node->m_Keys, count, token);
		if (slot >= 0)
			return &node->m_Values[slot];
	}
	return nullptr;
}

template <typename Node_t>
int CountNodes(const Node_t* chain)
{
	int count = 0;
	for (; chain; chain = chain->m_pNext)
		++count;
	return count;
}

template <typename Node_t>
void FreeChain(Node_t*& chain)
{
	while (chain)
	{
		// Read before the delete, since the link lives in the node being freed.
		Node_t* next = chain->m_pNext;
		delete chain;
		chain = next;
	}
}
} // namespace

CStringTokenIntMap::~CStringTokenIntMap()
{
	FreeChain(m_pChain);
}

bool CStringTokenIntMap::Set(CUtlStringToken token, int32 value)
{
	return SetInMap(m_Keys, m_Values, kEntries, m_pChain, token.GetHashCode(), [value](int32& slot) { slot = value; });
}

const int32* CStringTokenIntMap::Find(CUtlStringToken token) const
{
	return FindInMap(m_Keys, m_Values, kEntries, m_pChain, token.GetHashCode());
}

int CStringTokenIntMap::GetOverflowNodeCount() const
{
	// Stays 0 as long as the tokens fit in the kEntries inline slots.
	return CountNodes(m_pChain);
}

bool CStringTokenIntMap::IsInline(CUtlStringToken token) const
{
	// Without the validity test a zero hash would match a free inline slot and be reported as
	// stored.
	return token.IsValid() && FindKey(m_Keys, kEntries, token.GetHashCode()) >= 0;
}

CStringTokenStringMap::~CStringTokenStringMap()
{
	FreeChain(m_pChain);
}

// Takes over the caller's text: on success text is emptied, on failure it is left as it was.
bool CStringTokenStringMap::Set(CUtlStringToken token, CUtlString& text)
{
	// The text is copied into the slot during this call, so it can be cleared afterwards.
	const bool stored = SetInMap(m_Keys, m_Values, kEntries, m_pChain, token.GetHashCode(),
		[&text](CUtlString& slot) { slot.Set(text.Get()); });
	if (stored)
		text.Set(nullptr);
	return stored;
}

// Null means the token was never set, which differs from a stored empty string. The string belongs
// to the map.
const CUtlString* CStringTokenStringMap::Find(CUtlStringToken token) const
{
	return FindInMap(m_Keys, m_Values, kEntries, m_pChain, token.GetHashCode());
}

int CStringTokenStringMap::GetOverflowNodeCount() const
{
	return CountNodes(m_pChain);
}

bool CStringTokenStringMap::IsInline(CUtlStringToken token) const
{
	return token.IsValid() && FindKey(m_Keys, kEntries, token.GetHashCode()) >= 0;
}
