// What a renderable's binding holds: every scene object or group of scene objects the tool render context makes is
// handed to the binding as a container, which the binding moves with its node, asks to hit-test and finally
// releases.
#pragma once

struct matrix3x4_t;
class CHitTestContext;
class CModelInstanceSceneObjectContainer;

class IToolSceneObjectContainer
{
public:
	virtual void HitTest(CHitTestContext* context, bool cullBackFaces) = 0;
	// The node's transform changed.
	virtual void UpdateTransform(const matrix3x4_t& transform) = 0;
	// The binding drops the container: it deletes itself and its scene objects.
	virtual void Release() = 0;
	// The container itself for the containers of model instances; null for every other kind.
	virtual CModelInstanceSceneObjectContainer* AsModelInstanceContainer() { return nullptr; }

protected:
	~IToolSceneObjectContainer() = default;
};
