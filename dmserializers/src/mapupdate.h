// The map document ("zmap") update: the step table, the element walks and visitors that some steps use, and the
// small helpers they share.
#pragma once

#include <dmserializers/dmformatupdaters.h>

#include "updatehelpers.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelement.h>

#include <plinth0/utlvector.h>

#include <unordered_set>
#include <vector>

// The "zmap" step table: 39 steps, then a null entry.
extern const DmUpdateStepFn_t g_ZmapUpdateSteps[];
constexpr int ZMAP_UPDATE_STEP_COUNT = 39;

class IElementVisitor
{
public:
	// Whether the walk goes on into the elements this one refers to.
	virtual bool VisitElement(CDmElement* pElement) = 0;

protected:
	~IElementVisitor() = default;
};

// Enters each valid element the walk reaches once, depth first from the start; enter pushes where to go next.
template <typename EnterFn>
void WalkEachOnce(CDmElement* pStart, EnterFn&& enter)
{
	if (!pStart)
		return;
	std::unordered_set<DmElementHandle_t> entered;
	std::vector<DmElementHandle_t> stack{pStart->GetHandle()};
	while (!stack.empty())
	{
		const DmElementHandle_t h = stack.back();
		stack.pop_back();
		CDmElement* pElement = ResolveElement(h);
		if (!pElement || !entered.insert(h).second)
			continue;
		enter(pElement, stack);
	}
}

// Both walks keep a set of the elements entered and an explicit stack: the graph comes from a file, so neither a
// cycle nor the depth of a chain may decide how long or how deep they run.
void VisitElementChildren(CDmElement* pElement, IElementVisitor& visitor);
void VisitElementGraph(CDmElement* pElement, IElementVisitor& visitor);
void RenameElementTypeRecursive(CDmElement* pElement, const char* oldType, const char* newType);
void RemoveReferencesToElementType(CDmElement* pElement, CUtlSymbolLarge typeSymbol);

class FindByTypeVisitor final : public IElementVisitor
{
public:
	FindByTypeVisitor(CUtlSymbolLarge type, CUtlVector<CDmElement*>* pOut) : m_Type(type), m_pOut(pOut) {}
	bool VisitElement(CDmElement* pElement) override;

private:
	CUtlSymbolLarge m_Type;
	CUtlVector<CDmElement*>* m_pOut;
};

class CElementVisitor_DmeMeshFinder final : public IElementVisitor
{
public:
	bool VisitElement(CDmElement* pElement) override;
	CUtlVector<CDmElement*> m_Meshes;
};

class CElementVisitor_OrraLightFinder final : public IElementVisitor
{
public:
	bool VisitElement(CDmElement* pElement) override;
	CDmElement* m_pGlobalLight = nullptr;
	CUtlVector<CDmElement*> m_LightInfos;
};

class CElementVisitor_LightEnvironment final : public IElementVisitor
{
public:
	bool VisitElement(CDmElement* pElement) override;
	CDmElement* m_pDirectionalKeys = nullptr;
	CDmElement* m_pSkyKeys = nullptr;
};

// printf into a 64-character buffer, always terminated.
void FormatString64(char (&buf)[64], const char* format, ...) PLINTH0_PRINTF(2, 3);
// Positions closer than the square root of 0.001 to the first of their group become one; indices are remapped.
void WeldPositions(CDmArrayRef<Vector>& positions, CDmArrayRef<int>& indices);
CDmElement* GetOrCreateEntityProperties(CDmElement* pEntity);
float GetStringValueAsFloat(const CDmElement* pElement, const char* name, float defaultValue);
int GetStringValueAsInt(const CDmElement* pElement, const char* name, int defaultValue);

// The key element of a node ("entity_properties"), or null.
CDmElement* GetEntityKeys(const CDmElement* pNode);
// The text of string key name: null when the key is missing; another type prints the type-mismatch message and
// gives "".
const char* GetKeyText(const CDmElement* pKeys, const char* name);
inline bool KeyHasNonEmptyText(const CDmElement* pKeys, const char* name)
{
	const char* text = GetKeyText(pKeys, name);
	return text && *text;
}
// Set-or-create as a string; an attribute of another type is left unchanged.
void SetKeyText(CDmElement* pElement, const char* name, const char* text);
// The classname key compared without regard to case.
bool IsClass(const CDmElement* pKeys, const char* className);
// The attribute when it exists with the type; else null.
CDmAttribute* FindTypedAttribute(const CDmElement* pElement, const char* name, int typeId);

// Element steps, one element in, true always.
bool UpdateZmapV4_PruneVisibilityNodes(CDmElement* pElement);
bool UpdateZmapV5_SolidsToMeshes(CDmElement* pElement);
bool UpdateZmapV6_RootSelectionSet(CDmElement* pElement);
bool UpdateZmapV7_ShiftBlendParams(CDmElement* pElement);
bool UpdateZmapV8_NodeIdsAndNames(CDmElement* pElement);
bool UpdateZmapV9_ConnectionsAndPrefabOverrides(CDmElement* pElement);
bool UpdateZmapV10_LightClassNames(CDmElement* pElement);
bool UpdateZmapV11_SkyMaterialExtension(CDmElement* pElement);
bool UpdateZmapV12_LightColorAndBrightness(CDmElement* pElement);
bool UpdateZmapV13_SpawnFlagsAndGridSpacing(CDmElement* pElement);
bool UpdateZmapV14_TileGridCellConfiguration(CDmElement* pElement);
bool UpdateZmapV15_ProxyTargetNodeIds(CDmElement* pElement);
bool UpdateZmapV16_SrgbColors(CDmElement* pElement);
bool UpdateZmapV17_BlendTransitionColors(CDmElement* pElement);
bool UpdateZmapV19_CubemapBoxBounds(CDmElement* pElement);
bool UpdateZmapV22_VariableTypeNames(CDmElement* pElement);
bool UpdateZmapV23_FogLighting(CDmElement* pElement);
bool UpdateZmapV24_SnapshotExtension(CDmElement* pElement);
bool UpdateZmapV25_ConnectionTargetType(CDmElement* pElement);
bool UpdateZmapV26_SecondaryLightColors(CDmElement* pElement);
bool UpdateZmapV28_PhysicsSimplification(CDmElement* pElement);
bool UpdateZmapV29_PathAndCableClasses(CDmElement* pElement);
bool UpdateZmapV30_DisableShadows(CDmElement* pElement);
bool UpdateZmapV31_PhysboxFlags(CDmElement* pElement);
bool UpdateZmapV32_PropPhysicsFlags(CDmElement* pElement);
bool UpdateZmapV33_NonPropFlags(CDmElement* pElement);
bool UpdateZmapV34_DisableInLowQuality(CDmElement* pElement);
bool UpdateZmapV35_ScriptedSequenceFlags(CDmElement* pElement);
bool UpdateZmapV36_ScriptedSequenceMoveTo(CDmElement* pElement);
bool UpdateZmapV37_BarnAndOmniLights(CDmElement* pElement);
bool UpdateZmapV39_RopeNodeNames(CDmElement* pElement);

// Document steps: the root reference and the pass flag (unused).
bool UpdateZmapV2_MapClassToMapNode(CDmElement** ppRoot, bool bPass);
bool UpdateZmapV3_WeldBindPositions(CDmElement** ppRoot, bool bPass);
bool UpdateZmapV18_SpecularDirections(CDmElement** ppRoot, bool bPass);
bool UpdateZmapV20_RemoveProxyInstances(CDmElement** ppRoot, bool bPass);
bool UpdateZmapV21_LightEnvironment(CDmElement** ppRoot, bool bPass);
bool UpdateZmapV27_MapUsageType(CDmElement** ppRoot, bool bPass);
bool UpdateZmapV38_PrefabRoot(CDmElement** ppRoot, bool bPass);
