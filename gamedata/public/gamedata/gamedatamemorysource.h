// Game-data files held in memory, by path: for tools that generate game data and for tests.
#pragma once

#include <gamedata/gamedata.h>

#include <map>
#include <string>

class CGameDataMemoryFileSource final : public IGameDataFileSource
{
public:
	// Paths compare separator- and case-blind; a relative include is first taken beside its including file.
	void AddFile(const char* path, const char* contents);
	void AddFile(const char* path, const char* contents, int length);

	bool ResolvePath(const char* path, const char* includingPath, CUtlString& fullPath) override;
	bool ReadFile(const char* fullPath, CUtlString& contents) override;
	// Relative to the root folder set here ("" by default: every path is its own relative path).
	bool MakeGameRootRelative(const char* fullPath, CUtlString& relative) override;
	void SetGameRoot(const char* root) { m_GameRoot = root ? root : ""; }

private:
	static std::string Key(const char* path);
	std::map<std::string, std::pair<std::string, std::string>> m_Files; // key -> (path, contents)
	std::string m_GameRoot;
};
