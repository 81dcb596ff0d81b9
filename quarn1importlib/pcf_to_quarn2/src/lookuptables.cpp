#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <strings.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "particle_lookup_tables.inc"

#define PARTICLE_TABLE(rows, caseSensitive) {rows, int32(sizeof(rows) / sizeof(rows[0])), caseSensitive}

const ParticleLookupTable_t ParticleOperatorLookupTable = PARTICLE_TABLE(s_operatorRows, false);
const ParticleLookupTable_t ParticleAttributeLookupTable = PARTICLE_TABLE(s_attributeRows, false);
const ParticleLookupTable_t ParticleVisibilityInputTable = PARTICLE_TABLE(s_visibilityRows, false);
const ParticleLookupTable_t ParticlePathParameterTable = PARTICLE_TABLE(s_pathRows, false);
const ParticleLookupTable_t ParticlePathParametersOwnerTable = PARTICLE_TABLE(s_pathownerRows, true);
const ParticleLookupTable_t ParticleUnreadLookupTable = {nullptr, 0, true};

const ParticleLookupTable_t* const* GetParticleLookupTableDescriptors()
{
	static const ParticleLookupTable_t* const s_Descriptors[PARTICLE_LOOKUP_TABLE_COUNT] = {
	    &ParticleOperatorLookupTable,  &ParticleAttributeLookupTable, &ParticleUnreadLookupTable,
	    &ParticleVisibilityInputTable, &ParticlePathParameterTable,   &ParticlePathParametersOwnerTable};
	return s_Descriptors;
}

namespace
{
bool SameOwner(const char* a, const char* b)
{
	if (!a || !b)
		return a == b;
	return std::strcmp(a, b) == 0;
}

bool SameText(const char* a, const char* b, bool caseSensitive)
{
	if (!a || !b)
		return false;
	return caseSensitive ? std::strcmp(a, b) == 0 : strcasecmp(a, b) == 0;
}

// Every setting of every operator asks the tables for its row: a scan of the several hundred rows per question was a
// third of a file's conversion. Each table is indexed once instead, by its two compared columns, keeping the first
// row in table order for every key.
// Case-blind as the scan compared: only "A" to "Z" fold.
void AppendKeyPart(std::string& key, const char* text, bool caseSensitive)
{
	const std::size_t at = key.size();
	const std::size_t length = std::strlen(text);
	key.resize(at + length);
	char* out = key.data() + at;
	for (std::size_t i = 0; i < length; ++i)
	{
		const char c = text[i];
		out[i] = !caseSensitive && c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
	}
}

// Owner exactly (an absent one has its own mark, which no text can hold), then the old name by the table's rule.
void RowKey(std::string& key, const char* owner, const char* oldName, bool caseSensitive)
{
	key.clear();
	if (owner)
	{
		key += '+';
		AppendKeyPart(key, owner, true);
	}
	else
		key += '-';
	key += '\0';
	AppendKeyPart(key, oldName, caseSensitive);
}

// Owner and member, both case-blind.
void MemberKey(std::string& key, const char* owner, const char* member)
{
	key.clear();
	AppendKeyPart(key, owner, false);
	key += '\0';
	AppendKeyPart(key, member, false);
}

struct TableIndex_t
{
	std::unordered_map<std::string, int32> m_ByOldName;
	std::unordered_map<std::string, int32> m_ByMember;
};

TableIndex_t BuildIndex(const ParticleLookupTable_t& table)
{
	TableIndex_t index;
	std::string key;
	for (int32 i = 0; i < table.m_nRowCount; ++i)
	{
		const ParticleLookupRow_t& row = table.m_pRows[i];
		if (row.m_pszOldName)
		{
			RowKey(key, row.m_pszOwner, row.m_pszOldName, table.m_bCaseSensitive);
			index.m_ByOldName.emplace(key, i);
		}
		if (row.m_pszOwner && row.m_pszNew)
		{
			MemberKey(key, row.m_pszOwner, row.m_pszNew);
			index.m_ByMember.emplace(key, i);
		}
	}
	return index;
}

// The index of one of this library's tables; nullptr for any other, which is scanned.
const TableIndex_t* FindIndex(const ParticleLookupTable_t& table)
{
	static const std::unordered_map<const ParticleLookupTable_t*, TableIndex_t> s_Indexes = [] {
		std::unordered_map<const ParticleLookupTable_t*, TableIndex_t> indexes;
		const ParticleLookupTable_t* const* tables = GetParticleLookupTableDescriptors();
		for (int i = 0; i < PARTICLE_LOOKUP_TABLE_COUNT; ++i)
			indexes.emplace(tables[i], BuildIndex(*tables[i]));
		return indexes;
	}();
	const auto found = s_Indexes.find(&table);
	return found != s_Indexes.end() ? &found->second : nullptr;
}

const ParticleLookupRow_t* RowAt(const ParticleLookupTable_t& table, const std::unordered_map<std::string, int32>& map,
                                 const std::string& key)
{
	const auto found = map.find(key);
	return found != map.end() ? &table.m_pRows[found->second] : nullptr;
}
} // namespace

const ParticleLookupRow_t* FindParticleLookupRow(const ParticleLookupTable_t& table, const char* owner,
                                                 const char* oldName)
{
	if (!oldName)
		return nullptr;
	if (const TableIndex_t* index = FindIndex(table))
	{
		thread_local std::string key;
		RowKey(key, owner, oldName, table.m_bCaseSensitive);
		return RowAt(table, index->m_ByOldName, key);
	}
	for (int32 i = 0; i < table.m_nRowCount; ++i)
	{
		const ParticleLookupRow_t& row = table.m_pRows[i];
		if (SameOwner(row.m_pszOwner, owner) && SameText(row.m_pszOldName, oldName, table.m_bCaseSensitive))
			return &row;
	}
	return nullptr;
}

const ParticleLookupRow_t* FindParticleLookupRowByMember(const ParticleLookupTable_t& table, const char* owner,
                                                         const char* member)
{
	if (!owner || !member)
		return nullptr;
	if (const TableIndex_t* index = FindIndex(table))
	{
		thread_local std::string key;
		MemberKey(key, owner, member);
		return RowAt(table, index->m_ByMember, key);
	}
	for (int32 i = 0; i < table.m_nRowCount; ++i)
	{
		const ParticleLookupRow_t& row = table.m_pRows[i];
		if (SameText(row.m_pszOwner, owner, false) && SameText(row.m_pszNew, member, false))
			return &row;
	}
	return nullptr;
}
