// Failure reports of the navigation file reader.
#include <navlib/navfilereader.h>

#include <plinth0/logging.h>

#include <cstdarg>
#include <cstdio>

// Turns the first read error into one warning and a failed state that stays. Overrun and
// CountFailed go through Fail, which ignores further errors, and all three return false so that a
// caller can pass the result on.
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
	// Without a terminator the string takes all the remaining bytes and the cursor stops at the
	// end, which is not a failure.
	const uint8* stop = zero ? zero : m_pEnd;
	out.Set(reinterpret_cast<const char*>(m_pCur), int(stop - m_pCur));
	m_pCur = zero ? zero + 1 : m_pEnd;
}

bool CNavFileReader::CountFailed(uint64 count, const char* what)
{
	if (m_bFailed)
		return false;
	return Fail("%s count %llu needs more than the %u bytes left", what, static_cast<unsigned long long>(count),
		Remaining());
}

bool CNavFileReader::Fail(const char* fmt, ...)
{
	if (m_bFailed)
		return false;
	m_bFailed = true;
	// Both texts are cut to their buffers if too long.
	char reason[256];
	va_list args;
	va_start(args, fmt);
	std::vsnprintf(reason, sizeof(reason), fmt, args);
	va_end(args);
	char block[96];
	if (m_nBlockIndex >= 0)
		std::snprintf(block, sizeof(block), "%s %d", m_pszBlock, m_nBlockIndex);
	else
		std::snprintf(block, sizeof(block), "%s", m_pszBlock);
	if (m_pszFileName && *m_pszFileName)
		Warning("LoadNavMesh: %s: %s: %s.\n", m_pszFileName, block, reason);
	else
		Warning("LoadNavMesh: %s: %s.\n", block, reason);
	return false;
}
