// A connection value of an old entity, as arbitrary bytes: the split into the five fields never reads or writes past
// the record, a value it accepts formats and splits again into the same fields, and the sound rewrite of a
// "connections" block touches only the parameter field.
#include "connectionstring.h"
#include "references.h"

#include <plinth0/keyvalues.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void Check(bool condition)
{
	if (!condition)
		std::abort();
}

bool SameField(const char* a, const char* b)
{
	return (!a && !b) || (a && b && std::strcmp(a, b) == 0);
}

// The text up to the third separator (the target and input fields), which the sound rewrite leaves alone.
std::string LeadingFields(const std::string& text)
{
	const char separator = text.find('\x1b') != std::string::npos ? '\x1b' : ',';
	std::size_t at = 0;
	for (int i = 0; i < 2; ++i)
	{
		at = text.find(separator, at);
		if (at == std::string::npos)
			return text;
		++at;
	}
	return text.substr(0, at);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 4096)
		return 0;
	// The value as a map file holds it: text up to the first terminator.
	const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

	OldEntityConnection_t record;
	if (ParseOldConnection(record, text.c_str()))
	{
		Check(record.input == record.inputBuffer && record.input[0]);
		Check(!record.target || (record.target == record.targetBuffer && record.target[0]));
		Check(!record.parameter || (record.parameter == record.parameterBuffer && record.parameter[0]));
		Check(std::strlen(record.inputBuffer) <= size_t(OLD_CONNECTION_FIELD_CHARS));
		Check(record.timesToFire != 0);

		char formatted[1040];
		FormatOldConnection(record, formatted, sizeof(formatted));
		OldEntityConnection_t again;
		Check(ParseOldConnection(again, formatted));
		Check(SameField(again.target, record.target));
		Check(SameField(again.input, record.input));
		Check(SameField(again.parameter, record.parameter));
		Check(again.timesToFire == record.timesToFire);

		OldEntityConnection_t copy(record);
		SetConnectionInput(copy, text.c_str());
		Check(copy.input == copy.inputBuffer && std::strlen(copy.input) <= size_t(OLD_CONNECTION_FIELD_CHARS));
		Check(SameField(copy.target ? copy.target : nullptr, record.target));
	}
	else
		Check(text.size() > size_t(OLD_CONNECTION_FIELD_CHARS));

	// The value inside an entity's "connections" block: only its parameter field may change.
	KeyValues* entity = new KeyValues("entity");
	entity->SetString("classname", "logic_relay");
	KeyValues* connections = entity->FindKey("connections", true);
	connections->SetString("OnTrigger", text.c_str());
	ConvertSoundReferences(entity);
	const std::string rewritten = connections->GetString("OnTrigger");
	Check(LeadingFields(rewritten) == LeadingFields(text));
	entity->deleteThis();
	return 0;
}
