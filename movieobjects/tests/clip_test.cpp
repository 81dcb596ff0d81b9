// Clips, tracks and track groups: the queries by time with their skip flags, finding tracks and owners, the film
// track, and the operations that fold a clip's time offset or scale into its contents (clips that hold themselves
// included).
#include "movieoperatortest.h"

#include <movieobjects/dmebookmark.h>
#include <movieobjects/dmechannel.h>
#include <movieobjects/dmeclip.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmetimeframe.h>
#include <movieobjects/dmetrack.h>

#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmxtestsupport/dmxtest.h>
#include <plinth0/utlbuffer.h>

#include <string>
#include <vector>

namespace
{
class ClipTest : public MovieOperatorTest
{
protected:
	CDmeClip* NewClip(const char* type, const char* name, int32 start, int32 duration)
	{
		CDmeClip* pClip = New<CDmeClip>(type, name);
		pClip->SetStartTime(DmeTime_t(start));
		pClip->SetDuration(DmeTime_t(duration));
		return pClip;
	}
	// A group holding one track of the type with the clips.
	CDmeTrackGroup* NewGroup(CDmeClip* pOwner, int clipType, std::initializer_list<CDmeClip*> clips,
		CDmeTrack** ppTrack = nullptr)
	{
		CDmeTrackGroup* pGroup = New<CDmeTrackGroup>("DmeTrackGroup", "group");
		CDmeTrack* pTrack = New<CDmeTrack>("DmeTrack", "track");
		pTrack->SetClipType(clipType);
		for (CDmeClip* pClip : clips)
			pTrack->AddClip(pClip);
		pGroup->AddTrack(pTrack);
		if (pOwner)
			pOwner->TrackGroups().AddToTail(pGroup);
		if (ppTrack)
			*ppTrack = pTrack;
		return pGroup;
	}
	static std::vector<std::string> Names(const CUtlVector<CDmeClip*>& clips)
	{
		std::vector<std::string> names;
		for (const CDmeClip* pClip : clips)
			names.emplace_back(pClip->GetName());
		return names;
	}
	using Names_t = std::vector<std::string>;
};

TEST_F(ClipTest, QueriesTestStartInclusiveAndEndExclusive)
{
	CDmeClip* pParent = New<CDmeClip>("DmeClip", "parent");
	CDmeClip* pClip = NewClip("DmeChannelsClip", "c", 100, 50);
	NewGroup(pParent, DMECLIP_CHANNEL, {pClip});
	struct Case
	{
		int32 time;
		bool found;
	};
	for (const Case& c : {Case{99, false}, Case{100, true}, Case{149, true}, Case{150, false}})
	{
		CUtlVector<CDmeClip*> clips;
		pParent->FindClipsAtTime(DMECLIP_ANY, DmeTime_t(c.time), 0, clips);
		EXPECT_EQ(clips.Count(), c.found ? 1 : 0) << "at " << c.time;
	}
	CUtlVector<CDmeClip*> clips;
	pParent->FindClipsIntersectingTime(DMECLIP_CHANNEL, DmeTime_t(150), DmeTime_t(200), 0, clips);
	EXPECT_EQ(clips.Count(), 1); // ends at 150: end >= start of the range
	clips.RemoveAll();
	pParent->FindClipsWithinTime(DMECLIP_ANY, DmeTime_t(100), DmeTime_t(150), 0, clips);
	EXPECT_EQ(clips.Count(), 1);
	clips.RemoveAll();
	pParent->FindClipsWithinTime(DMECLIP_ANY, DmeTime_t(101), DmeTime_t(150), 0, clips);
	EXPECT_EQ(clips.Count(), 0);
	// Another type's tracks are not asked; a plain clip never reports film clips.
	clips.RemoveAll();
	pParent->FindClipsAtTime(DMECLIP_SOUND, DmeTime_t(120), 0, clips);
	pParent->FindClipsAtTime(DMECLIP_FILM, DmeTime_t(120), 0, clips);
	EXPECT_EQ(clips.Count(), 0);
}

TEST_F(ClipTest, FilmClipReportsItsSubClipsFirstAndOnlyThoseForTheFilmType)
{
	CDmeFilmClip* pFilm = New<CDmeFilmClip>("DmeFilmClip", "film");
	CDmeTrackGroup* pSub = NewGroup(nullptr, DMECLIP_FILM, {NewClip("DmeFilmClip", "shot", 0, 100)});
	pFilm->SetSubClipTrackGroup(pSub);
	NewGroup(pFilm, DMECLIP_SOUND, {NewClip("DmeSoundClip", "music", 0, 100)});
	NewGroup(pFilm, DMECLIP_FILM, {NewClip("DmeFilmClip", "stray", 0, 100)});

	CUtlVector<CDmeClip*> clips;
	pFilm->FindClipsAtTime(DMECLIP_FILM, DmeTime_t(10), 0, clips);
	EXPECT_EQ(Names(clips), (Names_t{"shot"}));
	clips.RemoveAll();
	pFilm->FindClipsAtTime(DMECLIP_ANY, DmeTime_t(10), 0, clips);
	EXPECT_EQ(Names(clips), (Names_t{"shot", "music", "stray"}));
	clips.RemoveAll();
	pFilm->FindClipsIntersectingTime(DMECLIP_SOUND, DmeTime_t(0), DmeTime_t(5), 0, clips);
	EXPECT_EQ(Names(clips), (Names_t{"music"}));
}

TEST_F(ClipTest, SkipFlagsHideMutedInvisibleAndNonSoloItems)
{
	CDmeClip* pParent = New<CDmeClip>("DmeClip", "parent");
	CDmeTrack* pTrack = nullptr;
	CDmeTrackGroup* pGroup = NewGroup(pParent, DMECLIP_CHANNEL, {NewClip("DmeChannelsClip", "a", 0, 10)}, &pTrack);
	CDmeClip* pMuted = NewClip("DmeChannelsClip", "muted", 0, 10);
	pMuted->SetMute(true);
	pTrack->AddClip(pMuted);
	pGroup->SetMinimized(false);
	pTrack->SetCollapsed(false);

	auto find = [&](int flags) {
		CUtlVector<CDmeClip*> clips;
		pParent->FindClipsAtTime(DMECLIP_ANY, DmeTime_t(5), flags, clips);
		return Names(clips);
	};
	EXPECT_EQ(find(0), (Names_t{"a", "muted"}));
	EXPECT_EQ(find(DMESKIP_MUTED), (Names_t{"a"}));

	pGroup->SetMute(true);
	EXPECT_EQ(find(DMESKIP_MUTED), Names_t{});
	EXPECT_EQ(find(DMESKIP_INVISIBLE), (Names_t{"a", "muted"}));
	pGroup->SetMute(false);

	// A collapsed track hides its clips from the invisible skip although its group is visible.
	pTrack->SetCollapsed(true);
	EXPECT_EQ(find(DMESKIP_INVISIBLE), Names_t{});
	pTrack->SetCollapsed(false);
	pGroup->SetMinimized(true);
	EXPECT_EQ(find(DMESKIP_INVISIBLE), Names_t{});
	pGroup->SetMinimized(false);

	// Another track solo for the type hides this one from the muted skip.
	CDmeTrack* pSolo = New<CDmeTrack>("DmeTrack", "solo");
	CDmeTrack::SetSoloTrack(DMECLIP_CHANNEL, pSolo->GetHandle());
	EXPECT_EQ(find(DMESKIP_MUTED), Names_t{});
	CDmeTrack::SetSoloTrack(DMECLIP_CHANNEL, pTrack->GetHandle());
	EXPECT_EQ(find(DMESKIP_MUTED), (Names_t{"a"}));
	CDmeTrack::SetSoloTrack(DMECLIP_CHANNEL, DMELEMENT_HANDLE_INVALID);
}

TEST_F(ClipTest, TracksAndOwnersAreFoundThroughTheirGroups)
{
	CDmeFilmClip* pFilm = New<CDmeFilmClip>("DmeFilmClip", "film");
	CDmeClip* pShot = NewClip("DmeFilmClip", "shot", 0, 10);
	CDmeTrack* pFilmTrack = nullptr;
	CDmeTrackGroup* pSub = NewGroup(nullptr, DMECLIP_FILM, {pShot}, &pFilmTrack);
	pFilm->SetSubClipTrackGroup(pSub);
	CDmeClip* pSound = NewClip("DmeSoundClip", "sound", 0, 10);
	CDmeTrack* pSoundTrack = nullptr;
	CDmeTrackGroup* pSounds = NewGroup(pFilm, DMECLIP_SOUND, {pSound}, &pSoundTrack);

	CDmeTrackGroup* pFoundGroup = nullptr;
	EXPECT_EQ(pFilm->FindTrackForClip(pShot, &pFoundGroup), pFilmTrack);
	EXPECT_EQ(pFoundGroup, pSub);
	EXPECT_EQ(pFilm->FindTrackForClip(pSound, &pFoundGroup), pSoundTrack);
	EXPECT_EQ(pFoundGroup, pSounds);
	EXPECT_EQ(pFilm->FindTrackForClip(pFilm), nullptr);

	EXPECT_EQ(pSub->FindOwnerClip(), pFilm);
	EXPECT_EQ(pSounds->FindOwnerClip(), pFilm);
	EXPECT_EQ(pSub->GetMaxTrackCount(), 1); // set when it became the sub-clip group
	EXPECT_EQ(pFilm->GetFilmTrack(), pFilmTrack);
	EXPECT_EQ(pSounds->GetFilmTrack(), nullptr);
	// Without an owner the group qualifies by its track limit alone.
	CDmeTrackGroup* pLoose = NewGroup(nullptr, DMECLIP_FILM, {});
	EXPECT_EQ(pLoose->GetFilmTrack(), nullptr);
	pLoose->SetMaxTrackCount(1);
	EXPECT_EQ(pLoose->GetFilmTrack(), pLoose->GetTrack(0));
}

TEST_F(ClipTest, SetTimeOffsetKeepsChildrenWhereTheyWereInParentTime)
{
	CDmeFilmClip* pFilm = New<CDmeFilmClip>("DmeFilmClip", "film");
	pFilm->SetTimeScale(2.0f);
	pFilm->SetTimeOffsetValue(DmeTime_t(20));
	CDmeClip* pChild = NewClip("DmeChannelsClip", "c", 100, 10);
	NewGroup(pFilm, DMECLIP_CHANNEL, {pChild});
	CDmeClip* pShot = NewClip("DmeFilmClip", "shot", 500, 10);
	pFilm->SetSubClipTrackGroup(NewGroup(nullptr, DMECLIP_FILM, {pShot}));

	pFilm->SetTimeOffset(DmeTime_t(0));
	EXPECT_EQ(pChild->GetStartTime(), DmeTime_t(60));
	EXPECT_EQ(pShot->GetStartTime(), DmeTime_t(460)); // the film track's clips move too
	EXPECT_EQ(pFilm->GetTimeOffset(), DmeTime_t(0));
}

TEST_F(ClipTest, BakeTimeOffsetFoldsTheOffsetIntoChildrenAndBookmarks)
{
	CDmeFilmClip* pFilm = New<CDmeFilmClip>("DmeFilmClip", "film");
	pFilm->SetTimeScale(2.0f);
	pFilm->SetTimeOffsetValue(DmeTime_t(10));
	CDmeClip* pChild = NewClip("DmeClip", "child", 100, 10);
	pChild->SetTimeOffsetValue(DmeTime_t(5));
	CDmeClip* pGrandChild = NewClip("DmeChannelsClip", "grandchild", 50, 10);
	NewGroup(pChild, DMECLIP_CHANNEL, {pGrandChild});
	NewGroup(pFilm, DMECLIP_ANY, {pChild});
	CDmeBookmarkSet* pMarks = New<CDmeBookmarkSet>("DmeBookmarkSet");
	CDmeBookmark* pMark = New<CDmeBookmark>("DmeBookmark");
	pMark->SetTime(DmeTime_t(300));
	pMarks->Bookmarks().AddToTail(pMark);
	pFilm->BookmarkSets().AddToTail(pMarks);

	pFilm->BakeTimeOffset(true);
	EXPECT_EQ(pFilm->GetTimeOffset(), DmeTime_t(0));
	EXPECT_EQ(pChild->GetStartTime(), DmeTime_t(80));
	EXPECT_EQ(pMark->GetTime(), DmeTime_t(280));
	// Recursion: the child folds its own offset (5 at scale 1) into its child.
	EXPECT_EQ(pChild->GetTimeOffset(), DmeTime_t(0));
	EXPECT_EQ(pGrandChild->GetStartTime(), DmeTime_t(45));

	// A sound clip keeps its offset.
	CDmeClip* pSound = NewClip("DmeSoundClip", "sound", 0, 10);
	pSound->SetTimeOffsetValue(DmeTime_t(7));
	pSound->BakeTimeOffset(true);
	EXPECT_EQ(pSound->GetTimeOffset(), DmeTime_t(7));
}

TEST_F(ClipTest, BakeTimeScaleDividesChildrenAndResetsTheScale)
{
	CDmeFilmClip* pFilm = New<CDmeFilmClip>("DmeFilmClip", "film");
	pFilm->SetTimeScale(2.0f);
	pFilm->SetFadeTimes(DmeTime_t(3), DmeTime_t(100));
	CDmeClip* pChild = NewClip("DmeSoundClip", "child", 101, 50);
	pChild->SetTimeOffsetValue(DmeTime_t(-7));
	pChild->SetTimeScale(1.5f);
	CDmeClip* pShort = NewClip("DmeSoundClip", "short", 0, -3); // rounds to -1: clamped at 0
	NewGroup(pFilm, DMECLIP_SOUND, {pChild, pShort});
	CDmeClip* pShot = NewClip("DmeFilmClip", "shot", 40, 40);
	pFilm->SetSubClipTrackGroup(NewGroup(nullptr, DMECLIP_FILM, {pShot}));

	pFilm->BakeTimeScale(false);
	EXPECT_FLOAT_EQ(pFilm->GetTimeScale(), 1.0f);
	EXPECT_EQ(pFilm->GetFadeInTime(), DmeTime_t(2)); // 1.5 rounds up
	EXPECT_EQ(pFilm->GetFadeOutTime(), DmeTime_t(50));
	EXPECT_EQ(pChild->GetStartTime(), DmeTime_t(51));
	EXPECT_EQ(pChild->GetDuration(), DmeTime_t(25));
	EXPECT_EQ(pChild->GetTimeOffset(), DmeTime_t(-3)); // floor(-3.5 + 0.5)
	EXPECT_FLOAT_EQ(pChild->GetTimeScale(), 3.0f);
	EXPECT_EQ(pShort->GetDuration(), DmeTime_t(0));
	EXPECT_EQ(pShot->GetStartTime(), DmeTime_t(20));
	EXPECT_FLOAT_EQ(pShot->GetTimeScale(), 2.0f);
}

TEST_F(ClipTest, BakeTimeScaleWithoutAUsableScaleOrFrameChangesNothing)
{
	for (const float scale : {0.0f, std::numeric_limits<float>::quiet_NaN()})
	{
		CDmeFilmClip* pFilm = New<CDmeFilmClip>("DmeFilmClip", "film");
		pFilm->SetTimeScale(scale);
		pFilm->SetFadeTimes(DmeTime_t(10), DmeTime_t(10));
		CDmeClip* pChild = NewClip("DmeChannelsClip", "child", 100, 50);
		NewGroup(pFilm, DMECLIP_CHANNEL, {pChild});
		pFilm->BakeTimeScale(true);
		EXPECT_EQ(pChild->GetStartTime(), DmeTime_t(100)) << scale;
		EXPECT_EQ(pChild->GetDuration(), DmeTime_t(50)) << scale;
		EXPECT_FLOAT_EQ(pChild->GetTimeScale(), 1.0f) << scale;
		EXPECT_EQ(pFilm->GetFadeInTime(), DmeTime_t(10)) << scale;
	}
	// No time frame: every read is 0, every write skipped, nothing faults.
	CDmeClip* pBare = New<CDmeClip>("DmeClip", "bare");
	g_pDataModel->DestroyElement(pBare->GetTimeFrame()->GetHandle());
	CDmeClip* pChild = NewClip("DmeChannelsClip", "child", 100, 50);
	NewGroup(pBare, DMECLIP_CHANNEL, {pChild});
	pBare->BakeTimeScale(true);
	pBare->BakeTimeOffset(true);
	pBare->SetTimeOffset(DmeTime_t(30));
	EXPECT_EQ(pBare->GetEndTime(), DmeTime_t(0));
	EXPECT_FLOAT_EQ(pBare->GetTimeScale(), 0.0f);
	EXPECT_EQ(pChild->GetStartTime(), DmeTime_t(100));
}

TEST_F(ClipTest, ATinyScaleSaturatesTheChildTimesInsteadOfOverflowing)
{
	CDmeClip* pParent = New<CDmeClip>("DmeClip", "parent");
	pParent->SetTimeScale(1e-6f);
	CDmeClip* pChild = NewClip("DmeChannelsClip", "child", 100000, -100000);
	NewGroup(pParent, DMECLIP_CHANNEL, {pChild});
	pParent->BakeTimeScale(false);
	EXPECT_EQ(pChild->GetStartTime().GetTenthsOfMS(), 2147483647);
	EXPECT_EQ(pChild->GetDuration().GetTenthsOfMS(), 0);
}

TEST_F(ClipTest, ClipsThatHoldThemselvesAreBakedOnce)
{
	CDmeFilmClip* pFilm = New<CDmeFilmClip>("DmeFilmClip", "film");
	pFilm->SetTimeScale(2.0f);
	pFilm->SetTimeOffsetValue(DmeTime_t(10));
	CDmeClip* pChild = NewClip("DmeClip", "child", 100, 10);
	NewGroup(pFilm, DMECLIP_ANY, {pChild, pFilm});
	NewGroup(pChild, DMECLIP_ANY, {pFilm});
	pFilm->SetSubClipTrackGroup(NewGroup(nullptr, DMECLIP_FILM, {pFilm}));

	// Each bake ends: a clip met again while its own bake runs is skipped.
	pFilm->BakeTimeScale(true);
	EXPECT_EQ(pChild->GetStartTime(), DmeTime_t(50));
	EXPECT_EQ(pChild->GetDuration(), DmeTime_t(5));
	pFilm->BakeTimeOffset(true);
	EXPECT_EQ(pFilm->GetTimeOffset(), DmeTime_t(0));
}

TEST_F(ClipTest, AClipSharedAlongManyPathsIsBakedOnce)
{
	// Forty levels, each holding the next clip twice: baked once per path that would be 2^40 bakes.
	CDmeClip* pTop = NewClip("DmeClip", "top", 0, 10);
	pTop->SetTimeScale(2.0f);
	CDmeClip* pParent = pTop;
	std::vector<CDmeClip*> chain;
	for (int level = 0; level < 40; ++level)
	{
		CDmeClip* pChild = NewClip("DmeClip", "level", 100, 10);
		pChild->SetTimeScale(2.0f);
		NewGroup(pParent, DMECLIP_ANY, {pChild, pChild});
		chain.push_back(pChild);
		pParent = pChild;
	}
	pTop->BakeTimeScale(true);
	pTop->BakeTimeOffset(true);
	EXPECT_FLOAT_EQ(pTop->GetTimeScale(), 1.0f);
	// The first level is met twice from the top (both entries are scaled, as the bake treats each entry), its own
	// contents once.
	EXPECT_EQ(chain[0]->GetStartTime(), DmeTime_t(25));
	// A second operation starts afresh.
	pTop->SetTimeScale(4.0f);
	pTop->BakeTimeScale(false);
	EXPECT_EQ(chain[0]->GetStartTime(), DmeTime_t(2)); // 25 / 4 / 4, rounded each time
}

// A clip reached along two paths is baked by the first, so the final times show the order: the film track's clips
// before those of the track groups, and each child's time frame scaled and its own contents baked before the next
// child is touched.
TEST_F(ClipTest, BakeTimeScaleWalksTheFilmTrackFirstAndEachChildDepthFirst)
{
	CDmeFilmClip* pFilm = New<CDmeFilmClip>("DmeFilmClip", "film");
	pFilm->SetTimeScale(2.0f);
	CDmeClip* pShot = NewClip("DmeClip", "shot", 600, 60);
	pShot->SetTimeScale(3.0f);
	CDmeClip* pSide = NewClip("DmeClip", "side", 0, 60);
	pSide->SetTimeScale(5.0f);
	CDmeClip* pShared = NewClip("DmeClip", "shared", 600, 60);
	CDmeClip* pLeaf = NewClip("DmeClip", "leaf", 1200, 0);
	pFilm->SetSubClipTrackGroup(NewGroup(nullptr, DMECLIP_FILM, {pShot}));
	NewGroup(pFilm, DMECLIP_ANY, {pSide, pShared});
	NewGroup(pShot, DMECLIP_ANY, {pShared});
	NewGroup(pSide, DMECLIP_ANY, {pShared});
	NewGroup(pShared, DMECLIP_ANY, {pLeaf});

	pFilm->BakeTimeScale(true);
	// Through the film track first: the shot's scale becomes 6, the shared clip's 6, and the shared clip bakes its
	// leaf by 6.
	EXPECT_EQ(pLeaf->GetStartTime(), DmeTime_t(200));
	EXPECT_FLOAT_EQ(pLeaf->GetTimeScale(), 1.0f);
	EXPECT_FLOAT_EQ(pShot->GetTimeScale(), 1.0f);
	EXPECT_EQ(pShot->GetStartTime(), DmeTime_t(300));
	// Then the side clip (scale 10) and the film's own entry (2) divide and scale the shared clip again; it is not
	// baked a second time.
	EXPECT_FLOAT_EQ(pSide->GetTimeScale(), 1.0f);
	EXPECT_EQ(pShared->GetStartTime(), DmeTime_t(5)); // 600 / 6 / 10 / 2
	EXPECT_FLOAT_EQ(pShared->GetTimeScale(), 20.0f);
	EXPECT_FLOAT_EQ(pFilm->GetTimeScale(), 1.0f);
}

// A file may nest clips to any depth: the bakes reach the innermost clip and nest no call per level. A sound clip in
// the chain keeps its offset and stops the offset bake there, as it does at any depth.
TEST_F(ClipTest, BakesWalkAHundredThousandNestedClips)
{
	constexpr int kDepth = 100000;
	std::vector<CDmeClip*> chain;
	chain.reserve(kDepth);
	for (int i = 0; i < kDepth; ++i)
	{
		CDmeClip* pClip = NewClip(i % 3 == 1 ? "DmeChannelsClip" : "DmeFilmClip", "level", 40, 40);
		pClip->SetTimeScale(i == 0 ? 2.0f : 1.0f);
		pClip->SetTimeOffsetValue(DmeTime_t(4));
		if (i > 0)
			NewGroup(chain.back(), DMECLIP_ANY, {pClip});
		chain.push_back(pClip);
	}
	chain.front()->BakeTimeScale(true);
	// The top's scale 2 travels down: each level is divided by 2 once, by its parent, and becomes 1 itself.
	for (const int i : {1, kDepth / 2, kDepth - 1})
	{
		EXPECT_EQ(chain[i]->GetStartTime(), DmeTime_t(20)) << i;
		EXPECT_EQ(chain[i]->GetTimeOffset(), DmeTime_t(2)) << i;
	}
	EXPECT_FLOAT_EQ(chain.back()->GetTimeScale(), 1.0f); // the innermost clip is baked too
	EXPECT_FLOAT_EQ(chain[kDepth / 2]->GetTimeScale(), 1.0f);
	EXPECT_EQ(chain.front()->GetStartTime(), DmeTime_t(40));

	CDmeClip* pSound = NewClip("DmeSoundClip", "sound", 40, 40);
	pSound->SetTimeOffsetValue(DmeTime_t(4));
	CDmeClip* pUnderSound = NewClip("DmeClip", "under sound", 40, 40);
	NewGroup(pSound, DMECLIP_ANY, {pUnderSound});
	NewGroup(chain.back(), DMECLIP_SOUND, {pSound});
	chain.front()->BakeTimeOffset(true);
	// Each level folds its offset (2) into its child; the top had offset 4 at scale 1.
	EXPECT_EQ(chain[1]->GetStartTime(), DmeTime_t(16));
	EXPECT_EQ(chain[kDepth / 2]->GetStartTime(), DmeTime_t(18));
	EXPECT_EQ(chain.back()->GetTimeOffset(), DmeTime_t(0));
	EXPECT_EQ(pSound->GetStartTime(), DmeTime_t(38));
	EXPECT_EQ(pSound->GetTimeOffset(), DmeTime_t(4));
	EXPECT_EQ(pUnderSound->GetStartTime(), DmeTime_t(40));
}

TEST_F(ClipTest, ParticleTimeScaleChannelsAreFoundThroughExpressionsAndALoopEndsTheWalk)
{
	CDmeDag* pRoot = New<CDmeDag>("DmeDag", "root");
	// The type has no class here: the built-in fallback factory makes a generic element carrying the name.
	g_pDataModel->SetDefaultElementFactory(nullptr, true);
	CDmElement* pParticles = NewElement("DmeGameParticleSystem", "sparks");
	ASSERT_STREQ(pParticles->GetTypeString(), "DmeGameParticleSystem");
	pParticles->SetValue("simulationTimeScale", 1.0f);
	pRoot->FindAttribute("children")->ChangeType(AT_ELEMENT_ARRAY);
	CDmAttribute* pChildren = pRoot->FindAttribute("children");
	pChildren->SetElementTypeSymbol(CUtlSymbolLarge()); // accept the untyped particle element
	CDmArrayAttributeOp<DmElementHandle_t>(pChildren).InsertBefore(0, pParticles->GetHandle());
	// The particle system names the root among its own children: a loop.
	CDmAttribute* pBack = pParticles->CreateAttribute("children", AT_ELEMENT_ARRAY);
	CDmArrayAttributeOp<DmElementHandle_t>(pBack).InsertBefore(0, pRoot->GetHandle());

	CDmElement* pExpression = NewElement("DmeExpressionOperator", "expr");
	pExpression->SetValue("value", 1.0f);
	CDmeChannel* pToParticles = New<CDmeChannel>("DmeChannel", "toParticles");
	pToParticles->SetInput(pExpression, "value");
	pToParticles->SetOutput(pParticles, "simulationTimeScale");
	CDmElement* pControl = NewElement("DmElement", "control");
	pControl->SetValue("v", 1.0f);
	CDmeChannel* pToExpression = New<CDmeChannel>("DmeChannel", "toExpression");
	pToExpression->SetInput(pControl, "v");
	pToExpression->SetOutput(pExpression, "value");

	CUtlVector<CDmeChannel*> channels;
	GatherParticleSimulationTimeScaleChannels(pRoot, channels);
	ASSERT_EQ(channels.Count(), 1);
	EXPECT_EQ(channels[0], pToExpression);
}

class FilmClipFileTest : public DmxTest
{
};

TEST_F(FilmClipFileTest, LoadingAnEmptySubClipGroupAddsTheFilmTrack)
{
	const std::string text = R"(<!-- dmx encoding keyvalues2 4 format dmx 22 -->
"DmeFilmClip"
{
	"id" "elementid" "01000000-0000-0000-0000-000000000000"
	"name" "string" "film"
	"subClipTrackGroup" "DmeTrackGroup"
	{
		"id" "elementid" "02000000-0000-0000-0000-000000000000"
		"name" "string" "subClipTrackGroup"
		"tracks" "element_array" [ ]
	}
}
)";
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	ASSERT_TRUE(g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, 0));
	CDmeFilmClip* pFilm = g_pDataModel->GetElement<CDmeFilmClip>(hRoot);
	ASSERT_NE(pFilm, nullptr);
	CDmeTrackGroup* pSub = pFilm->GetSubClipTrackGroup();
	ASSERT_NE(pSub, nullptr);
	EXPECT_EQ(pSub->GetMaxTrackCount(), 1);
	ASSERT_EQ(pSub->GetTrackCount(), 1);
	CDmeTrack* pTrack = pSub->GetTrack(0);
	EXPECT_STREQ(pTrack->GetName(), "Film");
	EXPECT_EQ(pTrack->GetClipType(), DMECLIP_FILM);
	EXPECT_FALSE(pTrack->IsCollapsed());
	EXPECT_EQ(pFilm->GetFilmTrack(), pTrack);
	// The file gives no time frame, and none is made while reading.
	EXPECT_EQ(pFilm->GetTimeFrame(), nullptr);
}
} // namespace
