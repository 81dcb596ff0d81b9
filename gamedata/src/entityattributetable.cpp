/*
 * Keeps attribute values under a hash of their name and moves them to and from KV3 tables. Saving
 * walks the values and writes for each a type and the one value which that type uses; loading
 * empties the table first and then enters what it reads through the same setter other callers use,
 * so the value map and the name map stay in step. Entity handles pass through an interface found
 * on the transfer context, which decides whether a handle is written as a saved entity number or
 * as its raw bits. A separate integer conversion at the end follows similar rules for numbers that
 * do not fit.
 */
#include <gamedata/entityattributetable.h>

#include <gamedata/entityidentity.h>
#include <gamedata/entitysaverestore.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
struct AttributeTypeName_t
{
	const char* m_pszName;
	const char* m_pszDisplayName;
};
// The position in this array is the attribute type number: names are looked up by index, and a
// parsed name gives back its index. A new type therefore needs its row at the place of its number,
// and the range checks that stop at ATTRIBUTE_STRING need to cover it.
constexpr AttributeTypeName_t kAttributeTypes[] = {
	{"ATTRIBUTE_EMPTY", "Empty"}, {"ATTRIBUTE_INT", "Int"}, {"ATTRIBUTE_FLOAT", "Float"},
	{"ATTRIBUTE_VECTOR", "Vector"}, {"ATTRIBUTE_EHANDLE", "Entity Handle"}, {"ATTRIBUTE_STRING", "String"},
};

uint32 NameToken(const char* name)
{
	return MakeStringToken(name).GetHashCode();
}

// An integer from a double: NaN gives 0 and values out of range the nearest limit, so the conversion is defined.
template <class T>
T ClampDouble(double d)
{
	// NaN fails both limit comparisons below and would reach the cast, so it is taken out first.
	if (std::isnan(d))
		return 0;
	constexpr double lo = double(std::numeric_limits<T>::min());
	// For int64 the maximum is not exact as a double and rounds up to 2^63, which int64 cannot
	// hold. The test against it is therefore >= and not >, so 2^63 itself gives the limit and does
	// not reach the cast.
	constexpr double hi = double(std::numeric_limits<T>::max());
	if (d <= lo)
		return std::numeric_limits<T>::min();
	if (d >= hi)
		return std::numeric_limits<T>::max();
	return T(d);
}

// Turns a stored type into its number, from a type name or from a numeric value. A number is not
// checked against the known types: 9 comes back as 9, no value is then loaded for it, and saving
// writes the 9 again. An unknown name gives 0, the empty type.
int32 ReadAttributeType(CKV3TransferLoadContext& context, const KeyValues3& value)
{
	char a[64], b[64];
	switch (value.GetType())
	{
	case KV3_TYPE_BOOL:
		return value.GetBool() ? 1 : 0;
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	{
		if (value.GetType() == KV3_TYPE_UINT && value.GetSubType() == KV3_SUBTYPE_POINTER)
		{
			ReportTransferError(&context, "Pointers cannot be used as numeric values");
			return 0;
		}
		const bool isInt = value.GetType() == KV3_TYPE_INT;
		const uint64 stored = isInt ? uint64(value.GetInt()) : value.GetUInt64();
		// The low 32 bits are returned even when the value does not fit, and the report shows both
		// numbers. An unsigned 4294967297 gives 1 with a report; a signed -1 survives the round
		// trip through uint64 and gives -1 without one.
		const int32 result = int32(uint32(stored));
		const bool fits = isInt ? int64(stored) == int64(result) : stored <= uint64(INT32_MAX);
		if (!fits)
			ReportTransferError(&context, "Cast of %s loses value information (returning %s)\n",
				isInt ? Z_Int64ToString_Unsafe(int64(stored), a) : Z_UInt64ToString_Unsafe(stored, a),
				Z_Int32ToString_Unsafe(result, b));
		return result;
	}
	case KV3_TYPE_DOUBLE:
	{
		const double d = value.GetDouble();
		const int32 result = ClampDouble<int32>(d);
		// Comparing back as double catches fractions, clamped values and NaN alike: 2.5 gives 2
		// with a report, 3.0 gives 3 without.
		if (double(result) != d)
			ReportTransferError(&context, "Cast of %s loses value information (returning %s)\n",
				Z_DoubleToString_Unsafe(d, a), Z_Int32ToString_Unsafe(result, b));
		return result;
	}
	case KV3_TYPE_STRING:
		// Case is ignored and the matching position is the type, so "attribute_float" gives 2.
		for (int32 i = 0; i < int32(sizeof(kAttributeTypes) / sizeof(kAttributeTypes[0])); ++i)
			if (Z_stricmp_fast(value.GetString(), kAttributeTypes[i].m_pszName) == 0)
				return i;
		return 0;
	case KV3_TYPE_NULL:
		return 0;
	default:
		ReportTransferError(&context, "Unsupported KV3 basic type '%s' (%d)!", KV3BasicTypeToString(value.GetType()),
			int(value.GetType()));
		return 0;
	}
}

// The type has to be read first because it selects the single value member that is looked at. The
// other value fields keep what the passed attribute held, apart from the text, which is emptied at
// the start so that an attribute of another type carries none.
void LoadAttribute(CKV3TransferLoadContext& context, CEntityAttributeTable::Attribute_t& attribute)
{
	attribute.m_strValue.Set("");
	bool pushed = false;
	const KeyValues3* type = context.BeginMember("m_nType", nullptr, &pushed);
	attribute.m_nType = ReadAttributeType(context, *type);
	context.EndMember(pushed);
	switch (attribute.m_nType)
	{
	case ATTRIBUTE_INT:
		context.LoadMemberInt32("m_IntValue", &attribute.m_IntValue);
		break;
	case ATTRIBUTE_FLOAT:
		context.LoadMemberFloat32WithDefault("m_flFloatValue", nullptr, &attribute.m_flFloatValue);
		break;
	case ATTRIBUTE_VECTOR:
		context.LoadMemberFloat3WithDefault("m_VecValue", nullptr, attribute.m_VecValue);
		break;
	case ATTRIBUTE_EHANDLE:
	{
		const KeyValues3* v = context.BeginMember("m_HandleValue", nullptr, &pushed);
		auto* loader = static_cast<IKV3TransferInterface_EHandle_Load*>(context.FindInterface(KV3TI_EHandleLoad, false));
		// Without a registered loader the stored value has no meaning here, so the handle becomes
		// invalid instead of being taken as raw bits.
		attribute.m_HandleValue = loader ? loader->LoadEHandle(&context, *v) : INVALID_EHANDLE_INDEX;
		context.EndMember(pushed);
		break;
	}
	case ATTRIBUTE_STRING:
		context.LoadMemberStringWithDefault("m_strValue", nullptr, &attribute.m_strValue);
		break;
	default:
		break;
	}
}

// Writes into the context's current value, which the caller must have pushed as a table. A known
// type is written by name; an unknown one as its number, so the type is kept when the table is
// loaded again, though no value goes with it.
void SaveAttribute(CKV3TransferSaveContext& context, const CEntityAttributeTable::Attribute_t& attribute)
{
	KeyValues3* table = context.GetCurrentValue();
	if (const char* name = EntityAttributeValueTypeName(attribute.m_nType))
		table->SetMemberString("m_nType", name, KV3_SUBTYPE_STRING);
	else
		table->SetMemberInt("m_nType", attribute.m_nType, KV3_SUBTYPE_INT32);
	switch (attribute.m_nType)
	{
	case ATTRIBUTE_INT:
		table->SetMemberInt("m_IntValue", attribute.m_IntValue, KV3_SUBTYPE_INT32);
		break;
	case ATTRIBUTE_FLOAT:
		table->SetMemberDouble("m_flFloatValue", double(attribute.m_flFloatValue));
		break;
	case ATTRIBUTE_VECTOR:
		context.SaveMemberVector("m_VecValue", attribute.m_VecValue);
		break;
	case ATTRIBUTE_EHANDLE:
		// An invalid handle is stored as null. Both handle loaders below answer a value that is
		// not an integer with the invalid handle, so it comes back unchanged.
		if (attribute.m_HandleValue == INVALID_EHANDLE_INDEX)
			table->SetMemberNull("m_HandleValue");
		else if (KeyValues3* member = context.CreateMember("m_HandleValue"))
		{
			auto* saver =
				static_cast<IKV3TransferInterface_EHandle_Save*>(context.FindInterface(KV3TI_EHandleSave, false));
			if (saver)
				saver->SaveEHandle(&context, member, attribute.m_HandleValue);
		}
		break;
	case ATTRIBUTE_STRING:
		table->SetMemberString("m_strValue", attribute.m_strValue.Get(), KV3_SUBTYPE_STRING);
		break;
	default:
		break;
	}
}

// Cuts an integer to its low 32 bits. A saved -1, stored as 0xFFFFFFFFFFFFFFFF, gives 0xFFFFFFFF,
// which is -1 again once read as int32.
uint32 LowWordOfNumber(const KeyValues3& value)
{
	if (value.GetType() != KV3_TYPE_INT && value.GetType() != KV3_TYPE_UINT)
		return INVALID_EHANDLE_INDEX;
	return uint32(value.GetUInt64());
}
} // namespace

// Returns null for a number outside the name array; saving relies on this to choose between
// writing a name and writing a number.
const char* EntityAttributeValueTypeName(int32 type)
{
	return type >= 0 && type <= ATTRIBUTE_STRING ? kAttributeTypes[type].m_pszName : nullptr;
}

const char* EntityAttributeValueTypeDisplayName(int32 type)
{
	return type >= 0 && type <= ATTRIBUTE_STRING ? kAttributeTypes[type].m_pszDisplayName : nullptr;
}

// Both maps use the hash as key, so two names with the same hash share one entry and the later
// call replaces value and spelling together.
void CEntityAttributeTable::Set(const char* name, const Attribute_t& attribute)
{
	const uint32 token = NameToken(name);
	m_Attributes[token] = attribute;
	m_Names[token].Set(name);
}

// The result points into the table's own storage, so it must not be kept across RemoveAll or a
// Load, which clears the table first.
const CEntityAttributeTable::Attribute_t* CEntityAttributeTable::Find(const char* name) const
{
	auto it = m_Attributes.find(NameToken(name));
	return it == m_Attributes.end() ? nullptr : &it->second;
}

void CEntityAttributeTable::RemoveAll()
{
	m_Attributes.clear();
	m_Names.clear();
}

void CEntityAttributeTable::Save(CKV3TransferSaveContext& context) const
{
	for (const auto& [token, attribute] : m_Attributes)
	{
		auto name = m_Names.find(token);
		// The name text goes along with the token because loading hashes the text again and does
		// not take over the token.
		const char* text = name != m_Names.end() ? name->second.Get() : "";
		KeyValues3* member = context.CreateMember(KV3MemberName_t(token, -1, text));
		if (!member)
			continue;
		member->SetToEmptyTable();
		context.PushValue(member);
		if (context.CheckDepth())
			SaveAttribute(context, attribute);
		context.PopValue();
		// After a failure the member just filled is replaced by null, so a half-written attribute
		// does not stay in the output.
		if (!context.IsOk())
			member->SetToNull();
	}
}

// Replaces the contents. The old attributes are gone even when the current value is missing or is
// no table, in which case the result is an empty table.
void CEntityAttributeTable::Load(CKV3TransferLoadContext& context)
{
	RemoveAll();
	KeyValues3* table = context.GetCurrentValue();
	if (!table || !table->IsTable())
		return;
	for (int i = 0; i < table->GetMemberCount(); ++i)
	{
		// A fresh attribute for each member keeps values of the previous one from leaking in. If
		// the depth check refuses the member, the name is still entered, with a default attribute.
		Attribute_t attribute;
		const char* name = table->GetMemberNameText(i);
		context.PushValue(table->GetMember(i));
		if (context.CheckDepth())
			LoadAttribute(context, attribute);
		context.PopValue();
		Set(name, attribute);
	}
}

void CEntity2_EHandle_Save::SaveEHandle(CKV3TransferSaveContext*, KeyValues3* value, uint32 handle)
{
	const int32 number = m_pSave ? m_pSave->EntityHandleToSavedNumber(handle) : -1;
	// The signed step extends the sign, so -1, also used when there is no save object, is stored
	// with all 64 bits set, and the restoring side gets -1 back from the low word.
	value->SetUInt64(uint64(int64(number)), KV3_SUBTYPE_UINT64);
}

uint32 CEntity2_EHandle_Restore::LoadEHandle(CKV3TransferLoadContext*, const KeyValues3& value)
{
	if (value.GetType() != KV3_TYPE_INT && value.GetType() != KV3_TYPE_UINT)
		return INVALID_EHANDLE_INDEX;
	// The saved number names an entity, not a handle. The handle returned is the one that entity
	// has now, so the handle's bits may differ from those at the time of saving.
	const CEntityIdentity* identity = m_pRestore ? m_pRestore->EntityFromSavedNumber(int32(LowWordOfNumber(value))) : nullptr;
	return identity ? identity->GetCurrentHandle() : INVALID_EHANDLE_INDEX;
}

// Stores the handle's own bits with no mapping, so the matching loader returns the same handle,
// serial included.
void CKV3TransferInterface_EHandle_Save_NoOp::SaveEHandle(CKV3TransferSaveContext*, KeyValues3* value, uint32 handle)
{
	value->SetUInt64(uint64(handle), KV3_SUBTYPE_UINT64);
}

uint32 CKV3TransferInterface_EHandle_Load_NoOp::LoadEHandle(CKV3TransferLoadContext*, const KeyValues3& value)
{
	return LowWordOfNumber(value);
}

// Converts a value to int64, giving 0 when it cannot be used as a number, and writes the result
// through out as well unless that is null. An unsigned value keeps its bits, so
// 18446744073709551615 becomes -1.
int64 KV3ToInt64(IErrorListener* context, const KeyValues3& value, int64* out)
{
	char a[64], b[64];
	int64 result = 0;
	switch (value.GetType())
	{
	case KV3_TYPE_NULL:
		break;
	case KV3_TYPE_BOOL:
		result = value.GetBool() ? 1 : 0;
		break;
	case KV3_TYPE_INT:
		result = value.GetInt();
		break;
	case KV3_TYPE_UINT:
		if (value.GetSubType() == KV3_SUBTYPE_POINTER)
			ReportTransferError(context, "Pointers cannot be used as numeric values");
		else
			result = int64(value.GetUInt64());
		break;
	case KV3_TYPE_DOUBLE:
	{
		const double d = value.GetDouble();
		result = ClampDouble<int64>(d);
		if (double(result) != d)
			ReportTransferError(context, "Cast of %s loses value information (returning %s)\n",
				Z_DoubleToString_Unsafe(d, a), Z_Int64ToString_Unsafe(result, b));
		break;
	}
	case KV3_TYPE_STRING:
		result = Z_StringToInt64(value.GetString(), 0, nullptr, context);
		break;
	default:
		ReportTransferError(context, "Unsupported KV3 basic type '%s' (%d)!", KV3BasicTypeToString(value.GetType()),
			int(value.GetType()));
		break;
	}
	if (out)
		*out = result;
	return result;
}
