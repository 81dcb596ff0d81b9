#include <gamedata/gamedata.h>

#include "gamedatakv3util.h"
#include "gamedatavariablenames.h"

#include <keyvalues3/kv3file.h>
#include <plinth0/plat_module.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace
{
bool IsListType(int32 type)
{
	return type == GDVT_CHOICES || type == GDVT_FLAGS || type == GDVT_TAG_LIST || type == GDVT_TAG_LIST_DYNAMIC ||
		   type == GDVT_SUGGESTIONS || type == GDVT_FLAGCHOICES;
}
} // namespace

CGameDataVariableNames::CGameDataVariableNames(CGameDataClass& gameDataClass) : m_Class(gameDataClass)
{
}

void CGameDataVariableNames::Rebuild()
{
	m_Positions.clear();
	for (int i = 0; i < m_Class.m_Variables.Count(); ++i)
		if (const CGameDataVariable* variable = m_Class.m_Variables[i])
			m_Positions.emplace(FoldGameDataName(variable->GetName()), i);
	m_bStale = false;
}

int CGameDataVariableNames::Find(const char* name)
{
	if (m_bStale)
		Rebuild();
	const auto found = m_Positions.find(FoldGameDataName(name));
	return found == m_Positions.end() ? -1 : found->second;
}

void CGameDataVariableNames::NoteAppended()
{
	if (!m_bStale)
		m_Positions.emplace(FoldGameDataName(m_Class.m_Variables.Tail()->GetName()), m_Class.m_Variables.Count() - 1);
}

void CGameDataVariableNames::RemoveAt(int index)
{
	if (m_bStale)
		Rebuild();
	m_Positions.erase(FoldGameDataName(m_Class.m_Variables[index]->GetName()));
	m_Class.m_Variables[index] = nullptr;
	++m_nEmptySlots;
}

void CGameDataVariableNames::Compact()
{
	if (m_nEmptySlots == 0)
		return;
	CUtlVector<CGameDataVariable*>& variables = m_Class.m_Variables;
	int kept = 0;
	for (int i = 0; i < variables.Count(); ++i)
		if (variables[i])
			variables[kept++] = variables[i];
	variables.RemoveMultipleFromTail(variables.Count() - kept);
	m_nEmptySlots = 0;
	m_bStale = true;
}

namespace
{
// The steps of CGameDataClass::AddVariable once the variable of the same name is known (index -1: none).
bool AddVariableAt(CGameDataClass& target, CGameDataVariable* variable, int index)
{
	if (index < 0)
	{
		target.m_Variables.AddToTail(variable);
		return true;
	}
	CGameDataVariable* found = target.m_Variables[index];
	if (variable->m_FullType.m_eType == GDVT_REMOVE_KEY)
	{
		target.m_Variables.Remove(index);
		return false;
	}
	if (found == variable)
		return true;
	GameData* gameData = target.GetGameData();
	if (found->m_FullType.m_eType != variable->m_FullType.m_eType || !IsListType(variable->m_FullType.m_eType) ||
		!gameData)
	{
		target.m_Variables[index] = variable;
		return true;
	}
	CGameDataVariable* merged = gameData->NewVariable();
	merged->CopyFrom(*variable);
	if (found->m_pItemSet)
	{
		if (!merged->m_pItemSet)
			merged->SetItemSet(new CGameDataItemSet(found->m_pItemSet->m_eType));
		merged->m_pItemSet->MergeFrom(*found->m_pItemSet);
	}
	target.m_Variables[index] = merged;
	return false;
}
} // namespace

bool AddVariableNoted(CGameDataClass& gameDataClass, CGameDataVariable* variable, CGameDataVariableNames& names)
{
	if (!variable)
		return false;
	const int index = names.Find(variable->GetName());
	if (index >= 0 && variable->m_FullType.m_eType == GDVT_REMOVE_KEY)
	{
		names.RemoveAt(index);
		return false;
	}
	const bool held = AddVariableAt(gameDataClass, variable, index);
	if (index < 0)
		names.NoteAppended();
	return held;
}

CGameDataClass::CGameDataClass() = default;

CGameDataClass::~CGameDataClass()
{
	m_Variables.RemoveAll();
	m_Inputs.PurgeAndDeleteElements();
	m_Outputs.PurgeAndDeleteElements();
	m_Helpers.PurgeAndDeleteElements();
	m_InputRecords.PurgeAndDeleteElements();
	m_OutputRecords.PurgeAndDeleteElements();
	m_InheritedIO.RemoveAll();
	m_InheritedVariables.RemoveAll();
	m_RemovedKeys.RemoveAll();
}

bool CGameDataClass::SetName(const char* name)
{
	m_Name = name;
	return true;
}

void CGameDataClass::SetFriendlyName(const char* name)
{
	m_FriendlyName = name && *name ? name : "";
}

void CGameDataClass::SetHelpContextName(const char* name)
{
	if (m_pGameData)
		m_HelpContextName = m_pGameData->InternHelpContext(name);
}

const char* CGameDataClass::GetDisplayName() const
{
	return m_FriendlyName.IsEmpty() ? m_Name.Get() : m_FriendlyName.Get();
}

CGameDataVariable* CGameDataClass::GetVariable(int index) const
{
	return index >= 0 && index < m_Variables.Count() ? m_Variables[index] : nullptr;
}

CGameDataVariable* CGameDataClass::FindVariable(const char* name, int* indexOut) const
{
	for (int i = 0; i < m_Variables.Count(); ++i)
	{
		if (m_Variables[i]->m_Name.IsEqual_FastCaseInsensitive(name ? name : ""))
		{
			if (indexOut)
				*indexOut = i;
			return m_Variables[i];
		}
	}
	if (indexOut)
		*indexOut = -1;
	return nullptr;
}

bool CGameDataClass::AddVariable(CGameDataVariable* variable)
{
	if (!variable)
		return false;
	int index = -1;
	FindVariable(variable->GetName(), &index);
	return AddVariableAt(*this, variable, index);
}

void CGameDataClass::AddBaseClass(CGameDataClass* base)
{
	if (base && !m_BaseClasses.HasElement(base))
		m_BaseClasses.AddToTail(base);
}

void CGameDataClass::AddTag(const char* tag)
{
	if (tag && *tag && !HasTag(tag))
		m_Tags.AddToTail(CUtlString(tag));
}

bool CGameDataClass::HasTag(const char* tag) const
{
	if (!tag || !*tag)
		return false;
	for (const CUtlString& existing : m_Tags)
		if (!existing.IsEmpty() && existing.IsEqual_FastCaseInsensitive(tag))
			return true;
	return false;
}

void CGameDataClass::AddInput(CClassInput* input)
{
	if (input)
		m_Inputs.AddToTail(input);
}

void CGameDataClass::AddOutput(CClassOutput* output)
{
	if (output)
		m_Outputs.AddToTail(output);
}

CClassInput* CGameDataClass::FindInput(const char* name) const
{
	for (CClassInput* input : m_Inputs)
		if (input->HasName(name))
			return input;
	return nullptr;
}

CClassOutput* CGameDataClass::FindOutput(const char* name) const
{
	for (CClassOutput* output : m_Outputs)
		if (output->HasName(name))
			return output;
	return nullptr;
}

void CGameDataClass::AppendInputsTo(CUtlVector<CClassInput*>& list) const
{
	for (CClassInput* input : m_Inputs)
		list.AddToTail(input);
}

void CGameDataClass::AppendOutputsTo(CUtlVector<CClassOutput*>& list) const
{
	for (CClassOutput* output : m_Outputs)
		list.AddToTail(output);
}

void CGameDataClass::AddHelper(CGameDataHelper* helper)
{
	if (helper)
		m_Helpers.AddToTail(helper);
}

int CGameDataClass::AddInputRecord(GameDataIORecord* record)
{
	return m_InputRecords.AddToTail(record);
}

int CGameDataClass::AddOutputRecord(GameDataIORecord* record)
{
	return m_OutputRecords.AddToTail(record);
}

bool CGameDataClass::GetBounds(Vector& mins, Vector& maxs) const
{
	if (!m_bBoundsSet)
		return false;
	mins = m_bmins;
	maxs = m_bmaxs;
	return true;
}

namespace
{
// The classes a walk over bases has met. A hierarchy is usually a handful of classes, kept in a short list; a long
// one (a generated file may chain thousands) moves to a hash set, so every visit costs the same.
class CMetClasses
{
public:
	// Whether the class is met for the first time; it counts as met from now on.
	bool Meet(const CGameDataClass* gameDataClass)
	{
		if (!m_bHashed)
		{
			if (m_Short.HasElement(gameDataClass))
				return false;
			if (m_Short.Count() < kShort)
			{
				m_Short.AddToTail(gameDataClass);
				return true;
			}
			m_Set.insert(m_Short.begin(), m_Short.end());
			m_Short.RemoveAll();
			m_bHashed = true;
		}
		return m_Set.insert(gameDataClass).second;
	}

	// Forgets a class met before (the walk of the names leaves it).
	void Leave(const CGameDataClass* gameDataClass)
	{
		if (m_bHashed)
			m_Set.erase(gameDataClass);
		else
			m_Short.FindAndFastRemove(gameDataClass);
	}

private:
	static constexpr int kShort = 32;
	CUtlVectorFixedGrowable<const CGameDataClass*, kShort> m_Short;
	std::unordered_set<const CGameDataClass*> m_Set;
	bool m_bHashed = false;
};

// One class of a depth-first walk with the index of its next base; the walk keeps its own stack, so a chain of any
// length takes no call per level.
struct BaseWalkFrame_t
{
	const CGameDataClass* m_pClass;
	int m_nNextBase;
};
} // namespace

bool CGameDataClass::IsDerivedFrom(const CGameDataClass* other) const
{
	if (!other)
		return false;
	// Bases read from text are defined before the classes that name them, but those of a KeyValues3 form may
	// loop: every class is visited once.
	CMetClasses met;
	CUtlVectorFixedGrowable<const CGameDataClass*, 32> pending;
	pending.AddToTail(this);
	while (pending.Count())
	{
		const CGameDataClass* node = pending.Tail();
		pending.RemoveMultipleFromTail(1);
		if (node == other)
			return true;
		if (!met.Meet(node))
			continue;
		for (const CGameDataClass* base : node->m_BaseClasses)
			pending.AddToTail(base);
	}
	return false;
}

bool CGameDataClass::IsA(const char* className) const
{
	const CGameDataClass* named = m_pGameData ? m_pGameData->FindClass(className) : nullptr;
	return named && IsDerivedFrom(named);
}

CGameDataClass* CGameDataClass::FindDeclaringClass(const char* variableName)
{
	// Bases first, depth first and in order, then the class itself. A class seen before gave no answer then and
	// gives none now; this also ends loops of bases.
	CMetClasses met;
	CUtlVectorFixedGrowable<BaseWalkFrame_t, 32> stack;
	met.Meet(this);
	stack.AddToTail({this, 0});
	while (stack.Count())
	{
		BaseWalkFrame_t& frame = stack.Tail();
		if (frame.m_nNextBase < frame.m_pClass->m_BaseClasses.Count())
		{
			const CGameDataClass* base = frame.m_pClass->m_BaseClasses[frame.m_nNextBase++];
			if (met.Meet(base))
				stack.AddToTail({base, 0});
			continue;
		}
		const CGameDataClass* node = frame.m_pClass;
		stack.RemoveMultipleFromTail(1);
		if (node->FindVariable(variableName))
			return const_cast<CGameDataClass*>(node);
	}
	return nullptr;
}

void CGameDataClass::GetHierarchyNames(CUtlVector<CUtlString>& names) const
{
	// A class reached twice by different paths is listed twice; one that is its own base ends the walk.
	CMetClasses onPath;
	CUtlVectorFixedGrowable<BaseWalkFrame_t, 32> stack;
	names.AddToTail(m_Name);
	onPath.Meet(this);
	stack.AddToTail({this, 0});
	while (stack.Count())
	{
		BaseWalkFrame_t& frame = stack.Tail();
		if (frame.m_nNextBase < frame.m_pClass->m_BaseClasses.Count())
		{
			const CGameDataClass* base = frame.m_pClass->m_BaseClasses[frame.m_nNextBase++];
			if (onPath.Meet(base))
			{
				names.AddToTail(base->m_Name);
				stack.AddToTail({base, 0});
			}
			continue;
		}
		onPath.Leave(frame.m_pClass);
		stack.RemoveMultipleFromTail(1);
	}
}

CGameDataVariable* CGameDataClass::FindPolymorphicVariable() const
{
	for (int i = m_Variables.Count() - 1; i >= 0; --i)
		if (m_Variables[i]->m_FullType.m_eType == GDVT_POLYMORPHIC_CLASS)
			return m_Variables[i];
	return nullptr;
}

bool CGameDataClass::IsStaticProp() const
{
	return gamedatakv3::GetBool(m_MetaData, "static_prop", false);
}

bool CGameDataClass::IsStaticPropOrDeformable() const
{
	return IsStaticProp() || gamedatakv3::GetBool(m_MetaData, "deformable", false);
}

bool CGameDataClass::HasStaticMesh() const
{
	return gamedatakv3::GetBool(m_MetaData, "has_static_mesh", false);
}

void CGameDataClass::SetMetaDataBool(const char* key, bool value)
{
	if (!gamedatakv3::GetBool(m_MetaData, key, true))
		return;
	m_MetaData.SetMemberBool(KV3MemberName_t(key), value);
}

void CGameDataClass::SetMetaDataIntIfAbsent(const char* key, int32 value)
{
	if (!gamedatakv3::FindMember(m_MetaData, key))
		m_MetaData.SetMemberInt(KV3MemberName_t(key), value);
}

void CGameDataClass::MarkPopulatedFromSchemaModule()
{
	const char* moduleName = Plat_GetModuleFilename();
	if (!moduleName)
		moduleName = "";
	KeyValues3* list = m_MetaData.FindOrCreateMember(KV3MemberName_t("__populated_from_schema_modules"));
	if (!list->IsArray())
		list->SetToEmptyArray();
	for (int i = 0; i < list->GetArrayElementCount(); ++i)
	{
		const KeyValues3* element = list->GetArrayElement(i);
		if (element && element->IsString() && std::strcmp(element->GetString(), moduleName) == 0)
			return;
	}
	list->ArrayAddToTail()->SetString(moduleName);
}

namespace
{
// The names of a class's variables, inputs and outputs while an inheritance pass fills them.
struct InheritanceNames_t
{
	explicit InheritanceNames_t(CGameDataClass& target)
		: m_Variables(target), m_Inputs(target.m_Inputs), m_Outputs(target.m_Outputs), m_Tags(target.m_Tags)
	{
	}
	CGameDataVariableNames m_Variables;
	CGameDataDeclarationNames<CClassInput> m_Inputs;
	CGameDataDeclarationNames<CClassOutput> m_Outputs;
	// A class deep in a chain holds the tags of every class above it.
	CGameDataTagNames m_Tags;
};

// One base's share of an inheritance pass.
void MergeBaseInto(CGameDataClass& target, CGameDataClass* base, InheritanceNames_t& names)
{
	for (CGameDataVariable* variable : base->m_Variables)
		if (AddVariableNoted(target, variable, names.m_Variables))
			target.m_InheritedVariables.AddToTail(variable);
	for (CClassInput* input : base->m_Inputs)
	{
		if (names.m_Inputs.Find(input->GetName()))
			continue;
		CClassInput* copy = new CClassInput();
		copy->CopyFrom(*input);
		target.m_Inputs.AddToTail(copy);
		target.m_InheritedIO.AddToTail(copy);
		names.m_Inputs.Note(copy);
	}
	for (CClassOutput* output : base->m_Outputs)
	{
		if (names.m_Outputs.Find(output->GetName()))
			continue;
		CClassOutput* copy = new CClassOutput();
		copy->CopyFrom(*output);
		target.m_Outputs.AddToTail(copy);
		target.m_InheritedIO.AddToTail(copy);
		names.m_Outputs.Note(copy);
	}
	if (!target.m_bBoundsSet && base->m_bBoundsSet)
	{
		target.m_bmins = base->m_bmins;
		target.m_bmaxs = base->m_bmaxs;
		target.m_bBoundsSet = true;
	}
	if (!target.m_bColorSet)
	{
		target.m_rgbColor = base->m_rgbColor;
		target.m_bColorSet = true;
	}
	for (const CUtlString& tag : base->m_Tags)
		names.m_Tags.Add(tag);
	gamedatakv3::MergeMissingMembers(target.m_MetaData, base->m_MetaData);
}
} // namespace

void CGameDataClass::MergeFromBase(CGameDataClass* base)
{
	InheritanceNames_t names(*this);
	MergeBaseInto(*this, base, names);
}

void CGameDataClass::ResolveInheritance()
{
	// Variables inherited by an earlier pass are taken afresh from the bases, so later changes of a base reach
	// the class; the class's own variables are kept in order.
	CUtlVector<CGameDataVariable*> ownVariables;
	{
		const std::unordered_set<const CGameDataVariable*> inherited(
			m_InheritedVariables.begin(), m_InheritedVariables.end());
		for (CGameDataVariable* variable : m_Variables)
			if (!inherited.count(variable))
				ownVariables.AddToTail(variable);
	}
	m_Variables.RemoveAll();
	m_InheritedVariables.RemoveAll();
	CUtlVector<CClassInput*> ownInputs;
	CUtlVector<CClassOutput*> ownOutputs;
	// Copies made from the bases by an earlier pass are dropped, so every inherited declaration is kept once.
	const std::unordered_set<const CClassInputOutputBase*> inheritedIO(m_InheritedIO.begin(), m_InheritedIO.end());
	for (CClassInput* input : m_Inputs)
	{
		if (inheritedIO.count(input))
			delete input;
		else
			ownInputs.AddToTail(input);
	}
	for (CClassOutput* output : m_Outputs)
	{
		if (inheritedIO.count(output))
			delete output;
		else
			ownOutputs.AddToTail(output);
	}
	m_Inputs.RemoveAll();
	m_Outputs.RemoveAll();
	m_InheritedIO.RemoveAll();

	InheritanceNames_t inheritedNames(*this);
	for (CGameDataClass* base : m_BaseClasses)
		if (base != this)
			MergeBaseInto(*this, base, inheritedNames);
	CGameDataVariableNames& names = inheritedNames.m_Variables;

	// Removals stay in force for later passes: a remove_key variable that took an inherited key out is kept
	// aside and applied again.
	std::unordered_set<const CGameDataVariable*> keptRemovals(m_RemovedKeys.begin(), m_RemovedKeys.end());
	for (CGameDataVariable* variable : m_RemovedKeys)
		AddVariableNoted(*this, variable, names);
	for (CGameDataVariable* variable : ownVariables)
	{
		const bool isRemoval = variable->m_FullType.m_eType == GDVT_REMOVE_KEY;
		if (!AddVariableNoted(*this, variable, names) && isRemoval && keptRemovals.insert(variable).second)
			m_RemovedKeys.AddToTail(variable);
	}
	names.Compact();
	for (CClassInput* input : ownInputs)
		m_Inputs.AddToTail(input);
	for (CClassOutput* output : ownOutputs)
		m_Outputs.AddToTail(output);
}

void CGameDataClass::MergeOverride(CGameDataClass* other)
{
	if (!other || other == this)
		return;
	// The first helper of each name (ignoring case), so that an override of many helpers finds each in one step.
	std::unordered_map<std::string, CGameDataHelper*> helperNames;
	for (CGameDataHelper* existing : m_Helpers)
		helperNames.emplace(FoldGameDataName(existing->m_Name.Get()), existing);
	for (const CGameDataHelper* helper : other->m_Helpers)
	{
		CGameDataHelper*& target = helperNames[FoldGameDataName(helper->m_Name.Get())];
		if (!target)
		{
			target = new CGameDataHelper();
			target->m_Name = helper->m_Name;
			m_Helpers.AddToTail(target);
		}
		target->m_bKV3Parameters = true;
		target->m_ParametersKV3.CopyFrom(helper->m_ParametersKV3);
		target->m_Parameters.RemoveAll();
		for (const CUtlString& parameter : helper->m_Parameters)
			if (!parameter.IsEmpty())
				target->m_Parameters.AddToTail(parameter);
	}
	{
		CGameDataVariableNames names(*this);
		// The names the bases declare and the removals already kept, gathered at the first removal.
		std::unordered_set<std::string> baseNames;
		std::unordered_set<const CGameDataVariable*> keptRemovals;
		bool gathered = false;
		for (CGameDataVariable* variable : other->m_Variables)
		{
			const int index = names.Find(variable->GetName());
			if (index < 0)
				AddVariableNoted(*this, variable, names);
			else if (variable->m_FullType.m_eType != GDVT_REMOVE_KEY)
				m_Variables[index] = variable;
			else
			{
				names.RemoveAt(index);
				if (!gathered)
				{
					for (const CGameDataClass* base : m_BaseClasses)
						if (base != this)
							for (const CGameDataVariable* declared : base->m_Variables)
								baseNames.insert(FoldGameDataName(declared->GetName()));
					keptRemovals.insert(m_RemovedKeys.begin(), m_RemovedKeys.end());
					gathered = true;
				}
				// A base still declares the key: the next inheritance pass would bring it back unless the removal
				// is applied again.
				if (baseNames.count(FoldGameDataName(variable->GetName())) && keptRemovals.insert(variable).second)
					m_RemovedKeys.AddToTail(variable);
			}
		}
	}
	// Copies of a base's declarations that the override changes become the class's own; they leave the list of
	// inherited copies together, after the loops.
	std::unordered_set<const CClassInputOutputBase*> madeOwn;
	CGameDataDeclarationNames<CClassInput> inputNames(m_Inputs);
	for (const CClassInput* input : other->m_Inputs)
	{
		if (CClassInput* existing = inputNames.Find(input->GetName()))
		{
			existing->CopyFrom(*input);
			// A copy of a base's input now holds the override: it is the class's own, which the next inheritance
			// pass keeps instead of dropping it with the copies it makes afresh.
			madeOwn.insert(existing);
		}
		else
		{
			CClassInput* copy = new CClassInput();
			copy->CopyFrom(*input);
			m_Inputs.AddToTail(copy);
			inputNames.Note(copy);
		}
	}
	CGameDataDeclarationNames<CClassOutput> outputNames(m_Outputs);
	for (const CClassOutput* output : other->m_Outputs)
	{
		if (CClassOutput* existing = outputNames.Find(output->GetName()))
		{
			existing->CopyFrom(*output);
			madeOwn.insert(existing);
		}
		else
		{
			CClassOutput* copy = new CClassOutput();
			copy->CopyFrom(*output);
			m_Outputs.AddToTail(copy);
			outputNames.Note(copy);
		}
	}
	if (!madeOwn.empty())
	{
		CUtlVector<CClassInputOutputBase*> stillInherited;
		for (CClassInputOutputBase* copy : m_InheritedIO)
			if (!madeOwn.count(copy))
				stillInherited.AddToTail(copy);
		m_InheritedIO.Swap(stillInherited);
	}
	if (other->m_bColorSet)
		m_rgbColor = other->m_rgbColor;
	if (other->m_bBoundsSet)
	{
		m_bmins = other->m_bmins;
		m_bmaxs = other->m_bmaxs;
	}
	if (!other->m_Description.IsEmpty())
		m_Description = other->m_Description;
	CGameDataTagNames tags(m_Tags);
	for (const CUtlString& tag : other->m_Tags)
		tags.Add(tag);
	KeyValues3 merged(other->m_MetaData);
	if (!merged.IsTable())
		merged.SetToEmptyTable();
	gamedatakv3::MergeMissingMembers(merged, m_MetaData);
	m_MetaData.MoveFrom(merged);
}

void CGameDataClass::InheritFrom(CGameDataClass* base, const KeyValues3* overrides)
{
	if (!base || !m_pGameData)
		return;
	AddBaseClass(base);
	gamedatakv3::MergeMissingMembers(m_MetaData, base->m_MetaData);
	for (const CGameDataVariable* variable : base->m_Variables)
	{
		CGameDataVariable* copy = m_pGameData->NewVariable();
		copy->CopyFrom(*variable);
		if (overrides)
			if (const KeyValues3* value = gamedatakv3::FindMember(*overrides, variable->GetName()))
				copy->m_DefaultKV3.CopyFrom(*value);
		if (!AddVariable(copy))
			m_pGameData->FreeVariable(copy);
	}
}

bool MergeKV3TextIntoTable(const char* text, KeyValues3& table)
{
	KeyValues3 parsed;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&parsed, &error, text ? text : "", "generic"))
		return false;
	if (!parsed.IsTable())
		return false;
	if (!table.IsTable())
		table.SetToEmptyTable();
	for (int i = 0; i < parsed.GetMemberCount(); ++i)
		table.SetMemberCopy(parsed.GetMemberName(i), *parsed.GetMember(i));
	return true;
}

CGameDataVariable* CreateGameDataVariableFromSchemaField(CGameDataClass* gameDataClass, const char* fieldName,
	const char* displayName, const char* description, const KeyValues3* defaults)
{
	if (!gameDataClass || !gameDataClass->GetGameData())
		return nullptr;
	CGameDataVariable* variable = gameDataClass->GetGameData()->NewVariable();
	variable->SetName(fieldName);
	variable->SetLongNameAndDescription(displayName, description);
	if (defaults)
		if (const KeyValues3* value = gamedatakv3::FindMember(*defaults, fieldName))
			variable->m_DefaultKV3.CopyFrom(*value);
	gameDataClass->AddVariable(variable);
	return variable;
}
