// The error listener typed data-file managers hand to their parse code: problems found in a data file become
// notifications in the file's group, pointing at the offending value's place in the source file.
#pragma once

#include <plinth0/errorlistener.h>
#include <plinth0/platform.h>

class KeyValues3;
struct ZNotifyMessage;

struct ZDataInitInfo_t : public IErrorListener
{
	ZDataInitInfo_t(const char* displayName, const KeyValues3* fallbackValue, const char* groupName)
	    : m_pszDisplayName(displayName ? displayName : ""), m_pFallbackValue(fallbackValue),
	      m_pszGroupName(groupName ? groupName : "")
	{
	}

	void ReportError(const ParseErrorRecord_t& record) override;
	bool FormatErrorPrefix(const ParseErrorRecord_t& record, CBufferString& out, const char* separator) override
	{
		return IErrorListener::FormatErrorPrefix(record, out, separator);
	}
	const char* GetSourceName() override { return nullptr; }
	bool DescribeContext(CBufferString&) override { return false; }
	int GetErrorContextHandle(int* handle) override
	{
		if (handle)
			*handle = -1;
		return -1;
	}
	void ReservedHook() override {}

	// The notification a problem becomes (ReportError posts it); false when reporting is off (no group name).
	bool BuildNotification(const ParseErrorRecord_t& record, ZNotifyMessage* out) const;

	const char* m_pszDisplayName;
	const KeyValues3* m_pFallbackValue;
	const char* m_pszGroupName;
	// The value the parse code is working on, when it says so; its source place is preferred to the fallback's.
	const KeyValues3* m_pCurrentValue = nullptr;
};
