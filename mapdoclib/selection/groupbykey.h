// Grouping selected items by the node or mesh they belong to, in the order the keys first appear. The group of a
// key is found by hash: a set holding a few items of each of thousands of meshes groups in linear time.
#pragma once

#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

template <class K>
class CGroupByKey
{
public:
	// The group of key in keys, appending key as a new group when it has none; *added tells which.
	int FindOrAdd(CUtlVector<K>& keys, K key, bool* added)
	{
		const int at = m_Groups.Find(key);
		if (at != m_Groups.InvalidIndex())
		{
			*added = false;
			return m_Groups.Element(at);
		}
		const int group = keys.AddToTail(key);
		m_Groups.Insert(key, group);
		*added = true;
		return group;
	}

private:
	CUtlHashMap<K, int> m_Groups;
};
