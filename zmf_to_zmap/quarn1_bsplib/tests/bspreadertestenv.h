// The reader's tests: a log capture per test, the file-system module for the file entry, and the reader emptied
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <bsptestsupport/compiledmapwriter.h>
#include <logtestsupport/logcapture.h>
#include <quarn1_bsplib/compiledmapreader.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

#include <string>

namespace bspreadertest
{
inline IFileSystem* LoadFileSystem()
{
	static IFileSystem* s_pFileSystem = static_cast<IFileSystem*>(
	    Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	return s_pFileSystem;
}

inline bool LoadBytes(const std::string& bytes, const char* mod = "oldmod")
{
	return CompiledMapReader::LoadCompiledMapFromMemory(bytes.data(), static_cast<int64>(bytes.size()), "test.bsp",
	                                                    mod);
}

inline bsptest::FaceDesc_t Square(float z = 0, const char* material = "dev/dev_measuregeneric01")
{
	bsptest::FaceDesc_t face;
	face.m_Points = {{0, 0, z}, {64, 0, z}, {64, 64, z}, {0, 64, z}};
	face.m_pMaterial = material;
	return face;
}

class BspReaderTest : public ::testing::Test
{
protected:
	// The unknown-lump notes are developer messages: shown for the length of a test.
	void SetUp() override
	{
		m_nDeveloperVerbosity = LoggingSystem_GetChannelVerbosity(LOG_DEVELOPER);
		LoggingSystem_SetChannelVerbosity(LOG_DEVELOPER, 2);
	}
	void TearDown() override
	{
		CompiledMapReader::UnloadCompiledMap();
		LoggingSystem_SetChannelVerbosity(LOG_DEVELOPER, m_nDeveloperVerbosity);
	}
	int Count(int lump) const
	{
		int count = 0;
		CompiledMapReader::GetLumpRecords(lump, &count);
		return count;
	}
	// Nothing of the last load is left.
	bool ReaderIsEmpty() const
	{
		for (int lump = 0; lump < COMPILED_MAP_LUMP_COUNT; ++lump)
			if (Count(lump) != 0 || CompiledMapReader::GetRawLump(lump, nullptr))
				return false;
		return CompiledMapReader::GetEntityCount() == 0 &&
		       CompiledMapReader::FirstGameLumpHandle() == CompiledMapReader::InvalidGameLumpHandle();
	}

	testsupport::CLogCapture m_Log;
	int m_nDeveloperVerbosity = 0;
};
} // namespace bspreadertest
