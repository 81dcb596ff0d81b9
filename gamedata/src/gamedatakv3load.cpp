// The KeyValues3 form of game data: classes with their variables, declarations and helpers.
#include <gamedata/gamedata.h>

#include "gamedatakv3util.h"

#include <keyvalues3/kv3transfercontext.h>

#include <unordered_map>

namespace
{
// Runs load with element i of array as the context's current value.
template <class Load>
void WithElement(CKV3TransferLoadContext& context, KeyValues3* array, int i, Load&& load)
{
	context.PushArrayIndex(i);
	context.PushValue(array->GetArrayElement(i));
	load();
	context.PopValue();
	context.PopMemberName();
}

KeyValues3* FindArray(CKV3TransferLoadContext& context, KeyValues3& table, const char* name)
{
	KeyValues3* member = gamedatakv3::FindMember(table, name);
	if (!member || !member->IsArray())
		return nullptr;
	if (member->IsTypedArray())
		member->ExpandTypedArray();
	(void)context;
	return member;
}

// Each entry of the array member that is not null loads into a new object from make, appended to list in order.
template <class T, class Make>
void LoadObjectArray(CKV3TransferLoadContext& context, KeyValues3& table, const char* name, CUtlVector<T*>& list,
	Make&& make)
{
	KeyValues3* array = FindArray(context, table, name);
	if (!array)
		return;
	context.PushMemberName(KV3MemberName_t(name));
	for (int i = 0; i < array->GetArrayElementCount(); ++i)
	{
		if (array->GetArrayElement(i)->IsNull())
			continue;
		T* object = make();
		WithElement(context, array, i, [&] { object->LoadFromKV3(context); });
		list.AddToTail(object);
	}
	context.PopMemberName();
}
} // namespace

void CGameDataClass::LoadFromKV3(CKV3TransferLoadContext& context)
{
	KeyValues3* current = context.GetCurrentValue();
	if (!current || !current->IsTable())
		return;
	KeyValues3& table = *current;
	m_FriendlyName = gamedatakv3::GetString(table, "m_FriendlyName", "");
	m_Description = gamedatakv3::GetString(table, "m_Description", "");
	if (const KeyValues3* metadata = gamedatakv3::FindMember(table, "m_MetaData"))
		m_MetaData.CopyFrom(*metadata);
	else
		m_MetaData.SetToNull();
	SetHelpContextName(gamedatakv3::GetString(table, "m_HelpContextName", ""));
	m_nClassType = GameDataClassTypeFromName(gamedatakv3::GetString(table, "m_nClassType", ""));
	m_rgbColor = table.GetMemberColor(KV3MemberName_t("m_rgbColor"), Color(0, 0, 0, 255));
	float box[3] = {};
	context.LoadMemberFloat3WithDefault(KV3MemberName_t("m_bmins"), nullptr, box);
	m_bmins = Vector(box[0], box[1], box[2]);
	context.LoadMemberFloat3WithDefault(KV3MemberName_t("m_bmaxs"), nullptr, box);
	m_bmaxs = Vector(box[0], box[1], box[2]);
	m_Tags.RemoveAll();
	if (KeyValues3* tags = FindArray(context, table, "m_Tags"))
		context.LoadStringVector(*tags, m_Tags);

	LoadObjectArray(context, table, "m_Variables", m_Variables, [this] { return m_pGameData->NewVariable(); });
	LoadObjectArray(context, table, "m_Inputs", m_Inputs, [] { return new CClassInput(); });
	LoadObjectArray(context, table, "m_Outputs", m_Outputs, [] { return new CClassOutput(); });
	if (KeyValues3* helpers = FindArray(context, table, "m_Helpers"))
	{
		for (int i = 0; i < helpers->GetArrayElementCount(); ++i)
		{
			KeyValues3* element = helpers->GetArrayElement(i);
			if (!element || element->IsNull())
				continue;
			CGameDataHelper* helper = new CGameDataHelper();
			helper->m_Name = gamedatakv3::GetString(*element, "Name", "");
			if (const KeyValues3* parameters = gamedatakv3::FindMember(*element, "ParametersKV3"))
			{
				helper->m_bKV3Parameters = true;
				helper->m_ParametersKV3.CopyFrom(*parameters);
			}
			else if (KeyValues3* parameters = FindArray(context, *element, "Parameters"))
				context.LoadStringVector(*parameters, helper->m_Parameters);
			m_Helpers.AddToTail(helper);
		}
	}
}

namespace
{
// Stored bases are linked by name, so a damaged file may loop them; text cannot, as a base is defined before the
// classes that name it. One depth-first pass over every class (classes and bases in order) reports each base that
// leads back to a class still being walked, naming the class that lists it. The links stay as stored: every walk
// over bases ends on a loop.
void ReportLoopsOfBases(CKV3TransferLoadContext& context, const CUtlVector<CGameDataClass*>& classes)
{
	enum : uint8
	{
		WALKING = 1,
		DONE = 2
	};
	std::unordered_map<const CGameDataClass*, uint8> state;
	struct Frame_t
	{
		const CGameDataClass* m_pClass;
		int m_nNextBase;
	};
	CUtlVector<Frame_t> stack;
	for (const CGameDataClass* start : classes)
	{
		if (state[start])
			continue;
		state[start] = WALKING;
		stack.AddToTail({start, 0});
		while (stack.Count())
		{
			Frame_t& frame = stack.Tail();
			const CGameDataClass* node = frame.m_pClass;
			if (frame.m_nNextBase == node->GetBaseClassCount())
			{
				state[node] = DONE;
				stack.RemoveMultipleFromTail(1);
				continue;
			}
			const CGameDataClass* base = node->GetBaseClass(frame.m_nNextBase++);
			uint8& mark = state[base];
			if (mark == 0)
			{
				mark = WALKING;
				stack.AddToTail({base, 0});
			}
			else if (mark == WALKING)
			{
				context.PushMemberName(KV3MemberName_t(node->GetName()));
				context.PushMemberPathText("m_BaseClasses");
				if (base == node)
					ReportTransferError(&context, "Class '%s' names itself as a base class: the base classes loop",
						node->GetName());
				else
					ReportTransferError(&context,
						"Class '%s' names '%s' as a base class, which derives from '%s': the base classes loop",
						node->GetName(), base->GetName(), node->GetName());
				context.PopMemberName();
				context.PopMemberName();
			}
		}
	}
}
} // namespace

void GameData::LoadFromKV3(CKV3TransferLoadContext& context)
{
	Clear();
	KeyValues3* current = context.GetCurrentValue();
	KeyValues3* classes = current ? gamedatakv3::FindMember(*current, "m_Classes") : nullptr;
	if (!classes || !classes->IsTable())
		return;
	context.PushMemberName(KV3MemberName_t("m_Classes"));
	const int count = classes->GetMemberCount();
	for (int i = 0; i < count; ++i)
	{
		CGameDataClass* loaded = new CGameDataClass();
		loaded->SetGameData(this);
		loaded->SetName(classes->GetMemberNameText(i));
		AddClass(loaded);
		context.PushMemberName(classes->GetMemberName(i));
		context.PushValue(classes->GetMember(i));
		loaded->LoadFromKV3(context);
		context.PopValue();
		context.PopMemberName();
	}
	for (int i = 0; i < count; ++i)
	{
		const KeyValues3* member = classes->GetMember(i);
		KeyValues3* bases = member ? gamedatakv3::FindMember(*const_cast<KeyValues3*>(member), "m_BaseClasses") : nullptr;
		CGameDataClass* derived = FindClass(classes->GetMemberNameText(i));
		if (!bases || !bases->IsArray() || !derived)
			continue;
		for (int b = 0; b < bases->GetArrayElementCount(); ++b)
		{
			const KeyValues3* element = bases->GetArrayElement(b);
			if (element && element->IsString())
				if (CGameDataClass* base = FindClass(element->GetString()))
					derived->AddBaseClass(base);
		}
	}
	ReportLoopsOfBases(context, m_Classes);
	context.PopMemberName();
}
