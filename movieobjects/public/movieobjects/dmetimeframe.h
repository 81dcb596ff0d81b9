// The time frame of a clip: where the clip sits in its parent's time and how its own time runs against it.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeelementcast.h>

class CDmeTimeFrame : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeTimeFrame, CDmElement)

	void OnConstruction() override;
	// A change of the start or the duration is passed on to everything that refers to the frame (the clip).
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	DmeTime_t GetStartTime() const { return m_Start.Get(); }
	DmeTime_t GetDuration() const { return m_Duration.Get(); }
	DmeTime_t GetEndTime() const;
	DmeTime_t GetTimeOffset() const { return m_Offset.Get(); }
	float GetTimeScale() const { return m_Scale.Get(); }
	void SetStartTime(DmeTime_t t) { m_Start.Set(t); }
	void SetDuration(DmeTime_t t) { m_Duration.Set(t); }
	void SetTimeOffset(DmeTime_t t) { m_Offset.Set(t); }
	void SetTimeScale(float s) { m_Scale.Set(s); }

private:
	CDmVar<DmeTime_t> m_Start;
	CDmVar<DmeTime_t> m_Duration;
	CDmVar<DmeTime_t> m_Offset;
	CDmVar<float> m_Scale;
};
