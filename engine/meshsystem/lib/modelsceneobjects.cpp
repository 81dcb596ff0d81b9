// Scene objects of models: an object of the scene system's descriptor placed by the transform, bounded by the
// model's meshes, carrying the model's default mesh-group mask and one draw-call node per render mesh it draws.
#include "modelresource.h"

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>

#include <algorithm>
#include <cfloat>
#include <vector>

namespace
{
constexpr char kDefaultDescName[] = "BaseSceneObjectDesc";
// Bit of the second flag word: the object carries a chain of draw-call nodes.
constexpr uint64 kModelObjectHasDrawNodes = 0x2;
} // namespace

CSceneObject* CToolMeshSystem::CreateObject(ModelResource_t& resource, const matrix3x4_t& transform,
	const char* descName, uint64 flags, ISceneWorld* world, int firstDraw, int drawCount)
{
	ISceneSystem* scene = GetSceneSystem();
	ISceneObjectDesc* desc = scene ? scene->FindSceneObjectDesc(descName ? descName : kDefaultDescName) : nullptr;
	CSceneObject* object = desc ? scene->CreateSceneObject(desc, 0, flags, world) : nullptr;
	if (!object)
		return nullptr;
	const CModel& model = *resource.m_pModel;
	auto nodes = std::make_unique<std::vector<SceneObjectDrawNode_t>>();
	Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	int draw = 0;
	for (int32 m = 0; m < model.GetRenderMeshCount(); ++m)
	{
		const CRenderMesh* mesh = model.GetEntry(m);
		const int meshDraws = mesh ? mesh->GetDrawCallCount() : 0;
		const int first = std::max(firstDraw, draw), last = std::min(firstDraw + drawCount, draw + meshDraws);
		draw += meshDraws;
		if (!mesh || first >= last)
			continue;
		SceneObjectDrawNode_t node;
		node.m_pModelMesh = mesh;
		node.m_nMeshGroupValue = int32(uint32(model.GetRenderMeshGroupMask(m)));
		node.m_nDrawCount = last - first;
		nodes->push_back(node);
		for (int axis = 0; axis < 3; ++axis)
		{
			mins[axis] = std::min(mins[axis], mesh->m_vMins[axis]);
			maxs[axis] = std::max(maxs[axis], mesh->m_vMaxs[axis]);
		}
	}
	for (size_t i = 0; i + 1 < nodes->size(); ++i)
		(*nodes)[i].m_pNext = &(*nodes)[i + 1];
	object->m_pDrawNodes = nodes->empty() ? nullptr : nodes->data();
	// The second flag word says the chain is there: per-draw consumers (extra vertex streams) walk it only then.
	if (!nodes->empty())
		object->m_nFlags2 |= kModelObjectHasDrawNodes;
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		resource.m_DrawNodes.push_back(std::move(nodes));
	}
	if (mins.x > maxs.x)
		mins = maxs = Vector(0.0f, 0.0f, 0.0f);
	scene->SetTransform(object, transform);
	scene->SetBounds(object, mins, maxs);
	scene->EnsureRenderData(object);
	if (object->m_pRenderData)
		object->m_pRenderData->m_nMeshGroupMask = model.GetDefaultMeshGroupMask();
	return object;
}

CSceneObject* CToolMeshSystem::CreateModelSceneObject(ResourceHandle_t model, const matrix3x4_t& transform,
	const char* descName, uint64 flags, ISceneWorld* world, void* /*extra*/)
{
	ModelResource_t* resource = FindModel(model);
	return resource ? CreateObject(*resource, transform, descName, flags, world, 0, 0x7FFFFFFF) : nullptr;
}

CSceneObject* CToolMeshSystem::CreateModelDrawSceneObject(ResourceHandle_t model, int drawIndex, uint64 flags,
	uint64 /*drawMask*/, const matrix3x4_t& transform, const char* descName)
{
	ModelResource_t* resource = FindModel(model);
	if (!resource || drawIndex < 0)
		return nullptr;
	return CreateObject(*resource, transform, descName, flags, nullptr, drawIndex, 1);
}

// One bit per draw call of the render mesh (up to 64): the flag words select no draws out here, as no draw call of
// this system carries the flags they test.
uint64 CToolMeshSystem::ComputeDrawMask(const void* drawData, uint64 /*wordA*/, uint64 /*wordB*/)
{
	const auto* mesh = static_cast<const CRenderMesh*>(drawData);
	const int draws = mesh ? std::min(mesh->GetDrawCallCount(), 64) : 0;
	return draws >= 64 ? ~0ull : (uint64(1) << draws) - 1;
}
