// A container around one scene object of any kind, so that a binding can own it, move it with its node (when it
// follows the node) and delete it.
#pragma once

#include <toolrenderutils/toolsceneobjectcontainer.h>

#include <mathlib/matrix3x4.h>

class CSceneObject;

class CSimpleSceneObjectContainer : public IToolSceneObjectContainer
{
public:
	// Owns the object from here on.
	CSimpleSceneObjectContainer(CSceneObject* object, const matrix3x4_t& localTransform, int followNode);
	// Deletes the object through the scene system.
	virtual ~CSimpleSceneObjectContainer();
	CSimpleSceneObjectContainer(const CSimpleSceneObjectContainer&) = delete;
	CSimpleSceneObjectContainer& operator=(const CSimpleSceneObjectContainer&) = delete;

	void HitTest(CHitTestContext*, bool) override {}
	// With the follow-node flag set: the object's transform becomes node transform x local transform.
	void UpdateTransform(const matrix3x4_t& nodeTransform) override;
	void Release() override;

	CSceneObject* GetSceneObject() const { return m_pObject; }
	const matrix3x4_t& GetLocalTransform() const { return m_LocalTransform; }
	bool FollowsNode() const { return m_nFollowNode != 0; }

private:
	CSceneObject* m_pObject;
	matrix3x4_t m_LocalTransform;
	int m_nFollowNode;
};
