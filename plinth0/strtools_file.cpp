#include <plinth0/strtools_file.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <plinth0/bufferstring.h>
#include <plinth0/pathcase.h>

namespace
{
std::atomic<int> g_nStdoutColumn{0};

// Only the bytes after a write's last line end decide the column, so a long listing is searched from its end
// rather than walked byte by byte.
void AdvanceColumn(const void* data, std::size_t bytes)
{
	if (bytes == 0)
		return;
	const char* p = static_cast<const char*>(data);
	const void* lastLineEnd = ::memrchr(p, '\n', bytes);
	std::size_t column = lastLineEnd ? std::size_t(p + bytes - static_cast<const char*>(lastLineEnd) - 1)
	                                 : std::size_t(g_nStdoutColumn.load(std::memory_order_relaxed)) + bytes;
	// A line that never ends stays at the widest column rather than wrapping the count.
	if (column > std::size_t(INT_MAX))
		column = std::size_t(INT_MAX);
	g_nStdoutColumn.store(int(column), std::memory_order_relaxed);
}
} // namespace

FILE* Z_fopenUTF8(const char* path, const char* mode)
{
	if (!path || !mode || !*path)
		return nullptr;
	char cmode[16];
	int n = 0;
	for (const char* m = mode; *m && n < int(sizeof(cmode)) - 1; ++m)
		if (*m != 't')
			cmode[n++] = *m;
	cmode[n] = 0;

	// Reading needs the file as it is stored; a new file keeps the case it is given, under existing folders.
	CBufferString resolved;
	const bool existed = Plat_ResolvePathCase(path, resolved);
	if (existed || cmode[0] == 'r')
		return std::fopen(resolved.Get(), cmode);
	CPathCaseEntryChange change(resolved.Get());
	return std::fopen(resolved.Get(), cmode);
}

std::size_t Z_fwrite(const void* data, std::size_t size, std::size_t count, FILE* file)
{
	if (!file || !data)
		return 0;
	const std::size_t written = std::fwrite(data, size, count, file);
	if (file == stdout)
		AdvanceColumn(data, written * size);
	return written;
}

int Z_fflush(FILE* file)
{
	return std::fflush(file);
}
int Z_fclose(FILE* file)
{
	return file ? std::fclose(file) : EOF;
}
long Z_ftell(FILE* file)
{
	return file ? std::ftell(file) : -1;
}
int Z_fileno(FILE* file)
{
	return file ? ::fileno(file) : -1;
}
FILE* Z_Get_stdout()
{
	return stdout;
}
FILE* Z_Get_stderr()
{
	return stderr;
}
int Z_GetStdoutColumn()
{
	return g_nStdoutColumn.load(std::memory_order_relaxed);
}

char* Z_tmpnam(char* out, int size)
{
	if (!out || size <= 0)
		return nullptr;
	const char* dir = std::getenv("TMPDIR");
	std::string templ = (dir && *dir) ? dir : "/tmp";
	if (templ.back() != '/')
		templ += '/';
	templ += "plinth0_XXXXXX";
	if (templ.size() >= std::size_t(size))
		return nullptr;
	// mkstemp creates the file with mode 0600, so the name cannot be taken over before the caller opens it.
	const int fd = ::mkstemp(templ.data());
	if (fd < 0)
		return nullptr;
	::close(fd);
	std::memcpy(out, templ.c_str(), templ.size() + 1);
	return out;
}
