// Cameras and lights: scene-graph nodes that carry renderer settings.
#include <movieobjects/dmecamera.h>
#include <movieobjects/dmelight.h>

#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

// Registers the camera and light elements and gives each renderer setting a named attribute with a
// starting value. The construction handlers chain upwards through BaseClass, so a spot light
// collects the settings of the point light, the plain light and the DAG node before it adds its
// own. Nothing here computes with the values.
IMPLEMENT_DME_CLASS(DmeCamera, CDmeCamera, CDmeDag)
IMPLEMENT_DME_CLASS(DmeLight, CDmeLight, CDmeDag)
IMPLEMENT_DME_CLASS(DmeDirectionalLight, CDmeDirectionalLight, CDmeLight)
IMPLEMENT_DME_CLASS(DmeAmbientLight, CDmeAmbientLight, CDmeLight)
IMPLEMENT_DME_CLASS(DmePointLight, CDmePointLight, CDmeLight)
IMPLEMENT_DME_CLASS(DmeSpotLight, CDmeSpotLight, CDmePointLight)

void CDmeCamera::OnConstruction()
{
	BaseClass::OnConstruction();
	m_flFieldOfView.InitAndSet(this, "fieldOfView", 30.0f);
	m_flZNear.InitAndSet(this, "znear", 12.0f);
	m_flZFar.InitAndSet(this, "zfar", 24000.0f);
	m_flMicDistance.InitAndSet(this, "micDistance", 0.0f);
	m_flEyeOffset.InitAndSet(this, "eyeOffset", 0.0f);
	m_flFocalDistance.InitAndSet(this, "focalDistance", 72.0f);
	m_flAperture.InitAndSet(this, "aperture", 0.2f);
	// 1/48 s.
	m_ShutterSpeed.InitAndSet(this, "shutterSpeed", DmeTime_t::FromSeconds(1.0f / 48.0f));
	m_flToneMapScale.InitAndSet(this, "toneMapScale", 1.0f);
	m_flSSAOBias.InitAndSet(this, "SSAOBias", 0.5f);
	m_flSSAOStrength.InitAndSet(this, "SSAOStrength", 2.0f);
	m_flSSAORadius.InitAndSet(this, "SSAORadius", 30.0f);
	m_nDepthOfFieldSamples.InitAndSet(this, "depthOfFieldSamples", 64);
	m_nMotionBlurSamples.InitAndSet(this, "motionBlurSamples", 8);
}

void CDmeLight::OnConstruction()
{
	BaseClass::OnConstruction();
	m_Color.InitAndSet(this, "color", Color(255, 255, 255, 255));
	m_flIntensity.InitAndSet(this, "intensity", 10.0f);
}

// Spot lights get these attributes too, because CDmeSpotLight reaches this handler through its
// BaseClass call.
void CDmePointLight::OnConstruction()
{
	BaseClass::OnConstruction();
	// Of the three attenuation terms only the quadratic one starts above 0.
	m_flConstantAttenuation.InitAndSet(this, "constantAttenuation", 0.0f);
	m_flLinearAttenuation.InitAndSet(this, "linearAttenuation", 0.0f);
	m_flQuadraticAttenuation.InitAndSet(this, "quadraticAttenuation", 1.0f);
	m_flMaxDistance.InitAndSet(this, "maxDistance", 1200.0f);
}

void CDmeSpotLight::OnConstruction()
{
	BaseClass::OnConstruction();
	// The inner angle starts smaller than the outer one, 60 against 90, which leaves a band
	// between them.
	m_flSpotInnerAngle.InitAndSet(this, "spotInnerAngle", 60.0f);
	m_flSpotOuterAngle.InitAndSet(this, "spotOuterAngle", 90.0f);
	m_flSpotAngularFalloff.InitAndSet(this, "spotAngularFalloff", 1.0f);
}
