/*
 * Turns depot record fields into text and back, and reads revision suffixes off paths. A line is
 * read by cutting it at raw tabs with SplitFields and then restoring each field with
 * UnescapeField; writing escapes first and joins afterwards. Actions are stored by name and
 * translated through two tables indexed by the action constants. Nothing here keeps state between
 * calls, and bad input is reported through the return value.
 */
#include "depotrecordtext.h"

#include <p4lib/ip4.h>

#include <cstring>
#include <limits>

namespace depot
{
std::string EscapeField(const std::string& text)
{
	std::string out;
	out.reserve(text.size());
	for (char c : text)
	{
		switch (c)
		{
		case '\\':
			out += "\\\\";
			break;
		case '\t':
			out += "\\t";
			break;
		case '\n':
			out += "\\n";
			break;
		case '\r':
			out += "\\r";
			break;
		default:
			out += c;
			break;
		}
	}
	return out;
}

bool UnescapeField(const std::string& text, std::string& out)
{
	out.clear();
	out.reserve(text.size());
	for (std::size_t i = 0; i < text.size(); ++i)
	{
		if (text[i] != '\\')
		{
			out += text[i];
			continue;
		}
		// Steps onto the character after the backslash. A backslash at the very end stops here,
		// before the switch would read past the text.
		if (++i == text.size())
			return false;
		switch (text[i])
		{
		case '\\':
			out += '\\';
			break;
		case 't':
			out += '\t';
			break;
		case 'n':
			out += '\n';
			break;
		case 'r':
			out += '\r';
			break;
		default:
			return false;
		}
	}
	return true;
}

std::vector<std::string> SplitFields(const std::string& line)
{
	std::vector<std::string> fields;
	std::size_t start = 0;
	for (;;)
	{
		const std::size_t tab = line.find('\t', start);
		// Empty fields are kept, so positions stay fixed: two tabs in a row give an empty field
		// between them, and an empty line gives one empty field.
		fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
		if (tab == std::string::npos)
			return fields;
		start = tab + 1;
	}
}

bool ParseInt(const std::string& text, int64& out)
{
	std::size_t i = 0;
	bool negative = false;
	if (i < text.size() && text[i] == '-')
	{
		negative = true;
		++i;
	}
	// Refuses both an empty text and a lone "-", which the record uses for a missing baseline.
	if (i == text.size())
		return false;
	uint64 value = 0;
	for (; i < text.size(); ++i)
	{
		if (text[i] < '0' || text[i] > '9')
			return false;
		value = value * 10 + uint64(text[i] - '0');
		if (value > uint64(std::numeric_limits<int64>::max()))
			return false;
	}
	out = negative ? -int64(value) : int64(value);
	return true;
}

namespace
{
// Positions must match the P4_ACTION_* values, as the names are looked up by index. Slot 0 is null
// and lies outside the range both lookups use.
const char* const s_OpenedActionNames[] = {nullptr, "add", "edit", "delete", "integrate"};
const char* const s_RevisionActionNames[REV_COUNT] = {"add", "edit", "delete", "branch", "integrate"};

// A positive decimal number filling the whole text.
bool ParseRevisionNumber(const char* text, int& out)
{
	int64 value = 0;
	if (!*text || *text == '-' || !ParseInt(text, value) || value > std::numeric_limits<int>::max())
		return false;
	out = int(value);
	return true;
}
} // namespace

const char* OpenedActionName(int action)
{
	return (action >= P4_ACTION_ADD && action <= P4_ACTION_INTEGRATE) ? s_OpenedActionNames[action] : nullptr;
}

int OpenedActionFromName(const std::string& name)
{
	for (int action = P4_ACTION_ADD; action <= P4_ACTION_INTEGRATE; ++action)
	{
		if (name == s_OpenedActionNames[action])
			return action;
	}
	return P4_ACTION_NONE;
}

const char* RevisionActionName(int action)
{
	// Gives an empty text rather than null, so callers can build a std::string from the result
	// directly.
	return (action >= 0 && action < REV_COUNT) ? s_RevisionActionNames[action] : "";
}

int RevisionActionFromName(const std::string& name)
{
	for (int action = 0; action < REV_COUNT; ++action)
	{
		if (name == s_RevisionActionNames[action])
			return action;
	}
	return -1;
}

void SplitRevisionSpec(const char* text, std::string& path, RevisionSpec_t& spec)
{
	path = text ? text : "";
	spec = RevisionSpec_t();
	const std::size_t mark = path.find_last_of("@#");
	const std::size_t separator = path.find_last_of("/\\");
	if (mark == std::string::npos || (separator != std::string::npos && mark < separator))
		return;
	const char* suffix = path.c_str() + mark + 1;
	RevisionSpec_t parsed;
	if (path[mark] == '@')
	{
		parsed.m_nKind = SPEC_CHANGELIST;
		if (!ParseRevisionNumber(suffix, parsed.m_nNumber))
			return;
	}
	else if (std::strcmp(suffix, "have") == 0)
		parsed.m_nKind = SPEC_HAVE;
	else if (std::strcmp(suffix, "head") == 0)
		parsed.m_nKind = SPEC_HEAD;
	else
	{
		parsed.m_nKind = SPEC_REVISION;
		if (!ParseRevisionNumber(suffix, parsed.m_nNumber))
			return;
	}
	spec = parsed;
	// The path is cut last because suffix points into its buffer. An early return thus leaves the
	// whole text as the name, with spec at head.
	path.resize(mark);
}
} // namespace depot
