// What the entity code asks of its bound game-data class: the class itself, metadata flags, variable kinds, and the
// report of a text cut to a fixed length.
#pragma once

#include <gamedata/gamedataclass.h>
#include <mapdoclib/entities/mapentity.h>

// The bound class, or null.
inline CGameDataClass* EntityClassOf(const CMapGameDataNode* node)
{
	return node ? node->GetClass() : nullptr;
}

// A boolean member of the class metadata; false without class or member.
bool ClassMetadataBool(const CGameDataClass* gameClass, const char* member);

// Variable types whose change rebuilds the helpers: model resources, game unit and item classes, data choices.
bool VariableRebuildsHelpers(const CGameDataVariable* variable);

// The model helper's answers for the key conditions; false without a helper.
bool ModelHelperHasAnimGraph(const CModelHelper* helper);
bool ModelHelperAnimGraphEnabled(const CModelHelper* helper);
// Whether a helper of the node overlaps the oriented query box.
bool HelpersIntersectBox(CMapNode* node, const Vector& origin, const QAngle& angles, const Vector& mins,
	const Vector& maxs);
// The node's helpers re-read the render attributes.
void NotifyHelpersRenderAttributesChanged(CMapNode* node);

// The entity's first model helper validates its extra vertex streams against its model.
void ValidateModelHelperStreams(CMapEntity* entity);

// A text longer than maxLength is cut to it; the cut is reported with the entity's node id and what the text is.
void ReportCutText(const CMapNode* node, const char* what, const char* text, int maxLength);

// The text form of the node's bone pose, written as the key "boneTransforms": per bone its name and eight numbers;
// false without a pose.
bool BonePoseToText(const CMapNode* node, CUtlString* out);

// The model helper's part of a build record: extra vertex streams, material remaps, model name and model state.
void ExportModelHelperData(CMapEntity* entity, struct CMapEntityBuildRecord* record);

// The resource type code of model assets ("zmdl" packed little-endian).
constexpr uint64 kModelResourceTypeCode = 0x6C646D7Aull;
