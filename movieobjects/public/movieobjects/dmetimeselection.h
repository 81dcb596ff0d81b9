// The stored settings of a region of time with a fall-off on each side; nothing here evaluates them.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeelementcast.h>

class CDmeTimeSelection : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeTimeSelection, CDmElement)

	void OnConstruction() override;

private:
	CDmVar<bool> m_bEnabled;
	CDmVar<bool> m_bRelative;
	CDmVar<DmeTime_t> m_FalloffLeft;
	CDmVar<DmeTime_t> m_FalloffRight;
	CDmVar<DmeTime_t> m_HoldLeft;
	CDmVar<DmeTime_t> m_HoldRight;
	CDmVar<int> m_nInterpolatorLeft;
	CDmVar<int> m_nInterpolatorRight;
	CDmVar<float> m_flThreshold;
	CDmVar<DmeTime_t> m_ResampleInterval;
	CDmVar<int> m_nRecordingState;
};
