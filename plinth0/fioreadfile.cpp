/*
 * Appends a whole file to a buffer and returns 0 or an errno code. A negative maxBytes sets no
 * limit beyond INT_MAX, which also bounds the buffer's put position after the append.
 */
#include <plinth0/fioreadfile.h>

#include <plinth0/strtools_file.h>
#include <plinth0/utlbuffer.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <sys/stat.h>

int FioReadFileToBuffer(const char* path, CUtlBuffer& buffer, int maxBytes)
{
	if (!path || !*path)
		return ENOENT;
	// Cleared so that an open which fails without setting errno reports ENOENT and not a stale
	// code.
	errno = 0;
	FILE* file = Z_fopenUTF8(path, "rb");
	if (!file)
		return errno ? errno : ENOENT;

	int result = 0;
	struct stat info;
	if (fstat(fileno(file), &info) != 0)
		result = errno ? errno : EIO;
	else if (S_ISDIR(info.st_mode))
		result = EISDIR;
	else if (info.st_size > INT_MAX || (maxBytes >= 0 && info.st_size > maxBytes))
		result = EFBIG;

	if (result == 0)
	{
		// Read everything first, so a failed read leaves the buffer untouched.
		std::string bytes(std::size_t(info.st_size), '\0');
		const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
		if (std::ferror(file))
			result = EIO;
		else if (int64(buffer.TellPut()) + int64(got) > INT_MAX)
			result = EFBIG;
		else if (got > 0)
		{
			const int before = buffer.TellPut();
			buffer.Put(bytes.data(), int(got));
			// A put position that did not advance by the full count shows that the buffer could
			// not take the bytes.
			if (buffer.TellPut() != before + int(got))
				result = ENOMEM;
		}
	}
	Z_fclose(file);
	return result;
}
