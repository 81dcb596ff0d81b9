/*
 * Writes archive bytes to a memory buffer, or to a file held as a stdio pointer or a POSIX
 * descriptor. File failures latch: once one write fails, later ones do nothing and the stream
 * stays failed.
 */
#include "zipstreams.h"

#include <cerrno>
#include <limits>
#include <unistd.h>

void CBufferStream::Put(const void* data, int32 length)
{
	m_Buffer.Put(data, length);
}

void CBufferStream::Reserve(int64 bytes)
{
	const int64 want = int64(m_Buffer.TellPut()) + bytes;
	// A size near the int limit is not reserved, so the cast cannot overflow.
	if (bytes > 0 && want < std::numeric_limits<int32>::max() - 1)
		m_Buffer.EnsureCapacity(static_cast<int>(want));
}

void CFileStream::Put(const void* data, int32 length)
{
	if (length <= 0 || m_bFailed)
		return;
	if (m_pFile)
	{
		if (std::fwrite(data, static_cast<size_t>(length), 1, m_pFile) != 1)
			m_bFailed = true;
		return;
	}
	const char* bytes = static_cast<const char*>(data);
	size_t left = static_cast<size_t>(length);
	while (left > 0)
	{
		const ssize_t n = ::write(m_hFile, bytes, left);
		// A signal interrupted the call before any byte went out, so the same bytes are tried
		// again.
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
		{
			m_bFailed = true;
			return;
		}
		bytes += n;
		left -= static_cast<size_t>(n);
	}
}

int64 CFileStream::Position()
{
	if (m_pFile)
		return static_cast<int64>(std::ftell(m_pFile));
	return static_cast<int64>(::lseek(m_hFile, 0, SEEK_CUR));
}

uint32 CFileStream::Tell()
{
	const int64 position = Position();
	return position < 0 ? 0xFFFFFFFFu : static_cast<uint32>(position);
}
