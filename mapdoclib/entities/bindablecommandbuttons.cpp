#include <mapdoclib/entities/bindablecommandbuttons.h>

#include "kv3fgdmetadata.h"

#include <keyvalues3/keyvalues3.h>
#include <toolattributes/toolattrtypes.h>

#include <strings.h>

namespace
{
const char* const kButtonZones[] = {"NONE", "LEFT", "INLINE", "RIGHT"};
const char* const kApplicableTo[] = {"ANY", "ARRAY_MEMBERS_VIA_PARENT", "ARRAY_PARENT_ONLY", "NOT_ARRAY_MEMBERS"};

template <size_t N>
int32 IndexOfName(const char* const (&names)[N], const char* name)
{
	for (size_t i = 0; i < N; ++i)
		if (name && strcasecmp(names[i], name) == 0)
			return int32(i);
	return 0;
}
} // namespace

void AppendBindableCommandButtons(const KeyValues3& buttons, CUtlVector<ToolAttrCommandDescription_t>* list)
{
	if (!buttons.IsArray())
		return;
	const int count = buttons.GetArrayElementCount();
	for (int i = 0; i < count; ++i)
	{
		const KeyValues3* entry = const_cast<KeyValues3&>(buttons).GetArrayElement(i);
		if (!entry || !entry->IsTable())
			continue;
		ToolAttrCommandDescription_t& command = (*list)[list->AddToTail()];
		command.m_nButtonZone = IndexOfName(kButtonZones, kv3fgd::GetText(*entry, "button_zone"));
		command.m_nApplicableTo = IndexOfName(kApplicableTo, kv3fgd::GetText(*entry, "applicable_to"));
		command.m_Target = CUtlSymbolLarge(kv3fgd::GetTextOrEmpty(*entry, "target"));
		command.m_Command = CUtlSymbolLarge(kv3fgd::GetTextOrEmpty(*entry, "command"));
		command.m_sIcon = kv3fgd::GetTextOrEmpty(*entry, "icon");
		command.m_sDescription = kv3fgd::GetTextOrEmpty(*entry, "desc");
	}
}
