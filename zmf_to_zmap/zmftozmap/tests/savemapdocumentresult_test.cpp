// What the conversion makes of each result of a map save: only a clean write counts as written.
#include "zmftozmaptestsupport.h"

#include <mapdoclib/document/mapfilemanager.h>
#include <testsupport/forwardingfilesystem.h>

#include <cstring>
#include <filesystem>

namespace
{
// Answers a size past 0x7fffffff bytes for the handles opened for reading on one file; the real size elsewhere.
class CHugeFileSystem final : public testsupport::CForwardingFileSystem
{
public:
	CHugeFileSystem(IFileSystem* inner, std::string path) : CForwardingFileSystem(inner), m_Path(std::move(path)) {}

	FileHandle_t Open(const char* fileName, const char* mode, uint32 flags, const char* pathID) override
	{
		FileHandle_t handle = Inner()->Open(fileName, mode, flags, pathID);
		if (handle && m_Path == fileName && std::strchr(mode, 'r'))
			m_Huge.push_back(handle);
		return handle;
	}
	void Close(FileHandle_t file) override
	{
		std::erase(m_Huge, file);
		Inner()->Close(file);
	}
	int64 Size(FileHandle_t file) override
	{
		for (FileHandle_t huge : m_Huge)
		{
			if (huge == file)
				return int64(0x80000000);
		}
		return Inner()->Size(file);
	}

private:
	std::string m_Path;
	std::vector<FileHandle_t> m_Huge;
};

class SaveMapDocumentResultTest : public ZmfConverterTest
{
protected:
	void TearDown() override
	{
		if (m_pBefore)
			g_pFullFileSystem = m_pBefore;
		ZmfConverterTest::TearDown();
	}
	void UseHugeFileSystem(const std::string& path)
	{
		m_pBefore = g_pFullFileSystem;
		m_pHuge = std::make_unique<CHugeFileSystem>(m_pBefore, path);
		g_pFullFileSystem = m_pHuge.get();
	}

	IFileSystem* m_pBefore = nullptr;
	std::unique_ptr<CHugeFileSystem> m_pHuge;
};
} // namespace

TEST_F(SaveMapDocumentResultTest, AWriteLargerThanTheFileSizeLimitFailsTheMap)
{
	ASSERT_NE(g_pFullFileSystem, nullptr);
	const std::string path = NewContentPath("maps/huge.zmap");
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(doc->NewMap(path.c_str()));

	// A plain write counts as written.
	ASSERT_TRUE(SaveMapDocumentFile(doc.get(), path.c_str(), 0)) << Logged();
	EXPECT_EQ(Logged().find("Failed to write map document"), std::string::npos);

	// The file lands on disk but past the limit: the manager says so, and the conversion takes it as failed.
	UseHugeFileSystem(CMapFileManager::MakeDiskPath(path.c_str()).Get());
	EXPECT_EQ(GetMapFileManager().SaveMapFile(doc.get(), 0, path.c_str(), true), MAP_FILE_SAVE_OVERSIZED);
	EXPECT_FALSE(SaveMapDocumentFile(doc.get(), path.c_str(), 0));
	EXPECT_NE(Logged().find("Failed to write map document to specified file: " + path + "\n"), std::string::npos)
		<< Logged();
	EXPECT_TRUE(std::filesystem::exists(path));
	doc.reset();
}
