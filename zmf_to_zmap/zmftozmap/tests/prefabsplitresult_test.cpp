// The split of a converted top map reports whether every map it writes was written: a prefab map the disk refuses
// fails the map's conversion, where the split used to end as if all were well.
#include "zmftozmaptestsupport.h"

#include <zmftozmap/prefabmaps.h>

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <testsupport/forwardingfilesystem.h>

#include <cstring>
#include <string>

namespace
{
// Refuses to write any file whose name holds the given piece; every other call goes through.
class CRefusingFileSystem final : public testsupport::CForwardingFileSystem
{
public:
	CRefusingFileSystem(IFileSystem* inner, std::string piece) : CForwardingFileSystem(inner), m_Piece(std::move(piece)) {}

	FileHandle_t Open(const char* fileName, const char* mode, uint32 flags, const char* pathID) override
	{
		if (Refused(fileName) && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')))
			return nullptr;
		return Inner()->Open(fileName, mode, flags, pathID);
	}
	bool WriteFile(const char* fileName, const char* pathID, CUtlBuffer& buffer) override
	{
		return !Refused(fileName) && Inner()->WriteFile(fileName, pathID, buffer);
	}

private:
	bool Refused(const char* fileName) const { return fileName && std::strstr(fileName, m_Piece.c_str()); }
	std::string m_Piece;
};

class PrefabSplitResultTest : public ZmfConverterTest
{
protected:
	void TearDown() override
	{
		if (m_pBefore)
			g_pFullFileSystem = m_pBefore;
		ZmfConverterTest::TearDown();
	}
	// A top map of one entity, saved and closed.
	std::string SavedTopMap(const char* relative)
	{
		CMapDoc* doc = NewDocument(relative);
		CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
		entity->SetClassName("prop_static", false);
		doc->AddObject(entity, nullptr);
		const std::string path = MapPath(relative);
		EXPECT_TRUE(SaveMapDocumentFile(doc, path.c_str(), 0));
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		return path;
	}
	void RefuseWritesOf(const char* piece)
	{
		m_pBefore = g_pFullFileSystem;
		m_pRefusing = std::make_unique<CRefusingFileSystem>(m_pBefore, piece);
		g_pFullFileSystem = m_pRefusing.get();
	}

	IFileSystem* m_pBefore = nullptr;
	std::unique_ptr<CRefusingFileSystem> m_pRefusing;
};
} // namespace

TEST_F(PrefabSplitResultTest, AMapOfTheSplitThatIsNotWrittenFailsTheSplit)
{
	EXPECT_TRUE(WriteGameplayAndPrefabMaps(nullptr, nullptr));
	EXPECT_TRUE(WriteGameplayAndPrefabMaps(nullptr, SavedTopMap("maps/good.zmap").c_str())) << Logged();
	GetMapFileManager().RemoveAllOpenFiles();

	const std::string refusedPrefab = SavedTopMap("maps/refused.zmap");
	RefuseWritesOf("refused_environment_prefab");
	EXPECT_FALSE(WriteGameplayAndPrefabMaps(nullptr, refusedPrefab.c_str()));
	EXPECT_NE(Logged().find("Failed to write map document to specified file: "), std::string::npos) << Logged();
	GetMapFileManager().RemoveAllOpenFiles();

	// A top map that does not load is no split either.
	EXPECT_FALSE(WriteGameplayAndPrefabMaps(nullptr, MapPath("maps/absent.zmap").c_str()));
	GetMapFileManager().RemoveAllOpenFiles();
}
