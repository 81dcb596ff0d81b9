/*
 * Moves single named members of cells between C++ fields and KeyValues3, and describes the two
 * parameters that make up a cursor tag. Loaders go through ReadMember, which falls back to the
 * class defaults and keeps the member path balanced. Except for enums, they reset the field first,
 * so an absent or null member does not leave an old value behind. Every value pushed on a context
 * has to be popped on each path.
 */
#include "pulsecellbindinghelpers.h"

#include <schemasystem/schemabinding.h>

namespace pulsecells
{
namespace
{
// On true the new table is still pushed and the caller must call PopValue; on false nothing is
// left pushed. A member that is too deep remains in the output as null.
bool PushTableMember(CKV3TransferSaveContext* context, const char* name)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return false;
	member->SetToEmptyTable();
	context->PushValue(member);
	if (context->CheckDepth())
		return true;
	member->SetToNull();
	context->PopValue();
	return false;
}

// Runs read(value) on the member's value (from the defaults when missing), inside the member path.
template <class Read>
void ReadMember(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, Read read)
{
	// Carries what BeginMember did over to EndMember, which runs even when there is no value.
	// Calling read between the two lets its errors name the member.
	bool pushed = false;
	const KeyValues3* value = context->BeginMember(name, defaults, &pushed);
	if (value)
		read(*value);
	context->EndMember(pushed);
}

// A nested record: a table is read by load() as the current value; anything but null is reported.
template <class Load>
void ReadRecord(CKV3TransferLoadContext* context, const KeyValues3& value, Load load)
{
	// Null means not set and is no error: the field keeps what the caller reset it to.
	if (value.IsNull())
		return;
	if (!value.IsTable())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value.GetType()));
		return;
	}
	// The depth test counts this value, so it follows the push. A table that is too deep is
	// skipped but still popped.
	context->PushValue(const_cast<KeyValues3*>(&value));
	if (context->CheckDepth())
		load();
	context->PopValue();
}
} // namespace

void SaveConnectionMember(const char* name, const CPulse_OutflowConnection& connection, CKV3TransferSaveContext* context)
{
	if (PushTableMember(context, name))
	{
		SaveOutflowConnection(connection, context);
		context->PopValue();
	}
}

void LoadConnectionMember(const char* name, CPulse_OutflowConnection& connection, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	connection = CPulse_OutflowConnection();
	ReadMember(context, name, defaults, [&](const KeyValues3& value) {
		ReadRecord(context, value, [&] { LoadOutflowConnection(connection, context); });
	});
}

void SaveSymbolMember(const char* name, const PulseSymbol_t& symbol, CKV3TransferSaveContext* context)
{
	// A symbol without text is written as an empty string, so the member is present either way.
	context->SaveMemberString(name, symbol.Get() ? symbol.Get() : "");
}

void LoadSymbolMember(const char* name, PulseSymbol_t& symbol, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	symbol = PulseSymbol_t();
	ReadMember(context, name, defaults, [&](const KeyValues3& value) { MakePulseSymbol(symbol, value.GetString("")); });
}

void SaveTypeMember(const char* name, const CPulseValueFullType& type, CKV3TransferSaveContext* context)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	// The type name is written into the member itself, not into a table, so there is no
	// SetToEmptyTable here as there is for connections.
	context->PushValue(member);
	type.SaveTypeNameToKV3(context);
	context->PopValue();
}

void LoadTypeMember(const char* name, CPulseValueFullType& type, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	type.Reset();
	ReadMember(context, name, defaults, [&](const KeyValues3& value) {
		// Leaves the type as Reset made it.
		if (value.IsNull())
			return;
		context->PushValue(const_cast<KeyValues3*>(&value));
		type.LoadTypeNameFromKV3(context);
		context->PopValue();
	});
}

void SaveMethodArgsMember(const char* name, const CUtlLeanVector<CPulseRuntimeMethodArg>& args,
	CKV3TransferSaveContext* context)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	// Sized up front, so an argument that is too deep stays as a null element and the later ones
	// keep their positions.
	member->SetArrayElementCount(args.Count(), KV3_TYPE_NULL);
	for (int32 i = 0; i < args.Count(); ++i)
	{
		KeyValues3* element = member->GetArrayElement(i);
		element->SetToEmptyTable();
		context->PushValue(element);
		if (context->CheckDepth())
			SaveMethodArg(args[i], context);
		else
			element->SetToNull();
		context->PopValue();
	}
}

void LoadMethodArgsMember(const char* name, CUtlLeanVector<CPulseRuntimeMethodArg>& args,
	CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	args.RemoveAll();
	ReadMember(context, name, defaults, [&](const KeyValues3& value) {
		// Anything but an array, null included, gives an empty argument list without an error.
		if (!value.IsArray())
			return;
		auto& array = const_cast<KeyValues3&>(value);
		for (int32 i = 0; i < array.GetArrayElementCount(); ++i)
		{
			// Added before the element is read, so positions survive bad input: a table, a null
			// and a table load as three arguments, the middle one default constructed.
			CPulseRuntimeMethodArg& arg = args[args.AddToTail()];
			// Puts the index into the path used in error reports; PopMemberName takes it off
			// again.
			context->PushArrayIndex(i);
			ReadRecord(context, *array.GetArrayElement(i), [&] { LoadMethodArg(arg, context); });
			context->PopMemberName();
		}
	});
}

// Writes the enumerator's name when the binding knows the value, and the plain number otherwise,
// as with a null binding. LoadEnumMember accepts both forms.
void SaveEnumMember(const char* name, int32 value, const SchemaEnumBinding* binding, CKV3TransferSaveContext* context)
{
	const SchemaEnumeratorInfoData_t* enumerator = binding ? binding->FindEnumeratorByValue(value) : nullptr;
	if (enumerator)
		context->SaveMemberString(name, enumerator->m_pszName);
	else
		context->SaveMemberInt32(name, value);
}

void LoadEnumMember(const char* name, int32& value, const SchemaEnumBinding* binding, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	// The value is not reset first: when nothing can be read, it keeps what the caller put there.
	ReadMember(context, name, defaults, [&](const KeyValues3& stored) {
		if (stored.IsString())
		{
			const SchemaEnumeratorInfoData_t* enumerator =
				binding ? binding->FindEnumeratorByName(stored.GetString("")) : nullptr;
			if (enumerator)
			{
				value = int32(enumerator->m_nValue);
				return;
			}
		}
		// Reached by numbers and also by strings that name no enumerator, which are left to the
		// integer conversion.
		KV3ToInt32(context, stored, &value);
	});
}
namespace
{
// These arrays are static because the parameters below keep pointers to them.
const PulseBindingMetadata_t kTagNameMeta[] = {{"MPropertyDescription",
	"A string associated with this Cursor, to use later for remote Kill or Wait requests. Cursors can have any number "
	"of Tags associated with them."}};
const PulseBindingMetadata_t kTagValueMeta[] = {{"MPulseAdvanced", nullptr},
	{"MPropertyDescription", "Optional. Type 'Any'. An associated value, e.g. the Entity Handle which is responsible "
							 "for this Cursor. The Tag is defined by the unique combination of Name and Value."}};
} // namespace

PulseBindingParam_t TagNameParam()
{
	PulseBindingParam_t p = MakeParam("pTagName", PVAL_STRING);
	// The count is set by hand and must match the number of entries in the array.
	p.m_nMetadataCount = 1;
	p.m_pMetadata = kTagNameMeta;
	return p;
}

PulseBindingParam_t TagValueParam()
{
	PulseBindingParam_t p = MakeParam("tagValue", PVAL_VARIANT);
	CUtlString empty;
	// The default is typed as a string although the parameter itself is PVAL_VARIANT and takes any
	// type.
	p.m_DefaultValue.SetValue(CPulseValueFullType(PVAL_STRING), &empty);
	p.m_nMetadataCount = 2;
	p.m_pMetadata = kTagValueMeta;
	return p;
}
} // namespace pulsecells
