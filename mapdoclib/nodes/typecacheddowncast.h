// A checked cast remembered by the object's class: building a world casts every new element to its node and every
// registered node to its entity form, and the run-time search of the class tree behind dynamic_cast was a large part
// of adding a node. The answer (the offset of the target inside the object, or no target) depends only on the most
// derived class, so each thread keeps it for the last few classes it met.
#pragma once

#include <cstddef>
#include <typeinfo>

template <typename To, typename From>
To* CachedDowncast(From* object)
{
	if (!object)
		return nullptr;
	struct Entry_t
	{
		const std::type_info* m_pType = nullptr;
		std::ptrdiff_t m_nOffset = 0;
		bool m_bCasts = false;
	};
	constexpr int kEntries = 8;
	thread_local Entry_t s_Entries[kEntries];
	thread_local int s_nNext = 0;
	const std::type_info* type = &typeid(*object);
	for (const Entry_t& entry : s_Entries)
	{
		if (entry.m_pType == type)
			return entry.m_bCasts ? reinterpret_cast<To*>(reinterpret_cast<char*>(object) + entry.m_nOffset) : nullptr;
	}
	To* cast = dynamic_cast<To*>(object);
	Entry_t& entry = s_Entries[s_nNext];
	s_nNext = (s_nNext + 1) % kEntries;
	entry.m_pType = type;
	entry.m_bCasts = cast != nullptr;
	entry.m_nOffset = cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(object) : 0;
	return cast;
}
