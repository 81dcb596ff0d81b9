// The map converter's test fixture: a fresh data model and map-file table (the document library's fixture), a scratch
// tree with an old game, old content and a new mod on the importer's search paths, the importer settings reset, the
// new mod's game info set, and what the map conversion logs kept.
#pragma once

#include "mapdoctestsupport.h"

#include <appframework/iapplication.h>
#include <logtestsupport/logcapture.h>
#include <testsupport/scratchfolder.h>

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/importsettings.h>
#include <zmftozmap/zmftozmap.h>

#include <memory>
#include <regex>
#include <string>
#include <filesystem>
#include <vector>

// An old map's text: the required top-level blocks, the given world body and further top-level blocks.
inline std::string ZmfMapText(const std::string& worldBody, const std::string& after = "",
	const std::string& before = "")
{
	return "versioninfo\n{\n\t\"editorversion\" \"400\"\n}\nviewsettings\n{\n}\n" + before +
		"world\n{\n\t\"id\" \"1\"\n\t\"classname\" \"worldspawn\"\n" + worldBody + "}\n" + after;
}

// A saved map's keyvalues2 text with what changes from run to run masked: the build stamp follows the build's date
// and the nodes' random seeds the random stream of the whole process.
inline std::string ZmfMaskedMapText(std::string text)
{
	text = std::regex_replace(text, std::regex("(\"editorbuild\" \"int\" )\"-?[0-9]+\""), "$1\"<build>\"");
	return std::regex_replace(text, std::regex("(\"randomSeed\" \"int\" )\"-?[0-9]+\""), "$1\"<seed>\"");
}

// An entity block of a class with further key lines.
inline std::string ZmfEntityText(const std::string& className, const std::string& keys = "",
	const std::string& body = "")
{
	return "entity\n{\n\t\"classname\" \"" + className + "\"\n" + keys + body + "}\n";
}

class ZmfConverterTest : public MapDocTest
{
protected:
	void SetUp() override;
	void TearDown() override;

	// Writes text below the old game, the old content or the new mod's content folder; returns the full path.
	std::string WriteOldGameFile(const std::string& relative, const std::string& text) const;
	std::string WriteOldContentFile(const std::string& relative, const std::string& text) const;
	std::string NewContentPath(const std::string& relative) const;
	// Replaces the new mod's "Quarn1Import" block by the given key-value text (empty: no block).
	void SetImportBlock(const std::string& text);
	// Puts the old mod named modName (a name holding "brix" makes the import lists apply) on IMPORT_GAME and
	// IMPORT_CONTENT, in place of the one before.
	void UseOldMod(const std::string& modName);
	// The fixture mod: its old materials (water, 4-way blend, skies) below the old game on IMPORT_GAME, and the new
	// mod's game data (keys of the model, material, texture and particle resource kinds and colours) beside its
	// game info, named by the game info's "Dravik" block. The game info becomes the running application's for the
	// rest of the test, so whole conversions find their game data. Returns the game data file's path.
	std::string InstallFixtureMod();
	// Everything logged or warned since the test began, one message after another.
	std::string Logged() const;
	// Writes the old map text below the old content's maps folder and walks it into a new document.
	bool WalkMap(CZMFtoZMAP& converter, const std::string& text, bool referenced = false,
		CUtlVector<CUtlString>* referencedMaps = nullptr, const std::string& name = "walk.zmf");
	// The direct children of a node.
	static std::vector<CMapNode*> ZmfChildren(CMapNode* node);

	std::unique_ptr<testsupport::CScratchFolder> m_pTree;
	std::string m_OldGame;
	std::string m_OldContent;
	std::string m_NewContent;
	KeyValues* m_pGameInfo = nullptr;
	std::unique_ptr<IApplication> m_pFixtureApplication;
	IApplication* m_pApplicationBefore = nullptr;
	std::unique_ptr<testsupport::CLogCapture> m_pLog;
};
