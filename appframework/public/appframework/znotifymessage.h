// The record a notification carries to the desktop notification program, and its KeyValues3 table form.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/platform.h>

class KeyValues3;

enum ZNotifyPriority
{
	ZNOTIFY_PRIORITY_DEFAULT = 0, // follow user preference
	ZNOTIFY_PRIORITY_QUIET = 1,   // hide unless an error or warning occurs
	ZNOTIFY_PRIORITY_LOUD = 2,    // show regardless of user setting
};

enum ZNotifyType
{
	ZNOTIFY_TYPE_INFO = 0,
	ZNOTIFY_TYPE_WARN = 1,
	ZNOTIFY_TYPE_ERROR = 2,
};

enum ZNotifyLifespan
{
	ZNOTIFY_LIFESPAN_AUTO = 0,    // from the warning/error state of the group
	ZNOTIFY_LIFESPAN_SHORT = 1,   // closes after a short wait
	ZNOTIFY_LIFESPAN_PROCESS = 2, // closes when the monitored process exits
	ZNOTIFY_LIFESPAN_FOREVER = 3, // never closes by itself
};

struct ZNotifyMessage
{
	CBufferString m_Group;
	int32 m_nPriority = ZNOTIFY_PRIORITY_DEFAULT;
	int32 m_nLifespan = ZNOTIFY_LIFESPAN_AUTO;
	CBufferString m_GroupTitle;
	bool m_bClearGroup = false;
	bool m_bEndGroup = false;
	bool m_bEndAsInfo = false;
	bool m_bWaitingGroup = false;
	uint32 m_nMonitorPid = 0;
	CBufferString m_Message;
	int32 m_nType = ZNOTIFY_TYPE_INFO;
	CBufferString m_SourceFile;
	CBufferString m_SourceFileSearchPath;
	int32 m_nSourceLine = 0;
	int32 m_nSourceColumn = 0;
};

// Enumerator names and descriptions; null outside the range.
const char* ZNotifyPriorityName(int32 value);
const char* ZNotifyTypeName(int32 value);
const char* ZNotifyLifespanName(int32 value);
const char* ZNotifyPriorityDescription(int32 value);
const char* ZNotifyTypeDescription(int32 value);
const char* ZNotifyLifespanDescription(int32 value);

// The wire table: members in wire order, enumerators by name (a value outside the range as an int32). On a
// transfer error out is null and the result false.
bool SaveZNotifyMessage(const ZNotifyMessage& message, KeyValues3* out);
// The reverse, for the receiving side: enumerators by name or number; missing members stay zero or empty. False
// when the value is not a table.
bool LoadZNotifyMessage(const KeyValues3& table, ZNotifyMessage* out);
