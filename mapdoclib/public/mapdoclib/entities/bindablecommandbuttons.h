// Command buttons that game-data metadata binds to an attribute ("bindable_command_buttons").
#pragma once

#include <plinth0/utlvector.h>

class KeyValues3;
struct ToolAttrCommandDescription_t;

// For each table of the array, one command: "button_zone" ("NONE", "LEFT", "INLINE", "RIGHT"), "applicable_to"
// ("ANY", "ARRAY_MEMBERS_VIA_PARENT", "ARRAY_PARENT_ONLY", "NOT_ARRAY_MEMBERS"), "target", "command", "icon", "desc".
// Unknown zone or applicability names count as the first entry.
void AppendBindableCommandButtons(const KeyValues3& buttons, CUtlVector<ToolAttrCommandDescription_t>* list);
