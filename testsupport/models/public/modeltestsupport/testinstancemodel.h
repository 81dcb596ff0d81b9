// The model the tool model instance tests show, built through a model build record: five bones with an eye pair,
// two attachments, a body mesh, a hat mesh and a mesh of the second level of detail (each with CPU triangles), two
// body groups, two material groups, three flex controllers and the sequences "run", "idle_2", "Idle" and "stand".
// Its numbers are written out below so that tests can work their expected values out by hand.
//
// Bones (model-space bind transforms; rotations about +z):
//   root (0, 0, 0); spine (0, 0, 10) under root; head (0, 0, 20) turned 90 under spine;
//   eyeball_l (1, 3, 22) and eyeball_r (-1, 3, 22), both turned 90, under head.
// Attachments: "mouth" on head, offset (2, 0, 0); "chest" on spine, offset (0, 0, 1) turned 90.
// Render meshes (index, name, mesh-group mask, LOD mask, bounds):
//   0 "body"  0x1  0x1  (-4, -4, 0) .. (4, 4, 24): a quad of two triangles, vertices (-1, 0, 0) and (1, 0, 0) on
//             root, (1, 0, 10) and (-1, 0, 10) on spine; material "materials/body.zmat"
//   1 "hat"   0x2  0x1  (-2, -2, 24) .. (2, 2, 30): one triangle (0, 0, 24), (1, 0, 24), (0, 1, 26) on head (the
//             mesh's own bone 0); material "materials/hat.zmat"
//   2 "lod1"  all  0x2  (-50, -50, -50) .. (50, 50, 50): one triangle at z 0; material "materials/lod.zmat"
// Body groups: "torso" (choices 0x1, 0), "headgear" (choices 0, 0x2); with no choices the mask is all bits but 0x2.
// Material groups: "default" (body, hat), "red" (body_red, hat).
// Flex controllers: "blink", "smile", "jaw".
// Every vertex carries the value (index + 1, 0.5, 0.25, 2) at byte 72 and the texture coordinate (index, 1).
#pragma once

#include <modeltestsupport/testanimationdata.h>

#include <toolrenderutils/modellib/model.h>

#include <memory>

class CModelBuilder;

namespace modeltest
{
class CTestMaterials;

struct InstanceTestModel_t
{
	// The model reads its sequences from here: declared first, destroyed last.
	std::unique_ptr<CTestAnimationData> m_pAnimation;
	std::unique_ptr<CModel> m_pModel;
};

InstanceTestModel_t MakeInstanceTestModel(CTestMaterials& materials);
// The build record of the model (without its sequences), for a model the mesh system makes.
void FillInstanceTestModelRecord(CModelBuilder& record, CTestMaterials& materials);
} // namespace modeltest
