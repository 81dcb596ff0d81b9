/*
 * Builds a small two-generation game install in a scratch folder for each test and points the
 * process-wide file system, import settings, game info and, on request, application at it. SetUp
 * creates the new mod and ends in UseOldMod, which can be called again to swap the old game. The
 * write helpers and WalkMap then put files under whichever old mod is current. Because that state
 * is global, TearDown undoes it before the objects it refers to are freed.
 */
#include "zmftozmaptestsupport.h"

#include "../compiledfaces.h"
#include "zmffixtureapplication.h"

#include <appframework/interfaces.h>
#include <plinth0/bufferstring.h>
#include <quarn1importlib/importsearchpaths.h>

namespace
{
// A folder registered under an id missing from this list would stay registered for the next test.
const char* const kZmfTestPathIds[] = {"IMPORT_GAME", "IMPORT_CONTENT", "IMPORT_LEAFIEST_GAME",
	"IMPORT_LEAFIEST_CONTENT", "GAME", "CONTENT", "BASE_MOD_EXPORT_CONTENT", "EXPORT_CONTENT"};

void ZmfRemoveTestSearchPaths()
{
	for (const char* id : kZmfTestPathIds)
	{
		CBufferString list;
		if (!g_pFullFileSystem->GetSearchPath(id, false, &list, -1))
			continue;
		// The list is copied, then split at semicolons: for "a;b" the first pass removes "a" and
		// moves start to 2, the second finds no semicolon and takes "b" up to the end.
		const std::string folders(list.Get());
		std::size_t start = 0;
		while (start < folders.size())
		{
			std::size_t end = folders.find(';', start);
			if (end == std::string::npos)
				end = folders.size();
			g_pFullFileSystem->RemoveSearchPath(folders.substr(start, end - start).c_str(), id);
			start = end + 1;
		}
	}
}

const char* kZmfOldGameInfo = "\"GameInfo\"\n{\n\t\"FileSystem\"\n\t{\n\t\t\"SearchPaths\"\n\t\t{\n"
							  "\t\t\t\"game\" \"|gameinfo_path|.\"\n\t\t}\n\t}\n}\n";
} // namespace

void ZmfConverterTest::SetUp()
{
	MapDocTest::SetUp();
	m_pLog = std::make_unique<testsupport::CLogCapture>(testsupport::LogCaptureMode_t::Silenced, LS_MESSAGE);
	m_pTree = std::make_unique<testsupport::CScratchFolder>("zmftozmap_test");
	// A failure here leaves SetUp with m_pGameInfo still null, and TearDown runs even so, hence
	// its null check.
	ASSERT_FALSE(m_pTree->Root().empty());
	ResetImportSettings();
	// The material answers are cached for a run; each test brings its own old game.
	ClearCompiledMaterialCaches();
	m_NewContent = m_pTree->Path("q2/content/newmod");
	m_pTree->MakeDir("q2/content/newmod/maps");
	m_pTree->MakeDir("q2/game/newmod/import_scripts");
	g_pFullFileSystem->AddSearchPath(m_pTree->Path("q2/game/newmod").c_str(), "GAME", PATH_ADD_TO_TAIL);
	g_pFullFileSystem->AddSearchPath(m_NewContent.c_str(), "CONTENT", PATH_ADD_TO_TAIL);
	g_pFullFileSystem->AddSearchPath(m_NewContent.c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
	m_pGameInfo = new KeyValues("GameInfo");
	SetQuarn2GameInfo(m_pGameInfo);
	UseOldMod("brix");
}

void ZmfConverterTest::TearDown()
{
	if (m_pFixtureApplication)
	{
		// The global pointer goes back first, so it never points at a destroyed application; the
		// fixture application also holds m_pGameInfo, which is freed further down.
		g_pApplication = m_pApplicationBefore;
		m_pFixtureApplication.reset();
	}
	ZmfRemoveTestSearchPaths();
	ResetImportSettings();
	ClearCompiledMaterialCaches();
	SetQuarn2GameInfo(nullptr);
	if (m_pGameInfo)
		m_pGameInfo->deleteThis();
	m_pGameInfo = nullptr;
	m_pTree.reset();
	m_pLog.reset();
	MapDocTest::TearDown();
}

void ZmfConverterTest::UseOldMod(const std::string& modName)
{
	ZmfRemoveTestSearchPaths();
	// The removal above also cleared the new mod's folders, so they are registered again before
	// the old mod's.
	g_pFullFileSystem->AddSearchPath(m_pTree->Path("q2/game/newmod").c_str(), "GAME", PATH_ADD_TO_TAIL);
	g_pFullFileSystem->AddSearchPath(m_NewContent.c_str(), "CONTENT", PATH_ADD_TO_TAIL);
	g_pFullFileSystem->AddSearchPath(m_NewContent.c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
	m_OldGame = m_pTree->Path("q1/game/" + modName);
	m_OldContent = m_pTree->Path("q1/content/" + modName);
	m_pTree->Write("q1/game/" + modName + "/gameinfo.txt", kZmfOldGameInfo);
	m_pTree->MakeDir("q1/content/" + modName + "/maps");
	// Reads the gameinfo.txt written above. A failed assertion leaves only this function, so a
	// test body that calls it carries on.
	ASSERT_TRUE(AddImportSearchPathsFromQuarn1GameInfo(m_OldGame.c_str(), nullptr));
}

std::string ZmfConverterTest::WriteOldGameFile(const std::string& relative, const std::string& text) const
{
	// Write takes a path relative to the root, so the root and one separator are cut off: with
	// root "/tmp/t", "/tmp/t/q1/game/brix" becomes "q1/game/brix".
	return m_pTree->Write(m_OldGame.substr(m_pTree->Root().size() + 1) + "/" + relative, text);
}

std::string ZmfConverterTest::WriteOldContentFile(const std::string& relative, const std::string& text) const
{
	return m_pTree->Write(m_OldContent.substr(m_pTree->Root().size() + 1) + "/" + relative, text);
}

std::string ZmfConverterTest::NewContentPath(const std::string& relative) const
{
	return m_NewContent + "/" + relative;
}

void ZmfConverterTest::SetImportBlock(const std::string& text)
{
	if (KeyValues* old = m_pGameInfo->FindKey("Quarn1Import"))
	{
		// Unlinking does not free the block, so it is deleted separately.
		m_pGameInfo->RemoveSubKey(old);
		old->deleteThis();
	}
	if (text.empty())
		return;
	KeyValues* block = new KeyValues("Quarn1Import");
	ASSERT_TRUE(block->LoadFromBuffer("Quarn1Import", ("\"Quarn1Import\"\n{\n" + text + "\n}\n").c_str()));
	// From here the game info owns the block and frees it with itself.
	m_pGameInfo->AddSubKey(block);
}

std::string ZmfConverterTest::Logged() const
{
	return m_pLog->All();
}

bool ZmfConverterTest::WalkMap(CZMFtoZMAP& converter, const std::string& text, bool referenced,
	CUtlVector<CUtlString>* referencedMaps, const std::string& name)
{
	const std::string path = WriteOldContentFile("maps/" + name, text);
	// A document already held in m_pDoc is used again, so a second walk in one test goes into the
	// same document.
	CMapDoc* doc = m_pDoc ? m_pDoc.get() : NewDocument();
	return converter.ConstructDocument(path.c_str(), doc, referenced, referencedMaps);
}

std::vector<CMapNode*> ZmfConverterTest::ZmfChildren(CMapNode* node)
{
	std::vector<CMapNode*> out;
	for (int32 i = 0; node && i < node->GetChildCount(); ++i)
		out.push_back(node->GetChild(i));
	return out;
}

std::string ZmfConverterTest::InstallFixtureMod()
{
	const std::filesystem::path data = std::filesystem::path(QUARN_TEST_SOURCE_DIR) / "data" / "mod";
	// Without overwriting, copy would throw on a file that already exists, as in a second call.
	const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
	std::filesystem::copy(data / "oldgame", m_OldGame, options);
	const std::string newGame = m_pTree->Path("q2/game/newmod");
	std::filesystem::copy(data / "newmod", newGame, options);
	KeyValues* dravik = m_pGameInfo->FindKey("Dravik", true);
	dravik->SetString("fgd", "zmftozmap_fixture.fgd");
	// Only the first call saves the previous application; a second would save the fixture's own
	// and TearDown would restore a dangling pointer.
	if (!m_pFixtureApplication)
	{
		m_pApplicationBefore = g_pApplication;
		m_pFixtureApplication = std::make_unique<CZmfFixtureApplication>(m_pGameInfo, "newmod");
		g_pApplication = m_pFixtureApplication.get();
	}
	return newGame + "/zmftozmap_fixture.fgd";
}
