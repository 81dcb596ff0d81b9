#include <pcf_to_quarn2/pcf_to_quarn2.h>

#include <strings.h>

#include <cstring>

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
} // namespace

const ParticleLookupRow_t* FindParticleLookupRow(const ParticleLookupTable_t& table, const char* owner,
                                                 const char* oldName)
{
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
	if (!owner)
		return nullptr;
	for (int32 i = 0; i < table.m_nRowCount; ++i)
	{
		const ParticleLookupRow_t& row = table.m_pRows[i];
		if (SameText(row.m_pszOwner, owner, false) && SameText(row.m_pszNew, member, false))
			return &row;
	}
	return nullptr;
}
