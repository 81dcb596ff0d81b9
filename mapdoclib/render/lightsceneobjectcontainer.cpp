// Light scene-object containers: made over a light's scene object for its helper's list, released by the tool render
// context; and the colour of a temperature.
#include <mapdoclib/render/lightsceneobjectcontainer.h>

#include <mapdoclib/entities/lighthelpers.h>

#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>

#include <mathlib/colorconversion.h>

#include <cmath>

CLightSceneObjectContainer* CreateLightSceneObjectContainer(CLightHelper* owner, const CMapNodeIdPath* instancePath,
	CSceneObject* light, const Vector* color, float scale)
{
	if (!light)
		return nullptr;
	auto* container = new CLightSceneObjectContainer;
	if (instancePath)
		container->m_InstancePath = *instancePath;
	container->m_pOwner = owner;
	container->m_pLightObject = light;
	container->m_vColor = color ? *color : Vector(0.0f, 0.0f, 0.0f);
	container->m_flScale = scale;
	if (ISceneSystem* scene = GetSceneSystem())
		scene->EnsureRenderData(light);
	if (light->m_pRenderData)
		light->m_pRenderData->m_Attributes.Set(LIGHT_COLOR_ATTRIBUTE_TOKEN,
			RenderVectorValue_t::FromFloats(container->m_vColor.x, container->m_vColor.y, container->m_vColor.z, 0.0f));
	if (owner)
		owner->GetLightContainers().AddToTail(container);
	return container;
}

CLightSceneObjectContainer::~CLightSceneObjectContainer()
{
	if (ISceneSystem* scene = GetSceneSystem(); scene && m_pLightObject)
		scene->DeleteSceneObject(m_pLightObject);
}

void CLightSceneObjectContainer::Release()
{
	if (m_pOwner)
	{
		CUtlVector<CLightSceneObjectContainer*>& list = m_pOwner->GetLightContainers();
		for (int i = 0; i < list.Count(); ++i)
		{
			if (list[i] != this)
				continue;
			list[i] = list.Tail();
			list.RemoveMultipleFromTail(1);
			break;
		}
	}
	delete this;
}

float* ColorTemperatureToLinearRGB(float out[3], float kelvin)
{
	const float x = kelvin / 100.0f;
	float rgb[3];
	rgb[0] = x <= 66.0f ? 255.0f : 329.69873f * std::pow(x - 60.0f, -0.13320476f);
	rgb[1] = x <= 66.0f ? 99.470802f * std::log(x) - 161.11957f : 288.12216f * std::pow(x - 60.0f, -0.075514846f);
	rgb[2] = x < 66.0f ? 138.51773f * std::log(x - 10.0f) - 305.0448f : 255.0f;
	for (int i = 0; i < 3; ++i)
	{
		// ln(0) is minus infinity, ln of a negative number not a number: both mean no light in that channel.
		const float byte = std::isnan(rgb[i]) ? 0.0f : std::fmin(std::fmax(rgb[i], 0.0f), 255.0f);
		out[i] = SRGBToLinear(byte / 255.0f);
	}
	return out;
}
