/*
 * Converts ZNotifyMessage to and from a KeyValues3 table, and gives names and descriptions for its
 * enumerated fields. Three tables hold those texts, and a row's index is the field's integer
 * value, so saving, loading and the public lookups agree as long as the row order stays. Saving
 * writes names where it can and loading accepts names or numbers. Member names are spelled out in
 * both SaveZNotifyMessage and LoadZNotifyMessage and must be kept equal.
 */
#include <appframework/znotifymessage.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>

#include <cstring>

namespace
{
// One row of a value table; both strings are literals, so the lookups can return them without any
// ownership.
struct Enumerator_t
{
	const char* m_pszName;
	const char* m_pszDescription;
};

// Append new rows at the end: inserting one shifts the values after it. Row 0 is also what loading
// falls back to.
const Enumerator_t s_Priorities[] = {
    {"default", "Follow user preference"},
    {"quiet", "Hide unless error/warning occurs"},
    {"loud", "Show regardless of user setting"},
};
// The indices are used as plain numbers elsewhere: ZDataInitInfo_t posts its errors with type 2,
// which is "error" here.
const Enumerator_t s_Types[] = {
    {"info", "[Default] General information"},
    {"warn", "Warning (problem that doesn't prevent forward progress)"},
    {"error", "Error (problem that prevents task success)"},
};
const Enumerator_t s_Lifespans[] = {
    {"auto", "[Default] Determine a lifespan based on the warning/error state of the group"},
    {"short", "Close the group automatically after a short wait (good for 'success' messages)"},
    {"process",
     "Close the group automatically when the associated parent process exits (good for sticky 'error' messages)"},
    {"forever",
     "Never close the group automatically (used to indicate an error like the process exiting unexpectedly)"},
};

// N comes from the array itself, so a new row widens the accepted range without further edits.
// Negative or too large values give null.
template <int N> const Enumerator_t* Find(const Enumerator_t (&table)[N], int32 value)
{
	return value >= 0 && value < N ? &table[value] : nullptr;
}

template <int N>
void SaveEnum(CKV3TransferSaveContext& context, const char* member, const Enumerator_t (&table)[N], int32 value)
{
	KeyValues3* m = context.CreateMember(KV3MemberName_t(member));
	if (!m)
		return;
	// A value without a row is written as a number, so it is not lost: type 1 is saved as "warn",
	// type 7 as the integer 7.
	if (const Enumerator_t* e = Find(table, value))
		m->SetString(e->m_pszName, KV3_SUBTYPE_STRING);
	else
		m->SetInt(value, KV3_SUBTYPE_INT32);
}

// The counterpart of SaveEnum: "warn" loads as 1 and the integer 7 as 7. Numbers are not
// range-checked, so users of the field must expect values without a name.
template <int N> int32 LoadEnum(KeyValues3& table, const char* member, const Enumerator_t (&names)[N])
{
	const KeyValues3* m = table.FindMemberNoHint(KV3MemberName_t(member));
	if (!m)
		return 0;
	if (m->IsString())
	{
		// The match is case-sensitive; an unknown name gives 0, the same as a missing member.
		for (int i = 0; i < N; ++i)
			if (std::strcmp(names[i].m_pszName, m->GetString()) == 0)
				return i;
		return 0;
	}
	return m->GetInt32();
}

// A missing member gives an empty string, so text fields cannot tell "absent" from "empty".
void LoadText(KeyValues3& table, const char* member, CBufferString& out)
{
	const KeyValues3* m = table.FindMemberNoHint(KV3MemberName_t(member));
	out.Set(m ? m->GetString() : "");
}

// A missing member reads as false, which keeps tables written without the flag loadable.
bool LoadFlag(KeyValues3& table, const char* member)
{
	const KeyValues3* m = table.FindMemberNoHint(KV3MemberName_t(member));
	return m && m->GetBool();
}

int32 LoadInt(KeyValues3& table, const char* member)
{
	const KeyValues3* m = table.FindMemberNoHint(KV3MemberName_t(member));
	return m ? m->GetInt32() : 0;
}
} // namespace

// Returns null for a value without a row, as the five lookups after it do; check before printing.
const char* ZNotifyPriorityName(int32 value)
{
	const Enumerator_t* e = Find(s_Priorities, value);
	return e ? e->m_pszName : nullptr;
}
const char* ZNotifyTypeName(int32 value)
{
	const Enumerator_t* e = Find(s_Types, value);
	return e ? e->m_pszName : nullptr;
}
const char* ZNotifyLifespanName(int32 value)
{
	const Enumerator_t* e = Find(s_Lifespans, value);
	return e ? e->m_pszName : nullptr;
}
const char* ZNotifyPriorityDescription(int32 value)
{
	const Enumerator_t* e = Find(s_Priorities, value);
	return e ? e->m_pszDescription : nullptr;
}
const char* ZNotifyTypeDescription(int32 value)
{
	const Enumerator_t* e = Find(s_Types, value);
	return e ? e->m_pszDescription : nullptr;
}
const char* ZNotifyLifespanDescription(int32 value)
{
	const Enumerator_t* e = Find(s_Lifespans, value);
	return e ? e->m_pszDescription : nullptr;
}

bool SaveZNotifyMessage(const ZNotifyMessage& message, KeyValues3* out)
{
	CKV3TransferSaveContext context;
	// Makes *out a table before it is pushed, since the members below are created in the pushed
	// value.
	context.PrepareClassTable(out, CKV3TransferSaveContext::CLASS_KIND_PLAIN, "ZNotifyMessage");
	context.PushValue(out);
	if (context.CheckDepth())
	{
		context.SaveMemberString(KV3MemberName_t("group"), message.m_Group);
		context.SaveMemberString(KV3MemberName_t("group_title"), message.m_GroupTitle);
		context.SaveMemberBool(KV3MemberName_t("clear_group"), message.m_bClearGroup);
		context.SaveMemberBool(KV3MemberName_t("end_group"), message.m_bEndGroup);
		context.SaveMemberBool(KV3MemberName_t("end_as_info"), message.m_bEndAsInfo);
		SaveEnum(context, "lifespan", s_Lifespans, message.m_nLifespan);
		context.SaveMemberBool(KV3MemberName_t("waiting_group"), message.m_bWaitingGroup);
		SaveEnum(context, "priority", s_Priorities, message.m_nPriority);
		// Written with an unsigned subtype, so process ids above 2147483647 do not turn negative;
		// LoadZNotifyMessage reads it back with GetUInt32.
		if (KeyValues3* pid = context.CreateMember(KV3MemberName_t("monitor_pid")))
			pid->SetUInt64(message.m_nMonitorPid, KV3_SUBTYPE_UINT32);
		context.SaveMemberString(KV3MemberName_t("message"), message.m_Message);
		SaveEnum(context, "type", s_Types, message.m_nType);
		context.SaveMemberString(KV3MemberName_t("source_file"), message.m_SourceFile);
		context.SaveMemberString(KV3MemberName_t("source_file_searchpath"), message.m_SourceFileSearchPath);
		context.SaveMemberInt32(KV3MemberName_t("source_line"), message.m_nSourceLine);
		context.SaveMemberInt32(KV3MemberName_t("source_column"), message.m_nSourceColumn);
	}
	// Runs whether or not the depth check passed, to balance PushValue.
	context.PopValue();
	// Errors are collected in the context and tested once at the end. On failure the partial table
	// is replaced by null, so callers never see half a message.
	if (!context.IsOk())
	{
		out->SetToNull();
		return false;
	}
	return true;
}

// *out is reset first, so after a false return it holds a default message, not the caller's
// earlier data. True means only that the value was a table; missing members are not errors.
bool LoadZNotifyMessage(const KeyValues3& value, ZNotifyMessage* out)
{
	*out = ZNotifyMessage();
	if (!value.IsTable())
		return false;
	// The cast is for FindMemberNoHint, which the helpers call on a non-const table; they only
	// look members up.
	KeyValues3& table = const_cast<KeyValues3&>(value);
	LoadText(table, "group", out->m_Group);
	out->m_nPriority = LoadEnum(table, "priority", s_Priorities);
	out->m_nLifespan = LoadEnum(table, "lifespan", s_Lifespans);
	LoadText(table, "group_title", out->m_GroupTitle);
	out->m_bClearGroup = LoadFlag(table, "clear_group");
	out->m_bEndGroup = LoadFlag(table, "end_group");
	out->m_bEndAsInfo = LoadFlag(table, "end_as_info");
	out->m_bWaitingGroup = LoadFlag(table, "waiting_group");
	// Zero stands for a table that names no process.
	const KeyValues3* pid = table.FindMemberNoHint(KV3MemberName_t("monitor_pid"));
	out->m_nMonitorPid = pid ? pid->GetUInt32() : 0;
	LoadText(table, "message", out->m_Message);
	out->m_nType = LoadEnum(table, "type", s_Types);
	LoadText(table, "source_file", out->m_SourceFile);
	LoadText(table, "source_file_searchpath", out->m_SourceFileSearchPath);
	out->m_nSourceLine = LoadInt(table, "source_line");
	out->m_nSourceColumn = LoadInt(table, "source_column");
	return true;
}
