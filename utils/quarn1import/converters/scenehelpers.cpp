/*
 * Sets up the scene tokenizer and the flex animation track, and turns sound-script text into a
 * start and a range. The track's constructor creates its edges in raw storage before GetEdge first
 * reads them.
 */
#include "scenehelpers.h"

#include <plinth0/arrayhelpers.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <new>

CSceneTokenProcessor::CSceneTokenProcessor() { CharacterSetBuild(&m_BreakSet, SCENE_TEXT_BREAK_CHARACTERS); }

SceneTextParser::SceneTextParser(CChoreoScene* scene) : m_pScene(scene) {}

CurveEdgeInfo::CurveEdgeInfo() : m_flUnused(0.0f), m_flZeroPos(0.0f), m_nCurveTypeWord(0x7fffu << 16), m_bActive(false)
{
}

namespace
{
void ConstructCurveEdge(void* element) { new (element) CurveEdgeInfo(); }
} // namespace

CFlexAnimationTrack::CFlexAnimationTrack()
{
	for (auto& curve : m_EdgeStorage)
		CallForEachArrayElement(curve, sizeof(CurveEdgeInfo), 2, ConstructCurveEdge);
	for (int side = 0; side < 2; ++side)
	{
		CurveEdgeInfo& edge = GetEdge(1, side);
		edge.SetCurveType(0);
		edge.m_flZeroPos = 0.5f;
		edge.m_bActive = true;
	}
}

// The edges need no destructor calls, since CurveEdgeInfo holds only plain values.
CFlexAnimationTrack::~CFlexAnimationTrack() = default;

const CurveEdgeInfo& CFlexAnimationTrack::GetEdge(int curve, int side) const
{
	// Masking with 1 keeps both indexes inside the storage, so curve 2 gives curve 0.
	return *std::launder(reinterpret_cast<const CurveEdgeInfo*>(m_EdgeStorage[curve & 1]) + (side & 1));
}

CurveEdgeInfo& CFlexAnimationTrack::GetEdge(int curve, int side)
{
	return *std::launder(reinterpret_cast<CurveEdgeInfo*>(m_EdgeStorage[curve & 1]) + (side & 1));
}

SoundValueRange_t ParseSoundValueRange(const char* text)
{
	char buffer[128];
	_Z_strncpy(buffer, text ? text : "", sizeof(buffer));
	char* context = nullptr;
	const char* first = Z_strtok(buffer, ",", &context);
	if (!first)
		return {0.0f, 0.0f};
	const float start = Z_atofloat32(first);
	const char* second = Z_strtok(nullptr, ",", &context);
	if (!second)
		return {start, 0.0f};
	// The second piece is an end, not a width: "1.5,1" gives start 1.5 and range -0.5.
	return {start, Z_atofloat32(second) - start};
}
