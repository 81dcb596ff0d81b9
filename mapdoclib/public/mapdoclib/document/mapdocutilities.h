// Utilities the document library shares: entity and light searches under a node or a document, the light-type
// classification, the material replacement list of "materials/trans.txt" and the model-state conversion of
// entities' skin and body-group keys.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CMapWorld;
class CMapDoc;
class CMapGameDataNode;

// A light node and the placement through which it is seen.
struct LightInstance_t
{
	CMapNode* m_pNode = nullptr;
	CMapInstancePath m_Path;
};

// 1 "light_omni", "light_capsule"; 2 "light_directional", "light_environment"; 3 "light_spot"; 4 "light_ortho";
// 0 for any other class (any case).
int32 GetLightType(const char* className);
int32 GetLightType(const CMapNode* node);
// Every visible "light_*" entity of a light type other than 0, or of class "light_barn", "light_rect" or
// "light_omni2", once per visible placement. out is emptied first.
void CollectLightInstancesInWorld(const CMapWorld* world, CUtlVector<LightInstance_t>* out);
// The document's world, then the world of every document loaded as a reference of it, appended in order.
void CollectLightInstances(const CMapDoc* doc, CUtlVector<LightInstance_t>* out);
// Appends the node's descendants of map class "CMapEntity" (CollectDescendants with the filter flags).
void CollectDescendantEntities(CMapNode* node, CUtlVector<CMapNode*>* out, int32 filterFlags);

// Nodes other than meshes whose faces carry materials answer this face (meshes are handled through their own
// material list).
class IMapFaceMaterials
{
public:
	// Gives every face of material from (any case) the material to; answers the number of faces changed.
	virtual int32 ReplaceFaceMaterial(const char* from, const char* to) = 0;

protected:
	~IMapFaceMaterials() = default;
};

// One line of "materials/trans.txt": faces of the first material get the second one.
struct MaterialReplacement_t
{
	CUtlString m_From;
	CUtlString m_To;
};
// Reads every line whole, whatever its length: two names separated by spaces or tabs; a second name longer than
// four characters loses a three-letter extension; '\' becomes '/'. Lines without a second name are skipped.
void ParseMaterialReplacements(const char* text, int64 length, CUtlVector<MaterialReplacement_t>* out);
// Gives every face material of every mesh of the world that equals a first name (any case) the second name;
// answers the number of replacements made.
int32 ApplyMaterialReplacements(CMapWorld* world, const CUtlVector<MaterialReplacement_t>& replacements);
// Reads "materials/trans.txt" through the file system (nothing when absent) and applies it to the world.
bool ReplaceMaterialsFromFile(CMapWorld* world, const char* fileName = "materials/trans.txt");

// Moves an entity's "skin" and "bodygroups" keys into a "model_state" KeyValues3 text: the skin as an escaped
// string ("material_group"), the body groups ("body_groups") only when they read as one KeyValues3 value. When
// they do not, both keys stay as they are and a warning names the entity; answers false then.
bool ConvertSkinAndBodygroupsToModelState(CMapGameDataNode* entity);
// Runs the conversion on every entity of the world that is of the class, or derives from it.
int32 ConvertModelStateOfClass(CMapWorld* world, const char* className);

// Drops "." components and doubled separators from a '/'-separated path, which name the same file as the plain
// spelling. A leading pair of separators stays (a network share), and ".." stays: through a linked folder the parent
// step names another file, which only the file system can tell.
void FoldPathSpelling(CUtlString& path);
