// Bookmarks: marked times of a film clip, and the sets that hold them.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeelementcast.h>

class CDmeBookmark : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeBookmark, CDmElement)

	void OnConstruction() override;

	DmeTime_t GetTime() const { return m_Time.Get(); }
	DmeTime_t GetDuration() const { return m_Duration.Get(); }
	void SetTime(DmeTime_t t) { m_Time.Set(t); }
	void SetDuration(DmeTime_t t) { m_Duration.Set(t); }

private:
	CDmVar<DmeTime_t> m_Time;
	CDmVar<DmeTime_t> m_Duration;
	CDmVar<CUtlSymbolLarge> m_Note;
};

class CDmeBookmarkSet : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeBookmarkSet, CDmElement)

	void OnConstruction() override;

	// Moves every bookmark by delta; durations stay.
	void ShiftBookmarkTimes(DmeTime_t delta);
	// Scales every bookmark's time and duration, each rounded to the nearest tick.
	void ScaleBookmarkTimes(float factor);

	CDmElementArrayVar<CDmeBookmark>& Bookmarks() { return m_Bookmarks; }

private:
	CDmElementArrayVar<CDmeBookmark> m_Bookmarks;
};
