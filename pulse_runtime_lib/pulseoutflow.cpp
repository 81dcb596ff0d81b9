/*
 * Converts outflow connections and their register maps to and from KeyValues3, and supplies the
 * symbol helpers they use. Saving a connection writes its name and destination, then hands a
 * non-empty register map to SaveRegisterMap, which opens a nested table for the members. Loading
 * takes the same path backwards and first clears the old map, so a connection can be loaded again
 * in place. Nested values are reached by pushing them on the transfer context, and each push is
 * paired with a pop even when the depth check fails.
 */
#include <pulse_runtime_lib/pulseoutflow.h>

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <plinth0/murmurhash.h>
#include <plinth0/strtools_parse.h>

namespace
{
constexpr uint32 kStringTokenSeed = 0x31415926;

// Reads one member of the current value (missing: null) into a deep copy.
void LoadMemberCopy(CKV3TransferLoadContext* context, const char* name, KeyValues3& out)
{
	// BeginMember reports through this flag what EndMember has to undo, so the same flag must
	// reach EndMember before another member is read.
	bool pushed;
	const KeyValues3* value = context->BeginMember(name, nullptr, &pushed);
	out.CopyFrom(*value);
	context->EndMember(pushed);
}

void SaveMemberCopy(CKV3TransferSaveContext* context, const char* name, const KeyValues3& value)
{
	// If the member can't be created, the value is dropped without an error from here.
	if (KeyValues3* member = context->CreateMember(name))
		member->CopyFrom(value);
}
} // namespace

const char* MakePulseSymbol(PulseSymbol_t& out, const char* text)
{
	out = MakePulseSymbol(text);
	return out.Get();
}

// Only the case-insensitive part is compared. PulseSymbolHash lowercases the same text, so symbols
// that compare equal also hash equal; change the two together.
bool PulseSymbolEquals(const PulseSymbol_t& a, const PulseSymbol_t& b)
{
	return a.m_CaseInsensitive == b.m_CaseInsensitive;
}

uint32 PulseSymbolHash(const PulseSymbol_t& symbol)
{
	// An unset symbol has no text to hash and gets the fixed value 0.
	if (!symbol.m_CaseInsensitive.IsValid())
		return 0;
	return MurmurHash2LowerCaseSz(symbol.m_CaseInsensitive.Get(), kStringTokenSeed);
}

void CopyPulseSymbol(PulseSymbol_t& target, const PulseSymbol_t& origin)
{
	target = origin;
}

void CKV3MemberNameWithStorage::Set(const char* text)
{
	m_Storage.Set(text ? text : "");
	m_nToken = KV3MemberToken(m_Storage.Get());
}

void SaveRegisterMapMembers(const PulseRegisterMap_t& map, CKV3TransferSaveContext* context)
{
	SaveMemberCopy(context, "m_Inparams", map.m_Inparams);
	// The movable list is written only when it is set. LoadRegisterMap reads a missing member as
	// null, so leaving it out survives a round trip.
	if (!map.m_InparamsWhichCanBeMoved.IsNull())
		SaveMemberCopy(context, "m_InparamsWhichCanBeMoved", map.m_InparamsWhichCanBeMoved);
	SaveMemberCopy(context, "m_Outparams", map.m_Outparams);
}

void SaveRegisterMap(const PulseRegisterMap_t* map, const KV3MemberName_t& member, CKV3TransferSaveContext* context)
{
	KeyValues3* value = context->CreateMember(member);
	if (!value)
		return;
	// A null map is stored as an explicit null member, which LoadOutflowConnection treats like a
	// missing one.
	if (!map)
	{
		value->SetToNull();
		return;
	}
	// The value becomes a table before it is pushed, because the members are created inside the
	// current value. If the depth check fails, the empty table remains.
	value->SetToEmptyTable();
	context->PushValue(value);
	if (context->CheckDepth())
		SaveRegisterMapMembers(*map, context);
	context->PopValue();
}

void LoadRegisterMap(PulseRegisterMap_t& map, CKV3TransferLoadContext* context)
{
	LoadMemberCopy(context, "m_Inparams", map.m_Inparams);
	LoadMemberCopy(context, "m_InparamsWhichCanBeMoved", map.m_InparamsWhichCanBeMoved);
	LoadMemberCopy(context, "m_Outparams", map.m_Outparams);
}

void SaveOutflowConnection(const CPulse_OutflowConnection& connection, CKV3TransferSaveContext* context)
{
	context->SaveMemberString("m_SourceOutflowName", connection.m_SourceOutflowName.Get());
	context->SaveMemberInt32("m_nDestChunk", connection.m_nDestChunk.m_Value);
	context->SaveMemberInt32("m_nInstruction", connection.m_nInstruction);
	// An empty map leaves no member at all, which keeps plain connections short in the stored
	// form.
	if (!connection.m_OutflowRegisterMap.IsEmpty())
		SaveRegisterMap(&connection.m_OutflowRegisterMap, "m_OutflowRegisterMap", context);
}

void LoadOutflowConnection(CPulse_OutflowConnection& connection, CKV3TransferLoadContext* context)
{
	bool pushed;
	const KeyValues3* name = context->BeginMember("m_SourceOutflowName", nullptr, &pushed);
	MakePulseSymbol(connection.m_SourceOutflowName, name->IsString() ? name->GetString() : "");
	context->EndMember(pushed);
	// Missing members read 0 here, not -1: stored graphs rely on it.
	context->LoadMemberInt32("m_nDestChunk", &connection.m_nDestChunk.m_Value);
	context->LoadMemberInt32("m_nInstruction", &connection.m_nInstruction);

	// Clearing comes first because the block below is skipped for a missing or null member, and
	// the previous map would otherwise stay.
	connection.m_OutflowRegisterMap = PulseRegisterMap_t();
	const KeyValues3* map = context->BeginMember("m_OutflowRegisterMap", nullptr, &pushed);
	if (!map->IsNull())
	{
		// The cast is there only to satisfy PushValue; the load below copies out of the map.
		context->PushValue(const_cast<KeyValues3*>(map));
		if (context->CheckDepth())
			LoadRegisterMap(connection.m_OutflowRegisterMap, context);
		context->PopValue();
	}
	context->EndMember(pushed);
}

void DescribeResumePoint(const CPulse_ResumePoint& point, CBufferString& out)
{
	// Both parts must be set. Chunk 2 with instruction 5 gives "JumpOrLeap( C2:I5 )", while chunk
	// 2 with instruction -1 gives "Terminate()". A connection loaded without these members holds 0
	// and 0, so it reads as a jump to C0:I0.
	if (point.m_nDestChunk.m_Value != -1 && point.m_nInstruction != -1)
		out.Format("JumpOrLeap( C%d:I%d )", point.m_nDestChunk.m_Value, point.m_nInstruction);
	else
		out.Set("Terminate()");
}

// Turns a stored value of whatever type into a register number; types that carry no number give 0.
int32 ReadRegisterMapNumber(const KeyValues3& value)
{
	switch (value.GetType())
	{
	case KV3_TYPE_BOOL:
		return value.GetBool() ? 1 : 0;
	case KV3_TYPE_INT:
		// Wider integers are cut to their low 32 bits, not clamped: 4294967297 becomes 1.
		return int32(value.GetInt());
	case KV3_TYPE_UINT:
		// A pointer shares the unsigned type tag but is not a number, so it is sorted out by
		// subtype.
		return value.GetSubType() == KV3_SUBTYPE_POINTER ? 0 : int32(value.GetUInt64());
	case KV3_TYPE_DOUBLE:
	{
		// The bounds lie one outside the int32 range at the lower end because the fraction is
		// dropped: -2147483648.5 still becomes -2147483648, and 2147483647.9 becomes 2147483647.
		const double d = value.GetDouble();
		// Truncation toward zero; out-of-range and NaN give 0 rather than undefined behaviour.
		return (d > -2147483649.0 && d < 2147483648.0) ? int32(d) : 0;
	}
	case KV3_TYPE_STRING:
		return Z_StringToInt32(value.GetString(), 0);
	default:
		return 0;
	}
}
