#include <plinth0/errorlistener.h>

#include <cstdio>
#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <string>

bool IErrorListener::FormatErrorPrefix(const ParseErrorRecord_t& record, CBufferString& out, const char* separator)
{
	const int start = out.Length();
	// The place belongs to a file: without a name there is no place and no bar, only the context.
	const char* file = record.m_pFile && *record.m_pFile ? record.m_pFile : GetSourceName();
	int beforeBar = -1;
	if (file && *file)
	{
		out.Append(file);
		if (record.m_nColumn != 0)
			out.AppendFormat("(%d,%d)", record.m_nLine, record.m_nColumn);
		else if (record.m_nLine != 0)
			out.AppendFormat("(%d)", record.m_nLine);
		beforeBar = out.Length();
		out.Append("|");
	}
	// A context that writes nothing takes the bar back with it.
	const int beforeContext = out.Length();
	if (!DescribeContext(out) || out.Length() == beforeContext)
		out.SetLength(beforeBar >= 0 ? beforeBar : beforeContext);
	const bool wrote = out.Length() > start;
	if (wrote && separator)
		out.Append(separator);
	return wrote;
}

void Z_StringParseError(int /*flags*/, IErrorListener* listener, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	va_list copy;
	va_copy(copy, args);
	const int n = std::vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	std::string message(n > 0 ? std::size_t(n) : 0, '\0');
	if (n > 0)
		std::vsnprintf(message.data(), message.size() + 1, fmt, args);
	va_end(args);
	if (listener)
	{
		ParseErrorRecord_t record;
		record.m_pMessage = message.c_str();
		listener->ReportError(record);
	}
	else
		Warning("%s", message.c_str());
}
