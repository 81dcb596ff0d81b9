// The scene system's clutter objects as the detail-prop manager fills them: an object of the description
// "ClutterSceneObjectDesc" draws every instance of one model (one material group, one pair of fade sizes) in tiles.
// Drawing them is the scene system's business; without a scene system nothing looks the description up. The object
// here keeps what it is handed, and its description makes such objects and draws nothing, so that a scene system
// given the description (the recording one of the tests) holds them as records.
#pragma once

#include <toolrenderutils/scenesystem.h>
#include <toolutils2/detailprops/detailpropinstancesets.h>

inline constexpr const char* kClutterSceneObjectDescName = "ClutterSceneObjectDesc";

// What a clutter object takes.
struct ClutterSceneObjectData_t
{
	matrix3x4_t m_Transform;
	ToolResource_t* m_hModel = nullptr;
	uint32 m_nMaterialGroupToken = 0;
	float m_flStartFadeSize = 0.0f;
	float m_flEndFadeSize = 0.0f;
	CUtlVector<DetailPropTile_t> m_Tiles;
	CUtlVector<Vector> m_Positions;
	CUtlVector<uint32> m_Rotations;
	CUtlVector<float> m_Scales;
	CUtlVector<uint32> m_Words;
};

class CClutterSceneObject final : public CSceneObject
{
public:
	void SetClutterData(ClutterSceneObjectData_t&& data) { m_Data = static_cast<ClutterSceneObjectData_t&&>(data); }
	const ClutterSceneObjectData_t& GetClutterData() const { return m_Data; }

private:
	ClutterSceneObjectData_t m_Data;
};

class CClutterSceneObjectDesc final : public ISceneObjectDesc
{
public:
	const char* GetName() const override { return kClutterSceneObjectDescName; }
	void RenderObjects(IRenderContext*, const SceneObjectDrawRecord_t*, int, const SceneViewData_t&) override {}
	void GenerateDrawRecord(CSceneObject* object, const SceneViewData_t& view,
		CUtlVector<SceneObjectDrawRecord_t>& drawList) override;
	void DeleteObject(CSceneObject* object) override { delete object; }
	void UpdateBounds(CSceneObject*) override {}
	void CollectMaterials(CSceneObject*, CUtlVector<ResourceHandle_t>&, CUtlVector<uint16>&) override {}
	CSceneObject* CreateObject() override;
};
