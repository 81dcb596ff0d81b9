// Clips: a film is a tree of clips. A clip's time frame places it in its parent's time and maps that time to its
// own; its track groups hold tracks of child clips. Channels, sound, effect and film clips are the concrete kinds.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeelementcast.h>

class CDmeTimeFrame;
class CDmeTrack;
class CDmeTrackGroup;
class CDmeBookmarkSet;
class CDmeAnimationSet;
class CDmeChannel;
class CDmeDag;

// Clip types: the value a clip class answers and a track's "clipType".
enum DmeClipType_t
{
	DMECLIP_ANY = -1, // the plain clip; as a query argument, any type
	DMECLIP_CHANNEL = 0,
	DMECLIP_SOUND = 1,
	DMECLIP_FX = 2,
	DMECLIP_FILM = 3,
	DMECLIP_TYPE_COUNT = 4,
};

// Flags of the clip queries.
enum DmeClipSkipFlag_t
{
	DMESKIP_MUTED = 1,     // muted groups, tracks and clips, and tracks other than their type's solo track
	DMESKIP_INVISIBLE = 2, // groups that are not visible or are minimized, collapsed tracks
};

class CDmeClip : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeClip, CDmElement)

	void OnConstruction() override;

	// Folds the time scale into the contents: the clip's scale becomes 1 and every child's start, duration and
	// offset are divided by it (a scale of 0 or no time frame changes nothing). The walk of nested clips is a loop:
	// a clip class adds its own part through the hooks below.
	void BakeTimeScale(bool bRecursive);
	// Sets the offset and moves the children so that they stay where they were in the parent's time.
	virtual void SetTimeOffset(DmeTime_t newOffset);
	// Folds the offset into the children; the offset becomes 0.
	void BakeTimeOffset(bool bRecursive);
	virtual int GetClipType() const { return DMECLIP_ANY; }
	virtual CDmeTrack* FindTrackForClip(CDmeClip* pClip, CDmeTrackGroup** ppGroup = nullptr) const;
	virtual void FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const;
	virtual void FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
		CUtlVector<CDmeClip*>& clips) const;
	virtual void FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
		CUtlVector<CDmeClip*>& clips) const;
	virtual CDmeTrackGroup* GetSubClipTrackGroup() const { return nullptr; }
	virtual CDmeTrack* GetFilmTrack() const { return nullptr; }
	virtual int GetChildClipTypeMask() const { return 1; }

	CDmeTimeFrame* GetTimeFrame() const;
	void SetTimeFrame(CDmeTimeFrame* pTimeFrame);
	// 0 without a time frame.
	DmeTime_t GetStartTime() const;
	DmeTime_t GetEndTime() const;
	DmeTime_t GetDuration() const;
	DmeTime_t GetTimeOffset() const;
	float GetTimeScale() const;
	// Writes that a clip without a time frame skips.
	void SetStartTime(DmeTime_t t);
	void SetDuration(DmeTime_t t);
	void SetTimeScale(float s);
	void SetTimeOffsetValue(DmeTime_t t);

	bool IsMute() const { return m_bMute.Get(); }
	void SetMute(bool mute) { m_bMute.Set(mute); }
	CDmElementArrayVar<CDmeTrackGroup>& TrackGroups() { return m_TrackGroups; }
	const CDmElementArrayVar<CDmeTrackGroup>& TrackGroups() const { return m_TrackGroups; }

protected:
	// Calls fn on every clip of every track of every track group (and, for a film clip, of its film track).
	template <typename Fn>
	void ForEachChildClip(Fn&& fn) const;
	// A class's own part of a time-scale bake, with the scale read before it is reset: the first before any child
	// is touched, the second after the film track's clips and before those of the track groups.
	virtual void BakeOwnTimeScale(float /*scale*/) {}
	virtual void FinishOwnTimeScale(float /*scale*/) {}
	// A class's own part of a time-offset bake, before the children move shift earlier.
	virtual void BakeOwnTimeOffset(DmeTime_t /*shift*/) {}
	// Whether a time-offset bake leaves the clip, and what it holds, as they are.
	virtual bool KeepsTimeOffset() const { return false; }
	// The clip's scale when it can be baked (a time frame, a scale that is a number other than 0), with the clip
	// marked busy; false otherwise.
	bool BeginTimeScaleBake(float* pScale);
	// Marks the clip reached by the running time operation; false when it was reached already (a clip that holds
	// itself, or one shared along several paths).
	bool BeginTimeOperation();
	void EndTimeOperation();

private:
	CDmElementVar<CDmeTimeFrame> m_TimeFrame;
	CDmVar<Color> m_Color;
	CDmVar<CUtlSymbolLarge> m_Text;
	CDmVar<bool> m_bMute;
	CDmElementArrayVar<CDmeTrackGroup> m_TrackGroups;
	CDmVar<float> m_flDisplayScale;
};

class CDmeChannelsClip : public CDmeClip
{
	DME_ELEMENT_CLASS(CDmeChannelsClip, CDmeClip)

	void OnConstruction() override;
	int GetClipType() const override { return DMECLIP_CHANNEL; }
	CDmElementArrayVar<CDmeChannel>& Channels() { return m_Channels; }

protected:
	// The channels' key times move and scale with the clip's contents.
	void BakeOwnTimeScale(float scale) override;
	void BakeOwnTimeOffset(DmeTime_t shift) override;

private:
	CDmElementArrayVar<CDmeChannel> m_Channels;
};

class CDmeSoundClip : public CDmeClip
{
	DME_ELEMENT_CLASS(CDmeSoundClip, CDmeClip)

	void OnConstruction() override;
	int GetClipType() const override { return DMECLIP_SOUND; }

	// Transient, never saved.
	virtual int GetTransientValue() const { return m_nTransient; }
	virtual void SetTransientValue(int value) { m_nTransient = value; }

	DmeTime_t GetFadeInTime() const { return m_FadeIn.Get(); }
	DmeTime_t GetFadeOutTime() const { return m_FadeOut.Get(); }
	void SetFadeTimes(DmeTime_t fadeIn, DmeTime_t fadeOut);

protected:
	// The fades scale with the contents; a sound clip keeps its offset.
	void BakeOwnTimeScale(float scale) override;
	bool KeepsTimeOffset() const override { return true; }

private:
	CDmElementVar<CDmElement> m_Sound;
	CDmVar<bool> m_bShowWave;
	CDmVar<DmeTime_t> m_FadeIn;
	CDmVar<DmeTime_t> m_FadeOut;
	int m_nTransient = 0;
};

class CDmeFXClip : public CDmeClip
{
	DME_ELEMENT_CLASS(CDmeFXClip, CDmeClip)

	int GetClipType() const override { return DMECLIP_FX; }
};

class CDmeFilmClip : public CDmeClip
{
	DME_ELEMENT_CLASS(CDmeFilmClip, CDmeClip)

	void OnConstruction() override;
	// After loading: the sub-clip track group holds at most one track, and gets its "Film" track when empty.
	void Resolve() override;
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	int GetClipType() const override { return DMECLIP_FILM; }
	CDmeTrack* FindTrackForClip(CDmeClip* pClip, CDmeTrackGroup** ppGroup = nullptr) const override;
	void FindClipsAtTime(int clipType, DmeTime_t time, int flags, CUtlVector<CDmeClip*>& clips) const override;
	void FindClipsIntersectingTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
		CUtlVector<CDmeClip*>& clips) const override;
	void FindClipsWithinTime(int clipType, DmeTime_t start, DmeTime_t end, int flags,
		CUtlVector<CDmeClip*>& clips) const override;
	CDmeTrackGroup* GetSubClipTrackGroup() const override;
	CDmeTrack* GetFilmTrack() const override;
	int GetChildClipTypeMask() const override { return 15; }

	void SetSubClipTrackGroup(CDmeTrackGroup* pGroup);
	CDmeDag* GetScene() const;
	void SetScene(CDmeDag* pScene);
	DmeTime_t GetFadeInTime() const { return m_FadeIn.Get(); }
	DmeTime_t GetFadeOutTime() const { return m_FadeOut.Get(); }
	void SetFadeTimes(DmeTime_t fadeIn, DmeTime_t fadeOut);
	CDmElementArrayVar<CDmeBookmarkSet>& BookmarkSets() { return m_BookmarkSets; }
	CDmElementArrayVar<CDmeAnimationSet>& AnimationSets() { return m_AnimationSets; }

protected:
	// Bookmarks and fades scale with the contents, the particle systems of the scene run the other way once the
	// film track's clips are baked; bookmarks move with the offset.
	void BakeOwnTimeScale(float scale) override;
	void FinishOwnTimeScale(float scale) override;
	void BakeOwnTimeOffset(DmeTime_t shift) override;

private:
	template <typename Query>
	void RunClipQuery(int clipType, const Query& query) const;

	CDmVar<CUtlSymbolLarge> m_MapName;
	CDmElementVar<CDmElement> m_Camera;
	CDmElementVar<CDmeDag> m_Scene;
	CDmElementVar<CDmeDag> m_GlobalState;
	CDmVar<DmeTime_t> m_FadeIn;
	CDmVar<DmeTime_t> m_FadeOut;
	CDmVar<Color> m_BackgroundColor;
	CDmElementVar<CDmElement> m_BackgroundFXClip;
	CDmElementArrayVar<CDmElement> m_Operators;
	CDmElementArrayVar<CDmeAnimationSet> m_AnimationSets;
	CDmElementArrayVar<CDmeBookmarkSet> m_BookmarkSets;
	CDmVar<int> m_nActiveBookmarkSet;
	CDmElementVar<CDmeTrackGroup> m_SubClipTrackGroup;
	CDmVar<float> m_flVolume;
	CDmArrayVar<CUtlSymbolLarge> m_ConCommands;
	CDmArrayVar<CUtlSymbolLarge> m_ConVars;
	bool m_bForwarding = false;
};

// The channels that carry the simulation time scale of every particle system in the DAG tree below and including
// pNode (an expression operator between is looked through). Each node is visited once, so a tree that loops ends.
void GatherParticleSimulationTimeScaleChannels(CDmeDag* pNode, CUtlVector<CDmeChannel*>& channels);
// Multiplies every key value of those channels' float logs by the factor.
void ScaleParticleSimulationTimeScales(CDmeDag* pNode, float factor);
