// Receiver of text-parsing errors: parsers hand a record to it instead of printing a warning.
#pragma once

#include <plinth0/platform.h>

class CBufferString;

// Where and what went wrong. Unknown places are null / 0.
struct ParseErrorRecord_t
{
	const char* m_pMessage = nullptr;
	const char* m_pFile = nullptr;
	int m_nLine = 0;
	int m_nColumn = 0;
};

class PLINTH0_API IErrorListener
{
public:
	virtual void ReportError(const ParseErrorRecord_t& record) = 0;
	// Appends "file(line,column)|context" and then separator to out. The shared default takes the file from the
	// record (or GetSourceName), the place when known and the context from DescribeContext; true when it wrote
	// anything before the separator.
	virtual bool FormatErrorPrefix(const ParseErrorRecord_t& record, CBufferString& out, const char* separator);
	virtual const char* GetSourceName() { return nullptr; }
	// Appends a description of where the parse is (e.g. a member path); false when there is none.
	virtual bool DescribeContext(CBufferString& /*out*/) { return false; }
	virtual int GetErrorContextHandle(int* handle)
	{
		if (handle)
			*handle = -1;
		return -1;
	}
	virtual void ReservedHook() {}

	// The other names callers know these slots by.
	bool AppendErrorContext(const ParseErrorRecord_t& record, CBufferString& out, const char* separator)
	{
		return FormatErrorPrefix(record, out, separator);
	}
	bool GetMemberPath(CBufferString& out) { return DescribeContext(out); }

protected:
	~IErrorListener() = default;
};

// Flags of the Z_StringTo* parsers.
enum StringParseFlags_t
{
	PARSE_REPORT_ERRORS = 0x02,	  // a failed parse is reported
	PARSE_REPORT_VALUE_LOSS = 0x08, // an out-of-range number is reported as a loss of value
	PARSE_BOOL_WORDS = 0x40,		  // bools also accept true/false, yes/no, on/off
};

// Reports a parse error: through the listener's ReportError when there is one, else as a Warning.
PLINTH0_API void Z_StringParseError(int flags, IErrorListener* listener, const char* fmt, ...) PLINTH0_PRINTF(3, 4);
