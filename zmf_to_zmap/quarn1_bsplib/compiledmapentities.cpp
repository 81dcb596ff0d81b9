// Entities of the entity lump and their key lookups.
#include <quarn1_bsplib/compiledmapreader.h>

#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cstdlib>
#include <cstring>

namespace
{
char* CopyEntityText(const char* text)
{
	const size_t length = std::strlen(text);
	char* copy = static_cast<char*>(std::malloc(length + 1));
	std::memcpy(copy, text, length + 1);
	return copy;
}
} // namespace

void CompiledMapEntity::AddPair(const char* key, const char* value)
{
	if (m_nPairs == m_nAllocated)
	{
		const int grown = m_nAllocated ? m_nAllocated * 2 : 8;
		m_pPairs = static_cast<EntityKeyPair_t*>(std::realloc(m_pPairs, sizeof(EntityKeyPair_t) * grown));
		m_nAllocated = grown;
	}
	m_pPairs[m_nPairs].m_pKey = CopyEntityText(key);
	m_pPairs[m_nPairs].m_pValue = CopyEntityText(value);
	++m_nPairs;
}

void CompiledMapEntity::Free()
{
	for (int i = 0; i < m_nPairs; ++i)
	{
		std::free(m_pPairs[i].m_pKey);
		std::free(m_pPairs[i].m_pValue);
	}
	std::free(m_pPairs);
	m_pPairs = nullptr;
	m_nPairs = 0;
	m_nAllocated = 0;
}

namespace CompiledMapReader
{
const char* GetEntityKeyValue(const CompiledMapEntity* entity, const char* key)
{
	if (!entity || !key)
		return "";
	// The pair written last wins, as when pairs are kept newest first.
	for (int i = entity->m_nPairs - 1; i >= 0; --i)
		if (Z_stricmp_fast(entity->m_pPairs[i].m_pKey, key) == 0)
			return entity->m_pPairs[i].m_pValue;
	return "";
}

int GetEntityKeyInt(const CompiledMapEntity* entity, const char* key)
{
	// A damaged number beyond an int's range saturates: the C conversion is undefined there, and in practice wraps
	// "4294967296" to 0, which would make a brush range of a damaged entity look valid.
	return Z_atoi(GetEntityKeyValue(entity, key));
}
} // namespace CompiledMapReader
