// A model handle of the mesh system: the counted handle record first (handles point at it), the name it carries,
// the model, and the draw-call nodes of the scene objects made of the model (they live as long as the model).
#pragma once

#include <meshsystem/toolmeshsystem.h>

#include <toolrenderutils/scenesystem.h>

#include <plinth0/utlstring.h>

#include <memory>
#include <vector>

struct CToolMeshSystem::ModelResource_t
{
	ResourceHandleRecord_t m_Handle;
	ResourceNameRecord_t m_NameRecord;
	CUtlString m_Name;
	CModel* m_pModel = nullptr;
	std::vector<std::unique_ptr<std::vector<SceneObjectDrawNode_t>>> m_DrawNodes;
};
