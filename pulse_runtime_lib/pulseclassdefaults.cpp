// The provider that every class's MGetKV3ClassDefaults names: cells save a default cell, records a default record.
#include <pulse_runtime_lib/pulseschema.h>

#include "pulserecorddefaults.h"

#include <pulse_runtime_lib/pulsecell.h>
#include <schemasystem/schemabinding.h>

#include <cstring>

namespace
{
// Finds the default KV3 value of a schema class: cells go to the cell defaults, other classes are
// looked up by exact name in these lists. Lists are searched in order and the first match wins, so
// a class listed twice gets the earlier getter. Null means that no defaults were found.
PulseRecordDefaultsList_t (*const k_RecordLists[])() = {
	&GetPulseGraphRecordDefaults,
	&GetPulseInstructionRecordDefaults,
	&GetPulseSelectorRecordDefaults,
	&GetPulseCycleRecordDefaults,
	&GetPulseModuleRecordDefaults,
};
} // namespace

const KeyValues3* GetPulseClassDefaults(const SchemaClassBinding* binding)
{
	if (!binding || !binding->HasMetadata("MGetKV3ClassDefaults", SCHEMA_WALK_CLASS_ONLY))
		return nullptr;
	// A cell's answer is final: even a null result does not go on to the record lists.
	if (binding->IsDerivedFromFirstBases(CPulseCell_Base::Schema_StaticBinding()))
		return GetPulseCellClassDefaults(binding);
	for (auto getList : k_RecordLists)
	{
		const PulseRecordDefaultsList_t list = getList();
		for (int32 i = 0; i < list.m_nCount; ++i)
		{
			if (std::strcmp(list.m_pRecords[i].m_pszClass, binding->m_pszName) == 0)
				return list.m_pRecords[i].m_pfnGet();
		}
	}
	return nullptr;
}
