// The schema classes of the criteria records the smart-prop requirement cells leave on a cursor. Each field carries
// the editor metadata of the requirement check's argument of the same name (its name, description and when it is
// hidden), so the two never drift apart.
#include <smartprops/smartproppulsecriteriaclasses.h>

#include "smartpropschema.h"

#include <pulse_runtime_lib/pulsebindings.h>
#include <schemasystem/schemafieldtable.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>
#include <smartprops/smartpropapi.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproppulsefitonlinecell.h>
#include <smartprops/smartproppulsepickone.h>
#include <smartprops/smartproppulseplaceonpath.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace
{
struct CriteriaField_t
{
	const char* m_pszName;
	int32 m_nOffset;
	const CSchemaType* (*m_pfnType)();
};

// The argument of that name of the check binding, or null.
const PulseBindingParam_t* CheckArgument(const char* checkFunction, const char* field)
{
	const PulseBindingFunction_t* f = FindPulseBindingFunction(checkFunction);
	const PulseBindingParam_t* params = f && f->m_pfnGetParams ? f->m_pfnGetParams() : nullptr;
	for (int32 i = 0; params && i < f->m_nParamCount; ++i)
	{
		if (std::strcmp(params[i].m_pszName, field) == 0)
			return &params[i];
	}
	return nullptr;
}

// The argument keys a criteria field takes over; the argument's other keys describe the call, not the record.
bool IsFieldEditorKey(const char* key)
{
	for (const char* wanted : {"MPropertyFriendlyName", "MPropertyDescription", "MPropertySuppressExpr"})
		if (std::strcmp(key, wanted) == 0)
			return true;
	return false;
}

template <class Record>
void DeclareCriteria(const char* name, const char* checkFunction, std::initializer_list<CriteriaField_t> fields)
{
	if (SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(name))
		return;
	CSchemaClassBuilder builder(name, int32(sizeof(Record)), int32(alignof(Record)), &SchemaAllocateOrDestroy<Record>, false);
	builder.SetModuleName(SMARTPROP_SCHEMA_MODULE);
	// One row per field followed by its metadata rows; the builder copies them and the texts live as long as the
	// binding records of the check.
	std::vector<SchemaFieldRow_t> rows;
	for (const CriteriaField_t& field : fields)
	{
		rows.push_back(SchemaFieldRow_t{field.m_pszName, nullptr, field.m_pfnType, field.m_nOffset});
		const PulseBindingParam_t* argument = CheckArgument(checkFunction, field.m_pszName);
		for (uint16 m = 0; argument && m < argument->m_nMetadataCount; ++m)
		{
			const PulseBindingMetadata_t& entry = argument->m_pMetadata[m];
			if (IsFieldEditorKey(entry.m_pszKey))
				rows.push_back(SchemaFieldRow_t{entry.m_pszKey, entry.m_pszValue, nullptr, 0});
		}
	}
	builder.AddFieldRows(rows.data(), int32(rows.size()));
	builder.Finish();
}
} // namespace

#define CRITERIA_FIELD(Record, member, Type) CriteriaField_t{#member, int32(offsetof(Record, member)), &SchemaTypeOf<Type>}

void LinkSmartPropCriteriaClasses()
{
	static std::once_flag s_Once;
	std::call_once(s_Once, [] {
		// The check bindings hold the argument descriptions the fields take.
		LinkSmartPropPulseBindings();
		LinkSmartPropFitOnLineCells();
		using Weight = CSmartPropPulse_SelectionChoiceWeight::Criteria_t;
		DeclareCriteria<Weight>("CSmartPropPulse_SelectionChoiceWeight::Criteria_t",
			"CSmartPropPulse_SelectionChoiceWeight::CheckRequirement", {CRITERIA_FIELD(Weight, m_flWeight, float)});
		using Length = CSmartPropPulse_SelectionLinearLength::Criteria_t;
		DeclareCriteria<Length>("CSmartPropPulse_SelectionLinearLength::Criteria_t",
			"CSmartPropPulse_SelectionLinearLength::CheckRequirement",
			{CRITERIA_FIELD(Length, m_flLength, float), CRITERIA_FIELD(Length, m_bAllowScale, bool),
				CRITERIA_FIELD(Length, m_flMinLength, float), CRITERIA_FIELD(Length, m_flMaxLength, float)});
		using EndCap = CSmartPropPulse_SelectionEndCap::Criteria_t;
		DeclareCriteria<EndCap>("CSmartPropPulse_SelectionEndCap::Criteria_t", "CSmartPropPulse_SelectionEndCap::CheckRequirement",
			{CRITERIA_FIELD(EndCap, m_bStart, bool), CRITERIA_FIELD(EndCap, m_bEnd, bool)});
		using Path = CSmartPropPulse_CriteriaPathPosition::Criteria_t;
		DeclareCriteria<Path>("CSmartPropPulse_CriteriaPathPosition::Criteria_t",
			"CSmartPropPulse_CriteriaPathPosition::CheckRequirement",
			{CRITERIA_FIELD(Path, m_PlaceAtPositions, SmartPropPathPositions_t), CRITERIA_FIELD(Path, m_nPlaceEveryNthPosition, int32),
				CRITERIA_FIELD(Path, m_nNthPositionIndexOffset, int32), CRITERIA_FIELD(Path, m_bAllowAtStart, bool),
				CRITERIA_FIELD(Path, m_bAllowAtEnd, bool)});
	});
}
