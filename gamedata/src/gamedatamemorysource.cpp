#include <gamedata/gamedatamemorysource.h>

#include <plinth0/bufferstring.h>

std::string CGameDataMemoryFileSource::Key(const char* path)
{
	CBufferString key(path ? path : "");
	key.FixupPathName('/');
	key.ToLowerFast();
	return std::string(key.Get(), size_t(key.Length()));
}

void CGameDataMemoryFileSource::AddFile(const char* path, const char* contents)
{
	AddFile(path, contents, contents ? int(std::char_traits<char>::length(contents)) : 0);
}

void CGameDataMemoryFileSource::AddFile(const char* path, const char* contents, int length)
{
	CBufferString fixed(path ? path : "");
	fixed.FixupPathName('/');
	m_Files[Key(path)] = {std::string(fixed.Get()), std::string(contents ? contents : "", size_t(length > 0 ? length : 0))};
}

bool CGameDataMemoryFileSource::ResolvePath(const char* path, const char* includingPath, CUtlString& fullPath)
{
	if (!path)
		return false;
	if (includingPath && *includingPath)
	{
		CBufferString folder(includingPath);
		folder.ExtractFilePath();
		CBufferString beside;
		beside.MakeAbsolutePath(path, folder.Get());
		auto found = m_Files.find(Key(beside.Get()));
		if (found != m_Files.end())
		{
			fullPath.Set(found->second.first.c_str());
			return true;
		}
	}
	auto found = m_Files.find(Key(path));
	if (found == m_Files.end())
		return false;
	fullPath.Set(found->second.first.c_str());
	return true;
}

bool CGameDataMemoryFileSource::ReadFile(const char* fullPath, CUtlString& contents)
{
	auto found = m_Files.find(Key(fullPath));
	if (found == m_Files.end())
		return false;
	contents.Set(found->second.second.data(), int(found->second.second.size()));
	return true;
}

bool CGameDataMemoryFileSource::MakeGameRootRelative(const char* fullPath, CUtlString& relative)
{
	if (m_GameRoot.empty())
	{
		relative.Set(fullPath);
		return true;
	}
	CBufferString out;
	if (!out.MakeRelativePath(fullPath, m_GameRoot.c_str()))
		return false;
	relative.Set(out.Get());
	return true;
}
