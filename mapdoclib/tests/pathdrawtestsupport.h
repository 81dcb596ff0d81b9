// Recording the drawing of paths and cables: a render context, the editor options the drawing reads (helpers shown,
// game objects not alone, collision models hidden while recording; put back afterwards) and the recorded calls.
#pragma once

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/paths/pathdrawcalls.h>
#include <toolrenderutils/toolrender.h>

#include <vector>

namespace pathdrawtest
{
class CPathDrawRecording
{
public:
	void BeginPathDrawRecording()
	{
		CEditorOptions& options = GetEditorOptions();
		m_bSavedHelpers = options.m_bShowHelpers;
		m_bSavedGameObjectsOnly = options.m_bShowGameObjectsOnly;
		m_bSavedCollision = options.m_bShowCollisionModels;
		options.m_bShowHelpers = true;
		options.m_bShowGameObjectsOnly = false;
		options.m_bShowCollisionModels = false;
		ClearPathDrawCalls(&m_Context);
	}
	void EndPathDrawRecording()
	{
		ClearPathDrawCalls(&m_Context);
		CEditorOptions& options = GetEditorOptions();
		options.m_bShowHelpers = m_bSavedHelpers;
		options.m_bShowGameObjectsOnly = m_bSavedGameObjectsOnly;
		options.m_bShowCollisionModels = m_bSavedCollision;
	}

	std::vector<const PathDrawCall_t*> Calls() const
	{
		std::vector<const PathDrawCall_t*> out;
		if (const CUtlVector<PathDrawCall_t*>* calls = GetPathDrawCalls(&m_Context))
			out.assign(calls->Base(), calls->Base() + calls->Count());
		return out;
	}
	std::vector<const PathDrawCall_t*> CallsOfKind(int32 kind) const
	{
		std::vector<const PathDrawCall_t*> out;
		for (const PathDrawCall_t* call : Calls())
		{
			if (call->m_nKind == kind)
				out.push_back(call);
		}
		return out;
	}

	CToolRenderContext m_Context;

private:
	bool m_bSavedHelpers = true;
	bool m_bSavedGameObjectsOnly = false;
	bool m_bSavedCollision = false;
};
} // namespace pathdrawtest
