// Reads of game-data metadata tables: a missing member, or one of the wrong kind, gives the default.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <plinth0/errorlistener.h>

namespace kv3fgd
{
inline const KeyValues3* FindMember(const KeyValues3& table, const char* name)
{
	if (!table.IsTable())
		return nullptr;
	return const_cast<KeyValues3&>(table).FindMemberNoHint(KV3MemberName_t(name), nullptr);
}

inline const KeyValues3* FindMember(const KeyValues3& table, const KV3MemberName_t& name)
{
	if (!table.IsTable())
		return nullptr;
	return const_cast<KeyValues3&>(table).FindMemberNoHint(name, nullptr);
}

// A member as a truth value: a bool, a number other than zero, or a text read as a bool.
inline bool GetBool(const KeyValues3& table, const char* name)
{
	const KeyValues3* member = FindMember(table, name);
	if (!member)
		return false;
	switch (member->GetType())
	{
	case KV3_TYPE_BOOL:
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	case KV3_TYPE_DOUBLE:
	case KV3_TYPE_STRING:
	{
		// Silent: a text that is no truth value is simply false.
		bool succeeded = false;
		const bool value = member->CastToBool(&succeeded, PARSE_BOOL_WORDS, nullptr);
		return succeeded && value;
	}
	default:
		return false;
	}
}

// The text of a string member, or null when it is missing or no string.
inline const char* GetText(const KeyValues3& table, const char* name)
{
	const KeyValues3* member = FindMember(table, name);
	return member && member->IsString() ? member->GetString() : nullptr;
}

// Like GetText, with a missing member as "".
inline const char* GetTextOrEmpty(const KeyValues3& table, const char* name)
{
	const char* text = GetText(table, name);
	return text ? text : "";
}
} // namespace kv3fgd
