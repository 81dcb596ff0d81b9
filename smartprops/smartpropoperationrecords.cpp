// Colour choice, material-group choice and material replacement records.
#include <smartprops/smartpropoperationrecords.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/smartproptransfer.h>

#include <utility>

// Binds three small weighted-choice and replacement records to the schema and moves them, singly
// or in lists, between memory and KeyValues3 data. Each record reads and writes its members by
// name through the evaluated-attribute helpers. The list templates wrap that: loading sizes the
// vector from the stored array and calls Load on each element, saving prepares a class table per
// element and calls Save. A third template offers numbered vector operations for callers that work
// through a request code. The instantiations at the end make the templates available for these
// record types.
SMARTPROP_BEGIN_CLASS(ColorChoice_t)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "ColorChoice_t::GetKV3ClassDefaults"))
	static_assert(sizeof(SchemaThisClass) > 0, "record");
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(MaterialGroupChoice_t)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "MaterialGroupChoice_t::GetKV3ClassDefaults"))
	static_assert(sizeof(SchemaThisClass) > 0, "record");
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropMaterialReplacement)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropMaterialReplacement::GetKV3ClassDefaults"))
	static_assert(sizeof(SchemaThisClass) > 0, "record");
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(ColorChoice_t, false)
SMARTPROP_CLASS_DEFAULTS(MaterialGroupChoice_t, false)
SMARTPROP_CLASS_DEFAULTS(CSmartPropMaterialReplacement, false)

ColorChoice_t::~ColorChoice_t()
{
	// The destructor body runs before the members' own destructors, so both attributes are purged
	// while still fully alive.
	m_Color.Purge();
	m_flWeight.Purge();
}

// The member names are the keys in the stored data and must stay the same as those in Save, or
// saved records would no longer load their values. The defaults scope goes along with each member
// for the case where the data lacks it.
void ColorChoice_t::Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_Color", m_Color, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flWeight", m_flWeight, defaults);
}

void ColorChoice_t::Save(CKV3TransferSaveContext* context) const
{
	SaveMemberEvaluatedAttribute(*context, "m_Color", &m_Color);
	SaveMemberEvaluatedAttribute(*context, "m_flWeight", &m_flWeight);
}

MaterialGroupChoice_t::~MaterialGroupChoice_t()
{
	m_MaterialGroupName.Purge();
	m_flWeight.Purge();
}

// Works as ColorChoice_t::Load does, with the group name in place of the colour.
void MaterialGroupChoice_t::Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_MaterialGroupName", m_MaterialGroupName, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flWeight", m_flWeight, defaults);
}

void MaterialGroupChoice_t::Save(CKV3TransferSaveContext* context) const
{
	SaveMemberEvaluatedAttribute(*context, "m_MaterialGroupName", &m_MaterialGroupName);
	SaveMemberEvaluatedAttribute(*context, "m_flWeight", &m_flWeight);
}

CSmartPropMaterialReplacement::~CSmartPropMaterialReplacement()
{
	m_OriginalMaterial.Purge();
	m_ReplacementMaterial.Purge();
}

// Both materials go through the same evaluated-attribute path as the choices, but a replacement
// has no weight because it is a pair, not a candidate.
void CSmartPropMaterialReplacement::Load(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_OriginalMaterial", m_OriginalMaterial, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_ReplacementMaterial", m_ReplacementMaterial, defaults);
}

void CSmartPropMaterialReplacement::Save(CKV3TransferSaveContext* context) const
{
	SaveMemberEvaluatedAttribute(*context, "m_OriginalMaterial", &m_OriginalMaterial);
	SaveMemberEvaluatedAttribute(*context, "m_ReplacementMaterial", &m_ReplacementMaterial);
}

// Replaces the whole content of out with the array stored under member. A value that is not an
// array counts as zero elements, so the list ends up empty instead of keeping its old records.
template <class T>
void LoadRecordVector(CKV3TransferLoadContext* context, const char* member, const KV3TransferScope* defaults, CUtlVector<T>& out)
{
	// Set by BeginSmartPropMember and handed back to EndMember, so that the closing call matches
	// what the opening one did.
	bool pushed;
	const KeyValues3* value = BeginSmartPropMember(context, member, defaults, &pushed);
	const int n = value->IsArray() ? value->GetArrayElementCount() : 0;
	// Emptying first makes SetCount construct every element anew; otherwise old records would
	// survive in the reused slots and could show through.
	out.RemoveAll();
	out.SetCount(n);
	// The elements take the defaults of their own class, because the defaults argument belongs to
	// the object that holds the list.
	const KV3TransferScope* own = GetClassDefaults<T>();
	for (int i = 0; i < n; ++i)
	{
		// Index and value are pushed for each element and popped in reverse order below, keeping
		// the context's path right for the next one.
		context->PushArrayIndex(i);
		context->PushValue(const_cast<KeyValues3*>(value)->GetArrayElement(i));
		// When the depth check fails, the element keeps its constructed state but still holds its
		// slot, so the count stays n. The pops lie outside the condition because the pushes have
		// already happened.
		if (context->CheckDepth())
			out[i].Load(context, own);
		context->PopValue();
		context->PopMemberName();
	}
	context->EndMember(pushed);
}

// Leaves the walk over the list to SaveSmartPropValueVector and supplies only the step for one
// record.
template <class T>
void SaveRecordVector(CKV3TransferSaveContext* context, const char* member, const CUtlVector<T>& list)
{
	SaveSmartPropValueVector(context, member, list, [context](const T& record, KeyValues3* element) {
		// The element has to be made a class table before Save writes named members into it.
		context->PrepareClassTable(element, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
		record.Save(context);
	});
}

// Runs one numbered request on the vector. The meaning of a and b depends on the request, and the
// result is a count, an address packed into an int64, or -1 for an unknown request. Indexes are
// used as given, so the caller must pass valid ones.
template <class T>
int64 RecordVectorOps(int32 request, CUtlVector<T>& vector, int32 a, int32 b)
{
	switch (request)
	{
	case 0:
		return vector.Count();
	case 1:
	case 2:
		// The address points into the vector's storage, so it holds only until an insert, removal
		// or resize moves the elements.
		return int64(reinterpret_cast<intptr_t>(&vector[a]));
	case 3:
	{
		// Swaps two records through a full copy, so T must be copyable.
		T temporary = vector[a];
		vector[a] = vector[b];
		vector[b] = temporary;
		return int64(reinterpret_cast<intptr_t>(&vector));
	}
	case 4:
		// Here a is the position and b the number to insert: with five records, a = 2 and b = 3
		// give eight, the new ones at indexes 2 to 4 and the old third record at 5.
		vector.InsertMultipleBefore(a, b);
		return int64(reinterpret_cast<intptr_t>(&vector));
	case 5:
		// Again a is the first index and b a count, not an end index: a = 1 and b = 2 removes
		// records 1 and 2.
		vector.RemoveMultiple(a, b);
		return int64(reinterpret_cast<intptr_t>(&vector));
	case 6:
		vector.SetCount(a);
		return int64(reinterpret_cast<intptr_t>(&vector));
	default:
		return -1;
	}
}

// The template bodies live in this source file, so other units can link only against the types
// instantiated here. A new record type used in a list needs its own line below.
#define SMARTPROP_RECORD_VECTOR(T)                                                                                   \
	template void LoadRecordVector<T>(CKV3TransferLoadContext*, const char*, const KV3TransferScope*, CUtlVector<T>&); \
	template void SaveRecordVector<T>(CKV3TransferSaveContext*, const char*, const CUtlVector<T>&);                   \
	template int64 RecordVectorOps<T>(int32, CUtlVector<T>&, int32, int32);
SMARTPROP_RECORD_VECTOR(ColorChoice_t)
SMARTPROP_RECORD_VECTOR(MaterialGroupChoice_t)
SMARTPROP_RECORD_VECTOR(CSmartPropMaterialReplacement)
#undef SMARTPROP_RECORD_VECTOR
