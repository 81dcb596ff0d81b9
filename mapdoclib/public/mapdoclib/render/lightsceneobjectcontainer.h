// The scene object of one light a light entity's helper shows, wrapped so that the tool render context keeps and
// releases it like its other containers; the helper keeps its own list of them and reads their objects and colours
// back to animate light styles. And the conversion of a colour temperature to a linear colour.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>

#include <toolrenderutils/toolsceneobjectcontainer.h>

#include <mathlib/vector.h>

class CLightHelper;
class CSceneObject;

// The four-float attribute of a light object holding its colour (its name is the shaders').
constexpr uint32 LIGHT_COLOR_ATTRIBUTE_TOKEN = 0x05A65B71u;

class CLightSceneObjectContainer final : public IToolSceneObjectContainer
{
public:
	// The transform is the light helper's to set: the container neither hit-tests nor moves the light.
	void HitTest(CHitTestContext*, bool) override {}
	void UpdateTransform(const matrix3x4_t&) override {}
	// Leaves the owner's list (the last container takes its place) and deletes the container and its light.
	void Release() override;

	CLightHelper* GetOwner() const { return m_pOwner; }
	// The owner is going: a later release leaves no list.
	void DetachOwner() { m_pOwner = nullptr; }
	const CMapNodeIdPath& GetInstancePath() const { return m_InstancePath; }
	CSceneObject* GetLightObject() const { return m_pLightObject; }
	const Vector& GetColor() const { return m_vColor; }
	float GetScale() const { return m_flScale; }

private:
	friend CLightSceneObjectContainer* CreateLightSceneObjectContainer(CLightHelper* owner,
		const CMapNodeIdPath* instancePath, CSceneObject* light, const Vector* color, float scale);
	CLightSceneObjectContainer() = default;
	~CLightSceneObjectContainer();

	CMapNodeIdPath m_InstancePath;
	CLightHelper* m_pOwner = nullptr;
	CSceneObject* m_pLightObject = nullptr;
	Vector m_vColor{0.0f, 0.0f, 0.0f};
	float m_flScale = 0.0f;
};

// Null without a light. The new container owns the light, carries its colour as an attribute and is appended to the
// owner's list; the caller hands it to the tool render context.
CLightSceneObjectContainer* CreateLightSceneObjectContainer(CLightHelper* owner, const CMapNodeIdPath* instancePath,
	CSceneObject* light, const Vector* color, float scale);

// The linear colour of a black body at kelvin (1000 K to 40000 K in practice), in single precision: red, green and
// blue fitted in sRGB bytes from kelvin / 100, clamped to 0 .. 255 (a value that is not a number is 0) and made
// linear. Returns out.
float* ColorTemperatureToLinearRGB(float out[3], float kelvin);
