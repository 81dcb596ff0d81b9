// CMapGameDataNode: the map node whose keys follow a class of the game data. Keys live as string attributes of the
// node's properties element ("entity_properties"); structured keys live in the node's nested KeyValues3 tree. The node
// binds to its class by name, applies the class defaults and rules, exposes keys as editable attributes, and keeps
// the keys that hold entity names, node ids, points and asset paths in step with the document.
#pragma once

#include <mapdoclib/entities/mapentityionode.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

class CBaseHelper;
class CDmAttribute;
class CDmElement;
class CEditGameClassProps;
class CEntityKeySet;
struct GameDataNodeKeyIndex_t;
class CGameDataClass;
class CGameDataVariable;
class KeyValues;
class KeyValues3;
class CMapGameDataNode;
struct matrix3x4_t;

// One entry of a choice list that the editor offers for a key.
struct KeyChoice
{
	CUtlString m_Value;
	CUtlString m_DisplayText;
	CUtlString m_Text3;
	CUtlString m_Text4;
	uint64 m_nValue64 = 0;
	int32 m_nValueA = 0;
	int32 m_nValueB = 0;
};

// Class-rule flag bits.
enum : int32
{
	GAMEDATANODE_RULE_PARENT_INVALID = 0x1,
};

// Line-drawing modes of the class metadata "draw_line_to_parent" and "draw_lines_to_children".
enum GameDataNodeLineMode_t : int32
{
	GAMEDATANODE_LINES_NEVER = 0,
	GAMEDATANODE_LINES_ALWAYS = 1,
	GAMEDATANODE_LINES_WHEN_SELECTED = 2,
};

// A KV3 member name kept by a record: the text with its member token (0 for an empty text).
struct GameDataNodeMemberName_t
{
	uint32 m_nToken = 0;
	CUtlString m_Name;

	void Set(const char* name);
	const char* Get() const { return m_Name.Get() ? m_Name.Get() : ""; }
	bool IsEmpty() const { return m_nToken == 0; }
};

// A class variable whose key names an asset that brings keys of its own: those keys live in the nested keys under the
// destination member.
class CMapGameDataNodeAssetKey
{
public:
	CMapGameDataNodeAssetKey(CMapGameDataNode* node, const CGameDataVariable* variable, const char* destination);

	// The game-data class describing the asset the key names; null when nothing resolves it.
	CGameDataClass* GetGameDataClass() const;
	bool IsMapCompileOpaque() const { return m_bMapCompileOpaque; }
	const CGameDataVariable* GetVariable() const { return m_pVariable; }
	const GameDataNodeMemberName_t& GetDestination() const { return m_Destination; }

	CMapGameDataNode* m_pNode;
	const CGameDataVariable* m_pVariable;
	GameDataNodeMemberName_t m_Destination;
	GameDataNodeMemberName_t m_IndirectKey;
	GameDataNodeMemberName_t m_IndirectSubkey;
	bool m_bMapCompileOpaque = false;
};

// One change the resource system reports: its kind (2: the resource's data changed) and the resource's name.
struct GameDataNodeResourceChange_t
{
	int32 m_nKind = 0;
	const char* m_pszResourceName = nullptr;
};

// Resolves an asset (a normalised resource name) to the game-data class that describes it. The tool framework answers
// this in the editor; without one set, no asset resolves.
class IAssetGameDataResolver
{
public:
	virtual CGameDataClass* FindClassForAsset(const char* resourceName) = 0;

protected:
	~IAssetGameDataResolver() = default;
};
void SetAssetGameDataResolver(IAssetGameDataResolver* resolver);
IAssetGameDataResolver* GetAssetGameDataResolver();
// Whether a document shows the asset keys that are opaque to the map compile (off unless set).
void SetDocumentAllowsOpaqueAssetKeys(const CMapDoc* doc, bool allows);
bool DocumentAllowsOpaqueAssetKeys(const CMapDoc* doc);

// The material groups of models, for the choices of materialgroup keys (the resource system answers in the editor).
class IModelMaterialGroupSource
{
public:
	virtual void GetMaterialGroups(const char* modelName, CUtlVector<CUtlString>* out) = 0;
	// The groups of the node's own model (its model helper's).
	virtual void GetMaterialGroupsOfNode(const CMapGameDataNode* node, CUtlVector<CUtlString>* out) = 0;

protected:
	~IModelMaterialGroupSource() = default;
};
void SetModelMaterialGroupSource(IModelMaterialGroupSource* source);

// The subclass names the tool service knows for an NPC class or subclass name ("" for all).
class INPCSubclassSource
{
public:
	virtual void AppendSubclassNames(const char* name, CUtlVector<CUtlString>* out) = 0;

protected:
	~INPCSubclassSource() = default;
};
void SetNPCSubclassSource(INPCSubclassSource* source);
INPCSubclassSource* GetNPCSubclassSource();

// What a node's asset walk offers each reference to; answering true means the visitor changed the text.
class IAssetReferenceVisitor
{
public:
	virtual bool VisitNamedReference(const char* kind, CUtlString* text) = 0;
	virtual bool VisitResource(int32 flags, CUtlString* resourceName) = 0;

protected:
	~IAssetReferenceVisitor() = default;
};

// One asset replacement: the text that replaces an asset and the resource type it applies to.
class IAssetRef
{
public:
	virtual const char* GetReplacementText(const char* a, const char* b) = 0;
	virtual uint64 GetResourceType() = 0;

protected:
	~IAssetRef() = default;
};

class CMapGameDataNode : public CMapEntityIONode
{
	DECLARE_MAP_CLASS(CMapGameDataNode, CMapEntityIONode)
	~CMapGameDataNode() override;

	const CMapClassInfo* GetMapClassInfo() const override;
	static const CMapClassInfo& GetClassInfo();
	// Makes a node of this type in the file and records the creating code's place.
	static CMapGameDataNode* CreateNode(DmFileHandle_t file, const char* name, const char* sourceFile, int32 sourceLine);
	bool IsKindOfMapClassByName(const char* className) const override;

	void OnConstruction() override;
	void OnDestruction() override;
	// A properties element given from outside (a copy of the node) replaces the one construction made: that one goes.
	void OnAttributeChanged(CDmAttribute* attribute) override;
	void CreateEntityPropertiesElement();
	void DestroyEntityPropertiesElement();

	CEditGameClassProps* GetProperties() const;
	// Asks for the memory holding the properties handle, so that a later GetProperties of a cold node waits less.
	void PrefetchPropertiesHandle() const { __builtin_prefetch(&m_hProperties); }
	// The class name as stored (not necessarily a known class); never null.
	const char* GetClassName() const;
	// The bound class; null when the class name names none.
	CGameDataClass* GetClass() const { return m_pClass; }

	// Reading keys -------------------------------------------------------------------------------------------------
	const char* GetKeyValue(const char* name, CDmAttribute** outAttr = nullptr) const;
	bool GetKeyValueBool(const char* name, bool defaultValue) const;
	int32 GetKeyValueInt(const char* name, int32 defaultValue) const;
	float GetKeyValueFloat(const char* name, float defaultValue) const;
	Vector* GetKeyValueVector(Vector* out, const char* name, const Vector& defaultValue) const;
	Vector2D* GetKeyValueVector2D(Vector2D* out, const char* name, const Vector2D& defaultValue) const;
	Color* GetKeyValueColor(Color* out, const char* name, const Color& defaultValue) const;
	Vector* GetKeyValueLinearColor(Vector* out, const char* name, const Vector& defaultValue) const;
	int32 GetFlagsValue(const char* name) const;
	int32 GetDefaultFlags(const char* name) const;
	int32 GetSpawnFlags() const { return GetFlagsValue("spawnflags"); }
	CDmAttribute* FindKeyAttribute(const char* name) const;

	// Iterating keys: every attribute of the properties element but its name and the key-types attribute.
	CDmAttribute* FirstKey() const;
	CDmAttribute* NextKey(CDmAttribute* key) const;
	static const char* GetKeyName(const CDmAttribute* key);
	static const char* GetKeyString(const CDmAttribute* key);
	static void GetKeyNameAndValue(const char** name, const char** value, const CDmAttribute* key);

	// Writing keys -------------------------------------------------------------------------------------------------
	void SetKeyValue(const char* name, const char* value);
	void SetKeyValueInt(const char* name, int value);
	void SetKeyValueFloat(const char* name, float value);
	void SetKeyValueVector(const char* name, const Vector& v);
	void SetKeyValueColor(const char* name, const Color& c);
	void SetFlagBits(const char* name, int bits, bool set);
	void RemoveKeyAttribute(CDmAttribute* key);
	// Announces the key becoming empty, then removes it in every spelling.
	void ClearKey(const char* name);
	bool AreKeyNotificationsSuppressed() const { return m_bKeyNotificationsSuppressed; }

	// Names -------------------------------------------------------------------------------------------------------
	bool ClassNameMatches(const char* pattern) const;
	bool ClassHierarchyMatches(const char* pattern) const;
	// Wildcard match of the target name; false for an unnamed entity.
	bool TargetNameMatches(const char* pattern) const;
	const char* GetTargetName() const override;
	void SetTargetName(const char* name, bool viaKey) override;

	// Operations derived classes extend ------------------------------------------------------------------------------
	virtual void ApplyKeyValueEffects(const char* key, const char* value);
	virtual void SetClassName(const char* name, bool fixupKeys);
	virtual void RefreshPulsePlugs();
	virtual bool EvaluateKeyCondition(const char* condition, const KeyValues3* parameters);
	virtual bool KeyConditionUsesKey(const char* condition, const char* key) const;

	// Class binding, copying and class rules ----------------------------------------------------------------------
	bool ChangeClass(const char* name, bool force);
	// Binds the class the properties element names after the name changed without SetClassName (an undo or redo
	// of a class change): the bound class, the asset-key records and the class rules follow; the keys are the data
	// model's, restored by the same undo.
	void RebindClassFromName();
	void CopyFrom(CMapNode* other, int32 flags) override;
	void CopyKeysFrom(const CMapGameDataNode* other, int32 flags);
	void RemapFlagsForClass(const char* key, const CGameDataClass* oldClass, const CGameDataClass* newClass);
	void ApplyClassDefaults();
	void GetVariableDefaultText(const CGameDataVariable* variable, CUtlString* out);
	void RefreshClassRules();
	void AddValidChildClass(const char* name);
	void AddValidChildMapClass(const char* mapClassName);
	bool AcceptsChild(const CMapNode* child) const override;
	bool CanAddChild(CMapNode* child) override;
	void SetParent(CMapNode* parent) override;
	const char* GetAutoApplyMaterial() const;
	bool IsLassoSelectable() const override;
	// Every helper recomputes its visibility.
	void UpdateHelperVisibility();
	// The node's own drawing, then the lines the class draws to its parent and children.
	void Render(CToolRenderContext* context) override;
	const char* GetAuxiliaryText() const { return m_pszAuxiliaryText ? m_pszAuxiliaryText : ""; }
	void SetAuxiliaryText(const char* text);
	const CGameDataClass* GetRequiredParentClass() const { return m_pRequiredParentClass; }
	int32 GetDrawLineToParentMode() const { return m_nDrawLineToParent; }
	int32 GetDrawLinesToChildrenMode() const { return m_nDrawLinesToChildren; }
	int32 GetClassRuleFlags() const { return m_nClassRuleFlags; }
	const CUtlVector<const char*>& GetValidChildMapClasses() const { return m_ValidChildMapClasses; }
	const CUtlVector<CGameDataClass*>& GetValidChildClasses() const { return m_ValidChildClasses; }
	const CUtlVector<int32>& GetValidChildClassTypes() const { return m_ValidChildClassTypes; }

	// Keys as editable attributes ---------------------------------------------------------------------------------
	bool HasAttribute(const char* name) override;
	void GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc) override;
	bool SetAttributeValueFromString(const char* name, const char* text) override;
	bool GetAttributeValueAsString(const char* name, CUtlString* out) override;
	bool GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out) override;
	bool GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out) override;
	bool GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out) override;
	bool IsAssetSpecificKey(const char* name) const override;
	// The choices the editor offers for a key (the full records behind GetAttributeChoices).
	bool GetKeyChoices(const char* name, CUtlVector<KeyChoice>* choices);
	void GetKeyTokens(const char* key, CUtlVector<CUtlString>* out) const;
	bool HasTag(const char* key, const char* tag) const;
	void RemoveTag(const char* key, const char* tag);
	virtual void GetMaterialGroupChoices(const char* modelKey, CUtlVector<KeyChoice>* out);
	// The sequences the node's sequence-list helper offers, else those of its model.
	virtual void GetSequenceChoices(CUtlVector<KeyChoice>* out);
	// The attachments every entity named by "parentname" has on its model.
	virtual void GetParentAttachmentChoices(CUtlVector<KeyChoice>* out);
	virtual void GetAnimGraphParameterChoices(const char* name, CUtlVector<KeyChoice>* out);
	virtual void GetAnimGraphChoices(CUtlVector<KeyChoice>* out);
	// The class's help context and "Element.<class>" for a bound node; the node's own answer otherwise.
	void GetEmbeddedPropertyKeys(const HToolAttrTableInstance& instance, CUtlString* helpContext,
		CUtlString* helpId) override;
	void GetNPCSubclassChoices(CUtlVector<KeyChoice>* out);

	// Nested KV3 keys and asset keys -------------------------------------------------------------------------------
	// The root of the nested keys (a null value until something is stored).
	KeyValues3* GetNestedKeys() const { return m_pNestedKeys; }
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;
	bool WriteKeyValues(KeyValues* block) override;
	// Fills an entity key set the entity system declared: "origin" and "angles" from the placement, and every key of
	// the node whose name the set already holds; other members and undeclared keys are left alone.
	void WriteToEntityKeyValues(CEntityKeySet* keys) const;
	const CUtlVector<CMapGameDataNodeAssetKey*>& GetAssetKeys() const { return m_AssetKeys; }
	void ClearAssetKeys();
	const CGameDataVariable* FindAssetKeyVariable(const char* name) const;
	// Whether map-compile opaque asset keys are hidden (outside a document that allows them).
	bool AreOpaqueAssetKeysHidden() const;
	// The asset-key record i takes part in plug and attribute queries.
	bool IsAssetKeyVisible(int i) const;
	// The tool attributes of the nested keys: each visible record's destination described by the asset's class, then
	// every other member of the nested keys.
	void GetNestedKeyAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out);
	IBaseToolAttr* FindNestedKeyAttribute(const char* name);

	// Entity names, node ids and asset references in keys -----------------------------------------------------------
	void FixupEntityNames(const char* prefix, void* instanceNames) override;
	void RenameEntityReferences(const char* oldName, const char* newName) override;
	// The node's own reaction to a key change (old and new text); the node base's two-text form stays callable.
	using CMapNode::OnKeyValueChanged;
	virtual void OnKeyValueChanged(const char* key, const char* oldValue, const char* newValue);
	static void RenameConnectionTargets(CMapEntityIONode* node, const char* oldName, const char* newName);
	void RemapNodeReferences(int32 mode, const MapNodeIdMap_t* nodeIdMap,
		const MapNodeReferenceIdMap_t* referenceMap) override;
	void TransformKeys(const matrix3x4_t& m);
	using CMapNode::ReplaceAssetReference;
	// The document's asset walk (saving the map's asset list, registering resources): what the visitor walk below
	// offers goes into the walk's table unchanged.
	void CollectAssetReferences(MapAssetReferenceList_t* references) override;
	void CollectAssetReferences(IAssetReferenceVisitor* visitor);
	bool ReplaceAssetReference(IAssetRef* reference, const char* a, const char* b);
	bool GetEntityLumpName(CUtlString* out) override;

	// point_pulse relays and change listeners ---------------------------------------------------------------------
	bool IsPrefabRelayPointPulse() const;
	void RefreshPointPulsePlugsInternal();
	// Rebuilds the procedural connections (a point_pulse relay's, empty otherwise); the argument is not used.
	void BuildPlugList(CUtlVector<CClassInputOutputBase*>* classPlugs = nullptr) override;
	// Procedural connections as plugs: kind 1 the outgoing records, kind 2 the incoming ones, counted over the plug
	// providers in order.
	void GetPlugs(CUtlVector<CMapIORef>* out, int32 kind) override;
	const GameDataIORecord* GetPlugByIndex(MapIOHandle_t handle) override;
	void FindPlug(MapIOHandle_t* out, int32 serial, int32 kind) override;
	void GetOutputs(CUtlVector<CMapIORef>* out, const char* name) override;
	void GetInputs(CUtlVector<CMapIORef>* out, const char* name) override;
	int32 HashPlugOwner(const GameDataIORecord* record) const override;
	void CollectInputNames(CUtlVector<CClassInputOutputBase*>* out) override;
	CClassInputOutputBase* FindInputByName(const char* name) override;
	void CollectOutputNames(CUtlVector<CClassInputOutputBase*>* out) override;
	CClassInputOutputBase* FindOutputByName(const char* name) override;
	// The class of the procedural connections; null until a relay needed one.
	const CGameDataClass* GetProceduralConnectionsClass() const { return m_pProceduralConnectionsClass; }
	// The classes whose input and output records the node offers, in enumeration order.
	void CollectPlugProviders(CUtlVector<const CGameDataClass*>* out, bool includeProcedural) const;
	void OnResourcesChanged(const GameDataNodeResourceChange_t* changes, int count);
	void OnZDataLookupChanged();
	bool IsRegisteredResourceListener() const;

private:
	friend class CMapGameDataNodeAssetKey;
	void StoreKeyText(const char* name, const char* text);
	void RemoveAssetKeyNamedMembers();
	KeyValues3* FindOrCreateNestedMember(const char* name);
	void DestroyProceduralConnectionsClass();
	void RegisterResourceListener();
	void UnregisterResourceListener();
	void RebuildRelayConnections();

	DmElementHandle_t m_hProperties = DMELEMENT_HANDLE_INVALID;
	// The properties element construction made, until it is replaced or destroyed.
	DmElementHandle_t m_hConstructedProperties = DMELEMENT_HANDLE_INVALID;
	CDmAttribute* m_pPropertiesAttribute = nullptr;
	// Key name to attribute, made on the first look-up and rebuilt when the properties element's attribute list
	// changed; m_nKeyIndexLock (in padding after m_bKeyNotificationsSuppressed) guards it.
	mutable GameDataNodeKeyIndex_t* m_pKeyIndex = nullptr;
	CGameDataClass* m_pClass = nullptr;
	char* m_pszAuxiliaryText = nullptr;
	bool m_bKeyNotificationsSuppressed = false;
	mutable uint8 m_nKeyIndexLock = 0;
	CUtlVector<CMapGameDataNodeAssetKey*> m_AssetKeys;
	KeyValues3* m_pNestedKeys = nullptr;
	CGameDataClass* m_pProceduralConnectionsClass = nullptr;
	CUtlVector<const char*> m_ValidChildMapClasses;
	CUtlVector<CGameDataClass*> m_ValidChildClasses;
	CUtlVector<int32> m_ValidChildClassTypes;
	CGameDataClass* m_pRequiredParentClass = nullptr;
	int32 m_nDrawLineToParent = GAMEDATANODE_LINES_NEVER;
	int32 m_nDrawLinesToChildren = GAMEDATANODE_LINES_NEVER;
	int32 m_nClassRuleFlags = 0;
};

// A map variable's value reaches every key of the node bound to it: each key whose text changes (ignoring case) is
// announced as a key change.
void ApplyNodeVariableValue(CMapNode* node, const char* variable, const char* value);

// Sets the whole-mesh override material of an editable mesh node (an empty text clears it). The mesh nodes install
// it; until then a class change leaves its mesh children as they are.
using EditableMeshMaterialFn_t = void (*)(CMapNode* editableMesh, const char* material);
void SetEditableMeshMaterialFunction(EditableMeshMaterialFn_t setMaterial);

// The OR of the "spawnflags" choices of the class whose captions equal the strings of a KV3 array (case-blind).
int32 SpawnflagsFromChoiceNames(const CGameDataClass* gameDataClass, const KeyValues3* names);
class IKV3FGDTargetResolver;
// The process-wide resolver of nested keys of that name that no asset key describes (one per name, case-blind).
IKV3FGDTargetResolver* GetUnknownNestedKeyResolver(const char* name);
// Whether a tag equal to tag (case-blind) is among the comma- or blank-separated tags of text.
bool StringHasTag(const char* tag, const char* text);
// Variable types whose keys hold another entity's name: target_source and the five target kinds.
bool IsEntityNameVariableType(int type);
// Sets the table's "dravikUniqueId" to the node's id path written with ':' between the ids.
void SetDravikUniqueIdMember(KeyValues3* table, const CMapNode* node);
