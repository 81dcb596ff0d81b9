// Modifier and selection-criteria bases: the enabled member, the experimental cache and the base Pulse forms.
#include <smartprops/smartpropmodifier.h>

#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <smartprops/smartpropclassdefaults.h>
#include <smartprops/smartproppulseconverter.h>

// Provides the common ground of two parallel base classes, modifiers and selection criteria: each
// stores, loads and purges an enabled attribute. Load uses an empty defaults record, while
// LoadEnabled lets a derived class supply its own. The base Pulse conversions create no cells;
// both end in this function, which reports the class by its schema name, so a kind that supports
// conversion has to override them.
void ReportPulseUnimplemented(ISmartPropPulseConverter& converter, const char* suffix, const SchemaClassBinding* binding)
{
	CBufferString text;
	// With the suffix "_Modifier" the text reads "ConvertSelfToPulse_Modifier unimplemented
	// (ClassName)". A missing binding leaves the brackets empty.
	text.AppendFormat("ConvertSelfToPulse%s unimplemented (%s)", suffix, binding ? binding->m_pszName : "");
	converter.ReportMessage(1, text.Get());
}

SMARTPROP_BEGIN_CLASS(CSmartPropModifier)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropModifier::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataBase", nullptr), SCHEMA_META("MZDataAnonymousNode", nullptr))
	static_assert(std::is_abstract_v<SchemaThisClass>, "created only as one of its kinds");
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropSelectionCriteria)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropSelectionCriteria::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataBase", nullptr), SCHEMA_META("MZDataAnonymousNode", nullptr))
	static_assert(std::is_abstract_v<SchemaThisClass>, "created only as one of its kinds");
SCHEMA_END_CLASS()

CSmartPropModifier::~CSmartPropModifier()
{
	m_bEnabled.Purge();
}

void CSmartPropModifier::Save(CKV3TransferSaveContext* context) const
{
	SaveMemberEvaluatedAttribute(*context, "m_bEnabled", &m_bEnabled);
}

void CSmartPropModifier::Load(CKV3TransferLoadContext* context)
{
	// A plain modifier has no record of its own: missing members read as the empty value.
	LoadEnabled(context, NoClassDefaults());
}

// For derived classes that have a defaults record: an absent m_bEnabled then takes that record's
// value, not the empty one.
void CSmartPropModifier::LoadEnabled(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bEnabled", m_bEnabled, defaults);
}

bool CSmartPropModifier::IsExperimental() const
{
	// 255 means not yet worked out. The first call looks through the class and all its bases for
	// the metadata and stores 0 or 1, so later calls skip the walk. A class without a binding is
	// stored as 0.
	if (m_nExperimentalState == 255)
	{
		const SchemaClassBinding* binding = GetSchemaBinding();
		m_nExperimentalState =
			binding && binding->HasMetadata("MZDataExperimentalNodeSet", SCHEMA_WALK_ALL_BASES) ? 1 : 0;
	}
	return m_nExperimentalState == 1;
}

void CSmartPropModifier::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& /*cells*/) const
{
	ReportPulseUnimplemented(converter, "_Modifier", GetSchemaBinding());
}

CSmartPropSelectionCriteria::~CSmartPropSelectionCriteria()
{
	m_bEnabled.Purge();
}

void CSmartPropSelectionCriteria::Save(CKV3TransferSaveContext* context) const
{
	SaveMemberEvaluatedAttribute(*context, "m_bEnabled", &m_bEnabled);
}

void CSmartPropSelectionCriteria::Load(CKV3TransferLoadContext* context)
{
	LoadEnabled(context, NoClassDefaults());
}

// The counterpart of the modifier's LoadEnabled, with the defaults again chosen by the caller.
void CSmartPropSelectionCriteria::LoadEnabled(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bEnabled", m_bEnabled, defaults);
}

void CSmartPropSelectionCriteria::ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter,
	SmartPropPulseCell_t* /*cell*/) const
{
	ReportPulseUnimplemented(converter, "_Criteria", GetSchemaBinding());
}
