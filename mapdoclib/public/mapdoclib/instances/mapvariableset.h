// Map variables: named, typed text values of a map that drive keys of its nodes, grouped optionally into choice
// groups whose active choice sets several variables at once. All of a map's variables live in one CMapVariableSet,
// held by the map root element under "mapVariables".
#pragma once

#include <datamodel/dmelement.h>
#include <gamedata/gamedatatypes.h>
#include <mapdoclib/document/mapfileelement.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>
#include <toolutils2/tooleventdispatcher.h>
#include <toolutils2/undoable.h>

class CMapNode;
class CMapRootElement;
class CResourceNameTyped;
class CMapVariableSet;
struct MapNodeAttributeChoice_t;

// The type of a variable (type id, sub-type ids, extra text).
using GameDataValueType = GameDataFullType;

// One named choice of a group: the element name is the choice's name; one value per listed variable of the group.
class CMapVariableChoice : public CDmElement
{
	DECLARE_MAP_FILE_ELEMENT(CMapVariableChoice)
public:
	void OnConstruction() override;

	int GetValueCount() const { return m_ChoiceValues.Count(); }
	// Null outside the list.
	const char* GetValue(int k) const;

	CUtlVector<CUtlSymbolLarge> m_ChoiceValues;
};

// A choice group: the element name is the group's name.
class CMapVariableChoiceGroup : public CDmElement
{
	DECLARE_MAP_FILE_ELEMENT(CMapVariableChoiceGroup)
public:
	void OnConstruction() override;

	int GetVariableCount() const { return m_ChoiceVariables.Count(); }
	// "" outside the list (a choice value beyond the listed variables sets the variable of no name).
	const char* GetVariableName(int k) const;
	int GetChoiceCount() const { return m_Choices.Count(); }
	// Null when the entry is not a choice.
	CMapVariableChoice* GetChoice(int c) const;
	// The first choice of that name (ignoring case), or null.
	CMapVariableChoice* FindChoice(const char* name) const;
	const char* GetActiveValue() const;
	void SetActiveValue(const char* choiceName);
	// Appends a variable name; new choices get no value for it.
	void AddVariable(const char* name);
	// Makes a choice of that name in the group's file and appends it; null when the element cannot be made.
	CMapVariableChoice* AddChoice(const char* name);

	CUtlVector<CUtlSymbolLarge> m_ChoiceVariables;
	CUtlVector<DmElementHandle_t> m_Choices;
	CUtlSymbolLarge m_ActiveValue;
};

// Answers the value a prefab gives a variable or a choice group by name; null means no override.
class IMapVariableOverrideLookup
{
public:
	virtual const char* LookupOverride(const char* name) const = 0;

protected:
	~IMapVariableOverrideLookup() = default;
};

// Receives the asset references that variable choices name.
class IMapVariableAssetSink
{
public:
	virtual void OnAssetReference(const CResourceNameTyped& name, int32 kind) = 0;

protected:
	~IMapVariableAssetSink() = default;
};

// The events of a variable set, posted through the document that holds the set's world.
struct EventMapVariableAdded_t
{
	DECLARE_TOOL_EVENT(EventMapVariableAdded_t)
	const char* m_pszName = nullptr;
};
struct EventMapVariablePostRemoved_t
{
	DECLARE_TOOL_EVENT(EventMapVariablePostRemoved_t)
	const char* m_pszName = nullptr;
};
struct EventMapAllVariablesChanged_t
{
	DECLARE_TOOL_EVENT(EventMapAllVariablesChanged_t)
	CMapVariableSet* m_pVariableSet = nullptr;
};

class CMapVariableSet : public CDmElement, public IUndoable
{
	DECLARE_MAP_FILE_ELEMENT(CMapVariableSet)
public:
	void OnConstruction() override;

	// Reading -------------------------------------------------------------------------------------------------------
	int GetVariableCount() const { return m_VariableNames.Count(); }
	// Null outside [0, count).
	const char* GetVariableName(int i) const;
	const char* GetVariableValue(int i) const;
	const char* GetVariableTypeParameters(int i) const;
	// -1 outside the range.
	int GetVariableType(int i) const;
	// An empty type record outside the range.
	const GameDataValueType& GetVariableTypeRecord(int i) const;
	int FindVariable(const char* name) const;
	const char* GetVariableValueByName(const char* name) const;
	int GetVariableTypeByName(const char* name) const;
	// A variable or a choice group has the name.
	bool IsNameInUse(const char* name) const;

	int GetChoiceGroupCount() const { return m_ChoiceGroups.Count(); }
	// Null when the entry is not a choice group.
	CMapVariableChoiceGroup* GetChoiceGroup(int g) const;
	int FindChoiceGroup(const char* name) const;
	// "" outside [0, group count).
	const char* GetChoiceGroupName(int g) const;
	const char* GetChoiceGroupActiveValue(int g) const;
	// 0 outside the range.
	int GetChoiceCount(int g) const;
	// Null for a choice index outside the group's choices ("" for a group index outside the range).
	const char* GetChoiceName(int g, int c) const;
	// Whether a group lists variable i; the first such group's index goes to groupOut.
	bool IsVariableInChoiceGroup(int i, int* groupOut) const;
	// For a "choices" variable, the choices of the first key bound to it: 0 with the list, 1 when no node uses the
	// variable, -1 otherwise (bad index, other type, users that bind no key).
	int GetVariableChoices(int i, CUtlVector<MapNodeAttributeChoice_t>* out) const;
	int GetVariableChoiceCount(int i) const;
	// The root element holding the set under "mapVariables", and that root's world.
	CMapRootElement* GetRootElement() const;
	CMapNode* GetWorld() const;

	// Changing ------------------------------------------------------------------------------------------------------
	// The index of the new variable, or -1 (empty name, forbidden character, name taken by a variable).
	int AddVariable(const char* name, const GameDataValueType& type, const char* typeParameters,
		const char* defaultValue);
	int FindOrAddVariable(const char* name, const GameDataValueType& type, const char* typeParameters,
		const char* defaultValue);
	void RemoveVariable(const char* name, bool disconnect);
	void RemoveVariableFromChoiceGroups(const char* name);
	void MakeUniqueName(const char* base, CUtlString* out) const;
	// After a load: the parallel arrays (values included) follow the names' count, and the types are parsed again.
	void RebuildTypeCache();
	// Sets a stored value; nothing is applied to the nodes.
	bool SetVariableValue(int i, const char* value);
	// Makes a choice group of that name in the set's file and appends it; null when the element cannot be made.
	CMapVariableChoiceGroup* AddChoiceGroup(const char* name);

	// Applying values -----------------------------------------------------------------------------------------------
	// Overwrites entries of a per-variable value list with the values of each group's active choice.
	void ApplyActiveChoicesToValues(CUtlVector<CUtlString>* values) const;
	void ApplyAllVariablesToNodes(CMapNode* world) const;
	void ApplyVariables(CMapNode* world, const IMapVariableOverrideLookup* lookup) const;
	void CollectAssetReferences(IMapVariableAssetSink* sink) const;

	// IUndoable -----------------------------------------------------------------------------------------------------
	IUndoable* CreateUndoCopy() override;
	void RestoreFromUndoCopy(IUndoable* copy) override;
	void DestroyUndoable(bool removedObject) override;
	void AddUndoRef() override {}
	void ReleaseUndoRef() override {}
	void SetHeldByHistory(bool) override {}
	void OnUndoRestored() override {}
	bool CanRecordUndo() override { return true; }
	IUndoable* GetUndoParent() override { return nullptr; }
	void AttachToUndoParent(IUndoable*) override {}
	int32 GetUndoIndex() override { return -1; }
	void MarkUndoableModified() override;

	CUtlVector<CUtlSymbolLarge> m_VariableNames;
	CUtlVector<CUtlSymbolLarge> m_VariableValues;
	CUtlVector<CUtlSymbolLarge> m_VariableTypeNames;
	CUtlVector<CUtlSymbolLarge> m_VariableTypeParameters;
	CUtlVector<DmElementHandle_t> m_ChoiceGroups;

private:
	template <typename T>
	void PostSetEvent(const T& payload) const;
	void AppendArrays(const char* name, const char* value, const char* typeText, const char* parameters);
	void RemoveArrayEntry(int i);

	// Parsed types, parallel to the names; memory only.
	CUtlVector<GameDataValueType> m_Types;
};

// Every node below the world (sub-worlds excluded) applies the value to the keys it binds to the name.
void ApplyVariableValueToNodes(CMapNode* world, const char* name, const char* value);
// Applies the values of one named choice of the group; false when the group has no such choice.
bool ApplyVariableChoice(CMapNode* world, const CMapVariableChoiceGroup* group, const char* choiceName);
// Binds a key of the node to the variable (the node core's connection) and gives the key the variable's current
// value when the node's map declares the variable. False when the node has no such key.
bool BindKeyToVariable(CMapNode* node, const char* key, const char* variableName);
// The number of nodes below the world that bind some key to the name, appended to out when given.
int CollectNodesUsingVariable(CMapNode* world, const char* name, CUtlVector<CMapNode*>* out);
// Whether a variable name is acceptable: not empty and free of the characters /\?%*:|"<>. ; the refusal text goes to
// message when given.
bool IsValidVariableName(const char* name, CUtlString* message);
// The variable set of a map root element (its "mapVariables"), or null.
CMapVariableSet* GetMapVariableSet(const CDmElement* rootElement);
