// The scene-object containers of tool model instances: recognised among other containers, holding their model and
// deleting their scene objects when released.
#include "toolmodelinstancetestsupport.h"

#include <toolrenderutils/simplesceneobjectcontainer.h>
#include <toolrenderutils/toolmodelinstance/modelinstancecontainer.h>

#include <rendertestsupport/recordingscenesystem.h>
#include <toolrenderutils/renderservices.h>

TEST_F(ToolModelInstanceTest, AModelInstanceContainerIsRecognisedAndHoldsItsModel)
{
	rendertest::CRecordingSceneSystem scene;
	SetSceneSystem(&scene);
	ISceneWorld* world = scene.CreateSceneWorld("test");
	ISceneObjectDesc* desc = scene.FindSceneObjectDesc("AnimatableSceneObjectDesc");
	matrix3x4_t transform;
	SetIdentityMatrix3x4(transform);
	transform[2][3] = 4.0f;

	auto* container = new CModelInstanceSceneObjectContainer(m_hModel, 7, 2, transform);
	EXPECT_EQ(m_hModel->m_nRefs, 1);
	EXPECT_EQ(container->GetOwnerSerialNumber(), 7);
	EXPECT_EQ(container->GetOwnerChangeCount(), 2);
	EXPECT_EQ(container->GetTransform()[2][3], 4.0f);
	EXPECT_FALSE(container->m_bUsesCurrentPose);
	IToolSceneObjectContainer* asBase = container;
	EXPECT_EQ(asBase->AsModelInstanceContainer(), container);

	CSimpleSceneObjectContainer other(scene.CreateSceneObject(desc, 0, 0, world), transform, 0);
	EXPECT_EQ(static_cast<IToolSceneObjectContainer&>(other).AsModelInstanceContainer(), nullptr);

	CSceneObject* object = scene.CreateSceneObject(desc, 0, 0, world);
	container->m_SceneObjects.AddToTail({object, MODEL_INSTANCE_OBJECT_ANIMATABLE});
	container->m_SceneObjects.AddToTail({nullptr, MODEL_INSTANCE_OBJECT_PLAIN});
	const rendertest::SceneObjectRecord_t* record = scene.FindRecord(object);
	ASSERT_NE(record, nullptr);
	asBase->Release();
	EXPECT_FALSE(record->m_bLive) << "released with its container";
	EXPECT_EQ(m_hModel->m_nRefs, 0);
	SetSceneSystem(nullptr);
}
