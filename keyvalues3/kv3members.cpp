// Member shortcuts: find or create a table member by name and read or write it in one call.
#include <keyvalues3/keyvalues3.h>

#include <plinth0/bufferstring.h>
#include <plinth0/utlstring.h>

// Pairs a member look-up with one typed write or read, so callers need not handle the member
// themselves. The setters go through FindOrCreateMember and overwrite what is there, many of them
// returning the member for further changes. The getters use FindMemberNoHint and give the caller's
// default when it finds nothing; a member that exists but holds another kind is left to its own
// conversion, so the default mainly means absence.
KeyValues3* KeyValues3::SetMemberBool(const KV3MemberName_t& name, bool value)
{
	KeyValues3* member = FindOrCreateMember(name);
	member->SetBool(value);
	return member;
}

void KeyValues3::SetMemberColor(const KV3MemberName_t& name, Color value)
{
	FindOrCreateMember(name)->SetColor(value);
}

KeyValues3* KeyValues3::SetMemberDouble(const KV3MemberName_t& name, float64 value, KV3SubType_t subType)
{
	KeyValues3* member = FindOrCreateMember(name);
	member->SetDouble(value, subType);
	return member;
}

KeyValues3* KeyValues3::SetMemberFloat(const KV3MemberName_t& name, float32 value, KV3SubType_t subType)
{
	KeyValues3* member = FindOrCreateMember(name);
	member->SetFloat(value, subType);
	return member;
}

void KeyValues3::SetMemberFloatArray(const KV3MemberName_t& name, int n, const float32* values, KV3SubType_t subType)
{
	FindOrCreateMember(name)->SetFloatArray(n, values, subType);
}

KeyValues3* KeyValues3::SetMemberInt(const KV3MemberName_t& name, int32 value, KV3SubType_t subType)
{
	KeyValues3* member = FindOrCreateMember(name);
	member->SetInt(value, subType);
	return member;
}

// The value is widened to 64 bits without sign extension, so 0xFFFFFFFF stays 4294967295; subType
// carries the intended width.
KeyValues3* KeyValues3::SetMemberUInt(const KV3MemberName_t& name, uint32 value, KV3SubType_t subType)
{
	KeyValues3* member = FindOrCreateMember(name);
	member->SetUInt64(value, subType);
	return member;
}

KeyValues3* KeyValues3::SetMemberPointer(const KV3MemberName_t& name, void* address)
{
	KeyValues3* member = FindOrCreateMember(name);
	member->SetPointer(address);
	return member;
}

KeyValues3* KeyValues3::SetMemberString(const KV3MemberName_t& name, const char* text, KV3SubType_t subType)
{
	KeyValues3* member = FindOrCreateMember(name);
	member->SetString(text, subType);
	return member;
}

KeyValues3* KeyValues3::SetMemberResourceName(const KV3MemberName_t& name, const char* text)
{
	return SetMemberString(name, text, KV3_SUBTYPE_RESOURCE_NAME);
}

KeyValues3* KeyValues3::SetMemberResourceName(const KV3MemberName_t& name, const CUtlString& text)
{
	return SetMemberString(name, text.Get(), KV3_SUBTYPE_RESOURCE_NAME);
}

// The member is created before the copy, so value may be this table itself: CopyFrom then works
// from a snapshot, which already contains the new member.
void KeyValues3::SetMemberCopy(const KV3MemberName_t& name, const KeyValues3& value)
{
	FindOrCreateMember(name)->CopyFrom(value);
}

KeyValues3* KeyValues3::SetMemberEmptyTable(const KV3MemberName_t& name)
{
	KeyValues3* member = FindOrCreateMember(name);
	// This also runs on a member that already exists, so the call is not a way to fetch a table
	// and keep its content.
	member->SetToEmptyTable();
	return member;
}

// The member stays in the table holding null, which is not the same as removing it. As the source
// of a merge with tableMode 2, such a member removes a table of that name from the receiver.
KeyValues3* KeyValues3::SetMemberNull(const KV3MemberName_t& name)
{
	KeyValues3* member = FindOrCreateMember(name);
	member->SetToNull();
	return member;
}

bool KeyValues3::GetMemberBool(const KV3MemberName_t& name, bool defaultValue)
{
	const KeyValues3* member = FindMemberNoHint(name);
	return member ? member->GetBool() : defaultValue;
}

int32 KeyValues3::GetMemberInt(const KV3MemberName_t& name, int32 defaultValue)
{
	const KeyValues3* member = FindMemberNoHint(name);
	return member ? member->GetInt32() : defaultValue;
}

uint32 KeyValues3::GetMemberUInt32(const KV3MemberName_t& name, uint32 defaultValue)
{
	const KeyValues3* member = FindMemberNoHint(name);
	return member ? member->GetUInt32() : defaultValue;
}

float64 KeyValues3::GetMemberDouble(const KV3MemberName_t& name, float64 defaultValue)
{
	const KeyValues3* member = FindMemberNoHint(name);
	return member ? member->GetDouble() : defaultValue;
}

const char* KeyValues3::GetMemberString(const KV3MemberName_t& name, const char* defaultValue)
{
	const KeyValues3* member = FindMemberNoHint(name);
	// The member gets a fallback of its own, so defaultValue is returned only when the member is
	// missing.
	return member ? member->GetString("") : defaultValue;
}

Color KeyValues3::GetMemberColor(const KV3MemberName_t& name, Color defaultValue)
{
	KeyValues3* member = FindMemberNoHint(name);
	// Unlike the string getter, this hands defaultValue to the member's conversion as well, so it
	// can stand for more than absence.
	return member ? member->GetColor(defaultValue) : defaultValue;
}

const char* KeyValues3::GetMemberAsText(const KV3MemberName_t& name, CBufferString& out, const char* defaultText,
	uint32 flags)
{
	if (const KeyValues3* member = FindMemberNoHint(name))
		return member->ToString(out, flags);
	// Append is tested first and wins if both flags are set. Return-constant leaves out unchanged
	// and hands back defaultText itself, even when null; the other paths replace null with an
	// empty text.
	if (flags & KV3_TO_STRING_APPEND)
		return out.Append(defaultText ? defaultText : "");
	if (flags & KV3_TO_STRING_RETURN_CONSTANT)
		return defaultText;
	return out.Set(defaultText ? defaultText : "");
}

const char* KeyValues3::GetMemberAsText(const KV3MemberName_t& name, CUtlString& out, const char* defaultText,
	uint32 flags)
{
	if (const KeyValues3* member = FindMemberNoHint(name))
		return member->ToUtlString(out, flags);
	// The constant path returns the caller's own pointer and leaves out alone. Otherwise the
	// result points into out, so it holds only until out is changed or destroyed.
	if (flags & KV3_TO_STRING_RETURN_CONSTANT)
		return defaultText;
	out.Set(defaultText ? defaultText : "");
	return out.Get();
}
