// Tracks hold child clips of one clip type; track groups hold tracks.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeelementcast.h>

class CDmeClip;
class CDmeTrackGroup;

class CDmeTrack : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeTrack, CDmElement)

	void OnConstruction() override;
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	// The child at index when it is a clip, else null.
	CDmeClip* GetClip(int index) const;
	int GetClipCount() const { return m_Children.Count(); }
	void AddClip(CDmeClip* pClip);
	bool HasClip(const CDmeClip* pClip) const;

	void FindClipsAtTime(DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const;
	void FindClipsIntersectingTime(DmeTime_t start, DmeTime_t end, int flags, CUtlVector<CDmeClip*>& clips) const;
	void FindClipsWithinTime(DmeTime_t start, DmeTime_t end, int flags, CUtlVector<CDmeClip*>& clips) const;

	int GetClipType() const { return m_nClipType.Get(); }
	void SetClipType(int type) { m_nClipType.Set(type); }
	bool IsMute() const { return m_bMute.Get(); }
	void SetMute(bool mute) { m_bMute.Set(mute); }
	bool IsCollapsed() const { return m_bCollapsed.Get(); }
	void SetCollapsed(bool collapsed) { m_bCollapsed.Set(collapsed); }

	// Transient state bits (bit 0 cleared on content changes unless bit 2 holds it).
	uint8 GetStateBits() const { return m_nState; }
	void SetStateBits(uint8 bits) { m_nState = bits; }

	// One solo track per clip type, process-wide; none at start.
	static DmElementHandle_t GetSoloTrack(int clipType);
	static void SetSoloTrack(int clipType, DmElementHandle_t hTrack);

private:
	// False when the flags hide this track altogether.
	bool PassesFlags(int flags) const;
	template <typename Test>
	void CollectClips(int flags, CUtlVector<CDmeClip*>& clips, const Test& test) const;

	CDmElementArrayVar<CDmeClip> m_Children;
	CDmVar<bool> m_bCollapsed;
	CDmVar<bool> m_bMute;
	CDmVar<bool> m_bSynched;
	CDmVar<int> m_nClipType;
	CDmVar<float> m_flVolume;
	CDmVar<float> m_flDisplayScale;
	uint8 m_nState = 0;
};

class CDmeTrackGroup : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeTrackGroup, CDmElement)

	void OnConstruction() override;

	void FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const;
	void FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
		CUtlVector<CDmeClip*>& clips) const;
	void FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
		CUtlVector<CDmeClip*>& clips) const;
	// The first track of the clip's type that holds the clip.
	CDmeTrack* FindTrackForClip(const CDmeClip* pClip) const;
	// The clip this group belongs to: first by "subClipTrackGroup", then by "trackGroups", in the group's file.
	CDmeClip* FindOwnerClip() const;
	CDmeTrack* GetFilmTrack() const;
	// A track named "Film" of clip type 3, not collapsed, appended; null when it cannot be made.
	CDmeTrack* CreateFilmTrack();

	int GetTrackCount() const { return m_Tracks.Count(); }
	CDmeTrack* GetTrack(int index) const;
	void AddTrack(CDmeTrack* pTrack);
	bool IsMute() const { return m_bMute.Get(); }
	void SetMute(bool mute) { m_bMute.Set(mute); }
	void SetVisible(bool visible) { m_bVisible.Set(visible); }
	void SetMinimized(bool minimized) { m_bMinimized.Set(minimized); }
	int GetMaxTrackCount() const { return m_nMaxTracks; }
	void SetMaxTrackCount(int count) { m_nMaxTracks = count; }

	template <typename Fn>
	void ForEachTrack(Fn&& fn) const
	{
		for (int i = 0; i < m_Tracks.Count(); ++i)
			if (CDmeTrack* pTrack = GetTrack(i))
				fn(pTrack);
	}

private:
	template <typename Query>
	void RunTrackQuery(int clipType, int flags, const Query& query) const;

	CDmElementArrayVar<CDmeTrack> m_Tracks;
	CDmVar<bool> m_bVisible;
	CDmVar<bool> m_bMute;
	CDmVar<float> m_flDisplayScale;
	CDmVar<bool> m_bMinimized;
	CDmVar<float> m_flVolume;
	CDmVar<bool> m_bForceMultiTrack;
	int m_nMaxTracks = 2147483647;
};
