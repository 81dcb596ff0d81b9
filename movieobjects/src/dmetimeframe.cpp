// Time frames, time selections and bookmarks.
#include <movieobjects/dmebookmark.h>
#include <movieobjects/dmetimeframe.h>
#include <movieobjects/dmetimemath.h>
#include <movieobjects/dmetimeselection.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>

// Holds the timing elements: a frame that tells its referrers when its range changes, a time
// selection with its defaults, and bookmarks that can be shifted or scaled as a set. Time
// arithmetic goes through the saturating helpers, so results stop at the ends of the valid range
// instead of wrapping.
IMPLEMENT_DME_CLASS(DmeTimeFrame, CDmeTimeFrame, CDmElement)
IMPLEMENT_DME_CLASS(DmeTimeSelection, CDmeTimeSelection, CDmElement)
IMPLEMENT_DME_CLASS(DmeBookmark, CDmeBookmark, CDmElement)
IMPLEMENT_DME_CLASS(DmeBookmarkSet, CDmeBookmarkSet, CDmElement)

void CDmeTimeFrame::OnConstruction()
{
	// The callback flag on start and duration goes with OnAttributeChanged, which handles just
	// these two; offset and scale are bound without it.
	m_Start.Init(this, "start", FATTRIB_HAS_CALLBACK);
	m_Duration.Init(this, "duration", FATTRIB_HAS_CALLBACK);
	m_Offset.Init(this, "offset");
	m_Scale.InitAndSet(this, "scale", 1.0f);
}

void CDmeTimeFrame::OnAttributeChanged(CDmAttribute* pAttribute)
{
	// The notice carries the changed attribute on to the elements that refer to this frame, so
	// they can react to a moved or resized range.
	if (pAttribute == m_Start.GetAttribute() || pAttribute == m_Duration.GetAttribute())
		InvokeAttributeChangedOnReferrers(GetHandle(), pAttribute);
}

DmeTime_t CDmeTimeFrame::GetEndTime() const
{
	// The sum is clamped: a start of 2147483000 and a duration of 1000 end at 2147483647.
	return AddTimeSaturated(m_Start.Get(), m_Duration.Get());
}

void CDmeTimeSelection::OnConstruction()
{
	m_bEnabled.Init(this, "enabled");
	m_bRelative.Init(this, "relative");
	// The extreme representable times; the lowest 32-bit value itself marks an invalid time.
	m_FalloffLeft.InitAndSet(this, "falloff_left", DmeTime_t(-2147483647));
	m_FalloffRight.InitAndSet(this, "falloff_right", DmeTime_t(2147483647));
	m_HoldLeft.InitAndSet(this, "hold_left", DmeTime_t(-2147483647));
	m_HoldRight.InitAndSet(this, "hold_right", DmeTime_t(2147483647));
	constexpr int INTERPOLATE_LINEAR = 6;
	m_nInterpolatorLeft.InitAndSet(this, "interpolator_left", INTERPOLATE_LINEAR);
	m_nInterpolatorRight.InitAndSet(this, "interpolator_right", INTERPOLATE_LINEAR);
	m_flThreshold.InitAndSet(this, "threshold", 0.0005f);
	// Times count tenths of a millisecond, so 100 is 10 ms.
	m_ResampleInterval.InitAndSet(this, "resampleinterval", DmeTime_t(100));
	m_nRecordingState.InitAndSet(this, "recordingstate", 3);
}

void CDmeBookmark::OnConstruction()
{
	m_Time.Init(this, "time");
	m_Duration.Init(this, "duration");
	m_Note.Init(this, "note");
}

void CDmeBookmarkSet::OnConstruction()
{
	m_Bookmarks.Init(this, "bookmarks");
}

void CDmeBookmarkSet::ShiftBookmarkTimes(DmeTime_t delta)
{
	for (int i = 0; i < m_Bookmarks.Count(); ++i)
	{
		// Empty entries in the list are skipped. Durations stay as they are, since a shift moves a
		// bookmark without stretching it.
		if (CDmeBookmark* pBookmark = m_Bookmarks[i])
			pBookmark->SetTime(AddTimeSaturated(pBookmark->GetTime(), delta));
	}
}

void CDmeBookmarkSet::ScaleBookmarkTimes(float factor)
{
	for (int i = 0; i < m_Bookmarks.Count(); ++i)
	{
		if (CDmeBookmark* pBookmark = m_Bookmarks[i])
		{
			// Scaling is about time zero, and the duration takes the same factor: with 0.5, a
			// bookmark at 1000 lasting 200 moves to 500 and lasts 100.
			pBookmark->SetTime(MultiplyTimeSaturated(pBookmark->GetTime(), factor));
			pBookmark->SetDuration(MultiplyTimeSaturated(pBookmark->GetDuration(), factor));
		}
	}
}
