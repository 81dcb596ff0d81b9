// The split of a converted top map: every world child goes to the first of six prefab maps it belongs to, and the
// top map keeps one prefab node per map.
#include <zmftozmap/prefabmaps.h>
#include <zmftozmap/zmftozmap.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <p4lib/p4file.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Loads a saved top map, sorts the children of its world into one list per category, and writes
// each list to its own prefab map before saving the top map over itself. Sorting walks the table
// of class tests in order, and a node that passes none of them goes to the gameplay map. The file
// names derive from the top map's path: first the gameplay path, then its siblings by swapping the
// suffix. All steps share one document, which loses nodes as prefabs are made, so its selection
// sets are trimmed first and the top map is saved last.
const char* const kZmfPrefabSuffixes[ZMF_PREFAB_CATEGORY_COUNT] = {
	"_environment_prefab.zmap",
	"_lighting_prefab.zmap",
	"_cubemaps_prefab.zmap",
	"_audio_prefab.zmap",
	"_nav_prefab.zmap",
	"_gameplay.zmap",
};

// One class test of a category: node kinds and entity class patterns. A group belongs to a test by its children.
struct ZmfPrefabClassTest_t
{
	ZmfPrefabCategory_t m_Category;
	// Both lists end with a null pointer, which the loops test before each entry, so even a list
	// without entries needs that terminator.
	const char* const* m_pNodeKinds;
	const char* const* m_pEntityClasses;
};

const char* const kZmfGeometryKinds[] = {"CMapMesh", "CMapPath", "CMapStaticOverlay", nullptr};
// For tests that decide by entity class alone.
const char* const kZmfNoKinds[] = {nullptr};
const char* const kZmfGeometryClasses[] = {"static_overlay", "func_brush", "func_water", "func_breakable", nullptr};
const char* const kZmfPropClasses[] = {"prop_static", "prop_dynamic", "prop_physics*", "prop_door_rotating",
	"prop_physics_multiplayer", nullptr};
// These lights go to the environment map; the lighting map takes only the classes of
// kZmfLightingClasses.
const char* const kZmfLightAndSkyClasses[] = {"light_omni", "light_omni2", "light_barn", "light_spot", "env_sun",
	"sky_camera", "skybox_reference", nullptr};
const char* const kZmfEffectClasses[] = {"env_particle_glow", "info_particle_system", "path_particle_rope",
	"func_dustmotes", "func_rotating", nullptr};
const char* const kZmfPhysicsClipClasses[] = {"func_ladder", "func_clip_vphysics", nullptr};
const char* const kZmfLightingClasses[] = {"light_environment", "env_fog", "env_sky", "env_gradient_fog",
	"post_processing_volume", nullptr};
const char* const kZmfCubemapClasses[] = {"env_combined_light_probe_volume", nullptr};
const char* const kZmfAudioClasses[] = {"snd_*", "env_soundscape*", "ambient_generic", nullptr};
const char* const kZmfNavClasses[] = {"point_nav_walkable", nullptr};

// The first passing row wins, so order matters: a group of two meshes and two env_fog entities
// passes the geometry row with 2 of 4 and never reaches the lighting row. Gameplay has no row
// because it is the fallback.
const ZmfPrefabClassTest_t kZmfPrefabClassTests[] = {
	{ZMF_PREFAB_ENVIRONMENT, kZmfGeometryKinds, kZmfGeometryClasses},
	{ZMF_PREFAB_ENVIRONMENT, kZmfNoKinds, kZmfPropClasses},
	{ZMF_PREFAB_ENVIRONMENT, kZmfNoKinds, kZmfLightAndSkyClasses},
	{ZMF_PREFAB_ENVIRONMENT, kZmfNoKinds, kZmfEffectClasses},
	{ZMF_PREFAB_ENVIRONMENT, kZmfNoKinds, kZmfPhysicsClipClasses},
	{ZMF_PREFAB_LIGHTING, kZmfNoKinds, kZmfLightingClasses},
	{ZMF_PREFAB_CUBEMAPS, kZmfNoKinds, kZmfCubemapClasses},
	{ZMF_PREFAB_AUDIO, kZmfNoKinds, kZmfAudioClasses},
	{ZMF_PREFAB_NAV, kZmfNoKinds, kZmfNavClasses},
};

// A group is judged by its children alone, recursively, so a nested group counts as one child
// however much it holds. Any other node passes by its kind or, if it is an entity, by its class
// name.
bool MatchesClassTest(CMapNode* node, const ZmfPrefabClassTest_t& test)
{
	if (node->IsKindOfMapClass("CMapGroup"))
	{
		const int32 count = node->GetChildCount();
		int32 belonging = 0;
		for (int32 i = 0; i < count; ++i)
		{
			CMapNode* child = node->GetChild(i);
			if (child && MatchesClassTest(child, test))
				++belonging;
		}
		// The halving rounds down: one of three children is enough, since 3 / 2 is 1. The first
		// condition keeps out groups with no match, which would otherwise pass when they have no
		// child or just one. Each row counts separately, so two meshes, two prop_static and two
		// light_omni give 2 of the needed 3 in every environment row, and that group ends up in
		// gameplay.
		return belonging > 0 && belonging >= count / 2;
	}
	for (const char* const* kind = test.m_pNodeKinds; *kind; ++kind)
	{
		if (node->IsKindOfMapClass(*kind))
			return true;
	}
	if (!node->IsKindOfMapClass("CMapEntity"))
		return false;
	const CMapGameDataNode* entity = dynamic_cast<const CMapGameDataNode*>(node);
	if (!entity)
		return false;
	for (const char* const* pattern = test.m_pEntityClasses; *pattern; ++pattern)
	{
		if (entity->ClassNameMatches(*pattern))
			return true;
	}
	return false;
}

// Keeps the set "infodecal overlays" (moved to the top of the tree when it was nested) and deletes every other set.
void KeepOnlyInfodecalSets(CMapRootElement* root)
{
	static const char* const kKept = "infodecal overlays";
	CSelectionSetManager* manager = root->GetSelectionSetManager();
	CMapSelectionSet* top = manager->GetRootSelectionSet();
	if (!top)
		return;
	// The sets are collected before any is moved, so the reparenting cannot disturb the walk.
	CUtlVector<CMapSelectionSet*> all;
	manager->CollectAllSets(&all);
	for (CMapSelectionSet* set : all)
	{
		// This must come before the deletion, or a nested kept set would go down with its parent.
		if (set != top && std::strcmp(set->GetName(), kKept) == 0 && set->GetParentSet() != top)
			ReparentSelectionSet(set, top);
	}
	// Whole subtrees go at once; a kept set loses the sets below it.
	for (int pass = 0; pass < 2; ++pass)
	{
		// The first pass gathers the other sets directly below the top, the second the children of
		// kept sets. They are destroyed only after the loop, which still indexes the child list.
		CUtlVector<CMapSelectionSet*> doomed;
		for (int i = 0; i < top->GetChildCount(); ++i)
		{
			CMapSelectionSet* child = top->GetChild(i);
			if (!child)
				continue;
			if (std::strcmp(child->GetName(), kKept) != 0)
			{
				if (pass == 0)
					doomed.AddToTail(child);
				continue;
			}
			if (pass == 1)
			{
				for (int j = 0; j < child->GetChildCount(); ++j)
					doomed.AddToTail(child->GetChild(j));
			}
		}
		for (CMapSelectionSet* set : doomed)
			manager->DestroySelectionSet(set);
	}
}

std::string WithSlashes(const char* path)
{
	std::string text(path ? path : "");
	for (char& c : text)
	{
		if (c == '\\')
			c = '/';
	}
	return text;
}
} // namespace

const char* GetPrefabCategorySuffix(ZmfPrefabCategory_t category)
{
	// The category is the index into the table, so the suffixes must stay in the order of the enum
	// values.
	return category >= 0 && category < ZMF_PREFAB_CATEGORY_COUNT ? kZmfPrefabSuffixes[category] : "";
}

ZmfPrefabCategory_t ClassifyPrefabNode(CMapNode* node)
{
	if (!node)
		return ZMF_PREFAB_GAMEPLAY;
	for (const ZmfPrefabClassTest_t& test : kZmfPrefabClassTests)
	{
		if (MatchesClassTest(node, test))
			return test.m_Category;
	}
	return ZMF_PREFAB_GAMEPLAY;
}

// "maps\foo.zmap" gives "maps/prefabs/foo/foo_gameplay.zmap". On failure the output is left empty.
bool MakeGameplayMapPath(const char* topMapPath, CUtlString* out)
{
	out->Set("");
	const std::string path = WithSlashes(topMapPath);
	const std::size_t slash = path.rfind('/');
	const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
	std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
	// Searched in the file name only, so a dot in a folder name cuts nothing.
	const std::size_t dot = name.rfind('.');
	if (dot != std::string::npos)
		name.erase(dot);
	if (name.empty())
		return false;
	out->Set((folder + "prefabs/" + name + "/" + name + "_gameplay.zmap").c_str());
	return true;
}

// "maps/prefabs/foo/foo_gameplay.zmap" with "_nav_prefab.zmap" gives
// "maps/prefabs/foo/foo_nav_prefab.zmap".
bool MakePrefabMapPath(const char* gameplayPath, const char* suffix, CUtlString* out)
{
	out->Set("");
	static const char kGameplay[] = "_gameplay.zmap";
	const std::string path = WithSlashes(gameplayPath);
	const std::size_t tail = sizeof(kGameplay) - 1;
	// The length test comes first: it keeps the pointer inside the text and refuses a path that is
	// nothing but the suffix.
	if (path.size() <= tail || Z_stricmp_fast(path.c_str() + path.size() - tail, kGameplay) != 0 || !suffix ||
		!*suffix)
		return false;
	out->Set((path.substr(0, path.size() - tail) + suffix).c_str());
	return true;
}

CMapPrefab* WritePrefabMap(CMapDoc* doc, const CUtlVector<CMapNode*>& nodes, const char* gameplayPath,
	const char* suffix)
{
	CUtlString path;
	if (!doc || !MakePrefabMapPath(gameplayPath, suffix, &path))
		return nullptr;
	CP4File depotFile(path.Get(), 1, -1);
	const int status = depotFile.GetStatus();
	if (status == 2)
		depotFile.OpenForEdit();
	// Decided from the status read before the write; the add itself waits until the save has been
	// tried.
	const bool addAfterWrite = status != 1 && status != 2;

	// The nodes leave this document for the prefab's map: the stored sets of this map let go of them first, or they
	// would keep pointers to destroyed nodes into the next save.
	if (CMapRootElement* root = doc->GetRootElement())
	{
		CSelectionSetManager* manager = root->GetSelectionSetManager();
		for (CMapNode* node : nodes)
		{
			manager->RemoveObjectFromAllSelectionSets(node, false);
			// A set can hold a node inside a group without holding the group, so the descendants
			// are removed one by one too.
			CMapNodeIterator it;
			for (CMapNode* inner = node->FirstDescendant(it); inner; inner = CMapNode::NextDescendant(it))
				manager->RemoveObjectFromAllSelectionSets(inner, false);
		}
	}
	// A category without nodes still gets a map and a prefab node, through CreateNewPrefab.
	CMapPrefab* prefab = nodes.Count() ? doc->CreatePrefabFromNodes(path.Get(), nodes, false) : nullptr;
	if (prefab)
		prefab->SetFixupEntityNames(false);
	else
		prefab = doc->CreateNewPrefab(path.Get(), nullptr);
	const bool saved =
		prefab && SaveMapDocumentFile(dynamic_cast<IMapFileReference*>(static_cast<CMapNode*>(prefab)), path.Get(), 0);
	if (addAfterWrite)
		depotFile.OpenForAdd();
	return saved ? prefab : nullptr;
}

bool SplitWorldIntoPrefabMaps(CZMFtoZMAP* /*converter*/, CMapDoc* doc, const char* gameplayPath)
{
	CMapWorld* world = doc ? doc->GetWorld() : nullptr;
	if (!world)
		return false;
	// The lists are complete before the first map is written, because writing takes nodes out of
	// the world whose children are indexed here.
	CUtlVector<CMapNode*> lists[ZMF_PREFAB_CATEGORY_COUNT];
	for (int32 i = 0; i < world->GetChildCount(); ++i)
	{
		CMapNode* child = world->GetChild(i);
		// A prefab's loaded map hangs below the world beside it; it belongs to the prefab and goes where it goes.
		if (child && !child->IsKindOfMapClass("CMapWorld"))
			lists[ClassifyPrefabNode(child)].AddToTail(child);
	}
	bool allWritten = true;
	for (int category = 0; category < ZMF_PREFAB_CATEGORY_COUNT; ++category)
		allWritten &= WritePrefabMap(doc, lists[category], gameplayPath, kZmfPrefabSuffixes[category]) != nullptr;
	return allWritten;
}

bool WriteGameplayAndPrefabMaps(CZMFtoZMAP* converter, const char* newTopMapPath)
{
	// Without a path there is nothing to split, which counts as success.
	if (!newTopMapPath)
		return true;
	CUtlString gameplayPath;
	if (!MakeGameplayMapPath(newTopMapPath, &gameplayPath))
		return false;
	// Undo is a setting of the shared data model, so the earlier state is kept and put back on
	// every path from here on.
	const bool undoWasOn = g_pDataModel->IsUndoEnabled();
	g_pDataModel->SetUndoEnabled(false);
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	bool written = false;
	if (doc->LoadMap(newTopMapPath))
	{
		doc->Activate(0);
		// Merging comes before the trimming and sorting, so both work on the tree it leaves.
		if (ShouldMergeInstances())
			doc->BakeInstances(1, 0);
		KeepOnlyInfodecalSets(doc->GetRootElement());
		// Every map of the split is written even when one fails, so the messages name each failure.
		const bool prefabsWritten = SplitWorldIntoPrefabMaps(converter, doc.get(), gameplayPath.Get());
		// The save stands left of the && so that the top map is written even when a prefab map
		// failed.
		written = SaveMapDocumentFile(doc.get(), newTopMapPath, 0) && prefabsWritten;
	}
	// The document is destroyed while undo is still off.
	doc.reset();
	g_pDataModel->SetUndoEnabled(undoWasOn);
	return written;
}
