// The schema classes of the criteria records the smart-prop requirement cells leave on a cursor. Each field carries
// the description of the requirement check's argument of the same name, so the two never drift apart.
#include <smartprops/smartproppulsecriteriaclasses.h>

#include "smartpropschema.h"

#include <pulse_runtime_lib/pulsebindings.h>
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

namespace
{
struct CriteriaField_t
{
	const char* m_pszName;
	int32 m_nOffset;
	const CSchemaType* m_pType;
};

const char* ArgumentDescription(const char* checkFunction, const char* field)
{
	const PulseBindingFunction_t* f = FindPulseBindingFunction(checkFunction);
	const PulseBindingParam_t* params = f && f->m_pfnGetParams ? f->m_pfnGetParams() : nullptr;
	for (int32 i = 0; params && i < f->m_nParamCount; ++i)
	{
		if (std::strcmp(params[i].m_pszName, field) != 0)
			continue;
		for (uint16 m = 0; m < params[i].m_nMetadataCount; ++m)
			if (std::strcmp(params[i].m_pMetadata[m].m_pszKey, "MPropertyDescription") == 0)
				return params[i].m_pMetadata[m].m_pszValue;
	}
	return nullptr;
}

template <class Record>
void DeclareCriteria(const char* name, const char* checkFunction, std::initializer_list<CriteriaField_t> fields)
{
	if (SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(name))
		return;
	CSchemaClassBuilder builder(name, int32(sizeof(Record)), int32(alignof(Record)), &SchemaAllocateOrDestroy<Record>, false);
	builder.SetModuleName(SMARTPROP_SCHEMA_MODULE);
	for (const CriteriaField_t& field : fields)
	{
		if (const char* description = ArgumentDescription(checkFunction, field.m_pszName))
			builder.AddField(field.m_pszName, field.m_nOffset, field.m_pType, {SCHEMA_META("MPropertyDescription", description)});
		else
			builder.AddField(field.m_pszName, field.m_nOffset, field.m_pType, {});
	}
	builder.Finish();
}
} // namespace

#define CRITERIA_FIELD(Record, member, Type) CriteriaField_t{#member, int32(offsetof(Record, member)), SchemaTypeOf<Type>()}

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
