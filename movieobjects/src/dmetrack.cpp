// Tracks and track groups: the clip queries by time, the film track and the owner clip.
#include <movieobjects/dmeclip.h>
#include <movieobjects/dmetrack.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>

// Answers which clips of a track or track group lie at, across or within a time, and finds a
// group's owner clip and film track. A group query first tests the group's own flags, then passes
// each track of the wanted clip type to the track's query, which tests the track's flags and then
// its clips. Results are appended to the caller's vector, so several tracks can fill one list.
// Solo state is shared by all tracks through a table with one handle for each clip type.
IMPLEMENT_DME_CLASS(DmeTrack, CDmeTrack, CDmElement)
IMPLEMENT_DME_CLASS(DmeTrackGroup, CDmeTrackGroup, CDmElement)

namespace
{
// Starts with no solo track for any clip type. Handles are stored, not pointers, so the table does
// not keep a raw address of a track.
DmElementHandle_t s_SoloTracks[DMECLIP_TYPE_COUNT] = {DMELEMENT_HANDLE_INVALID, DMELEMENT_HANDLE_INVALID,
	DMELEMENT_HANDLE_INVALID, DMELEMENT_HANDLE_INVALID};

constexpr uint8 TRACK_STATE_DIRTY = 0x1;
constexpr uint8 TRACK_STATE_HOLD = 0x4;
} // namespace

// --- Track --------------------------------------------------------------------------------------------------------

DmElementHandle_t CDmeTrack::GetSoloTrack(int clipType)
{
	// A clip type outside the table reports no solo track, and SetSoloTrack ignores such a type,
	// so neither call indexes past the array.
	return clipType >= 0 && clipType < DMECLIP_TYPE_COUNT ? s_SoloTracks[clipType] : DMELEMENT_HANDLE_INVALID;
}

void CDmeTrack::SetSoloTrack(int clipType, DmElementHandle_t hTrack)
{
	if (clipType >= 0 && clipType < DMECLIP_TYPE_COUNT)
		s_SoloTracks[clipType] = hTrack;
}

void CDmeTrack::OnConstruction()
{
	// The callback flag on children and clipType goes with OnAttributeChanged, which updates the
	// state bits when either changes.
	m_Children.Init(this, "children", FATTRIB_HAS_CALLBACK);
	m_bCollapsed.InitAndSet(this, "collapsed", true);
	m_bMute.Init(this, "mute");
	m_bSynched.InitAndSet(this, "synched", true);
	m_nClipType.InitAndSet(this, "clipType", DMECLIP_ANY, FATTRIB_HAS_CALLBACK);
	m_flVolume.InitAndSet(this, "volume", 1.0f);
	m_flDisplayScale.InitAndSet(this, "displayScale", 1.0f);
}

void CDmeTrack::OnAttributeChanged(CDmAttribute* pAttribute)
{
	if (pAttribute == m_nClipType.GetAttribute())
	{
		// A change to the film type clears the bit even while the hold bit is set; a change to
		// another type leaves the state alone.
		if (m_nClipType.Get() == DMECLIP_FILM)
			m_nState &= ~TRACK_STATE_DIRTY;
		return;
	}
	// An attribute owned by another element means the notice was passed on to this track, and it
	// is treated like a change to the children list.
	const bool bForwarded = pAttribute && pAttribute->GetOwner() != this;
	if ((pAttribute == m_Children.GetAttribute() || bForwarded) && !(m_nState & TRACK_STATE_HOLD))
		m_nState &= ~TRACK_STATE_DIRTY;
}

CDmeClip* CDmeTrack::GetClip(int index) const
{
	return m_Children.Element(index);
}

void CDmeTrack::AddClip(CDmeClip* pClip)
{
	m_Children.AddToTail(pClip);
}

bool CDmeTrack::HasClip(const CDmeClip* pClip) const
{
	if (!pClip)
		return false;
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		// Handles are compared, so the search does not need to resolve each child to a clip.
		if (m_Children.GetHandle(i) == pClip->GetHandle())
			return true;
	}
	return false;
}

bool CDmeTrack::PassesFlags(int flags) const
{
	// Collapsed is what counts as invisible for a track.
	if ((flags & DMESKIP_INVISIBLE) && m_bCollapsed.Get())
		return false;
	if (flags & DMESKIP_MUTED)
	{
		if (m_bMute.Get())
			return false;
		// Solo works within one clip type: once a track is solo for its type, the other tracks of
		// that type fail here, while tracks of other types are not affected. With no solo set, the
		// track's own mute decides alone.
		const DmElementHandle_t hSolo = GetSoloTrack(m_nClipType.Get());
		if (hSolo != DMELEMENT_HANDLE_INVALID && hSolo != GetHandle())
			return false;
	}
	return true;
}

// Shared body of the three time queries, which differ just in the test they pass. The test gets a
// clip's start and end in ticks. Matching clips are added in child order, and the vector is not
// cleared first.
template <typename Test>
void CDmeTrack::CollectClips(int flags, CUtlVector<CDmeClip*>& clips, const Test& test) const
{
	if (!PassesFlags(flags))
		return;
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		CDmeClip* pClip = GetClip(i);
		// The muted flag is applied a second time here, to the single clip, because an audible
		// track can still hold muted clips.
		if (!pClip || ((flags & DMESKIP_MUTED) && pClip->IsMute()))
			continue;
		if (test(pClip->GetStartTime().GetTenthsOfMS(), pClip->GetEndTime().GetTenthsOfMS()))
			clips.AddToTail(pClip);
	}
}

void CDmeTrack::FindClipsAtTime(DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const
{
	const int32 t = time.GetTenthsOfMS();
	// The end is exclusive, so of two clips that meet at 100 just the later one is found there. A
	// clip from 0 to 100 is found at 0 and at 99.
	CollectClips(flags, clips, [t](int32 start, int32 end) { return start <= t && t < end; });
}

void CDmeTrack::FindClipsIntersectingTime(DmeTime_t start, DmeTime_t end, int flags,
	CUtlVector<CDmeClip*>& clips) const
{
	const int32 a = start.GetTenthsOfMS();
	const int32 b = end.GetTenthsOfMS();
	// The two edges differ: a clip ending exactly at the range's start is included, while one
	// starting exactly at its end is not. For the range 100 to 200, a clip from 0 to 100 matches
	// and one from 200 to 300 does not.
	CollectClips(flags, clips, [a, b](int32 s, int32 e) { return e >= a && s < b; });
}

void CDmeTrack::FindClipsWithinTime(DmeTime_t start, DmeTime_t end, int flags, CUtlVector<CDmeClip*>& clips) const
{
	const int32 a = start.GetTenthsOfMS();
	const int32 b = end.GetTenthsOfMS();
	// Both edges are inclusive, so a clip that fills the range exactly counts as within it.
	CollectClips(flags, clips, [a, b](int32 s, int32 e) { return s >= a && e <= b; });
}

// --- Track group --------------------------------------------------------------------------------------------------

void CDmeTrackGroup::OnConstruction()
{
	m_Tracks.Init(this, "tracks", FATTRIB_MUSTCOPY | FATTRIB_HAS_CALLBACK);
	m_bVisible.InitAndSet(this, "visible", true);
	m_bMute.Init(this, "mute");
	m_flDisplayScale.InitAndSet(this, "displayScale", 1.0f);
	m_bMinimized.InitAndSet(this, "minimized", true);
	m_flVolume.InitAndSet(this, "volume", 1.0f);
	m_bForceMultiTrack.Init(this, "forcemultitrack");
}

CDmeTrack* CDmeTrackGroup::GetTrack(int index) const
{
	return m_Tracks.Element(index);
}

void CDmeTrackGroup::AddTrack(CDmeTrack* pTrack)
{
	m_Tracks.AddToTail(pTrack);
}

template <typename Query>
void CDmeTrackGroup::RunTrackQuery(int clipType, int flags, const Query& query) const
{
	// A group is skipped as invisible when it is hidden or when it is minimized; one of the two is
	// enough.
	if ((flags & DMESKIP_INVISIBLE) && (!m_bVisible.Get() || m_bMinimized.Get()))
		return;
	if ((flags & DMESKIP_MUTED) && m_bMute.Get())
		return;
	ForEachTrack([&](CDmeTrack* pTrack) {
		// DMECLIP_ANY turns the type filter off. The flags travel on with the query, so each track
		// applies them again to itself.
		if (clipType == DMECLIP_ANY || pTrack->GetClipType() == clipType)
			query(pTrack);
	});
}

void CDmeTrackGroup::FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const
{
	RunTrackQuery(clipType, flags, [&](CDmeTrack* pTrack) { pTrack->FindClipsAtTime(time, flags, clips); });
}

void CDmeTrackGroup::FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
	CUtlVector<CDmeClip*>& clips) const
{
	RunTrackQuery(clipType, flags,
		[&](CDmeTrack* pTrack) { pTrack->FindClipsIntersectingTime(start, end, flags, clips); });
}

void CDmeTrackGroup::FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
	CUtlVector<CDmeClip*>& clips) const
{
	RunTrackQuery(clipType, flags, [&](CDmeTrack* pTrack) { pTrack->FindClipsWithinTime(start, end, flags, clips); });
}

CDmeTrack* CDmeTrackGroup::FindTrackForClip(const CDmeClip* pClip) const
{
	if (!pClip)
		return nullptr;
	const int type = pClip->GetClipType();
	for (int i = 0; i < m_Tracks.Count(); ++i)
	{
		CDmeTrack* pTrack = GetTrack(i);
		// Comparing the clip type first saves a search through the children of tracks that hold
		// another type.
		if (pTrack && pTrack->GetClipType() == type && pTrack->HasClip(pClip))
			return pTrack;
	}
	return nullptr;
}

CDmeClip* CDmeTrackGroup::FindOwnerClip() const
{
	const CUtlSymbolLarge subClipName = g_pDataModel->GetSymbol("subClipTrackGroup");
	const CUtlSymbolLarge trackGroupsName = g_pDataModel->GetSymbol("trackGroups");
	// The outer loop sets the priority: references through subClipTrackGroup are all tried before
	// any through trackGroups, whatever order the data model lists them in.
	for (const CUtlSymbolLarge name : {subClipName, trackGroupsName})
	{
		for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(GetHandle()); pRef;
			 pRef = g_pDataModel->NextAttributeReference(pRef))
		{
			const CDmAttribute* pAttribute = g_pDataModel->GetAttributeOfReference(pRef);
			if (!pAttribute || pAttribute->GetNameSymbol() != name)
				continue;
			CDmeClip* pClip = DmeCast<CDmeClip>(pAttribute->GetOwner());
			// The clip must belong to the same file as the group, so a clip in another file that
			// refers to this group is not taken as its owner.
			if (pClip && pClip->GetFileId() == GetFileId())
				return pClip;
		}
	}
	return nullptr;
}

CDmeTrack* CDmeTrackGroup::GetFilmTrack() const
{
	const CDmeClip* pOwner = FindOwnerClip();
	// With an owner, the group must be that clip's sub clip group. Without one, a limit of exactly
	// one track marks it as a film group.
	const bool bFilmGroup = pOwner ? pOwner->GetSubClipTrackGroup() == this : m_nMaxTracks == 1;
	if (!bFilmGroup || m_Tracks.Count() == 0)
		return nullptr;
	return GetTrack(0);
}

CDmeTrack* CDmeTrackGroup::CreateFilmTrack()
{
	// The track is created in the group's own file, so both share a file id.
	const DmElementHandle_t hTrack = g_pDataModel->CreateElement("DmeTrack", "Film", GetFileId());
	CDmeTrack* pTrack = DmeCast<CDmeTrack>(g_pDataModel->GetElement(hTrack));
	if (!pTrack)
		return nullptr;
	pTrack->SetClipType(DMECLIP_FILM);
	// Tracks are constructed collapsed, and a collapsed track is left out of queries that skip
	// invisible ones.
	pTrack->SetCollapsed(false);
	// GetFilmTrack reads slot 0, so it returns this track when the group was empty before.
	m_Tracks.AddToTail(pTrack);
	return pTrack;
}
