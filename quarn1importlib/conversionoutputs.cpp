#include <quarn1importlib/conversionoutputs.h>

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/pathcase.h>
#include <plinth0/utlbuffer.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace
{
// The old bytes of the files one conversion replaces are held in memory up to this much; a file past it keeps what
// a failed conversion wrote (with a warning).
constexpr size_t kMaxKeptBytes = size_t(256) << 20;

struct Output_t
{
	std::string m_Path; // as resolved on disk ('/' separators, stored case)
	bool m_bExisted = false;
	bool m_bKept = false; // m_Bytes holds the old contents
	bool m_bRegular = false; // it existed as a file (a folder or device in the way takes no bytes)
	std::string m_Bytes;
	// The entry as it was noted, to tell at the revert whether the conversion changed it at all.
	dev_t m_nDevice = 0;
	ino_t m_nInode = 0;
	off_t m_nSize = 0;
	struct timespec m_Modified = {}, m_Changed = {};
	std::vector<std::string> m_MadeFolders; // folders missing before, deepest first
};

struct Record_t
{
	std::vector<Output_t> m_Outputs;
	std::unordered_set<std::string> m_Noted;
	size_t m_nKeptBytes = 0;
	bool m_bActive = false;
	// When the current conversion started, on the clock file times are taken from.
	struct timespec m_Start = {};
};

Record_t& Record()
{
	static Record_t s_Record;
	return s_Record;
}

bool ReadAll(const std::string& path, off_t size, std::string& out)
{
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	out.resize(size_t(size));
	size_t done = 0;
	while (done < out.size())
	{
		const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		done += size_t(n);
	}
	::close(fd);
	return done == out.size();
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
	return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a kept file is still the one noted: the same entry with the same stamps and bytes. A replace makes a new
// entry and a write in place moves the stamps, except within one tick of the coarse clock, which the bytes settle.
bool UnchangedSinceNoted(const Output_t& output, const struct stat& now)
{
	if (!S_ISREG(now.st_mode) || now.st_dev != output.m_nDevice || now.st_ino != output.m_nInode ||
	    now.st_size != output.m_nSize || !SameTime(now.st_mtim, output.m_Modified) ||
	    !SameTime(now.st_ctim, output.m_Changed))
		return false;
	std::string bytes;
	return ReadAll(output.m_Path, now.st_size, bytes) && bytes == output.m_Bytes;
}

// Whether folder is there, and then whether it was made after start: its birth time, where the file system keeps
// one, is later. One statx answers both.
bool ThereAndMadeAfter(const std::string& folder, const struct timespec& start, bool& madeAfter)
{
	madeAfter = false;
	struct statx info;
	if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0)
	{
		// Nothing there, or no way there, as an lstat would say; on any other failure (a kernel without statx) the
		// lstat tells whether it is there, and no birth time is known.
		if (errno == ENOENT || errno == ENOTDIR)
			return false;
		struct stat st;
		return ::lstat(folder.c_str(), &st) == 0;
	}
	madeAfter = (info.stx_mask & STATX_BTIME) &&
	            (info.stx_btime.tv_sec > start.tv_sec ||
	             (info.stx_btime.tv_sec == start.tv_sec && info.stx_btime.tv_nsec > uint32_t(start.tv_nsec)));
	return true;
}

// The folders of path that the current conversion makes: those missing now, and those it made already (a writer may
// make the folders before it writes), deepest first.
std::vector<std::string> FoldersMadeFor(const std::string& path, const struct timespec& start)
{
	std::vector<std::string> made;
	std::string folder = path;
	for (;;)
	{
		const size_t slash = folder.rfind('/');
		if (slash == std::string::npos || slash == 0)
			break;
		folder.resize(slash);
		bool madeAfter = false;
		if (ThereAndMadeAfter(folder, start, madeAfter) && !madeAfter)
			break;
		made.push_back(folder);
	}
	return made;
}
} // namespace

void BeginConversionOutputs()
{
	ForgetConversionOutputs();
	Record_t& record = Record();
	record.m_bActive = true;
	// File times come from the coarse clock; a folder made within the same tick before this counts as older.
	clock_gettime(CLOCK_REALTIME_COARSE, &record.m_Start);
}

void NoteConversionOutput(const char* path)
{
	Record_t& record = Record();
	if (!record.m_bActive || !path || !path[0])
		return;
	CBufferString resolved;
	struct stat st;
	st.st_mode = 0;
	const bool exists = Plat_ResolvePathCase(path, resolved, &st);
	if (!record.m_Noted.insert(resolved.Get()).second)
		return;
	Output_t output;
	output.m_Path = resolved.Get();
	// The resolution's lstat of a regular file is its stat; a link is followed, and a path ending in '/' needs a
	// folder.
	const bool statKnown = S_ISREG(st.st_mode) && !output.m_Path.empty() && output.m_Path.back() != '/';
	output.m_bExisted = exists && (statKnown || ::stat(output.m_Path.c_str(), &st) == 0);
	if (output.m_bExisted)
	{
		output.m_bRegular = S_ISREG(st.st_mode);
		output.m_bKept = S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxKeptBytes - record.m_nKeptBytes &&
		                 ReadAll(output.m_Path, st.st_size, output.m_Bytes);
		if (output.m_bKept)
		{
			record.m_nKeptBytes += output.m_Bytes.size();
			output.m_nDevice = st.st_dev;
			output.m_nInode = st.st_ino;
			output.m_nSize = st.st_size;
			output.m_Modified = st.st_mtim;
			output.m_Changed = st.st_ctim;
		}
	}
	else
		output.m_MadeFolders = FoldersMadeFor(output.m_Path, record.m_Start);
	record.m_Outputs.push_back(std::move(output));
}

void ForgetConversionOutputs()
{
	Record_t& record = Record();
	record.m_Outputs.clear();
	record.m_Noted.clear();
	record.m_nKeptBytes = 0;
	record.m_bActive = false;
}

int RevertConversionOutputs()
{
	Record_t& record = Record();
	int reverted = 0;
	// Last first: a file noted later may lie in a folder an earlier one made.
	for (auto it = record.m_Outputs.rbegin(); it != record.m_Outputs.rend(); ++it)
	{
		const Output_t& output = *it;
		struct stat st;
		const bool present = ::lstat(output.m_Path.c_str(), &st) == 0;
		if (!output.m_bExisted)
		{
			if (present && g_pFullFileSystem && g_pFullFileSystem->RemoveFile(output.m_Path.c_str(), nullptr))
			{
				Log_Msg(LOG_QUARN1IMPORT, "\tRemoved %s, written by the failed conversion\n",
				        CDisplayPath(output.m_Path.c_str()).Get());
				++reverted;
			}
			for (const std::string& folder : output.m_MadeFolders)
			{
				if (::rmdir(folder.c_str()) != 0)
					break;
				Plat_PathCaseEntryChanged(folder.c_str());
			}
			continue;
		}
		if (!output.m_bKept)
		{
			// Nothing was written over a folder in the way of an output.
			if (!output.m_bRegular)
				continue;
			Log_Warning(LOG_QUARN1IMPORT, "\t%s keeps what the failed conversion wrote: its old contents could not be "
			                              "kept\n",
			            CDisplayPath(output.m_Path.c_str()).Get());
			continue;
		}
		// A file the conversion never replaced (it failed first, or the replace itself failed) has nothing to get back.
		// The lstat of a regular file is its stat, as at the note.
		if (present && UnchangedSinceNoted(output, st))
			continue;
		CUtlBuffer bytes;
		bytes.Put(output.m_Bytes.data(), int(output.m_Bytes.size()));
		if (g_pFullFileSystem && g_pFullFileSystem->WriteFile(output.m_Path.c_str(), nullptr, bytes))
		{
			Log_Msg(LOG_QUARN1IMPORT, "\tRestored %s as it was before the failed conversion\n",
			        CDisplayPath(output.m_Path.c_str()).Get());
			++reverted;
		}
		else
			Log_Warning(LOG_QUARN1IMPORT, "\tCould not restore %s as it was before the failed conversion\n",
			            CDisplayPath(output.m_Path.c_str()).Get());
	}
	ForgetConversionOutputs();
	return reverted;
}
