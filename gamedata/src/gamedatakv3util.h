// Const-friendly reads of KeyValues3 tables used across the game-data library.
#pragma once

#include <keyvalues3/keyvalues3.h>

namespace gamedatakv3
{
// The member, or null when the value is no table or lacks it.
inline const KeyValues3* FindMember(const KeyValues3& table, const char* name)
{
	if (!table.IsTable())
		return nullptr;
	return const_cast<KeyValues3&>(table).FindMemberNoHint(KV3MemberName_t(name), nullptr);
}

inline KeyValues3* FindMember(KeyValues3& table, const char* name)
{
	if (!table.IsTable())
		return nullptr;
	return table.FindMemberNoHint(KV3MemberName_t(name), nullptr);
}

// The string text of a string member; fallback otherwise.
inline const char* GetString(const KeyValues3& table, const char* name, const char* fallback)
{
	const KeyValues3* member = FindMember(table, name);
	return member && member->IsString() ? member->GetString(fallback) : fallback;
}

inline bool GetBool(const KeyValues3& table, const char* name, bool fallback)
{
	if (!table.IsTable())
		return fallback;
	return const_cast<KeyValues3&>(table).GetMemberBool(KV3MemberName_t(name), fallback);
}

inline int32 GetInt(const KeyValues3& table, const char* name, int32 fallback)
{
	if (!table.IsTable())
		return fallback;
	return const_cast<KeyValues3&>(table).GetMemberInt(KV3MemberName_t(name), fallback);
}

// Adds every top-level member of source that target lacks (target becomes a table when needed).
void MergeMissingMembers(KeyValues3& target, const KeyValues3& source);
} // namespace gamedatakv3
