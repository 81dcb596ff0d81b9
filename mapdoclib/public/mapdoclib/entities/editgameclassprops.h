// The properties element of a game-data node: every entity key is one string attribute of it, the class name is its
// "classname" attribute, and an optional key-types element records keys whose values were typed in the file.
#pragma once

#include <datamodel/dmelement.h>
#include <mapdoclib/nodes/mapatom.h>

class CGameDataClass;
class CMapGameDataNode;

// The element attribute of the properties element that holds the key-types element (exact spelling).
inline constexpr const char kEntityKeyTypesAttributeName[] = "ELEM_NAME__ENT_ATTR_TYPES";

class CEditGameClassProps : public CDmElement
{
	DECLARE_MAP_ELEMENT_CLASS(CEditGameClassProps, CDmElement)

	// Adds "classname" as an external string attribute bound to the class name.
	void OnConstruction() override;
	// Destroys the key-types element it owns.
	void OnDestruction() override;
	// A "prop_static" whose first "model" key names the compiled model names the model asset itself.
	void Resolve() override;
	// A class name changed by the data model itself (undo, redo) binds the owning node again; a target name written
	// by any path is filed anew by the world that indexes the owning node.
	void OnAttributeChanged(CDmAttribute* attribute) override;

	const char* GetClassName() const;
	// Undoable store of the class name (no binding: the game-data node binds).
	void SetClassNameValue(const char* name);
	const CDmAttribute* GetClassNameAttribute() const { return m_pClassNameAttribute; }

	// The first attribute whose name matches case-insensitively, in list order (the newest first).
	CDmAttribute* FindKeyAttribute(const char* name) const;
	// The key-types element; null when the attribute names none, or names this element, a map node or another
	// properties element (a damaged file): those have keys or owners of their own and are no record of key types.
	CDmElement* GetKeyTypesElement() const;
	// Whether this element owns its key-types element: no attribute of another element refers to it. Only an owned
	// one is destroyed with this element or replaced by a copy's.
	bool OwnsKeyTypesElement() const;
	// The attribute type the key-types element records for the key; 5 (string) when none is recorded.
	int GetKeyType(const char* name) const;
	// Removes every attribute of the name (any case) from the key-types element, then from this element; external
	// attributes (such as "classname") stay.
	void RemoveKey(const char* name);
	// Removes the attributes of exactly this name from the key-types element, then from this element.
	void RemoveKeyExact(const char* name);
	// Keeps one of every set of keys whose names differ only in letter case: the spelling the class declares, else the
	// one met first. Each removal is logged on the "Dravik" channel.
	void RemoveDuplicateKeys(const CGameDataClass* gameDataClass);

private:
	// The game-data node whose properties this element is; null when none is.
	CMapGameDataNode* FindOwningNode() const;
	// After a key of the name left: a target-name key tells the world that indexes the owning node.
	void NoteTargetNameKeyRemoved(const char* name);

	CUtlSymbolLarge m_ClassName;
	CDmAttribute* m_pClassNameAttribute = nullptr;
};

// Removes every attribute of the element whose name matches case-insensitively (names gathered first).
void RemoveAttributesNamed(CDmElement* element, const char* name);
