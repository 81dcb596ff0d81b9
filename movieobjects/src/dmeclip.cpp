// Clips: time frame access, the clip queries and the operations that fold a clip's time offset or scale into its
// contents.
#include <movieobjects/dmeclip.h>

#include <movieobjects/dmeanimationset.h>
#include <movieobjects/dmebookmark.h>
#include <movieobjects/dmechannel.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmetimeframe.h>
#include <movieobjects/dmetimemath.h>
#include <movieobjects/dmetrack.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

// Gives clips access to their time frame, answers time queries by asking the track groups, and
// bakes a clip's time offset or scale into its contents. A bake walks nested clips depth first on
// an explicit stack: a clip's own data is converted, its children's time frames are adjusted to
// match, and its offset or scale is reset to 0 or 1. Subclasses add their own part, such as
// channel samples, fades and bookmarks, through the BakeOwn methods. The shared record of reached
// clips needs each successful BeginTimeOperation to be paired with one EndTimeOperation.
IMPLEMENT_DME_CLASS(DmeClip, CDmeClip, CDmElement)
IMPLEMENT_DME_CLASS(DmeChannelsClip, CDmeChannelsClip, CDmeClip)
IMPLEMENT_DME_CLASS(DmeSoundClip, CDmeSoundClip, CDmeClip)
IMPLEMENT_DME_CLASS(DmeFXClip, CDmeFXClip, CDmeClip)
IMPLEMENT_DME_CLASS(DmeFilmClip, CDmeFilmClip, CDmeClip)

namespace
{
constexpr int TARGET_SIDE = 2; // FindChannelForAttribute: channels whose to-attribute it is

// Names the element type of an attribute by string, which needs no C++ class for that type. A null
// attribute is ignored.
void RequireType(CDmAttribute* pAttribute, const char* typeName)
{
	if (pAttribute)
		pAttribute->SetElementTypeSymbol(g_pDataModel->GetSymbol(typeName));
}

} // namespace

// --- Clip ---------------------------------------------------------------------------------------------------------

void CDmeClip::OnConstruction()
{
	m_TimeFrame.Init(this, "timeFrame", FATTRIB_MUSTCOPY);
	// While a file is being read no frame is made here. Until the attribute is filled, the getters
	// below answer 0 and the setters do nothing.
	if (!g_pDataModel->IsUnserializing())
		m_TimeFrame.Set(g_pDataModel->CreateElement("DmeTimeFrame", nullptr, GetFileId()));
	m_Color.Init(this, "color");
	m_Text.Init(this, "text");
	m_bMute.Init(this, "mute");
	m_TrackGroups.Init(this, "trackGroups", FATTRIB_MUSTCOPY);
	m_flDisplayScale.InitAndSet(this, "displayScale", 1.0f);
}

CDmeTimeFrame* CDmeClip::GetTimeFrame() const
{
	return m_TimeFrame.GetElement();
}

void CDmeClip::SetTimeFrame(CDmeTimeFrame* pTimeFrame)
{
	m_TimeFrame.Set(pTimeFrame);
}

DmeTime_t CDmeClip::GetStartTime() const
{
	const CDmeTimeFrame* pFrame = GetTimeFrame();
	return pFrame ? pFrame->GetStartTime() : DmeTime_t(0);
}

DmeTime_t CDmeClip::GetEndTime() const
{
	const CDmeTimeFrame* pFrame = GetTimeFrame();
	return pFrame ? pFrame->GetEndTime() : DmeTime_t(0);
}

DmeTime_t CDmeClip::GetDuration() const
{
	const CDmeTimeFrame* pFrame = GetTimeFrame();
	return pFrame ? pFrame->GetDuration() : DmeTime_t(0);
}

DmeTime_t CDmeClip::GetTimeOffset() const
{
	const CDmeTimeFrame* pFrame = GetTimeFrame();
	return pFrame ? pFrame->GetTimeOffset() : DmeTime_t(0);
}

float CDmeClip::GetTimeScale() const
{
	const CDmeTimeFrame* pFrame = GetTimeFrame();
	// Without a frame the scale is 0 and not 1, a value that BeginTimeScaleBake refuses to divide
	// by.
	return pFrame ? pFrame->GetTimeScale() : 0.0f;
}

void CDmeClip::SetStartTime(DmeTime_t t)
{
	if (CDmeTimeFrame* pFrame = GetTimeFrame())
		pFrame->SetStartTime(t);
}

void CDmeClip::SetDuration(DmeTime_t t)
{
	if (CDmeTimeFrame* pFrame = GetTimeFrame())
		pFrame->SetDuration(t);
}

void CDmeClip::SetTimeScale(float s)
{
	if (CDmeTimeFrame* pFrame = GetTimeFrame())
		pFrame->SetTimeScale(s);
}

// Writes the offset alone; SetTimeOffset also moves the child clips to make up for it.
void CDmeClip::SetTimeOffsetValue(DmeTime_t t)
{
	if (CDmeTimeFrame* pFrame = GetTimeFrame())
		pFrame->SetTimeOffset(t);
}

// Hands over the clips of the track groups and then those of the film track, one level deep.
template <typename Fn>
void CDmeClip::ForEachChildClip(Fn&& fn) const
{
	for (int g = 0; g < m_TrackGroups.Count(); ++g)
	{
		if (CDmeTrackGroup* pGroup = m_TrackGroups.Element(g))
		{
			pGroup->ForEachTrack([&](CDmeTrack* pTrack) {
				for (int c = 0; c < pTrack->GetClipCount(); ++c)
					if (CDmeClip* pChild = pTrack->GetClip(c))
						fn(pChild);
			});
		}
	}
	if (CDmeTrack* pFilmTrack = GetFilmTrack())
	{
		for (int c = 0; c < pFilmTrack->GetClipCount(); ++c)
			if (CDmeClip* pChild = pFilmTrack->GetClip(c))
				fn(pChild);
	}
}

namespace
{
// The clips one recursive bake has reached. A clip is baked once per operation: a clip that holds itself ends the
// recursion, and one reached along many paths (a file can share a clip between tracks at every level) is not baked
// once per path. Bakes run on the element framework's thread.
struct TimeOperation_t
{
	// Finished clips stay in the set until the outermost bake ends, so a clip met again on a later
	// path is refused as well.
	std::unordered_set<DmElementHandle_t> m_Reached;
	int m_nDepth = 0;
};
TimeOperation_t s_TimeOperation;
} // namespace

bool CDmeClip::BeginTimeOperation()
{
	// A refusal leaves the depth alone, so a caller that gets false must not call
	// EndTimeOperation.
	if (!s_TimeOperation.m_Reached.insert(GetHandle()).second)
		return false;
	++s_TimeOperation.m_nDepth;
	return true;
}

void CDmeClip::EndTimeOperation()
{
	// The clip that began the walk is the last to close, so the depth reaches 0 only when the
	// whole walk is done.
	if (--s_TimeOperation.m_nDepth == 0)
		s_TimeOperation.m_Reached.clear();
}

void CDmeClip::SetTimeOffset(DmeTime_t newOffset)
{
	CDmeTimeFrame* pFrame = GetTimeFrame();
	if (!pFrame)
		return;
	// Children move by (new - old) * scale. At scale 2, going from offset 2 s to 5 s gives a shift
	// of (2 - 5) * 2 = -6 s, and a child that started at 10 s now starts at 16 s.
	const DmeTime_t shift =
		MultiplyTimeSaturated(SubtractTimeSaturated(pFrame->GetTimeOffset(), newOffset), pFrame->GetTimeScale());
	ForEachChildClip([&](CDmeClip* pChild) { pChild->SetStartTime(SubtractTimeSaturated(pChild->GetStartTime(), shift)); });
	pFrame->SetTimeOffset(newOffset);
}

namespace
{
// Copies the clips into a list, so changes of start times during the bake cannot alter which child
// comes next.
void AppendTrackClips(const CDmeTrack* pTrack, std::vector<CDmeClip*>& clips)
{
	if (!pTrack)
		return;
	for (int c = 0; c < pTrack->GetClipCount(); ++c)
		if (CDmeClip* pChild = pTrack->GetClip(c))
			clips.push_back(pChild);
}

void AppendTrackGroupClips(const CDmeClip* pClip, std::vector<CDmeClip*>& clips)
{
	const CDmElementArrayVar<CDmeTrackGroup>& groups = pClip->TrackGroups();
	for (int g = 0; g < groups.Count(); ++g)
		if (CDmeTrackGroup* pGroup = groups.Element(g))
			pGroup->ForEachTrack([&](CDmeTrack* pTrack) { AppendTrackClips(pTrack, clips); });
}

// Divides a child's start, duration and offset by the parent's scale and multiplies its scale by it.
void ScaleChildTimeFrame(CDmeClip* pChild, float scale)
{
	CDmeTimeFrame* pFrame = pChild->GetTimeFrame();
	if (!pFrame)
		return;
	// With scale 2, a child with start 4 s, duration 6 s, offset 1 s and scale 3 ends up with 2 s,
	// 3 s, 0.5 s and 6. The caller must have ruled out a scale of 0.
	pFrame->SetStartTime(DivideTimeSaturated(pFrame->GetStartTime(), scale));
	const DmeTime_t duration = DivideTimeSaturated(pFrame->GetDuration(), scale);
	// A negative scale would turn the length negative; it is cut to 0 instead.
	pFrame->SetDuration(duration.GetTenthsOfMS() < 0 ? DmeTime_t(0) : duration);
	pFrame->SetTimeOffset(DivideTimeSaturated(pFrame->GetTimeOffset(), scale));
	pFrame->SetTimeScale(pFrame->GetTimeScale() * scale);
}

// The bakes walk nested clips with a stack of their own, a file may nest them to any depth. Each entry is one
// clip's bake: which part it is in, and the children of that part still to treat. A child is treated and then,
// when the bake recurses, baked whole before the next child, so the order is that of calls nested depth first.
enum class BakePart_t
{
	Begin,
	FilmTrack,
	TrackGroups,
};

struct BakeEntry_t
{
	explicit BakeEntry_t(CDmeClip* pClip) : m_pClip(pClip) {}

	CDmeClip* m_pClip;
	BakePart_t m_Part = BakePart_t::Begin;
	// Kept here because the clip's own scale is already 1 while its track groups are treated.
	float m_flScale = 1.0f;
	DmeTime_t m_Shift = DmeTime_t(0);
	std::vector<CDmeClip*> m_Children;
	size_t m_nNextChild = 0;

	// Advances past the child it returns, so an entry can be left and resumed after that child's
	// own bake. Null ends the part.
	CDmeClip* NextChild() { return m_nNextChild < m_Children.size() ? m_Children[m_nNextChild++] : nullptr; }
	void StartPart(BakePart_t part)
	{
		m_Part = part;
		m_Children.clear();
		m_nNextChild = 0;
	}
};
} // namespace

// Per clip: its own part, the film track's clips, the rest of its own part, scale 1, the track groups' clips.
void CDmeClip::BakeTimeScale(bool bRecursive)
{
	std::vector<BakeEntry_t> stack;
	stack.emplace_back(this);
	while (!stack.empty())
	{
		BakeEntry_t& entry = stack.back();
		CDmeClip* pClip = entry.m_pClip;
		if (entry.m_Part == BakePart_t::Begin)
		{
			// A refused clip keeps its contents as they are and needs no EndTimeOperation,
			// although the parent may already have adjusted its time frame.
			if (!pClip->BeginTimeScaleBake(&entry.m_flScale))
			{
				stack.pop_back();
				continue;
			}
			pClip->BakeOwnTimeScale(entry.m_flScale);
			entry.StartPart(BakePart_t::FilmTrack);
			AppendTrackClips(pClip->GetFilmTrack(), entry.m_Children);
		}
		if (CDmeClip* pChild = entry.NextChild())
		{
			// Done before the child's own bake, which must see the combined scale: when recursing,
			// a child of scale 3 under a parent of scale 2 is baked with 6.
			ScaleChildTimeFrame(pChild, entry.m_flScale);
			if (bRecursive)
				stack.emplace_back(pChild); // the last use of entry in this round
			continue;
		}
		if (entry.m_Part == BakePart_t::FilmTrack)
		{
			// Reached once the film track's clips, and when recursing their own bakes too, are
			// finished.
			pClip->FinishOwnTimeScale(entry.m_flScale);
			pClip->SetTimeScale(1.0f);
			entry.StartPart(BakePart_t::TrackGroups);
			AppendTrackGroupClips(pClip, entry.m_Children);
			continue;
		}
		pClip->EndTimeOperation();
		stack.pop_back();
	}
}

// Per clip: its own part, the track groups' clips, the film track's clips, offset 0.
void CDmeClip::BakeTimeOffset(bool bRecursive)
{
	std::vector<BakeEntry_t> stack;
	stack.emplace_back(this);
	while (!stack.empty())
	{
		BakeEntry_t& entry = stack.back();
		CDmeClip* pClip = entry.m_pClip;
		if (entry.m_Part == BakePart_t::Begin)
		{
			// KeepsTimeOffset exempts a clip along with what it holds, since its children are not
			// gathered. BeginTimeOperation has to stay last: it registers the clip, and only a
			// clip that goes on to be baked is closed again.
			if (pClip->KeepsTimeOffset() || !pClip->GetTimeFrame() || !pClip->BeginTimeOperation())
			{
				stack.pop_back();
				continue;
			}
			// The factor turns the offset into the time the contents are placed in. Offset 3 s at
			// scale 2 is a shift of 6 s, and a child start of 10 s becomes 4 s.
			entry.m_Shift = MultiplyTimeSaturated(pClip->GetTimeOffset(), pClip->GetTimeScale());
			pClip->BakeOwnTimeOffset(entry.m_Shift);
			entry.StartPart(BakePart_t::TrackGroups);
			AppendTrackGroupClips(pClip, entry.m_Children);
		}
		if (CDmeClip* pChild = entry.NextChild())
		{
			// The child's own offset stays as it is here; when recursing, it is folded into the
			// child's contents once its entry comes up.
			pChild->SetStartTime(SubtractTimeSaturated(pChild->GetStartTime(), entry.m_Shift));
			if (bRecursive)
				stack.emplace_back(pChild); // the last use of entry in this round
			continue;
		}
		if (entry.m_Part == BakePart_t::TrackGroups)
		{
			entry.StartPart(BakePart_t::FilmTrack);
			AppendTrackClips(pClip->GetFilmTrack(), entry.m_Children);
			continue;
		}
		pClip->SetTimeOffsetValue(DmeTime_t(0));
		pClip->EndTimeOperation();
		stack.pop_back();
	}
}

bool CDmeClip::BeginTimeScaleBake(float* pScale)
{
	// A scale of 0 (or one that is not a number) would divide the contents into times that are not numbers.
	const float scale = GetTimeScale();
	// BeginTimeOperation is tested last, so that a clip refused for its scale is not registered.
	if (!GetTimeFrame() || scale == 0.0f || !std::isfinite(scale) || !BeginTimeOperation())
		return false;
	*pScale = scale;
	return true;
}

void CDmeClip::FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const
{
	// Film clips are found through the film track, which this version does not search;
	// CDmeFilmClip has its own version for them.
	if (clipType == DMECLIP_FILM)
		return;
	for (int g = 0; g < m_TrackGroups.Count(); ++g)
		if (CDmeTrackGroup* pGroup = m_TrackGroups.Element(g))
			pGroup->FindClipsAtTime(clipType, time, flags, clips);
}

void CDmeClip::FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
	CUtlVector<CDmeClip*>& clips) const
{
	if (clipType == DMECLIP_FILM)
		return;
	for (int g = 0; g < m_TrackGroups.Count(); ++g)
		if (CDmeTrackGroup* pGroup = m_TrackGroups.Element(g))
			pGroup->FindClipsIntersectingTime(clipType, start, end, flags, clips);
}

void CDmeClip::FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
	CUtlVector<CDmeClip*>& clips) const
{
	if (clipType == DMECLIP_FILM)
		return;
	for (int g = 0; g < m_TrackGroups.Count(); ++g)
		if (CDmeTrackGroup* pGroup = m_TrackGroups.Element(g))
			pGroup->FindClipsWithinTime(clipType, start, end, flags, clips);
}

CDmeTrack* CDmeClip::FindTrackForClip(CDmeClip* pClip, CDmeTrackGroup** ppGroup) const
{
	for (int g = 0; g < m_TrackGroups.Count(); ++g)
	{
		CDmeTrackGroup* pGroup = m_TrackGroups.Element(g);
		if (CDmeTrack* pTrack = pGroup ? pGroup->FindTrackForClip(pClip) : nullptr)
		{
			// ppGroup may be null, and the group is written only when a track is found.
			if (ppGroup)
				*ppGroup = pGroup;
			return pTrack;
		}
	}
	return nullptr;
}

// --- Channels, sound and effect clips -----------------------------------------------------------------------------

void CDmeChannelsClip::OnConstruction()
{
	CDmeClip::OnConstruction();
	m_Channels.Init(this, "channels");
}

void CDmeChannelsClip::BakeOwnTimeOffset(DmeTime_t shift)
{
	// The shift is taken off the child starts, so the samples get it negated: a shift of 6 s is
	// passed on as -6 s.
	const DmeTime_t back = SubtractTimeSaturated(DmeTime_t(0), shift);
	for (int i = 0; i < m_Channels.Count(); ++i)
		if (CDmeChannel* pChannel = m_Channels.Element(i))
			pChannel->ShiftSampleTimes(back);
}

void CDmeChannelsClip::BakeOwnTimeScale(float scale)
{
	// Times are divided by the scale, so its inverse is passed on. BeginTimeScaleBake has already
	// refused a scale of 0.
	for (int i = 0; i < m_Channels.Count(); ++i)
		if (CDmeChannel* pChannel = m_Channels.Element(i))
			pChannel->ScaleSampleTimes(1.0f / scale);
}

void CDmeSoundClip::OnConstruction()
{
	CDmeClip::OnConstruction();
	m_Sound.Init(this, "sound");
	RequireType(m_Sound.GetAttribute(), "DmeSound");
	m_bShowWave.Init(this, "showwave");
	m_FadeIn.Init(this, "fadeIn");
	m_FadeOut.Init(this, "fadeOut");
}

void CDmeSoundClip::SetFadeTimes(DmeTime_t fadeIn, DmeTime_t fadeOut)
{
	m_FadeIn.Set(fadeIn);
	m_FadeOut.Set(fadeOut);
}

void CDmeSoundClip::BakeOwnTimeScale(float scale)
{
	// At scale 2 a fade of 1 s becomes 0.5 s.
	m_FadeIn.Set(MultiplyTimeSaturated(m_FadeIn.Get(), 1.0f / scale));
	m_FadeOut.Set(MultiplyTimeSaturated(m_FadeOut.Get(), 1.0f / scale));
}

// --- Film clip ----------------------------------------------------------------------------------------------------

void CDmeFilmClip::OnConstruction()
{
	CDmeClip::OnConstruction();
	m_MapName.Init(this, "mapname");
	m_Camera.Init(this, "camera");
	RequireType(m_Camera.GetAttribute(), "DmeCamera");
	m_Scene.Init(this, "scene");
	m_GlobalState.Init(this, "globalState");
	m_FadeIn.Init(this, "fadeIn");
	m_FadeOut.Init(this, "fadeOut");
	m_BackgroundColor.InitAndSet(this, "backgroundColor", Color(64, 64, 64, 255));
	m_BackgroundFXClip.Init(this, "backgroundFXClip");
	RequireType(m_BackgroundFXClip.GetAttribute(), "DmeFXClip");
	m_Operators.Init(this, "operators");
	RequireType(m_Operators.GetAttribute(), "DmeOperator");
	m_AnimationSets.Init(this, "animationSets");
	m_BookmarkSets.Init(this, "bookmarkSets");
	m_nActiveBookmarkSet.Init(this, "activeBookmarkSet");
	// The callback lets OnAttributeChanged limit a newly assigned group to one track.
	m_SubClipTrackGroup.Init(this, "subClipTrackGroup", FATTRIB_HAS_CALLBACK);
	m_flVolume.InitAndSet(this, "volume", 1.0f);
	m_ConCommands.Init(this, "concommands");
	m_ConVars.Init(this, "convars");
}

void CDmeFilmClip::Resolve()
{
	CDmeTrackGroup* pGroup = GetSubClipTrackGroup();
	if (!pGroup)
		return;
	pGroup->SetMaxTrackCount(1);
	// An empty group gets its film track here and not in OnAttributeChanged, which only sets the
	// limit.
	if (pGroup->GetTrackCount() == 0)
		pGroup->CreateFilmTrack();
}

void CDmeFilmClip::OnAttributeChanged(CDmAttribute* pAttribute)
{
	if (pAttribute == m_SubClipTrackGroup.GetAttribute())
	{
		if (CDmeTrackGroup* pGroup = GetSubClipTrackGroup())
			pGroup->SetMaxTrackCount(1);
		return;
	}
	// A change the time frame passed on goes on to whatever holds the clip (its track). Two clips that share a time
	// frame and refer to each other would pass it round for ever, hence the mark.
	const CDmeTimeFrame* pFrame = GetTimeFrame();
	// The owner tells a change of the time frame from one of the clip's own attributes, which is
	// not passed on here.
	if (pFrame && pAttribute && pAttribute->GetOwner() == pFrame && !m_bForwarding)
	{
		m_bForwarding = true;
		// The time frame's attribute is handed on as it is, so a holder sees the frame and not the
		// clip as its owner.
		InvokeAttributeChangedOnReferrers(GetHandle(), pAttribute);
		m_bForwarding = false;
	}
}

CDmeTrackGroup* CDmeFilmClip::GetSubClipTrackGroup() const
{
	return m_SubClipTrackGroup.GetElement();
}

void CDmeFilmClip::SetSubClipTrackGroup(CDmeTrackGroup* pGroup)
{
	m_SubClipTrackGroup.Set(pGroup);
}

CDmeTrack* CDmeFilmClip::GetFilmTrack() const
{
	const CDmeTrackGroup* pGroup = GetSubClipTrackGroup();
	return pGroup ? pGroup->GetFilmTrack() : nullptr;
}

CDmeDag* CDmeFilmClip::GetScene() const
{
	return m_Scene.GetElement();
}

void CDmeFilmClip::SetScene(CDmeDag* pScene)
{
	m_Scene.Set(pScene);
}

void CDmeFilmClip::SetFadeTimes(DmeTime_t fadeIn, DmeTime_t fadeOut)
{
	m_FadeIn.Set(fadeIn);
	m_FadeOut.Set(fadeOut);
}

void CDmeFilmClip::BakeOwnTimeOffset(DmeTime_t shift)
{
	// Bookmarks are placed in the clip's own time, as child starts are, so they move by the same
	// amount in the same direction.
	const DmeTime_t back = SubtractTimeSaturated(DmeTime_t(0), shift);
	for (int i = 0; i < m_BookmarkSets.Count(); ++i)
		if (CDmeBookmarkSet* pSet = m_BookmarkSets.Element(i))
			pSet->ShiftBookmarkTimes(back);
}

void CDmeFilmClip::BakeOwnTimeScale(float scale)
{
	const float inverse = 1.0f / scale;
	for (int i = 0; i < m_BookmarkSets.Count(); ++i)
		if (CDmeBookmarkSet* pSet = m_BookmarkSets.Element(i))
			pSet->ScaleBookmarkTimes(inverse);
	m_FadeIn.Set(MultiplyTimeSaturated(m_FadeIn.Get(), inverse));
	m_FadeOut.Set(MultiplyTimeSaturated(m_FadeOut.Get(), inverse));
}

void CDmeFilmClip::FinishOwnTimeScale(float scale)
{
	// Takes the scale itself and not its inverse: times are divided by the scale, while a rate is
	// multiplied by it.
	ScaleParticleSimulationTimeScales(GetScene(), scale);
}

template <typename Query>
void CDmeFilmClip::RunClipQuery(int clipType, const Query& query) const
{
	// DMECLIP_FILM searches the sub clip group alone, DMECLIP_ANY searches it first and then the
	// track groups, and other types skip it.
	if (clipType == DMECLIP_FILM || clipType == DMECLIP_ANY)
	{
		if (CDmeTrackGroup* pSub = GetSubClipTrackGroup())
			query(pSub);
		if (clipType == DMECLIP_FILM)
			return;
	}
	const CDmElementArrayVar<CDmeTrackGroup>& groups = TrackGroups();
	for (int g = 0; g < groups.Count(); ++g)
		if (CDmeTrackGroup* pGroup = groups.Element(g))
			query(pGroup);
}

void CDmeFilmClip::FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const
{
	RunClipQuery(clipType, [&](CDmeTrackGroup* pGroup) { pGroup->FindClipsAtTime(clipType, time, flags, clips); });
}

void CDmeFilmClip::FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
	CUtlVector<CDmeClip*>& clips) const
{
	RunClipQuery(clipType,
		[&](CDmeTrackGroup* pGroup) { pGroup->FindClipsIntersectingTime(clipType, start, end, flags, clips); });
}

void CDmeFilmClip::FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
	CUtlVector<CDmeClip*>& clips) const
{
	RunClipQuery(clipType,
		[&](CDmeTrackGroup* pGroup) { pGroup->FindClipsWithinTime(clipType, start, end, flags, clips); });
}

CDmeTrack* CDmeFilmClip::FindTrackForClip(CDmeClip* pClip, CDmeTrackGroup** ppGroup) const
{
	// The sub clip group is held by an attribute apart from trackGroups, so the base search does
	// not look there.
	if (CDmeTrackGroup* pSub = GetSubClipTrackGroup())
	{
		if (CDmeTrack* pTrack = pSub->FindTrackForClip(pClip))
		{
			if (ppGroup)
				*ppGroup = pSub;
			return pTrack;
		}
	}
	return CDmeClip::FindTrackForClip(pClip, ppGroup);
}

// --- Particle simulation time scales ------------------------------------------------------------------------------

void GatherParticleSimulationTimeScaleChannels(CDmeDag* pRoot, CUtlVector<CDmeChannel*>& channels)
{
	if (!pRoot)
		return;
	// The particle system type has no class here, so the walk follows "children" of any element.
	std::unordered_set<DmElementHandle_t> visited;
	CUtlVector<CDmElement*> stack;
	stack.AddToTail(pRoot);
	while (stack.Count() > 0)
	{
		CDmElement* pNode = stack.Tail();
		stack.RemoveMultiple(stack.Count() - 1, 1);
		// A node shared by two parents, or one that holds itself, is handled once, which also
		// makes sure that the walk ends.
		if (!visited.insert(pNode->GetHandle()).second)
			continue;
		if (!strcmp(pNode->GetTypeString(), "DmeGameParticleSystem"))
		{
			// The channel writing the scale; when an expression computes it, the channel writing the expression.
			CDmeChannel* pChannel = FindChannelForAttribute(pNode->FindAttribute("simulationTimeScale"), TARGET_SIDE);
			CDmElement* pFrom = pChannel ? pChannel->GetFromElement() : nullptr;
			if (pFrom && !strcmp(pFrom->GetTypeString(), "DmeExpressionOperator"))
				pChannel = FindChannelForAttribute(pFrom->FindAttribute("value"), TARGET_SIDE);
			// Null when no channel writes the scale, or when an expression computes it and no
			// channel writes the expression's value; such a system is skipped.
			if (pChannel)
				channels.AddToTail(pChannel);
		}
		const CDmAttribute* pChildren = pNode->FindAttribute("children");
		// The storage is read as element handles below, so a "children" attribute of another type
		// is treated as no children.
		if (!pChildren || pChildren->GetType() != AT_ELEMENT_ARRAY)
			continue;
		// Pushed last to first so that the walk visits children in order.
		const CUtlVector<DmElementHandle_t>& children = pChildren->ArrayStorage<DmElementHandle_t>();
		for (int i = children.Count() - 1; i >= 0; --i)
			if (CDmElement* pChild = g_pDataModel->GetElement(children[i]))
				stack.AddToTail(pChild);
	}
}

void ScaleParticleSimulationTimeScales(CDmeDag* pNode, float factor)
{
	CUtlVector<CDmeChannel*> channels;
	// The channels are gathered before the first one is changed, so the walk does not see its own
	// edits. Systems whose scale is a plain value with no channel behind it are left as they are.
	GatherParticleSimulationTimeScaleChannels(pNode, channels);
	for (CDmeChannel* pChannel : channels)
		ScaleAndOffsetChannelValues(pChannel, 0.0f, factor);
}
