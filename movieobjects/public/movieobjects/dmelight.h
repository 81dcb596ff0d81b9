// Lights: scene-graph nodes with a colour and an intensity; point lights add attenuation and a range, spot lights
// their cone. Data only.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmedag.h>

// Common base of the lights. Placement comes from the scene-graph node it derives from, so only
// colour and intensity are added here.
class CDmeLight : public CDmeDag
{
	DME_ELEMENT_CLASS(CDmeLight, CDmeDag)

public:
	void OnConstruction() override;

	const Color& GetColor() const { return m_Color; }
	float GetIntensity() const { return m_flIntensity; }

private:
	CDmVar<Color> m_Color;
	CDmVar<float> m_flIntensity;
};

// Adds no data to the base light; the type alone tells a reader how to treat it. The same holds
// for the ambient light.
class CDmeDirectionalLight : public CDmeLight
{
	DME_ELEMENT_CLASS(CDmeDirectionalLight, CDmeLight)
};

class CDmeAmbientLight : public CDmeLight
{
	DME_ELEMENT_CLASS(CDmeAmbientLight, CDmeLight)
};

class CDmePointLight : public CDmeLight
{
	DME_ELEMENT_CLASS(CDmePointLight, CDmeLight)

public:
	void OnConstruction() override;

	float GetConstantAttenuation() const { return m_flConstantAttenuation; }
	float GetLinearAttenuation() const { return m_flLinearAttenuation; }
	float GetQuadraticAttenuation() const { return m_flQuadraticAttenuation; }
	float GetMaxDistance() const { return m_flMaxDistance; }

private:
	// In the usual formula intensity is divided by constant + linear * d + quadratic * d * d: with
	// 1, 0 and 0.01, a distance of 10 halves it. This class only stores the factors.
	CDmVar<float> m_flConstantAttenuation;
	CDmVar<float> m_flLinearAttenuation;
	CDmVar<float> m_flQuadraticAttenuation;
	CDmVar<float> m_flMaxDistance;
};

// A spot light is also a point light, so code that branches on type must test for the spot light
// first.
class CDmeSpotLight : public CDmePointLight
{
	DME_ELEMENT_CLASS(CDmeSpotLight, CDmePointLight)

public:
	void OnConstruction() override;

	float GetSpotInnerAngle() const { return m_flSpotInnerAngle; }
	float GetSpotOuterAngle() const { return m_flSpotOuterAngle; }
	float GetSpotAngularFalloff() const { return m_flSpotAngularFalloff; }

private:
	CDmVar<float> m_flSpotInnerAngle;
	CDmVar<float> m_flSpotOuterAngle;
	CDmVar<float> m_flSpotAngularFalloff;
};
