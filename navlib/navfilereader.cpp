// Failure reports of the navigation file reader.
#include <navlib/navfilereader.h>

#include <plinth0/logging.h>

#include <cstdarg>
#include <cstdio>

bool CNavFileReader::Overrun()
{
	if (!m_bFailed)
		Fail("read past the end of the file");
	return false;
}

void CNavFileReader::GetString(CUtlString& out)
{
	if (m_bFailed)
	{
		out.Set("");
		return;
	}
	const uint8* zero = static_cast<const uint8*>(std::memchr(m_pCur, 0, Remaining()));
	const uint8* stop = zero ? zero : m_pEnd;
	out.Set(reinterpret_cast<const char*>(m_pCur), int(stop - m_pCur));
	m_pCur = zero ? zero + 1 : m_pEnd;
}

bool CNavFileReader::CheckCount(uint64 count, uint32 bytesEach, const char* what)
{
	if (m_bFailed)
		return false;
	if (count * uint64(bytesEach) <= uint64(Remaining()))
		return true;
	return Fail("%s count %llu needs more than the %u bytes left", what, static_cast<unsigned long long>(count),
		Remaining());
}

bool CNavFileReader::Fail(const char* fmt, ...)
{
	if (m_bFailed)
		return false;
	m_bFailed = true;
	char reason[256];
	va_list args;
	va_start(args, fmt);
	std::vsnprintf(reason, sizeof(reason), fmt, args);
	va_end(args);
	if (m_nBlockIndex >= 0)
		Warning("LoadNavMesh: %s %d: %s.\n", m_pszBlock, m_nBlockIndex, reason);
	else
		Warning("LoadNavMesh: %s: %s.\n", m_pszBlock, reason);
	return false;
}
