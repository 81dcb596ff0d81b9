// A generated old mod of a given number of files of the kinds a mod holds, laid out as the program expects: the new
// mod "quarn2mod" (its settings files those of the samples) under game/, the old mod "quarn1mod" under
// quarn1/game and quarn1/content. Per 50 files: 10 materials with source art (the material and its image), 5 with
// an old texture (the material and the texture), 12 sounds, 4 scripts (weapon scripts and talker files), 3
// user-interface resource files and one localization file. Each kind fills folders up to its own size (sounds
// 10,000 a folder, materials and their images 5,000, talker files 1,000, interface files 500), so a large mod has
// folders of 10,000 files.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct GeneratedMod_t
{
	std::string m_Root;                // the game root: game/, quarn1/
	std::vector<std::string> m_Files;  // every old file, absolute
	std::vector<bool> m_bParsed;       // per file: text a converter reads as KeyValues
	int m_nConvertible = 0;            // files the import map gives a converter
	std::vector<std::pair<std::string, std::string>> m_Settings; // the new mod's files by name, as the import starts
};

// Writes the mod below root (which must exist); false with the reason on stderr when a file cannot be written or
// the samples' settings cannot be read from samplesDir.
bool MakeGeneratedMod(const std::string& root, const std::string& samplesDir, int files, GeneratedMod_t& mod);

// Removes everything the last import wrote (the new game and content trees) and puts the new mod's settings back.
bool ResetNewMod(const GeneratedMod_t& mod);

// The new mod's folder (settings, gameinfo) and the two folders the import writes into.
std::string NewModFolder(const GeneratedMod_t& mod);
std::string ImportedGameFolder(const GeneratedMod_t& mod);
std::string ImportedContentFolder(const GeneratedMod_t& mod);
std::string OldGameFolder(const GeneratedMod_t& mod);
