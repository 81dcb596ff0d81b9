// CBakeResourceHelper: the entity helper of kind "bakeresource", which previews the resources a bake writes for its
// entity (the textures of a light-probe volume, say). For every instance path the entity is drawn through it keeps
// one preview object, made by a process-wide factory found by name; each draw tells the object the entity's keys,
// its selection, the preview switches and, for every resource key the entity leaves empty, the file the bake would
// write, and hands the scene object the preview object makes to the drawing. Preview objects and their factory are
// not part of this system: where no factory is registered the helper draws nothing.
#pragma once

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbol.h>

#include <unordered_map>

class CSceneObject;
class ISceneWorld;
class IToolSceneObjectContainer;
class KeyValues3;

// A preview object of a bake-resource helper.
class IBakeResourcePreviewObject
{
public:
	// 1 destroys the object.
	virtual void Release(int flag) = 0;
	virtual void SetAttributes(const KeyValues3& attributes) = 0;
	// The object to draw at the world matrix in the scene world, or null.
	virtual CSceneObject* CreateSceneObject(const matrix3x4_t& worldMatrix, ISceneWorld* sceneWorld) = 0;
	// Whether the scene object's container follows the entity.
	virtual bool FollowsNode() = 0;

protected:
	~IBakeResourcePreviewObject() = default;
};

// Registered under its name with RegisterGlobalObject.
class IBakeResourcePreviewFactory
{
public:
	// Null when it makes none.
	virtual IBakeResourcePreviewObject* Create(int flag) = 0;

protected:
	~IBakeResourcePreviewFactory() = default;
};

// One resource of the entity: the key that names it, and the extension and base name of the file a bake writes.
struct BakeResourceKey_t
{
	CUtlSymbol m_Key;
	CUtlSymbol m_Extension;
	CUtlSymbol m_BaseName;
};

// The file a bake writes for base name, map path (relative to the content folder, '/' separators), node-id path
// and extension: <content root>/<mod>/_bakeresourcecache/<rest of the map path>_baked/<base>_<ids>.<extension>
// when the map lies under a "CONTENTROOT" search path, else _bakeresourcecache/<map path>_baked/..., the map path's
// extension dropped; ids joined by "_" (none: <base>.<extension>), as many as fit in 255 characters. The map path's
// "." and ".." steps are resolved below the cache folder, so the file never lies outside it.
void BuildBakeResourcePath(const char* baseName, const char* mapPath, const CMapNodeIdPath& path,
	const char* extension, CUtlString* out);

class CBakeResourceHelper : public CBaseHelper
{
public:
	// Parameters: 0 entity keys, 1 file extensions, 2 file base names (each comma-separated), 3 factory name.
	CBakeResourceHelper(CMapNode* owner, const CUtlVector<CUtlString>& parameters);
	~CBakeResourceHelper() override;

	// The "bakeresource" create function, and its installation in the helper registry.
	static CBaseHelper* Create(const CGameDataHelper* declaration, CMapNode* owner);
	static void RegisterHelperKind();

	// CBaseHelper -------------------------------------------------------------------------------------------------
	// Before the entity is drawn for its instance paths: every entry unused.
	void UpdateRenderData(CToolRenderContext* context) override;
	// One draw for the context's render item (the entity alone when drawn directly), at the context's transform,
	// the preview's scene object handed to the context.
	void Render(CToolRenderContext* context) override;
	// After the last draw of the update: entries not drawn go.
	void PostRender(CToolRenderContext* context) override;
	void OnKeyValueChanged(const char* key, const char* value) override;
	void OnChildUpdated(CMapNode* child, int32 notifyType) override;
	bool ReplacesDefaultBox() const override { return false; }
	int32 GetTransformCapabilities() const override { return 3; }
	const char* GetToolAttrTypeName() const override { return "CBakeResourceHelper"; }

	// One draw for an instance path: finds or adds its entry, tells the preview object the attributes and, with a
	// scene world, asks it for a scene object at contextTransform x the entity's local matrix, wrapped in a
	// container for the caller (null when none). False when the path has no entry and none can be added.
	bool RenderInstance(const CMapNodeIdPath& path, const matrix3x4_t& contextTransform, ISceneWorld* sceneWorld,
		IToolSceneObjectContainer** outContainer);
	// The attribute table a preview object of the path is given (for a game-data owner; an empty table otherwise).
	void BuildAttributes(const CMapNodeIdPath& path, KeyValues3* out) const;
	// Removes the entries whose used flag is still clear.
	void RemoveUnusedEntries();

	const CUtlVector<BakeResourceKey_t>& GetResourceKeys() const { return m_ResourceKeys; }
	const char* GetFactoryName() const;
	int GetEntryCount() const { return m_PreviewObjects.Count(); }
	const CMapNodeIdPath& GetEntryPath(int i) const { return m_InstancePaths[i]; }
	IBakeResourcePreviewObject* GetEntryObject(int i) const { return m_PreviewObjects[i]; }
	bool IsEntryUsed(int i) const { return m_UsedFlags[i] != 0; }

private:
	int FindEntry(const CMapNodeIdPath& path) const;
	// -1 without a factory or object.
	int AddEntry(const CMapNodeIdPath& path);
	// The last entry takes the removed one's place.
	void RemoveEntry(int i);
	// Drops the index's record of entry i.
	void UnindexEntry(int i);

	CUtlVector<BakeResourceKey_t> m_ResourceKeys;
	CUtlSymbol m_FactoryName;
	CUtlVector<IBakeResourcePreviewObject*> m_PreviewObjects;
	CUtlVector<CMapNodeIdPath> m_InstancePaths;
	CUtlVector<uint8> m_UsedFlags;
	// Entry numbers by the hash of their instance path: an entity drawn through many instances finds each entry
	// without walking all the others on every draw.
	std::unordered_multimap<uint32, int> m_EntryIndex;
};
