// The "zmap" step table: step k brings a map document of version k to k + 1.
#include "mapupdate.h"

namespace
{
bool NoChange(CDmElement**, bool)
{
	return true;
}

// The update loop flips the pass flag at every step, but only element steps leave visit marks: after a document
// step the elements can already carry the next element step's flag, and its walk would skip every one of them. So
// each element step first gives everything the walk can reach the opposite mark.
void ResetVisitMarks(CDmElement* pRoot, bool bPass)
{
	WalkEachOnce(pRoot, [&](CDmElement* pElement, std::vector<DmElementHandle_t>& stack) {
		pElement->SetFlag(0, !bPass);
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			if (pAttr->GetType() == AT_ELEMENT)
				stack.push_back(pAttr->GetValue<DmElementHandle_t>());
			else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
				for (const DmElementHandle_t child : pAttr->ArrayStorage<DmElementHandle_t>())
					stack.push_back(child);
		}
	});
}

// Runs one element step over the graph through the update walk.
template <DmElementStepFn_t Step>
bool ElementStep(CDmElement** ppRoot, bool bPass)
{
	ResetVisitMarks(ppRoot ? *ppRoot : nullptr, bPass);
	return ApplyStepToElementTree(Step, ppRoot, bPass);
}
} // namespace

const DmUpdateStepFn_t g_ZmapUpdateSteps[] = {
	NoChange,
	UpdateZmapV2_MapClassToMapNode,
	UpdateZmapV3_WeldBindPositions,
	ElementStep<UpdateZmapV4_PruneVisibilityNodes>,
	ElementStep<UpdateZmapV5_SolidsToMeshes>,
	ElementStep<UpdateZmapV6_RootSelectionSet>,
	ElementStep<UpdateZmapV7_ShiftBlendParams>,
	ElementStep<UpdateZmapV8_NodeIdsAndNames>,
	ElementStep<UpdateZmapV9_ConnectionsAndPrefabOverrides>,
	ElementStep<UpdateZmapV10_LightClassNames>,
	ElementStep<UpdateZmapV11_SkyMaterialExtension>,
	ElementStep<UpdateZmapV12_LightColorAndBrightness>,
	ElementStep<UpdateZmapV13_SpawnFlagsAndGridSpacing>,
	ElementStep<UpdateZmapV14_TileGridCellConfiguration>,
	ElementStep<UpdateZmapV15_ProxyTargetNodeIds>,
	ElementStep<UpdateZmapV16_SrgbColors>,
	ElementStep<UpdateZmapV17_BlendTransitionColors>,
	UpdateZmapV18_SpecularDirections,
	ElementStep<UpdateZmapV19_CubemapBoxBounds>,
	UpdateZmapV20_RemoveProxyInstances,
	UpdateZmapV21_LightEnvironment,
	ElementStep<UpdateZmapV22_VariableTypeNames>,
	ElementStep<UpdateZmapV23_FogLighting>,
	ElementStep<UpdateZmapV24_SnapshotExtension>,
	ElementStep<UpdateZmapV25_ConnectionTargetType>,
	ElementStep<UpdateZmapV26_SecondaryLightColors>,
	UpdateZmapV27_MapUsageType,
	ElementStep<UpdateZmapV28_PhysicsSimplification>,
	ElementStep<UpdateZmapV29_PathAndCableClasses>,
	ElementStep<UpdateZmapV30_DisableShadows>,
	ElementStep<UpdateZmapV31_PhysboxFlags>,
	ElementStep<UpdateZmapV32_PropPhysicsFlags>,
	ElementStep<UpdateZmapV33_NonPropFlags>,
	ElementStep<UpdateZmapV34_DisableInLowQuality>,
	ElementStep<UpdateZmapV35_ScriptedSequenceFlags>,
	ElementStep<UpdateZmapV36_ScriptedSequenceMoveTo>,
	ElementStep<UpdateZmapV37_BarnAndOmniLights>,
	UpdateZmapV38_PrefabRoot,
	ElementStep<UpdateZmapV39_RopeNodeNames>,
	nullptr,
};
static_assert(sizeof(g_ZmapUpdateSteps) / sizeof(g_ZmapUpdateSteps[0]) == ZMAP_UPDATE_STEP_COUNT + 1);
