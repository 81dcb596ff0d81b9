#include <plinth0/filereplacer.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A fresh name beside the target, so the rename stays on one file system.
CUtlString TemporaryName(const CUtlString& target)
{
	static std::atomic<unsigned> s_nCounter{0};
	char suffix[64];
	std::snprintf(suffix, sizeof(suffix), ".~%d.%u.tmp", int(::getpid()), s_nCounter.fetch_add(1));
	CUtlString temp = target;
	temp.Append(suffix);
	return temp;
}

constexpr int kNameAttempts = 100;

// A caller's lstat serves the bracket when it was of the bracket's own path.
CPathCaseEntryChange::KnownEntry_t Known(const char* target, const struct stat* targetLstat)
{
	CPathCaseEntryChange::KnownEntry_t known;
	known.m_pLstat = targetLstat;
	known.m_bLooked = targetLstat && target && !std::strchr(target, '\\');
	return known;
}
} // namespace

CFileReplacer::CFileReplacer(const char* target) : CFileReplacer(target, nullptr) {}

CFileReplacer::CFileReplacer(const char* target, const struct stat* targetLstat)
    : m_Target(target ? target : ""), m_Change(m_Target.Get(), Known(target, targetLstat))
{
	if (m_Target.IsEmpty())
		return;
	// The bracket has just taken the lstat of the same path unless '\' made its path another one.
	bool exists = false;
	mode_t mode = 0;
	struct stat st;
	if (!std::strchr(m_Target.Get(), '\\'))
	{
		exists = m_Change.EntrySeen();
		mode = mode_t(m_Change.EntryMode());
	}
	else if (::lstat(m_Target.Get(), &st) == 0)
	{
		exists = true;
		mode = st.st_mode;
	}
	if (exists && !S_ISREG(mode))
	{
		// A link is followed to what it names; a folder there, or behind the link, is no file to write.
		if (S_ISDIR(mode) || (::stat(m_Target.Get(), &st) == 0 && S_ISDIR(st.st_mode)))
			return;
		m_WritePath = m_Target;
		m_bValid = true;
		return;
	}
	if (exists)
	{
		m_bHadMode = true;
		m_nMode = uint32(mode & 07777);
	}
	// The writer creates the temporary: a file made afresh needs no truncation, which some file systems answer by
	// flushing it to disk when it is closed.
	m_bReplacing = true;
	m_bValid = true;
	m_bNamePending = true;
}

bool CFileReplacer::PickFreeName() const
{
	m_bNamePending = false;
	for (int attempt = 0; attempt < kNameAttempts; ++attempt)
	{
		CUtlString temp = TemporaryName(m_Target);
		struct stat st;
		if (::lstat(temp.Get(), &st) == 0)
			continue; // taken
		if (errno != ENOENT)
			break;
		m_WritePath = std::move(temp);
		return true;
	}
	m_bValid = false;
	m_bReplacing = false;
	return false;
}

int CFileReplacer::OpenForWrite() const
{
	if (!m_bValid || m_bFinished)
		return -1;
	if (m_bNamePending)
	{
		// The exclusive open tells a taken name itself; any other failure leaves the name to be looked for as
		// before, so what IsValid says afterwards is what it would have said.
		for (int attempt = 0; attempt < kNameAttempts; ++attempt)
		{
			CUtlString temp = TemporaryName(m_Target);
			const int fd = ::open(temp.Get(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
			if (fd >= 0)
			{
				m_WritePath = std::move(temp);
				m_bNamePending = false;
				return fd;
			}
			if (errno != EEXIST)
				return -1;
		}
		m_bNamePending = false;
		m_bValid = false;
		m_bReplacing = false;
		return -1;
	}
	// The temporary is made here and nothing planted under its name is followed; the target written straight
	// through is emptied as a new file would be (a device or a pipe ignores that). The umask applies to new files.
	const int flags = m_bReplacing ? O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
	return ::open(WritePath(), flags, 0666);
}

bool CFileReplacer::Commit()
{
	if (!m_bValid || m_bFinished)
		return false;
	m_bFinished = true;
	if (m_bNamePending)
	{
		// No temporary was ever made: nothing to put in place, nothing changed.
		m_Change.Cancel();
		return false;
	}
	if (!m_bReplacing)
	{
		m_Change.Done();
		return true;
	}
	bool ok = !m_bHadMode || ::chmod(m_WritePath.Get(), mode_t(m_nMode)) == 0;
	ok = ok && ::rename(m_WritePath.Get(), m_Target.Get()) == 0;
	if (!ok)
		::unlink(m_WritePath.Get());
	m_Change.Done();
	return ok;
}

void CFileReplacer::Abandon()
{
	if (m_bFinished)
		return;
	m_bFinished = true;
	if (m_bNamePending)
	{
		m_Change.Cancel();
		return;
	}
	if (m_bValid && m_bReplacing)
		::unlink(m_WritePath.Get());
	m_Change.Done();
}
