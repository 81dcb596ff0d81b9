// CBaseConcreteToolAttr<T, Owner>: the typed, owner-bound attribute of one member of type T. Owner hooks are plain
// functions given the owner; each is optional and consulted only when the instance names an owner.
#pragma once

#include <plinth0/plat_system.h>
#include <plinth0/strtools_parse.h>
#include <toolattributes/toolattraccess.h>
#include <toolattributes/toolattrtable.h>

#include <cstdio>

// One fixed command of an attribute.
template <typename Owner>
struct ToolAttrCustomCommand_t
{
	// The texts, icon, flags, zone, target and command name are copied unchanged into the
	// description that GetCustomCommands gives out; the two function pointers stay here and are
	// used only when the command is run.
	CUtlString m_sDescription;
	CUtlString m_sIcon;
	CUtlString m_sThirdText;
	uint8 m_nFlagA = 0;
	uint8 m_nFlagB = 0;
	int32 m_nButtonZone = TOOLATTR_BUTTON_ZONE_NONE;
	int32 m_nApplicableTo = TOOLATTR_APPLICABLE_ANY;
	// Wins over m_pfnRun when both are set, and is called between BeginValueChange and
	// EndValueChange. A command with neither function reports 2, failed.
	bool (*m_pfnRunInChange)(Owner*) = nullptr;
	bool (*m_pfnRun)(Owner*) = nullptr;
	uint8 m_nFlagC = 0;
	CUtlSymbolLarge m_Target;
	CUtlSymbolLarge m_Command;
};

using ToolAttrLeafChoicesFn_t = void (*)(void* context, const HToolAttrTableInstance& instance,
	const IBaseToolAttr* attribute, CUtlVector<ToolAttrGenericChoice_t>* out);

// Answers an edit-context query from code and key-name pairs (the same answer form as data-described attributes).
void ToolAttrAnswerEditContext(CToolEditContextQuery_Base* query, const CUtlVector<ToolAttrEditContextPair_t>& code,
	const CUtlVector<ToolAttrEditContextPair_t>& keyNames);

// Answers come from three layers: owner hooks, the description stored in CBaseToolAttr, and the
// member's value reached through m_pAccess. Where a hook and a stored setting cover the same
// question, the hook usually decides and the stored one is the fallback. One attribute object
// serves many instances, so per-object state must not be put in its members. Value writes follow
// one pattern: BeginModify, change the returned value, EndModify.
template <typename T, typename Owner>
class CBaseConcreteToolAttr : public CBaseToolAttr
{
public:
	using Value_t = T;
	using Owner_t = Owner;
	// Arrays hold the choices of their element values.
	using ChoiceValue_t = ToolAttrChoiceValue_t<T>;
	using Choices_t = CUtlVector<ToolAttrChoice_t<ChoiceValue_t>>;

	// The access pointer is kept and later used without a null check, so it must be valid for as
	// long as the attribute is in use.
	explicit CBaseConcreteToolAttr(IToolAttrConcreteDataAccess<T>* access)
		: m_pAccess(access), m_nOwnerToken(ToolAttrOwnerToken<Owner>())
	{
		// A plain number or enum as T would otherwise start with an indeterminate value, and
		// IsDefaultValue would compare against it.
		ToolAttrInitialDefault(&m_DefaultValue);
	}

	// Name, owner class name and the embedded-property help path.
	void SetName(const char* name)
	{
		// The last argument is not empty, so SetNames also forms the help id; a member "m_flSpeed"
		// of owner class "CDoor" gets "EmbeddedProperty.CDoor.m_flSpeed".
		SetNames(name, ToolAttrOwnerTraits<Owner>::ClassName(), TOOLATTR_EMBEDDED_PROPERTIES_KEY);
	}

	// Gives null when the instance names no owner of this type, so callers test the result before
	// they call a hook that needs an owner.
	Owner* ResolveOwner(const HToolAttrTableInstance& instance) const
	{
		return ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken);
	}

	// Range editor: only while the editor kind is still 0.
	void SetIntRange(int32 min, int32 max, int32 step)
	{
		// The first editor chosen wins. After SetIntRange(0, 10, 1) the kind is a range, and a
		// later SetFloatRange, SetIntRange or AddChoice returns without changing anything.
		if (m_nEditorKind != TOOLATTR_EDITOR_DEFAULT)
			return;
		m_nEditorKind = TOOLATTR_EDITOR_RANGE;
		m_IntRange = ToolAttrRange_t<int32>{min, max, false, step};
	}
	void SetFloatRange(float32 min, float32 max, float32 step)
	{
		if (m_nEditorKind != TOOLATTR_EDITOR_DEFAULT)
			return;
		m_nEditorKind = TOOLATTR_EDITOR_RANGE;
		m_FloatRange = ToolAttrRange_t<float32>{min, max, false, step};
	}

	void AddChoice(const char* label, int32 value, const char* description) override
	{
		// Unlike the range setters, this accepts its own kind too, so repeated calls build up a
		// list, while an attribute that already has another editor keeps it.
		if (m_nEditorKind != TOOLATTR_EDITOR_DEFAULT && m_nEditorKind != TOOLATTR_EDITOR_CHOICES)
			return;
		ToolAttrChoice_t<ChoiceValue_t>& choice = m_Choices[m_Choices.AddToTail()];
		// The integer can only be converted for number and enum values. For other choice types,
		// such as strings, it is dropped and only the label and description are filled in.
		if constexpr (std::is_arithmetic_v<ChoiceValue_t> || std::is_enum_v<ChoiceValue_t>)
			choice.m_Value = ChoiceValue_t(value);
		choice.m_sLabel = label ? label : "";
		choice.m_sDescription = description ? description : "";
		m_nEditorKind = TOOLATTR_EDITOR_CHOICES;
	}

	// Queries ---------------------------------------------------------------------------------------------------

	ToolAttrValueKind_t GetValueKind() const override { return ToolAttrKindOf<T>(); }
	const char* GetTypeEditorName() const override { return ToolAttrTypeEditorOf<T>(); }

	bool IsWritable(const HToolAttrTableInstance& instance) override
	{
		// Comes before the hooks because no owner can make a member writable when its access has
		// no way to write it.
		if (!m_pAccess->CanWrite())
			return false;
		Owner* owner = ResolveOwner(instance);
		// This hook's answer is final in both directions; when it is used, neither access-state
		// hook is asked.
		if (m_pfnIsWritable && owner)
			return m_pfnIsWritable(owner);
		// Only state 1 decides here. Any other state goes on to the static hook, which can still
		// refuse the write.
		if (m_pfnGetAccessState && owner && m_pfnGetAccessState(owner) == 1)
			return false;
		// Called even when owner is null, so the function given here must accept a null owner.
		if (m_pfnGetAccessStateStatic)
			return m_pfnGetAccessStateStatic(owner) != 1;
		return true;
	}

	bool IsHiddenByDefault(const HToolAttrTableInstance& instance) override
	{
		Owner* owner = ResolveOwner(instance);
		// The hook replaces the stored flag rather than adding to it: it can show an attribute
		// whose m_bHiddenByDefault is true.
		if (m_pfnIsHiddenByDefault && owner)
			return m_pfnIsHiddenByDefault(owner);
		return m_bHiddenByDefault;
	}

	bool IsSuppressed(const HToolAttrTableInstance& instance) override
	{
		// Tested before the owner is resolved, so no hook can bring back an attribute suppressed
		// by its own description.
		if (m_bSuppressed || (m_nAttributeFlags & TOOLATTR_FLAG_SUPPRESSED))
			return true;
		if (m_bSuppressOnCustomerMachines && Plat_IsRunningOnCustomerMachine())
			return true;
		Owner* owner = ResolveOwner(instance);
		if (owner)
		{
			// A false from this hook also ends the search: the per-attribute hook and both access
			// states are then not consulted. The same holds for the hook after it.
			if (m_pfnIsSuppressed)
				return m_pfnIsSuppressed(owner);
			if (m_pfnIsSuppressedForAttribute)
				return m_pfnIsSuppressedForAttribute(owner, this);
			// State 2 settles the answer, but states 0 and 1 fall through to the static hook.
			if (m_pfnGetAccessState && m_pfnGetAccessState(owner) == 2)
				return true;
		}
		if (m_pfnGetAccessStateStatic)
			return m_pfnGetAccessStateStatic(owner) == 2;
		return false;
	}

	void GetDisplayName(const HToolAttrTableInstance& instance, CUtlString* out) override
	{
		Owner* owner = ResolveOwner(instance);
		if (owner && m_pfnGetDisplayName)
			m_pfnGetDisplayName(owner, out);
		else if (owner && m_pfnGetDisplayNameText)
		{
			// The text form may return null, which becomes an empty name and not m_DisplayName.
			const char* text = m_pfnGetDisplayNameText(owner);
			*out = text ? text : "";
		}
		else
			*out = m_DisplayName;
	}

	void GetDescription(const HToolAttrTableInstance& instance, CUtlString* out) override
	{
		Owner* owner = ResolveOwner(instance);
		if (owner && m_pfnGetDescription)
			m_pfnGetDescription(owner, out);
		else
			*out = m_Description;
	}

	bool QueryOwnerCondition(const HToolAttrTableInstance& instance, uintptr_t a, uintptr_t b) override
	{
		Owner* owner = ResolveOwner(instance);
		return owner && m_pfnTest ? m_pfnTest(owner, a, b) : false;
	}

	bool QueryAttributeCondition(const HToolAttrTableInstance& instance) override
	{
		Owner* owner = ResolveOwner(instance);
		return owner && m_pfnTestWithAttribute ? m_pfnTestWithAttribute(owner, this) : false;
	}

	int32 GetOverrideState(const HToolAttrTableInstance& instance) override
	{
		Owner* owner = ResolveOwner(instance);
		return owner && m_pfnGetOverrideState ? m_pfnGetOverrideState(owner, this) : 0;
	}

	// The change is opened and closed even without an owner, so observers hear of it.
	void SetOverride(const HToolAttrTableInstance& instance, bool on, uint32 flags = 0) override
	{
		// Without a hook there is nothing to override, so observers are not notified either.
		if (!m_pfnSetOverride)
			return;
		instance.BeginValueChange(this, flags);
		if (Owner* owner = ResolveOwner(instance))
			m_pfnSetOverride(owner, on);
		instance.EndValueChange(this, flags);
	}

	bool GetDefaultColor(const HToolAttrTableInstance& instance, Color* out) override
	{
		// A fixed colour takes precedence and needs no owner.
		if (m_bHasDefaultColor)
		{
			*out = m_DefaultColor;
			return true;
		}
		Owner* owner = ResolveOwner(instance);
		if (!owner || !m_pfnGetDefaultColor)
			return false;
		*out = m_pfnGetDefaultColor(owner);
		// A colour with all four channels at zero means the owner has none. Opaque black (0, 0, 0,
		// 255) still counts because its alpha is not zero. The output has been written even when
		// the result is false.
		return out->r() || out->g() || out->b() || out->a();
	}

	bool IsValueEmpty(const HToolAttrTableInstance& instance) override
	{
		// Emptiness is defined for strings, vectors and curves only; for other types the value is
		// not even read.
		if constexpr (std::is_same_v<T, CUtlString> || ToolAttrIsVector<T>::value ||
			std::is_same_v<T, CPiecewiseCurve>)
			return ToolAttrValueIsEmpty<T>(m_pAccess->GetValue(instance));
		else
			return false;
	}

	void OnPreValueChange(const HToolAttrTableInstance& instance, uint32 flags) override
	{
		Owner* owner = ResolveOwner(instance);
		if (owner && m_pfnOnPreValueChange)
			m_pfnOnPreValueChange(owner, this, flags);
	}

	void OnPostValueChange(const HToolAttrTableInstance& instance, uint32 flags) override
	{
		Owner* owner = ResolveOwner(instance);
		if (owner && m_pfnOnPostValueChange)
			m_pfnOnPostValueChange(owner, this, flags);
	}

	void GetEditContext(const HToolAttrTableInstance& instance, CToolEditContextQuery_Base* query) override
	{
		// The owner is used only as a condition; the answer itself comes from the two stored
		// lists.
		if (ResolveOwner(instance))
			ToolAttrAnswerEditContext(query, m_CodeEditContexts, m_KeyNameEditContexts);
	}

	// Commands --------------------------------------------------------------------------------------------------

	void GetCustomCommands(const HToolAttrTableInstance& instance, CUtlVector<ToolAttrCommandDescription_t>* out) override
	{
		for (int i = 0; i < m_CustomCommands.Count(); ++i)
		{
			const ToolAttrCustomCommand_t<Owner>& command = m_CustomCommands[i];
			// Entries are appended, so whatever the caller already had in the list stays.
			ToolAttrCommandDescription_t& entry = (*out)[out->AddToTail()];
			char name[48];
			// The number is the position in m_CustomCommands, and ExecuteCustomCommand turns it
			// back into that position: the third command is "_CustomCommand2". Changing the list
			// between listing and running would make an id select another command. The prefix has
			// 14 characters and an int index at most 10 digits, so 48 bytes are enough.
			std::snprintf(name, sizeof(name), "_CustomCommand%d", i);
			entry.m_sCommandName = name;
			entry.m_sDescription = command.m_sDescription;
			entry.m_sIcon = command.m_sIcon;
			entry.m_sThirdText = command.m_sThirdText;
			entry.m_nFlagA = command.m_nFlagA;
			entry.m_nFlagB = command.m_nFlagB;
			entry.m_nButtonZone = command.m_nButtonZone;
			entry.m_nApplicableTo = command.m_nApplicableTo;
			entry.m_nFlagC = command.m_nFlagC;
			entry.m_Target = command.m_Target;
			entry.m_Command = command.m_Command;
		}
		Owner* owner = ResolveOwner(instance);
		// The owner's commands follow the fixed ones. Their ids should not have the form
		// "_CustomCommand<n>" with n below the fixed count, since such an id runs the fixed
		// command instead.
		if (owner && m_pfnGetCustomCommands)
			m_pfnGetCustomCommands(owner, this, out);
	}

	int32 ExecuteCustomCommand(const HToolAttrTableInstance& instance, const char* commandId) override
	{
		Owner* owner = ResolveOwner(instance);
		// An id without the prefix yields -1, fails the range test below and goes on to the owner
		// hooks.
		const int index = Z_IndexAfterPrefix(commandId, "_CustomCommand", -1);
		if (index >= 0 && index < m_CustomCommands.Count())
		{
			const ToolAttrCustomCommand_t<Owner>& command = m_CustomCommands[index];
			if (command.m_pfnRunInChange)
			{
				instance.BeginValueChange(this, 0);
				// The && binds before the ?:, so a missing owner and a function returning false
				// both give 2. EndValueChange still follows, keeping the pair balanced.
				const int32 result = owner && command.m_pfnRunInChange(owner) ? 1 : 2;
				instance.EndValueChange(this, 0);
				return result;
			}
			if (command.m_pfnRun)
				return owner && command.m_pfnRun(owner) ? 1 : 2;
			// A fixed command without a function fails here; it is not offered to the owner hooks.
			return 2;
		}
		if (m_pfnExecuteCommandInChange)
		{
			instance.BeginValueChange(this, 0);
			const int32 result = owner ? m_pfnExecuteCommandInChange(owner, this, commandId) : 0;
			instance.EndValueChange(this, 0);
			// Zero means not handled, so the plain hook gets its turn after the change has been
			// closed. Observers see that change even when nothing handled the command.
			if (result != 0)
				return result;
		}
		if (owner && m_pfnExecuteCommand)
			return m_pfnExecuteCommand(owner, this, commandId);
		return 0;
	}

	int32 ExecuteOwnerCommand(const HToolAttrTableInstance& instance, uintptr_t a, uintptr_t b) override
	{
		Owner* owner = ResolveOwner(instance);
		// Same two steps as for text commands: first the hook inside a change, then, if it answers
		// 0 or is absent, the plain one. The values a and b are passed on untouched.
		if (m_pfnRunRequestInChange)
		{
			instance.BeginValueChange(this, 0);
			const int32 result = owner ? m_pfnRunRequestInChange(owner, this, a, b) : 0;
			instance.EndValueChange(this, 0);
			if (result != 0)
				return result;
		}
		if (owner && m_pfnRunRequest)
			return m_pfnRunRequest(owner, this, a, b);
		return 0;
	}

	// Defaults and copying --------------------------------------------------------------------------------------

	bool IsDefaultValue(const HToolAttrTableInstance& instance, bool* known) override
	{
		// Set first so that the early returns report a known answer; the paths that cannot tell
		// overwrite it.
		if (known)
			*known = true;
		if (m_bIgnoreDefault)
			return true;
		Owner* owner = ResolveOwner(instance);
		if (m_pfnIsValueDefault)
		{
			// The known pointer is handed on as received, so the hook must cope with null.
			if (owner)
				return m_pfnIsValueDefault(owner, known);
			// The hook exists but has no owner to ask, so the true below is only a placeholder,
			// marked as not known.
			if (known)
				*known = false;
			return true;
		}
		if constexpr (std::is_same_v<T, CUtlString>)
		{
			// A getter's text is compared where it lies: a copy of it would be an allocation per check.
			const char* text = nullptr;
			// Skipped when the owner can compute a default, because that default must be compared
			// first. If the access cannot give the text in place, the general comparison below
			// does the work.
			if (!(m_pfnGetDefaultValue && owner) && m_pAccess->ReadText(instance, &text))
			{
				if (std::strcmp(text, m_DefaultValue.Get()) != 0)
					return false;
				return AllPartsAtDefault(instance);
			}
		}
		ToolAttrGet_t<T> current = m_pAccess->GetValue(instance);
		if (m_pfnGetDefaultValue && owner)
		{
			T computed;
			// Gives the hook a defined starting value, which matters when T is a plain number.
			ToolAttrInitialDefault(&computed);
			// A computed default settles the question without a look at the parts below the value.
			// If the hook returns false, the stored default is used instead.
			if (m_pfnGetDefaultValue(owner, &computed))
				return ToolAttrDefaultEqual<T>(current, computed);
		}
		if (!ToolAttrDefaultEqual<T>(current, m_DefaultValue))
			return false;
		return AllPartsAtDefault(instance);
	}

	// The last step of the default check, once the value itself is at its default.
	bool AllPartsAtDefault(const HToolAttrTableInstance& instance)
	{
		// Checked in the order record, array, map, and the first that applies decides. A value
		// with no parts is at its default, since callers have already compared the value itself.
		const HToolAttrTableInstance sub = GetSubTableInstance(instance);
		if (sub.IsValid())
			return ToolAttrTable_AllAttributesAtDefault(sub);
		if (IToolAttr_Array* array = AsArray())
			return ToolAttrArray_AllElementsAtDefault(instance, array);
		if (IToolAttr_Map* map = AsMap())
			return ToolAttrMap_AllValuesAtDefault(instance, map);
		return true;
	}

	bool ResetToDefaultValue(const HToolAttrTableInstance& instance) override
	{
		Owner* owner = ResolveOwner(instance);
		// The hook takes over the whole reset, including any change notification, as no
		// BeginModify is made around it. Without an owner the reset fails instead of falling back
		// to the stored default.
		if (m_pfnResetToDefault)
			return owner ? m_pfnResetToDefault(owner, instance, this) : false;
		// A null result means the value cannot be modified; nothing was opened, so EndModify is
		// not called on that path.
		T* value = m_pAccess->BeginModify(instance, this, 0);
		if (!value)
			return false;
		bool result = true;
		const HToolAttrTableInstance sub = GetSubTableInstance(instance);
		// A record is reset through its own attributes, each with its own default, and
		// m_DefaultValue is not copied over it.
		if (sub.IsValid())
			result = ToolAttrTable_ResetToDefaults(sub);
		else
		{
			if (m_pfnGetDefaultValue && owner)
				m_pfnGetDefaultValue(owner, &m_DefaultValue);
			ToolAttrCopyValue<T>(value, m_DefaultValue);
		}
		// Reached even when the record's reset returned false, because every successful
		// BeginModify needs its EndModify.
		m_pAccess->EndModify(instance, this, 0);
		return result;
	}

	bool CaptureDefaultValue(const HToolAttrTableInstance& instance) override
	{
		// Without an owner the read is the zero value, not the class's default.
		if (!m_pAccess->CanRead() || !m_pAccess->HasValue(instance))
			return false;
		Owner* owner = ResolveOwner(instance);
		// The owner's computed default is preferred; with no hook, no owner or a false result, the
		// value the instance holds now becomes the default.
		if (!(m_pfnGetDefaultValue && owner && m_pfnGetDefaultValue(owner, &m_DefaultValue)))
			ToolAttrCopyValue<T>(&m_DefaultValue, m_pAccess->GetValue(instance));
		const HToolAttrTableInstance sub = GetSubTableInstance(instance);
		// For a record, the attributes inside it must capture theirs too, since the default check
		// and the reset both go through them.
		return sub.IsValid() ? ToolAttrTable_CaptureDefaults(sub) : true;
	}

	bool CopyValue(const HToolAttrTableInstance& from, const HToolAttrTableInstance& to) override
	{
		// Reports success although nothing is copied, so an attribute left out on purpose does not
		// look like a failed copy.
		if (m_nAttributeFlags & TOOLATTR_FLAG_NO_COPY)
			return true;
		if (!m_pAccess->CanWrite())
			return false;
		// A source without an owner has no value to give; its zero read must not overwrite the target.
		if (!m_pAccess->HasValue(from))
			return false;
		// Read first: the source may be the target, and a record source is read by reference.
		T source;
		ToolAttrCopyValue<T>(&source, m_pAccess->GetValue(from));
		// Opened only after the checks and the read have succeeded, so a copy refused earlier
		// causes no change on the target.
		T* value = m_pAccess->BeginModify(to, this, 0);
		if (!value)
			return false;
		ToolAttrCopyValue<T>(value, source);
		m_pAccess->EndModify(to, this, 0);
		return true;
	}

	// Members ---------------------------------------------------------------------------------------------------

	IToolAttrConcreteDataAccess<T>* m_pAccess;
	// One value for all instances of the attribute. ResetToDefaultValue and CaptureDefaultValue
	// let m_pfnGetDefaultValue write straight into it, so it can change after the table is built.
	T m_DefaultValue;
	void (*m_pfnGetChoices)(Owner*, Choices_t* out) = nullptr;
	void (*m_pfnGetChoicesStatic)(Choices_t* out) = nullptr;
	Choices_t m_Choices;
	bool (*m_pfnIsWritable)(Owner*) = nullptr;
	bool (*m_pfnIsSuppressed)(Owner*) = nullptr;
	bool (*m_pfnIsSuppressedForAttribute)(Owner*, const IBaseToolAttr*) = nullptr;
	bool (*m_pfnTestWithAttribute)(Owner*, const IBaseToolAttr*) = nullptr;
	bool (*m_pfnIsHiddenByDefault)(Owner*) = nullptr;
	int32 (*m_pfnGetOverrideState)(Owner*, const IBaseToolAttr*) = nullptr;
	void (*m_pfnSetOverride)(Owner*, bool) = nullptr;
	const char* (*m_pfnGetDisplayNameText)(Owner*) = nullptr;
	void (*m_pfnGetDisplayName)(Owner*, CUtlString* out) = nullptr;
	bool (*m_pfnTest)(Owner*, uintptr_t, uintptr_t) = nullptr;
	void (*m_pfnGetDescription)(Owner*, CUtlString* out) = nullptr;
	// Makes IsDefaultValue answer true, and known, whatever the value is; resetting is not
	// affected.
	bool m_bIgnoreDefault = false;
	// Returns false when the owner has no default to offer.
	bool (*m_pfnGetDefaultValue)(Owner*, T* out) = nullptr;
	bool (*m_pfnIsValueDefault)(Owner*, bool* known) = nullptr;
	bool (*m_pfnResetToDefault)(Owner*, const HToolAttrTableInstance&, const IBaseToolAttr*) = nullptr;
	bool m_bHasDefaultColor = false;
	Color m_DefaultColor = Color(255, 255, 255, 255);
	Color (*m_pfnGetDefaultColor)(Owner*) = nullptr;
	ToolAttrRange_t<int32> m_IntRange;
	ToolAttrRange_t<float32> m_FloatRange;
	bool m_bSuppressOnCustomerMachines = false;
	// Access states: 1 read-only, 2 suppressed. The free form is given the owner, which may be null.
	int32 (*m_pfnGetAccessStateStatic)(Owner*) = nullptr;
	// Called only with a resolved owner, and before the static form where both are set.
	int32 (*m_pfnGetAccessState)(Owner*) = nullptr;
	void (*m_pfnOnPreValueChange)(Owner*, const IBaseToolAttr*, uint32 flags) = nullptr;
	void (*m_pfnOnPostValueChange)(Owner*, const IBaseToolAttr*, uint32 flags) = nullptr;
	CUtlVector<ToolAttrCustomCommand_t<Owner>> m_CustomCommands;
	void (*m_pfnGetCustomCommands)(Owner*, const IBaseToolAttr*, CUtlVector<ToolAttrCommandDescription_t>*) = nullptr;
	// Tried before m_pfnExecuteCommand, with the change open around it. Both return 0 for not
	// handled, 1 for done and 2 for failed.
	int32 (*m_pfnExecuteCommandInChange)(Owner*, const IBaseToolAttr*, const char*) = nullptr;
	int32 (*m_pfnExecuteCommand)(Owner*, const IBaseToolAttr*, const char*) = nullptr;
	int32 (*m_pfnRunRequestInChange)(Owner*, const IBaseToolAttr*, uintptr_t, uintptr_t) = nullptr;
	int32 (*m_pfnRunRequest)(Owner*, const IBaseToolAttr*, uintptr_t, uintptr_t) = nullptr;
	ToolAttrLeafChoicesFn_t m_pfnGetLeafChoices = nullptr;
	CUtlVector<ToolAttrEditContextPair_t> m_CodeEditContexts;
	CUtlVector<ToolAttrEditContextPair_t> m_KeyNameEditContexts;

protected:
	// Worked out once in the constructor and passed with each owner lookup.
	uint32 m_nOwnerToken;
};
