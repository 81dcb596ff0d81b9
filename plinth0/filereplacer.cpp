#include <plinth0/filereplacer.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFileReplacer::CFileReplacer(const char* target) : m_Target(target ? target : ""), m_Change(m_Target.Get())
{
	if (m_Target.IsEmpty())
		return;
	struct stat st;
	const bool exists = ::lstat(m_Target.Get(), &st) == 0;
	if (exists && !S_ISREG(st.st_mode))
	{
		// A link is followed to what it names; a folder there, or behind the link, is no file to write.
		if (S_ISDIR(st.st_mode) || (::stat(m_Target.Get(), &st) == 0 && S_ISDIR(st.st_mode)))
			return;
		m_WritePath = m_Target;
		m_bValid = true;
		return;
	}
	if (exists)
	{
		m_bHadMode = true;
		m_nMode = uint32(st.st_mode & 07777);
	}
	// A fresh name beside the target, so the rename stays on one file system. The writer creates it: a file made
	// afresh needs no truncation, which some file systems answer by flushing it to disk when it is closed.
	static std::atomic<unsigned> s_nCounter{0};
	for (int attempt = 0; attempt < 100; ++attempt)
	{
		char suffix[64];
		std::snprintf(suffix, sizeof(suffix), ".~%d.%u.tmp", int(::getpid()), s_nCounter.fetch_add(1));
		CUtlString temp = m_Target;
		temp.Append(suffix);
		if (::lstat(temp.Get(), &st) == 0)
			continue; // taken
		if (errno != ENOENT)
			return;
		m_WritePath = std::move(temp);
		m_bReplacing = true;
		m_bValid = true;
		return;
	}
}

int CFileReplacer::OpenForWrite() const
{
	if (!m_bValid || m_bFinished)
		return -1;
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
	if (m_bValid && m_bReplacing)
		::unlink(m_WritePath.Get());
	m_Change.Done();
}
