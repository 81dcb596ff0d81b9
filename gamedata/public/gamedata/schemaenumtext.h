// Schema enum values as text: flag names joined by "|" to and from a value, and the enumerators as choice lists.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CBufferString;
class CUtlString;
struct SchemaEnumBinding;

// Empty or null text gives 0 and true. Otherwise every token naming a flag (by name, or with friendlyNames by the
// start of its friendly name) is ORed in; false, value untouched, when none does.
bool ParseFlagsText(const SchemaEnumBinding* schemaEnum, const char* text, bool friendlyNames, int64* value);
// The names of the flags set in the value, in declaration order; bits no flag covers are left out.
bool FlagsToText(const SchemaEnumBinding* schemaEnum, int64 value, CBufferString& out);
// As FlagsToText, taking the flags with the most bits first: a mask is written as its one name.
bool FlagsToTextOverlapping(const SchemaEnumBinding* schemaEnum, int64 value, CBufferString& out);
// Names, friendly names (the name when there is none) and descriptions, in declaration order.
void ListEnumerators(const SchemaEnumBinding* schemaEnum, bool skipSuppressed, CUtlVector<CUtlString>* names,
	CUtlVector<CUtlString>* friendlyNames, CUtlVector<CUtlString>* descriptions, bool append);
