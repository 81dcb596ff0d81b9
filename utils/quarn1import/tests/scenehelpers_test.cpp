#include "scenehelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

struct SoundRangeCase_t
{
	const char* m_pText;
	float m_flStart;
	float m_flRange;
};

TEST(ParseSoundValueRange, Table)
{
	const SoundRangeCase_t cases[] = {
	    {"95,105", 95.0f, 10.0f},
	    {"0.7", 0.7f, 0.0f},
	    {"", 0.0f, 0.0f},
	    {",,,", 0.0f, 0.0f},
	    {"1,0.5", 1.0f, -0.5f},
	    {"80,90,100", 80.0f, 10.0f},
	    {",90", 90.0f, 0.0f}, // empty pieces are skipped by the tokenizer
	    {"1,,3", 1.0f, 2.0f},
	    {"abc,5", 0.0f, 5.0f},
	    {" 2 , 4 ", 2.0f, 2.0f},
	};
	for (const SoundRangeCase_t& c : cases)
	{
		const SoundValueRange_t range = ParseSoundValueRange(c.m_pText);
		EXPECT_FLOAT_EQ(range.m_flStart, c.m_flStart) << c.m_pText;
		EXPECT_FLOAT_EQ(range.m_flRange, c.m_flRange) << c.m_pText;
	}
	EXPECT_EQ(ParseSoundValueRange(nullptr).m_flStart, 0.0f);
}

TEST(ParseSoundValueRange, ReadsOnlyThe127FirstCharacters)
{
	// "5", 124 blanks, then ",789": the second piece starts at character 126, so only its "7" is read.
	const std::string text = "5" + std::string(124, ' ') + ",789";
	const SoundValueRange_t range = ParseSoundValueRange(text.c_str());
	EXPECT_FLOAT_EQ(range.m_flStart, 5.0f);
	EXPECT_FLOAT_EQ(range.m_flRange, 2.0f);
	// One blank fewer and the whole "78" fits.
	EXPECT_FLOAT_EQ(ParseSoundValueRange(("5" + std::string(123, ' ') + ",789").c_str()).m_flRange, 73.0f);
}

TEST(CurveEdgeInfo, DefaultEdge)
{
	const CurveEdgeInfo edge;
	EXPECT_EQ(edge.GetCurveType(), 0);
	EXPECT_EQ(edge.m_flZeroPos, 0.0f);
	EXPECT_EQ(edge.m_flUnused, 0.0f);
	EXPECT_FALSE(edge.m_bActive);
	uint32 word;
	std::memcpy(&word, reinterpret_cast<const unsigned char*>(&edge) + 8, sizeof(word));
	EXPECT_EQ(word, 0x7fff0000u);

	CurveEdgeInfo changed;
	changed.SetCurveType(0x1234);
	EXPECT_EQ(changed.m_nCurveTypeWord, 0x7fff1234u);
}

TEST(CFlexAnimationTrack, EdgesOfBothCurves)
{
	std::unique_ptr<CFlexAnimationTrack> track(new CFlexAnimationTrack);
	for (int side = 0; side < 2; ++side)
	{
		const CurveEdgeInfo& first = track->GetEdge(0, side);
		EXPECT_EQ(first.m_nCurveTypeWord, 0x7fff0000u);
		EXPECT_EQ(first.m_flZeroPos, 0.0f);
		EXPECT_FALSE(first.m_bActive);
		const CurveEdgeInfo& second = track->GetEdge(1, side);
		EXPECT_EQ(second.GetCurveType(), 0);
		EXPECT_EQ(second.m_nCurveTypeWord >> 16, 0x7fffu);
		EXPECT_EQ(second.m_flZeroPos, 0.5f);
		EXPECT_TRUE(second.m_bActive);
	}
	EXPECT_TRUE(track->GetSamples(0).empty());
	EXPECT_TRUE(track->GetSamples(1).empty());
}

TEST(SceneTextParser, ReadyTokenizerWithTheSceneBreakCharacters)
{
	CChoreoScene* scene = reinterpret_cast<CChoreoScene*>(0x1000); // held, never touched
	const SceneTextParser parser(scene);
	EXPECT_EQ(parser.m_pScene, scene);
	for (char c : std::string("{}()':"))
		EXPECT_TRUE(parser.m_Tokenizer.IsBreakCharacter(c)) << c;
	for (char c : std::string("\" ,;[]a0\t\n"))
		EXPECT_FALSE(parser.m_Tokenizer.IsBreakCharacter(c)) << int(c);
	EXPECT_EQ(parser.m_Tokenizer.GetPosition(), 0);
	EXPECT_EQ(parser.m_Tokenizer.GetLength(), 0);
	EXPECT_STREQ(parser.m_Tokenizer.GetToken(), "");
}
