// What the document hands the light simulation's path tracer besides its lights and sky: the five settings of the
// ambient-occlusion helper among its lights' entities (CMapDoc::FillPathTraceSceneInfo).
#pragma once

class CMapNode;
struct PathTraceAOSettings_t;

// Answered by the entity helpers that preview ambient occlusion; with none installed the scene info's
// ambient-occlusion settings are left as they are.
class IMapAmbientOcclusionValues
{
public:
	// The helper's five values; false when the entity has no ambient-occlusion helper.
	virtual bool GetAmbientOcclusionValues(const CMapNode* entity, PathTraceAOSettings_t* out) = 0;

protected:
	~IMapAmbientOcclusionValues() = default;
};

void SetMapAmbientOcclusionValues(IMapAmbientOcclusionValues* values);
IMapAmbientOcclusionValues* GetMapAmbientOcclusionValues();
