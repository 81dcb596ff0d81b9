// A film clip tree read from a keyvalues2 file: typed clips, tracks and bookmarks, the queries and time operations
// on it, and saving it back byte for byte, through the binary encoding too.
#include <movieobjects/dmebookmark.h>
#include <movieobjects/dmeclip.h>
#include <movieobjects/dmetrack.h>

#include <datamodel/dmxfileio.h>
#include <dmxtestsupport/dmxtest.h>
#include <testsupport/filebytes.h>
#include <plinth0/utlbuffer.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string ReadFixture(const char* name)
{
	return testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR "/data/") + name);
}

class FilmClipTreeTest : public DmxTest
{
protected:
	CDmeFilmClip* Load(const std::string& bytes, bool bText, const char* fileName)
	{
		CDmElement* pRoot = LoadDmxBytes(bytes, bText, fileName);
		return pRoot ? g_pDataModel->GetElement<CDmeFilmClip>(pRoot->GetHandle()) : nullptr;
	}
	std::string Save(CDmElement* pRoot, const char* encoding)
	{
		CUtlBuffer buf(0, 0, std::string(encoding) == "binary" ? 0 : CUtlBuffer::TEXT_BUFFER);
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, encoding, "dmx", pRoot->GetHandle()));
		return Bytes(buf);
	}
	static std::vector<std::string> At(const CDmeClip* pClip, int clipType, int32 ticks)
	{
		CUtlVector<CDmeClip*> clips;
		pClip->FindClipsAtTime(clipType, DmeTime_t(ticks), 0, clips);
		std::vector<std::string> names;
		for (const CDmeClip* p : clips)
			names.emplace_back(p->GetName());
		return names;
	}
	using Names_t = std::vector<std::string>;
};

TEST_F(FilmClipTreeTest, QueriesAndTimeOperationsOnTheLoadedTree)
{
	CDmeFilmClip* pSession = Load(ReadFixture("filmclips.dmx"), true, "filmclips.dmx");
	ASSERT_NE(pSession, nullptr);
	CDmeTrack* pFilmTrack = pSession->GetFilmTrack();
	ASSERT_NE(pFilmTrack, nullptr);
	EXPECT_STREQ(pFilmTrack->GetName(), "Film");
	ASSERT_EQ(pFilmTrack->GetClipCount(), 2);
	CDmeFilmClip* pShot1 = DmeCast<CDmeFilmClip>(pFilmTrack->GetClip(0));
	ASSERT_NE(pShot1, nullptr);

	EXPECT_EQ(At(pSession, DMECLIP_FILM, 6000), (Names_t{"shot2"}));
	EXPECT_EQ(At(pShot1, DMECLIP_ANY, 100), (Names_t{"line1"}));
	EXPECT_EQ(At(pShot1, DMECLIP_ANY, 149), (Names_t{"line1"}));
	EXPECT_EQ(At(pShot1, DMECLIP_SOUND, 150), (Names_t{"line2"}));
	EXPECT_EQ(At(pShot1, DMECLIP_FILM, 100), Names_t{});

	// Offset 20 at scale 2 folded away: the sound clips move 40 ticks earlier.
	pShot1->SetTimeOffset(DmeTime_t(0));
	EXPECT_EQ(At(pShot1, DMECLIP_SOUND, 60), (Names_t{"line1"}));
	EXPECT_EQ(At(pShot1, DMECLIP_SOUND, 110), (Names_t{"line2"}));

	// Scale 2 folded away: the bookmarks at 3 and -3 ticks go to 2 and -1, the clips to half their times.
	pShot1->BakeTimeScale(true);
	CDmeBookmarkSet* pMarks = pShot1->BookmarkSets()[0];
	ASSERT_NE(pMarks, nullptr);
	EXPECT_EQ(pMarks->Bookmarks()[0]->GetTime(), DmeTime_t(2));
	EXPECT_EQ(pMarks->Bookmarks()[1]->GetTime(), DmeTime_t(-1));
	EXPECT_FLOAT_EQ(pShot1->GetTimeScale(), 1.0f);
	EXPECT_EQ(At(pShot1, DMECLIP_SOUND, 30), (Names_t{"line1"}));
	EXPECT_EQ(At(pShot1, DMECLIP_SOUND, 55), (Names_t{"line2"}));
}

TEST_F(FilmClipTreeTest, SavesBackEqualAndRoundTripsThroughBinary)
{
	// The writer's form: the values read equal to their defaults are left out.
	const std::string saved = ReadFixture("filmclips_saved.dmx");
	CDmeFilmClip* pSession = Load(ReadFixture("filmclips.dmx"), true, "filmclips.dmx");
	ASSERT_NE(pSession, nullptr);
	const std::string text = Save(pSession, "keyvalues2");
	EXPECT_EQ(text, saved);
	if (getenv("QUARN_WRITE_FIXTURES"))
		std::ofstream(QUARN_TEST_SOURCE_DIR "/data/filmclips_saved.dmx", std::ios::binary) << text;
	const std::string binary = Save(pSession, "binary");
	g_pDataModel->UnloadFile(pSession->GetFileId());

	CDmeFilmClip* pAgain = Load(binary, false, "filmclips_binary.dmx");
	ASSERT_NE(pAgain, nullptr);
	EXPECT_EQ(Save(pAgain, "keyvalues2"), saved);
}
} // namespace
