// Loading game-data text from memory with its parse errors kept.
#pragma once

#include <gamedata/gamedata.h>
#include <gamedata/gamedatamemorysource.h>
#include <plinth0/bufferstring.h>

#include <string>
#include <vector>

namespace gamedatatest
{
struct LoadedText
{
	bool m_bLoaded = false;
	std::vector<std::string> m_Errors;
};

// Loads the files (path, text pairs; the first is the one loaded) into gameData with errors collected.
inline LoadedText LoadFiles(GameData& gameData, const std::vector<std::pair<std::string, std::string>>& files)
{
	CGameDataMemoryFileSource source;
	for (const auto& file : files)
		source.AddFile(file.first.c_str(), file.second.c_str());
	CUtlVector<CUtlString> errors;
	gameData.SetFileSource(&source);
	gameData.SetErrorList(&errors);
	LoadedText result;
	result.m_bLoaded = gameData.LoadFGDFile(files.front().first.c_str(), nullptr, nullptr);
	gameData.SetErrorList(nullptr);
	gameData.SetFileSource(nullptr);
	for (const CUtlString& error : errors)
		result.m_Errors.emplace_back(error.Get());
	return result;
}

inline LoadedText LoadText(GameData& gameData, const std::string& text, const char* path = "test.fgd")
{
	return LoadFiles(gameData, {{path, text}});
}

// The full type text of a variable.
inline std::string TypeText(const CGameDataVariable& variable)
{
	CBufferString text;
	variable.GetFullTypeText(text);
	return text.Get();
}
} // namespace gamedatatest
