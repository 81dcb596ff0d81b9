// Cameras: a scene-graph node with the lens, depth-of-field, motion-blur and ambient-occlusion settings a renderer
// needs. Data only.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmedag.h>

// Adds getters but no setters of its own; each getter returns a copy, so a caller has to ask again
// to see a later change.
class CDmeCamera : public CDmeDag
{
	DME_ELEMENT_CLASS(CDmeCamera, CDmeDag)

public:
	void OnConstruction() override;

	float GetFieldOfView() const { return m_flFieldOfView; }
	float GetNearZ() const { return m_flZNear; }
	float GetFarZ() const { return m_flZFar; }
	float GetFocalDistance() const { return m_flFocalDistance; }
	float GetAperture() const { return m_flAperture; }
	DmeTime_t GetShutterSpeed() const { return m_ShutterSpeed; }
	int GetDepthOfFieldSamples() const { return m_nDepthOfFieldSamples; }
	int GetMotionBlurSamples() const { return m_nMotionBlurSamples; }

private:
	CDmVar<float> m_flFieldOfView;
	CDmVar<float> m_flZNear;
	CDmVar<float> m_flZFar;
	// This and the eye offset have no getter in this class, and neither do the tone-map scale and
	// the three SSAO values.
	CDmVar<float> m_flMicDistance;
	CDmVar<float> m_flEyeOffset;
	CDmVar<float> m_flFocalDistance;
	CDmVar<float> m_flAperture;
	// Held as a DmeTime_t, unlike its float neighbours.
	CDmVar<DmeTime_t> m_ShutterSpeed;
	CDmVar<float> m_flToneMapScale;
	CDmVar<float> m_flSSAOBias;
	CDmVar<float> m_flSSAOStrength;
	CDmVar<float> m_flSSAORadius;
	CDmVar<int> m_nDepthOfFieldSamples;
	CDmVar<int> m_nMotionBlurSamples;
};
