// Records shared by every tool attribute: value and editor kinds, the table-instance handle, choices, ranges,
// command descriptions, edit-context queries and the notify root.
#pragma once

#include <plinth0/globalsymbol.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

class IBaseToolAttr;
class IToolAttr_Table;
class IToolAttrNotifyRoot;

enum ToolAttrValueKind_t : int32
{
	TOOLATTR_VALUE_BOOL = 0,
	TOOLATTR_VALUE_INT = 1,
	TOOLATTR_VALUE_UINT64 = 2,
	TOOLATTR_VALUE_FLOAT = 3,
	TOOLATTR_VALUE_VECTOR = 4,
	TOOLATTR_VALUE_VECTOR2 = 5,
	TOOLATTR_VALUE_VECTOR4 = 6,
	TOOLATTR_VALUE_ANGLES = 7,
	TOOLATTR_VALUE_COLOR = 8,
	TOOLATTR_VALUE_COLOR_ALPHA = 9,
	TOOLATTR_VALUE_STRING = 10,
	TOOLATTR_VALUE_FLAGS = 11,
	TOOLATTR_VALUE_ARRAY = 12,
	TOOLATTR_VALUE_STRUCT = 13,
	TOOLATTR_VALUE_MAP = 14,
	TOOLATTR_VALUE_KV3 = 15,
	TOOLATTR_VALUE_NONE = 16,
	TOOLATTR_VALUE_CUSTOM = 17,
};

// 0 leaves the editor to the value kind. Kinds not listed are free for other editors.
enum ToolAttrEditorKind_t : int32
{
	TOOLATTR_EDITOR_DEFAULT = 0,
	TOOLATTR_EDITOR_RANGE = 1,
	TOOLATTR_EDITOR_CHOICES = 2,
	TOOLATTR_EDITOR_SUGGESTIONS = 3,
	TOOLATTR_EDITOR_TEXT_BLOCK = 5,
	TOOLATTR_EDITOR_SOUND = 6,
	TOOLATTR_EDITOR_DATA_TABLE_ENTRY = 7,
	TOOLATTR_EDITOR_RESOURCE = 8,
	TOOLATTR_EDITOR_MODEL_BONE = 12,
	TOOLATTR_EDITOR_MODEL_ATTACHMENT = 14,
	TOOLATTR_EDITOR_MODEL_BODY_GROUP = 15,
	TOOLATTR_EDITOR_MODEL_BREAK_PIECE = 16,
	TOOLATTR_EDITOR_MATERIAL_GROUP = 17,
	TOOLATTR_EDITOR_MODEL_MORPH_CHANNEL = 18,
	TOOLATTR_EDITOR_MODEL_CLOTH_EFFECT = 27,
	TOOLATTR_EDITOR_MODEL_CLOTH_VERTEX_MAP = 28,
	TOOLATTR_EDITOR_PROP_DATA_NAME = 35,
	TOOLATTR_EDITOR_MODEL_PHYSICS_SHAPE = 36,
	TOOLATTR_EDITOR_PARTICLE_CONFIG = 41,
	TOOLATTR_EDITOR_MODEL_CLOTH_NODE = 46,
	TOOLATTR_EDITOR_MODEL_RUNTIME_CLOTH_NODE = 47,
};

// One object seen through one attribute table. Valid when both the object and the table are set.
struct HToolAttrTableInstance
{
	IToolAttrNotifyRoot* m_pNotifyRoot = nullptr;
	const char* m_pszTypeName = nullptr;
	uint32 m_nTypeToken = 0;
	void* m_pObject = nullptr;
	IToolAttr_Table* m_pTable = nullptr;

	bool IsValid() const { return m_pObject != nullptr && m_pTable != nullptr; }

	// Value-change scopes keyed by (object, attribute): only the outermost begin and end of a key notify, the
	// notify root before the attribute's own hook. A null attribute is a valid key.
	void BeginValueChange(IBaseToolAttr* attribute, uint32 flags) const;
	// As BeginValueChange, and registers a pending change id for the key (an existing registration keeps its id);
	// the fresh id is returned in *outId either way.
	void BeginValueChangeWithId(uint32* outId, IBaseToolAttr* attribute, uint32 flags) const;
	// Closing a key with no open change does nothing (asserts in debug builds).
	void EndValueChange(IBaseToolAttr* attribute, uint32 flags) const;
	// Slot of the key's pending id, or -1.
	int32 FindPendingChange(const IBaseToolAttr* attribute) const;
	// Forgets the key's pending id; the freed slot, or -1 when there was none.
	int32 ReleasePendingChangeId(const IBaseToolAttr* attribute) const;
};

// The class-name token an instance must carry for an owner of that class.
inline uint32 ToolAttrTypeToken(const char* className)
{
	return CUtlStringToken(className).GetHashCode();
}

// Told about the outermost value change of each (object, attribute).
class IToolAttrNotifyRoot
{
public:
	virtual void OnToolAttrValueChanging(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute) = 0;
	virtual void OnToolAttrValueChanged(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute) = 0;
	virtual void* GetNotifyRootObject() { return nullptr; }
	virtual const char* GetNotifyRootName() { return ""; }

protected:
	~IToolAttrNotifyRoot() = default;
};

// A leaf choice as a provider function fills it.
struct LeafPropertyChoice_t
{
	CUtlString m_sValue;
	CUtlString m_sLabel;
	CUtlString m_sDescription;
};

// A choice in text form.
struct ToolAttrGenericChoice_t
{
	CUtlString m_sValue;
	CUtlString m_sLabel;
	CUtlString m_sAuxText;
	CUtlString m_sDescription;
	int64 m_nNumericValue = 0;
	int32 m_nAux0 = 0;
	int32 m_nAux1 = 0;
};

// A typed choice or suggestion.
template <typename T>
struct ToolAttrChoice_t
{
	T m_Value{};
	CUtlString m_sLabel;
	CUtlString m_sAuxText;
	CUtlString m_sDescription;
	int64 m_nNumericValue = 0;
	int32 m_nAux0 = 0;
	int32 m_nAux1 = 0;
};

// The numbers of the range editor. The flag is never set by a table.
template <typename T>
struct ToolAttrRange_t
{
	T m_Min{};
	T m_Max{};
	bool m_bFlag = false;
	T m_Step{};
};

// A float interval edited as one value. The default is inverted (empty).
struct Range_t
{
	float32 m_flMin;
	float32 m_flMax;
	bool operator==(const Range_t& other) const = default;
};

// Static text pairs; neither text is owned.
struct ToolAttrEditContextPair_t
{
	const char* m_pszContext;
	const char* m_pszValue;
};

enum ToolAttrButtonZone_t : int32
{
	TOOLATTR_BUTTON_ZONE_NONE = 0,
	TOOLATTR_BUTTON_ZONE_LEFT = 1,
	TOOLATTR_BUTTON_ZONE_INLINE = 2,
	TOOLATTR_BUTTON_ZONE_RIGHT = 3,
};

enum ToolAttrCommandApplicableTo_t : int32
{
	TOOLATTR_APPLICABLE_ANY = 0,
	TOOLATTR_APPLICABLE_ARRAY_MEMBERS_VIA_PARENT = 1,
	TOOLATTR_APPLICABLE_ARRAY_PARENT_ONLY = 2,
	TOOLATTR_APPLICABLE_NOT_ARRAY_MEMBERS = 3,
};

// One command as an attribute hands it out.
struct ToolAttrCommandDescription_t
{
	CUtlString m_sCommandName;
	CUtlString m_sDescription;
	CUtlString m_sIcon;
	CUtlString m_sThirdText;
	uint8 m_nFlagA = 0;
	uint8 m_nFlagB = 0;
	uint64 m_nReserved = 0;
	int32 m_nButtonZone = 0;
	int32 m_nApplicableTo = 0;
	uint8 m_nFlagC = 0;
	CUtlSymbolLarge m_Target;
	CUtlSymbolLarge m_Command;
};

// An edit-context question put to an attribute; only the text form is ever answered.
class CToolEditContextQuery_Base
{
public:
	virtual ~CToolEditContextQuery_Base() = default;
};

class CToolEditContextQuery_String : public CToolEditContextQuery_Base
{
public:
	explicit CToolEditContextQuery_String(const char* requestedContext = "")
		: m_RequestedContext(_MakeGlobalSymbol(requestedContext ? requestedContext : "")),
		  m_sRequestedContext(requestedContext ? requestedContext : "")
	{
	}

	enum : int32
	{
		ANSWER_NONE = 0,
		ANSWER_KEY_NAME = 1,
		ANSWER_CODE = 2,
	};

	CGlobalSymbol m_RequestedContext;
	CUtlString m_sRequestedContext;
	int32 m_nAnswerKind = ANSWER_NONE;
	CUtlString m_sAnswerType;
	CUtlString m_sAnswerText;
	CUtlString m_sKeyText;
	CUtlStringToken m_KeyToken;
};
