// What a game-data attribute says about itself: kinds, editors and every metadata-driven answer, and the default,
// override and removal operations.
#include <mapdoclib/entities/kv3fgdtoolattr.h>

#include <mapdoclib/entities/bindablecommandbuttons.h>

#include "kv3fgdmetadata.h"

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/kv3gamedatatransfer.h>
#include <gamedata/toolattrhost.h>

#include "kv3fgdeditcontext.h"

#include <algorithm>

namespace
{
struct TypeKind_t
{
	int32 m_nType;
	int32 m_nKind;
};

// Value kinds by the game-data type at the attribute's depth; any other type is edited as text.
constexpr TypeKind_t kValueKindByType[] = {
	{GDVT_ANGLE, TOOLATTR_VALUE_ANGLES},
	{GDVT_INTEGER, TOOLATTR_VALUE_INT},
	{GDVT_INTCHOICES, TOOLATTR_VALUE_INT},
	{GDVT_COLOR255, TOOLATTR_VALUE_COLOR},
	{GDVT_COLOR255ALPHA, TOOLATTR_VALUE_COLOR_ALPHA},
	{GDVT_VECTOR, TOOLATTR_VALUE_VECTOR},
	{GDVT_WORLD_POINT, TOOLATTR_VALUE_VECTOR},
	{GDVT_LOCAL_POINT, TOOLATTR_VALUE_VECTOR},
	{GDVT_FLOAT, TOOLATTR_VALUE_FLOAT},
	{GDVT_BOOLEAN, TOOLATTR_VALUE_BOOL},
	{GDVT_CURVE, TOOLATTR_VALUE_KV3},
	{GDVT_KV3, TOOLATTR_VALUE_KV3},
	{GDVT_ARRAY, TOOLATTR_VALUE_ARRAY},
	{GDVT_STRUCT, TOOLATTR_VALUE_STRUCT},
	{GDVT_FLAGCHOICES, TOOLATTR_VALUE_FLAGS},
	{GDVT_STRINGMAP, TOOLATTR_VALUE_MAP},
	{GDVT_INTMAP, TOOLATTR_VALUE_MAP},
	{GDVT_VECTOR2D, TOOLATTR_VALUE_VECTOR2},
	{GDVT_VECTOR4D, TOOLATTR_VALUE_VECTOR4},
};

// Editor kinds by the innermost type, after the range and callback rules.
constexpr TypeKind_t kEditorKindByType[] = {
	{GDVT_CHOICES, 2},
	{GDVT_INTCHOICES, 2},
	{GDVT_POLYMORPHIC_CLASS, 2},
	{GDVT_SOUND, 6},
	{GDVT_RESOURCE, 8},
	{GDVT_RESOURCE_NAME, 8},
	{GDVT_MATERIALGROUP, 17},
	{GDVT_ZDATA_CHOICE, 7},
	{GDVT_MODEL_BONE, 12},
	{GDVT_MODEL_ATTACHMENT, 14},
	{GDVT_PROPDATANAME, 35},
	{GDVT_MODEL_BODYGROUP, 15},
	{GDVT_MODEL_BREAKPIECE, 16},
	{GDVT_MODEL_MORPHCHANNEL, 18},
	{GDVT_MODEL_CLOTH_EFFECT, 27},
	{GDVT_MODEL_CLOTH_VERTEX_MAP, 28},
	{GDVT_MODEL_CLOTH_NODE, 46},
	{GDVT_MODEL_RUNTIME_CLOTH_NODE, 47},
	{GDVT_MODEL_PHYSICS_SHAPE, 36},
	{GDVT_PARTICLE_CFG, 41},
	{GDVT_SUGGESTIONS, 3},
};

struct TypeWidget_t
{
	int32 m_nType;
	const char* m_pWidget;
};

// Editor widgets fixed by the type at the attribute's depth; other types take the metadata "editor".
constexpr TypeWidget_t kWidgetByType[] = {
	{GDVT_TARGET_DESTINATION, "DravikEntityPicker()"},
	{GDVT_TARGET_NAME_OR_CLASS, "DravikEntityPicker()"},
	{GDVT_TARGET_SOURCE, "DravikEntityPicker()"},
	{GDVT_MATERIALGROUP, "ModelMaterialGroupName()"},
	{GDVT_SURFACE_PROPERTIES, "SurfacePropPicker()"},
	{GDVT_LUMIRA_IMAGE, "LumiraImage()"},
	{GDVT_LUMIRA_LAYOUT, "LumiraLayout()"},
	{GDVT_LUMIRA_STYLE, "LumiraStyle()"},
	{GDVT_LUMIRA_VIDEO, "LumiraVideo()"},
	{GDVT_ANIMGRAPH, "AnimgraphPicker()"},
};

// Linear search in which the first matching row wins. Null means the type has no row, and the
// caller then applies its own fallback.
template <class Row, size_t N>
const Row* FindRow(const Row (&rows)[N], int32 type)
{
	for (const Row& row : rows)
		if (row.m_nType == type)
			return &row;
	return nullptr;
}

const KeyValues3& EmptyKV3()
{
	// Being static, the object outlives every call, so Metadata() can return a reference to it and
	// lookups on attributes without a variable need no null test.
	static const KeyValues3 s_Empty;
	return s_Empty;
}

int ClampByte(int64 value)
{
	// The clamp runs in 64 bits before the narrowing: 4294967296 becomes 255, where a plain cast
	// to int would give 0.
	return int(std::clamp<int64>(value, 0, 255));
}

// A bool callback of the host named by a metadata text; an unknown name answers false.
bool RunStateCallback(const char* name, const HToolAttrTableInstance& instance, const IBaseToolAttr* attribute)
{
	const ToolAttrStateFn_t& function = FindStateFunction(name);
	return function ? function(instance, attribute) : false;
}
} // namespace

const KeyValues3& CKV3FGDToolAttr::Metadata() const
{
	return m_pVariable ? m_pVariable->GetMetadata() : EmptyKV3();
}

CGameDataClass* CKV3FGDToolAttr::GetStructClass() const
{
	// Only struct variables name a class. The name is the data text of the full type and is looked
	// up in the owner's game data, so null also covers a missing owner or an unknown class.
	if (!m_pVariable || m_pVariable->GetType() != GDVT_STRUCT)
		return nullptr;
	const GameData* gameData = OwnerGameData();
	return gameData ? gameData->FindClass(m_pVariable->GetFullType().m_Data.Get()) : nullptr;
}

const char* CKV3FGDToolAttr::GetName() const
{
	return m_Name.Get();
}

const char* CKV3FGDToolAttr::GetOwnerClassName() const
{
	return "";
}

const char* CKV3FGDToolAttr::GetHelpContextName() const
{
	return "";
}

const char* CKV3FGDToolAttr::GetHelpId() const
{
	return "";
}

// With a variable, the declared type at this attribute's depth decides, whatever is stored.
// Without one, the KV3 type recorded for the member decides, so a table is shown as a struct and
// an unlisted type as text.
ToolAttrValueKind_t CKV3FGDToolAttr::GetValueKind() const
{
	if (m_pVariable)
	{
		const TypeKind_t* row = FindRow(kValueKindByType, GetTypeAtDepth());
		return row ? ToolAttrValueKind_t(row->m_nKind) : TOOLATTR_VALUE_STRING;
	}
	switch (m_nBasicType)
	{
	case KV3_TYPE_BOOL:
		return TOOLATTR_VALUE_BOOL;
	case KV3_TYPE_INT:
		return TOOLATTR_VALUE_INT;
	case KV3_TYPE_UINT:
		return TOOLATTR_VALUE_UINT64;
	case KV3_TYPE_DOUBLE:
		return TOOLATTR_VALUE_FLOAT;
	case KV3_TYPE_ARRAY:
		return TOOLATTR_VALUE_ARRAY;
	case KV3_TYPE_TABLE:
		return TOOLATTR_VALUE_STRUCT;
	default:
		return TOOLATTR_VALUE_STRING;
	}
}

// The order of the tests is the priority: an integer-choices variable with both a minimum and a
// maximum gets kind 1, not the 2 its table row would give. Metadata names come next and the type
// table last, with 0 when nothing matches.
ToolAttrEditorKind_t CKV3FGDToolAttr::GetEditorKind() const
{
	if (!m_pVariable)
		return ToolAttrEditorKind_t(0);
	if (m_pVariable->HasMinAndMax())
		return ToolAttrEditorKind_t(1);
	const KeyValues3& metadata = m_pVariable->GetMetadata();
	if (kv3fgd::GetText(metadata, "choice_name"))
		return ToolAttrEditorKind_t(2);
	if (kv3fgd::GetText(metadata, "suggestion_name"))
		return ToolAttrEditorKind_t(3);
	const TypeKind_t* row = FindRow(kEditorKindByType, m_pVariable->GetType());
	return ToolAttrEditorKind_t(row ? row->m_nKind : 0);
}

// For the listed types the parameter is the data text of the full type; a curve gets a fixed
// editor name instead. Null means there is no parameter.
const char* CKV3FGDToolAttr::GetEditorParam() const
{
	if (!m_pVariable)
		return nullptr;
	switch (m_pVariable->GetType())
	{
	case GDVT_RESOURCE:
	case GDVT_RESOURCE_NAME:
	case GDVT_ZDATA_CHOICE:
	case GDVT_SUBCLASS_CHOICE:
	case GDVT_KV3:
		return m_pVariable->GetFullType().m_Data.Get();
	case GDVT_CURVE:
		return "CurveEditor";
	default:
		return nullptr;
	}
}

const KeyValues3* CKV3FGDToolAttr::GetMetadata() const
{
	return &Metadata();
}

IToolAttr_Value* CKV3FGDToolAttr::AsValue()
{
	// Maps and KV3 blobs still count as plain values here; just arrays and structs are excluded,
	// since they are reached through AsArray and GetSubTableInstance.
	const ToolAttrValueKind_t kind = GetValueKind();
	return kind == TOOLATTR_VALUE_ARRAY || kind == TOOLATTR_VALUE_STRUCT ? nullptr : this;
}

IToolAttr_Array* CKV3FGDToolAttr::AsArray()
{
	return GetValueKind() == TOOLATTR_VALUE_ARRAY ? this : nullptr;
}

HToolAttrTableInstance CKV3FGDToolAttr::GetSubTableInstance(const HToolAttrTableInstance& instance)
{
	if (GetValueKind() != TOOLATTR_VALUE_STRUCT)
		return HToolAttrTableInstance();
	// The copy keeps everything that identifies the edited object and swaps only the table, so
	// later lookups start from this struct. A default-constructed instance is the answer for
	// anything that is no struct.
	HToolAttrTableInstance sub = instance;
	sub.m_pTable = this;
	return sub;
}

IToolAttr_KV3* CKV3FGDToolAttr::AsKV3()
{
	return this;
}

IToolAttr_Map* CKV3FGDToolAttr::AsMap()
{
	return GetValueKind() == TOOLATTR_VALUE_MAP ? this : nullptr;
}

bool CKV3FGDToolAttr::IsWritable(const HToolAttrTableInstance& instance)
{
	if (!m_pVariable)
		return true;
	// A callback replaces the "readonly" flag entirely. Because an unknown name answers false, a
	// misspelled callback makes the attribute read-only.
	if (const char* callback = kv3fgd::GetText(Metadata(), "writable_func"))
		return RunStateCallback(callback, instance, this);
	return !kv3fgd::GetBool(Metadata(), "readonly");
}

bool CKV3FGDToolAttr::IsHiddenByDefault(const HToolAttrTableInstance&)
{
	return m_pVariable && m_pVariable->IsHidden();
}

bool CKV3FGDToolAttr::IsSuppressed(const HToolAttrTableInstance& instance)
{
	if (!m_pVariable)
		return false;
	// The callback again takes precedence over the flag, but here the false from an unknown name
	// leaves the attribute visible.
	if (const char* callback = kv3fgd::GetText(Metadata(), "invisible_func"))
		return RunStateCallback(callback, instance, this);
	return kv3fgd::GetBool(Metadata(), "suppressed_field");
}

void CKV3FGDToolAttr::GetDisplayName(const HToolAttrTableInstance&, CUtlString* out)
{
	if (!m_pVariable)
		return;
	// Values of one map share the variable and so its long name; the key is what tells them apart.
	if (m_pParentMap)
		out->Set(m_Name.Get());
	else
		out->Set(m_pVariable->GetLongName());
}

int32 CKV3FGDToolAttr::GetAutoExpand() const
{
	if (kv3fgd::GetBool(Metadata(), "autoexpand_self"))
		return 1;
	// The attribute's own flag has been tried by now. A struct can also inherit the setting from
	// its class metadata, which affects each attribute of that struct type.
	if (m_pVariable && GetTypeAtDepth() == GDVT_STRUCT)
		if (const CGameDataClass* structClass = GetStructClass())
			return kv3fgd::GetBool(structClass->GetMetaData(), "autoexpand_self_class") ? 1 : 0;
	return 0;
}

const char* CKV3FGDToolAttr::GetGroupName() const
{
	return kv3fgd::GetTextOrEmpty(Metadata(), "group");
}

bool CKV3FGDToolAttr::GetHelpInfo(CUtlString* context, CUtlString* id) const
{
	// Array elements and map values have no help entry of their own, and neither has an attribute
	// without an owner class or variable. On false, both output strings are left untouched.
	if (!m_pOwnerClass || !m_pVariable || kv3fgd::GetBool(Metadata(), "no_help_info") || m_pParentArray ||
		m_pParentMap)
		return false;
	const char* contextText = kv3fgd::GetText(Metadata(), "override_help_context_name");
	context->Set(contextText ? contextText : m_pOwnerClass->GetHelpContextName());
	if (const char* idText = kv3fgd::GetText(Metadata(), "override_help_id"))
		id->Set(idText);
	else
	{
		// The id names the class that FindDeclaringClass returns for the variable, falling back to
		// the owner class, in the form "Attribute.Class.variable". Variables resolved to one
		// declaring class therefore share one help id.
		const CGameDataClass* declaring = m_pOwnerClass->FindDeclaringClass(m_pVariable->GetName());
		id->Format("Attribute.%s.%s", (declaring ? declaring : m_pOwnerClass)->GetName(), m_pVariable->GetName());
	}
	return true;
}

void CKV3FGDToolAttr::GetDescription(const HToolAttrTableInstance&, CUtlString* out)
{
	if (!m_pVariable)
		return;
	// The metadata text replaces the variable's description, it is not added to it. Without a
	// variable the output stays as the caller passed it.
	const char* text = kv3fgd::GetText(Metadata(), "override_description");
	out->Set(text ? text : m_pVariable->GetDescription());
}

int32 CKV3FGDToolAttr::GetSortPriority() const
{
	const KeyValues3* priority = kv3fgd::FindMember(Metadata(), "sort_priority");
	// A missing entry and a value that cannot be cast both give 0, so negative priorities are
	// distinct from unset ones.
	return priority ? int(priority->CastToInt64(nullptr, 0, nullptr)) : 0;
}

bool CKV3FGDToolAttr::IsRequired() const
{
	// An attribute without a variable counts as required, whereas IsImportant answers false for
	// it.
	return !m_pVariable || kv3fgd::GetBool(Metadata(), "required");
}

bool CKV3FGDToolAttr::IsImportant() const
{
	return m_pVariable && m_pVariable->IsImportant();
}

// This only answers for attributes without a variable. When it returns false, the output has not
// been written.
bool CKV3FGDToolAttr::QueryUndescribedValue(const HToolAttrTableInstance&, bool* out)
{
	if (m_pVariable)
		return false;
	*out = true;
	return true;
}

bool CKV3FGDToolAttr::RemoveOverride(const HToolAttrTableInstance& instance)
{
	// An element is no member of anything: there is nothing of its own to remove (taken as a member of its name,
	// the whole array would go).
	if (m_pParentArray)
		return false;
	// The result tells whether a member was really there to remove. Both paths below send their
	// change notification even when nothing was removed.
	bool removed = false;
	if (CKV3FGDToolAttr* parent = Parent())
	{
		// A nested attribute is a member of its parent's value, so the parent is opened for
		// writing and the parent, not this attribute, reports the change.
		KeyValues3* table = parent->GetValueForModify(instance, 0);
		if (table && table->IsTable())
			removed = table->RemoveMemberByName(MemberName());
		parent->NotifyValueChanged(instance, 0);
		return removed;
	}
	// At the top level there is no parent to go through, so the edit is bracketed here. The
	// handler is told after the removal but before the change ends, which keeps its own reaction
	// inside the same change.
	instance.BeginValueChange(this, 0);
	KeyValues3* table = m_pResolver ? m_pResolver->GetRootTableForModify(instance, this) : nullptr;
	if (table && table->IsTable())
		removed = table->RemoveMemberByName(MemberName());
	if (IKV3FGDValueHandler* handler = GetValueHandler(instance))
		handler->OnValueChanged(instance, this);
	instance.EndValueChange(this, 0);
	return removed;
}

// Answers 0 for no override, 1 for a value found by query 0 that is declared, 2 for a value found
// only by query 1 or declared without being found, and 3 for a value inside an element of an array
// that is itself in state 2 or 3. Structs always give 0, as their members answer for themselves.
int32 CKV3FGDToolAttr::GetOverrideState(const HToolAttrTableInstance& instance)
{
	if (GetValueKind() == TOOLATTR_VALUE_STRUCT)
		return 0;
	if (m_pParentArray)
		return m_pParentArray->GetOverrideState(instance);
	// Walks up to the nearest enclosing array element. A field of a struct in an array whose state
	// is 2 gives 3; if the array's state is 1, the field gives 0. A direct element never gets
	// here, since it has already returned its array's state unchanged.
	for (CKV3FGDToolAttr* parent = Parent(); parent; parent = parent->Parent())
	{
		if (parent->m_pParentArray)
		{
			const int state = parent->m_pParentArray->GetOverrideState(instance);
			return state == 2 || state == 3 ? 3 : 0;
		}
	}

	// The order matters: query 0 is tried first, and the wider query 1 runs only when that finds
	// nothing. The declared count from the first query is kept for the final answer.
	KV3FGDClassInfo_t own;
	own.m_nQuery = 0;
	if (FindValue(instance, &own))
		return own.m_nDeclared == 1 ? 1 : 0;
	KV3FGDClassInfo_t layered;
	layered.m_nQuery = 1;
	if (FindValue(instance, &layered))
		return 2;
	return own.m_nDeclared == 1 ? 2 : 0;
}

void CKV3FGDToolAttr::SetOverride(const HToolAttrTableInstance& instance, bool override, uint32 flags)
{
	(void)flags;
	if (!override)
	{
		RemoveOverride(instance);
		return;
	}
	const KeyValues3* current = FindValue(instance);
	// The copy is taken before the write: making the target may move or replace the value found.
	KeyValues3 source(current ? *current : m_DefaultValue);
	// If the writable target is the very value that was found, it already holds the right content
	// and the copy is skipped. With no current value, the default is written, so the override
	// exists either way.
	if (KeyValues3* target = GetValueForModify(instance, 0))
		if (target != current)
			target->CopyFrom(source);
	NotifyValueChanged(instance, 0);
}

bool CKV3FGDToolAttr::IsDefaultValue(const HToolAttrTableInstance& instance, bool* supported)
{
	// A handler may decide alone, including whether the question is supported. If it returns
	// false, the general rule below applies and always reports support.
	if (IKV3FGDValueHandler* handler = GetValueHandler(instance))
	{
		bool result = false;
		if (handler->IsValueDefault(instance, &result, supported))
			return result;
	}
	*supported = true;
	if (!m_pVariable)
		return false;
	const KeyValues3* value = FindValue(instance);
	// A missing value counts as default, as does one equal to the stored default. Only then is the
	// value compared with the game-data default at this attribute's depth.
	if (!value || value->IsEqual(m_DefaultValue))
		return true;
	return IsValueAtGameDataDefault(OwnerGameData(), *value, *m_pVariable, m_nDepth);
}

bool CKV3FGDToolAttr::ResetToDefaultValue(const HToolAttrTableInstance& instance)
{
	if (IKV3FGDValueHandler* handler = GetValueHandler(instance))
	{
		bool result = false;
		if (handler->ResetValueToDefault(instance, this, &result))
			return result;
	}
	// Unlike RemoveOverride, which deletes the member, this leaves a member holding a copy of the
	// default. The change is reported even if no target could be opened, and the return value
	// tells the difference.
	KeyValues3* target = GetValueForModify(instance, 0);
	if (target)
		target->CopyFrom(m_DefaultValue);
	NotifyValueChanged(instance, 0);
	return target != nullptr;
}

void CKV3FGDToolAttr::GetCustomCommands(const HToolAttrTableInstance& instance,
	CUtlVector<ToolAttrCommandDescription_t>* list)
{
	// The handler goes first, so its commands are added to the list ahead of those described by
	// the metadata buttons.
	if (IKV3FGDValueHandler* handler = GetValueHandler(instance))
		handler->AddCustomCommands(instance, this, list);
	if (const KeyValues3* buttons = kv3fgd::FindMember(Metadata(), "bindable_command_buttons"))
		AppendBindableCommandButtons(*buttons, list);
}

int32 CKV3FGDToolAttr::ExecuteCustomCommand(const HToolAttrTableInstance& instance, const char* command)
{
	IKV3FGDValueHandler* handler = GetValueHandler(instance);
	return handler ? handler->ExecuteCustomCommand(instance, this, command) : 0;
}

bool CKV3FGDToolAttr::GetDefaultColor(const HToolAttrTableInstance&, Color* out)
{
	const KeyValues3* colour = kv3fgd::FindMember(Metadata(), "default_color");
	if (!colour)
		return false;
	// Opaque black is the starting point, and each array entry present replaces one channel. The
	// array [300, -5, 20] gives 255, 0, 20 and alpha 255; a fifth entry is ignored. An entry that
	// is no array still returns true, with opaque black.
	int channels[4] = {0, 0, 0, 255};
	const int count = colour->IsArray() ? std::min(colour->GetArrayElementCount(), 4) : 0;
	for (int i = 0; i < count; ++i)
		channels[i] = ClampByte(const_cast<KeyValues3*>(colour)->GetArrayElement(i)->CastToInt64(nullptr, 0, nullptr));
	if (count < 4)
		channels[3] = 255;
	*out = Color(channels[0], channels[1], channels[2], channels[3]);
	return true;
}

bool CKV3FGDToolAttr::GetIcon(CUtlString* out) const
{
	const char* icon = kv3fgd::GetText(Metadata(), "icon");
	if (!icon)
		return false;
	out->Set(icon);
	return true;
}

bool CKV3FGDToolAttr::IsValueEmpty(const HToolAttrTableInstance& instance)
{
	// An attribute without a variable has no declared type to define emptiness, so it is never
	// reported as empty.
	if (!m_pVariable)
		return false;
	const GameData* gameData = m_pOwnerClass ? m_pOwnerClass->GetGameData() : nullptr;
	return IsValueZeroOrEmpty(gameData, *GetEffectiveValue(instance), *m_pVariable, m_nDepth);
}

bool CKV3FGDToolAttr::GetAlert(const HToolAttrTableInstance& instance, CUtlString* out)
{
	const char* name = kv3fgd::GetText(Metadata(), "alert_func");
	if (!name)
		return false;
	// An unknown function name is treated like a missing one: no alert and no output. Once the
	// function has run the answer is true, whatever text it left.
	const ToolAttrAlertFn_t& function = FindAlertFunction(name);
	if (!function)
		return false;
	function(instance, this, out);
	return true;
}

const char* CKV3FGDToolAttr::GetEditorWidget() const
{
	// Without a variable the type comes from the attribute's own type record. A type with a fixed
	// widget ignores the "editor" metadata.
	const int32 type = m_pVariable ? GetTypeAtDepth() : GetTypeRecord().GetTypeAt(m_nDepth);
	if (const TypeWidget_t* row = FindRow(kWidgetByType, type))
		return row->m_pWidget;
	return kv3fgd::GetTextOrEmpty(Metadata(), "editor");
}

void CKV3FGDToolAttr::SetRebuildPropertyEditorOnChange()
{
	m_bRebuildOnChange = true;
}

bool CKV3FGDToolAttr::ShouldRebuildPropertyEditorOnChange() const
{
	// The flag set on the object is tested first, so it also works for attributes without a
	// variable. Nothing in this code clears it again.
	if (m_bRebuildOnChange)
		return true;
	if (!m_pVariable)
		return false;
	if (m_pVariable->GetFullType().m_eType == GDVT_POLYMORPHIC_CLASS)
		return true;
	return kv3fgd::GetBool(Metadata(), "rebuild_propertyeditor_on_change");
}

void CKV3FGDToolAttr::GetEditContext(const HToolAttrTableInstance& instance, CToolEditContextQuery_Base* query)
{
	(void)instance;
	// Only string queries can be answered. Any other query, or a context without an entry under
	// "edit_context_override", is returned untouched, so the caller can tell that there was no
	// answer.
	CToolEditContextQuery_String* stringQuery = dynamic_cast<CToolEditContextQuery_String*>(query);
	if (!stringQuery)
		return;
	const KeyValues3* overrides = kv3fgd::FindMember(Metadata(), "edit_context_override");
	const KeyValues3* entry =
		overrides ? kv3fgd::FindMember(*overrides, stringQuery->m_sRequestedContext.Get()) : nullptr;
	if (!entry)
		return;
	const char* value = kv3fgd::GetTextOrEmpty(*entry, "value");
	// The same "value" text has two readings: with this flag it is handed on as the name of a key,
	// otherwise it becomes the answer itself.
	if (kv3fgd::GetBool(*entry, "value_is_key_name"))
		AnswerEditContextWithKeyName(*stringQuery, value);
	else
	{
		stringQuery->m_nAnswerKind = CToolEditContextQuery_String::ANSWER_CODE;
		stringQuery->m_sAnswerType = "code";
		stringQuery->m_sAnswerText = value;
	}
}
