// Small pieces the scene and sound-script converters share: the parse record of the old text scene format, the
// default edge of a flex animation curve, and sound-script values written as a range.
#pragma once

#include <plinth0/characterset.h>
#include <plinth0/platform.h>

#include <vector>

class CChoreoScene;

// The tokenizer the old text scene format is read with: empty, with the scene format's break characters.
class CSceneTokenProcessor
{
public:
	CSceneTokenProcessor();
	CSceneTokenProcessor(const CSceneTokenProcessor&) = delete;
	CSceneTokenProcessor& operator=(const CSceneTokenProcessor&) = delete;

	bool IsBreakCharacter(char c) const { return IN_CHARACTERSET(m_BreakSet, c); }
	const char* GetToken() const { return m_Token; }
	int GetPosition() const { return m_nPosition; }
	int GetLength() const { return m_nLength; }

private:
	int m_nPosition = 0;
	int m_nLength = 0;
	char m_Token[1024] = {};
	characterset_t m_BreakSet;
};

// The characters that end a token of the old text scene format on their own.
#define SCENE_TEXT_BREAK_CHARACTERS "{}()':"

// The record through which one old text scene is parsed into a scene the converter owns.
struct SceneTextParser
{
	explicit SceneTextParser(CChoreoScene* scene);

	CChoreoScene* m_pScene; // not owned
	CSceneTokenProcessor m_Tokenizer;
};

// One edge (left or right) of a sample curve of a flex animation track. 16 bytes, built in place by the track.
struct CurveEdgeInfo
{
	CurveEdgeInfo();

	int GetCurveType() const { return int(m_nCurveTypeWord & 0xffffu); }
	void SetCurveType(int type) { m_nCurveTypeWord = (m_nCurveTypeWord & 0xffff0000u) | (uint32(type) & 0xffffu); }

	float m_flUnused;
	float m_flZeroPos;
	// Low 16 bits: the curve type; high 16 bits: 32767.
	uint32 m_nCurveTypeWord;
	bool m_bActive;
};
static_assert(sizeof(CurveEdgeInfo) == 16, "curve edges are built as 16-byte array elements");

// A flex animation track: two sample curves, each with a left and a right edge. The second curve's edges start at
// the neutral value 0.5, active.
class CFlexAnimationTrack
{
public:
	struct Sample_t
	{
		float m_flTime;
		float m_flValue;
	};

	CFlexAnimationTrack();
	~CFlexAnimationTrack();
	CFlexAnimationTrack(const CFlexAnimationTrack&) = delete;
	CFlexAnimationTrack& operator=(const CFlexAnimationTrack&) = delete;

	// curve 0 or 1, side 0 (left) or 1 (right).
	const CurveEdgeInfo& GetEdge(int curve, int side) const;
	CurveEdgeInfo& GetEdge(int curve, int side);
	std::vector<Sample_t>& GetSamples(int curve) { return m_Samples[curve & 1]; }

private:
	std::vector<Sample_t> m_Samples[2];
	// Raw storage the edges are constructed in, element by element.
	alignas(CurveEdgeInfo) unsigned char m_EdgeStorage[2][2 * sizeof(CurveEdgeInfo)];
};

struct SoundValueRange_t
{
	float m_flStart;
	float m_flRange;
};

// "95,105" is start 95 and range 10; "0.7" start 0.7 and range 0; a third piece is ignored; the range keeps its
// sign. The text is read from its first 127 characters.
SoundValueRange_t ParseSoundValueRange(const char* text);
